#pragma once

#include <string>

namespace rd::test {

// The columns of the agreements of the other source layout, in the order
// their procedure hands them out (for inserting rows into CONVENIOS_ORIGEM).
inline constexpr const char* kAgreementsSourceNames =
    "cod_empresa, nom_empresa, num_cnpj, num_inscest, dia_vencto, prc_desconto, bai_empresa, cid_empresa, "
    "end_empresa, num_endereco, cep_empresa, cmp_endereco, num_fone, est_empresa";

// The agreements of the other source layout: Firebird reads public.cadconve
// as the selectable procedure CADCONVE of a package PUBLIC, which hands out
// the rows of CONVENIOS_ORIGEM in the order of ORDEM. `rows` fill the table.
inline std::string agreementsSource(const std::string& rows = "") {
    const std::string columns =
        "cod_empresa INTEGER, nom_empresa VARCHAR(60), num_cnpj VARCHAR(18), num_inscest VARCHAR(20), "
        "dia_vencto INTEGER, prc_desconto DOUBLE PRECISION, bai_empresa VARCHAR(60), cid_empresa VARCHAR(60), "
        "end_empresa VARCHAR(60), num_endereco VARCHAR(10), cep_empresa VARCHAR(9), cmp_endereco VARCHAR(30), "
        "num_fone VARCHAR(20), est_empresa VARCHAR(2)";
    const std::string names = kAgreementsSourceNames;
    return "CREATE TABLE CONVENIOS_ORIGEM (ORDEM INTEGER NOT NULL PRIMARY KEY, " + columns + ");" + rows +
           "SET TERM ^ ;"
           "CREATE PACKAGE PUBLIC AS BEGIN PROCEDURE CADCONVE RETURNS (" + columns + "); END^"
           "CREATE PACKAGE BODY PUBLIC AS BEGIN PROCEDURE CADCONVE RETURNS (" + columns + ") AS BEGIN "
           "FOR SELECT " + names + " FROM CONVENIOS_ORIGEM ORDER BY ORDEM INTO " + names + " DO SUSPEND; "
           "END END^"
           "SET TERM ; ^";
}

}  // namespace rd::test
