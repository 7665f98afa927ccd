#include "harness/MigrationTest.h"
#include "harness/PostalCodes.h"
#include "migration/engine/Migrations.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace rd;

namespace {

class PessoasTest : public test::MigrationTest<> {
protected:
    PessoasTest() : MigrationTest("pessoas", 5) {}

    // The postal code stored for `codigo`, nullopt for NULL.
    std::optional<std::string> cep(const std::string& sql, long long codigo) {
        ResultSet rs = target.query(sql, {{"CODIGO", codigo}});
        if (rs.empty()) return std::string("<no row>");
        if (rs.first().at(0).isNull()) return std::nullopt;
        return rs.first().at(0).asText();
    }
};

}  // namespace

// One row per postal code in each area, all in one source: a code that used
// to make the source statement fail (or lose a digit) takes the whole area down
// no more.
TEST_F(PessoasTest, PostalCodesThroughClientsDoctorsAndDeliveryAddresses) {
    const auto& cases = test::postalCodeCases();
    std::string source;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string codigo = std::to_string(i + 1), cep = test::sqlLiteral(cases[i].source);
        source += "INSERT INTO T_CLIENTE (CD_CLIENTE, NM_CLIENTE, NR_CEP) VALUES (" + codigo + ", 'CLIENTE', " + cep + ");";
        source += "INSERT INTO T_MEDICO (CD_MEDICO, NM_MEDICO, NR_CEP) VALUES (" + codigo + ", 'MEDICO', " + cep + ");";
        source += "INSERT INTO FC07200 (CDCLI, OCENDER, NRCEP) VALUES (" + codigo + ", 1, " + cep + ");";
    }
    openThenAddRows(source);
    MigrarClientes(ctx);
    MigrarMedicos(ctx);
    MigrarEnderecosEntrega(ctx);
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0];
    const std::string n = std::to_string(cases.size());
    EXPECT_TRUE(logHas("Clientes Encontrados: " + n + " | Gravados: " + n));
    EXPECT_TRUE(logHas("Medicos Encontrados: " + n + " | Gravados: " + n));
    EXPECT_TRUE(logHas("Enderecos Encontrados: " + n + " | Gravados: " + n));

    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(test::sqlLiteral(cases[i].source));
        const long long codigo = static_cast<long long>(i + 1);
        EXPECT_EQ(cep("select cepcliente from data.cliente where codigocliente = :CODIGO", codigo), cases[i].target);
        EXPECT_EQ(cep("select cepmedico from data.medico where codigomedico = :CODIGO", codigo), cases[i].target);
        EXPECT_EQ(cep("select cd_cep from data.cliente_endereco_entrega where codigocliente = :CODIGO", codigo),
                  cases[i].target);
    }
}

// Districts and cities are found by the name as the table stores it (cut to
// 50), so a longer name does not create a new row for every client.
TEST_F(PessoasTest, ClientsSharingALongDistrictGetOneDistrictAndOneCity) {
    const std::string bairro = "JARDIM DAS ACACIAS E DAS PALMEIRAS IMPERIAIS DO SUL NOVO";  // 56 characters
    const std::string cidade = "SAO JOSE DOS CAMPOS DO ALTO PARAISO DA SERRA DO MAR NORTE";   // 57 characters
    ASSERT_EQ(bairro.size(), 56u);
    ASSERT_EQ(cidade.size(), 57u);
    std::string source;
    for (int i = 1; i <= 3; ++i)
        source += "INSERT INTO T_CLIENTE (CD_CLIENTE, NM_CLIENTE, NM_BAIRRO, NM_CIDADE) VALUES (" + std::to_string(i) +
                  ", 'CLIENTE', '" + bairro + "X', '" + cidade + "');";
    openThenAddRows(source);
    MigrarClientes(ctx);
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0];

    EXPECT_EQ(scalar("select count(*) from data.bairro"), 1);
    EXPECT_EQ(scalar("select count(*) from data.cidade"), 1);
    EXPECT_EQ(target.query("select nomebairro from data.bairro").first().at(0).asText(), bairro.substr(0, 50));
    EXPECT_EQ(target.query("select nomecidade from data.cidade").first().at(0).asText(), cidade.substr(0, 50));
    EXPECT_EQ(scalar("select count(distinct codigobairro) from data.cliente where codigobairro is not null"), 1);
    EXPECT_EQ(scalar("select count(distinct codigocidade) from data.cliente where codigocidade is not null"), 1);
    EXPECT_EQ(scalar("select count(*) from data.cliente where codigobairro is null or codigocidade is null"), 0);
}

// An area that walks no row restarts its sequence one above the highest code,
// so the next code the target system draws is a new one.
TEST_F(PessoasTest, AnAreaWithoutSourceRowsLeavesItsSequenceOneAboveTheHighestCode) {
    struct Case {
        const char* area;
        std::function<void(Context&)> migrar;
        const char* targetRows;
        const char* sequence;
        long long next;
    };
    const Case cases[] = {
        {"clientes", MigrarClientes, "INSERT INTO cliente (codigocliente) VALUES (70);", "proximo_cliente", 71},
        {"pacientes", MigrarPacientes, "INSERT INTO paciente (idpaciente) VALUES (80);", "proximo_paciente", 81},
        {"medicos", MigrarMedicos, "INSERT INTO medico (codigomedico) VALUES (90);", "proximo_medico", 91},
        {"enderecos", MigrarEnderecosEntrega, "INSERT INTO cliente_endereco_entrega (nr_sequencia) VALUES (60);",
         "proximo_cli_end_entrega", 61},
        // An empty table: the sequence starts at 1.
        {"clientes, tabela vazia", MigrarClientes, "", "proximo_cliente", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.area);
        openThenAddRows("", c.targetRows);
        c.migrar(ctx);
        EXPECT_TRUE(ui.messages.empty()) << ui.messages[0];
        EXPECT_TRUE(block()[1].find("Encontrados: 0 | Gravados: 0") != std::string::npos) << block()[1];
        EXPECT_EQ(scalar(std::string("select nextval('data.") + c.sequence + "')"), c.next);
        close();
    }
}

// The server is asked nothing per row: besides the rows written (whose
// inserts go out without waiting), an area of a few thousand rows costs the
// target a fraction of a statement per written row, and the delivery
// addresses one "commit work" per row. Counted by the target's own
// transaction statistics, so it holds however the writes travel.
TEST_F(PessoasTest, AFewThousandRowsCostNoStatementPerRowBesidesTheirWrites) {
    const std::string numeros =
        "(WITH RECURSIVE n AS (SELECT 1 AS i FROM RDB$DATABASE UNION ALL SELECT i + 1 FROM n WHERE i < 60) "
        "SELECT a.i + (b.i - 1) * 60 AS i FROM n a CROSS JOIN n b)";
    openThenAddRows(
        "INSERT INTO T_CLIENTE (CD_CLIENTE, NM_CLIENTE, NR_CEP, NM_BAIRRO, NM_CIDADE) "
        "SELECT i, 'CLIENTE ' || i, '30130-010', 'BAIRRO ' || mod(i, 40), 'CIDADE ' || mod(i, 20) FROM " + numeros + ";"
        "INSERT INTO T_PACIENTE (CD_PACIENTE, CD_CLIENTE, NM_PACIENTE, ID_SITUACAO) "
        "SELECT i, i, 'PACIENTE ' || i, 'A' FROM " + numeros + ";"
        "INSERT INTO T_ESPECIALIZACAO SELECT i, 'ESPECIALIDADE ' || i FROM " + numeros + " WHERE i <= 30;"
        "INSERT INTO T_MEDICO (CD_MEDICO, NM_MEDICO, NM_BAIRRO) SELECT i, 'MEDICO ' || i, 'BAIRRO ' || mod(i, 40) FROM " +
        numeros + ";"
        "INSERT INTO T_MEDICO_ESPECIALIZACAO SELECT i, mod(i, 30) + 1 FROM " + numeros + ";"
        "INSERT INTO FC07200 (CDCLI, OCENDER, ENDER, BAIRR, UNFED) SELECT i, 1, 'RUA ' || i, 'BAIRRO ' || mod(i, 40), 'MG' "
        "FROM " + numeros + ";");
    if (scalar("select current_setting('server_version_num')::int") < 150000)
        GTEST_SKIP() << "the statistics are flushed on demand from PostgreSQL 15 on";
    const auto statements = [&] {
        target.query("select pg_stat_force_next_flush()");
        return scalar("select xact_commit + xact_rollback from pg_stat_database where datname = current_database()");
    };
    struct Area {
        const char* name;
        std::function<void(Context&)> migrar;
        const char* written;  // the rows the area writes
        double limit;         // statements per written row besides the writes
    };
    const Area areas[] = {
        {"clientes", MigrarClientes, "select count(*) from data.cliente", 0.2},
        {"pacientes", MigrarPacientes, "select count(*) from data.paciente", 0.2},
        {"medicos", MigrarMedicos,
         "select (select count(*) from data.medico) + (select count(*) from data.especialidademedico) + "
         "(select count(*) from data.especialidade)",
         0.2},
        // Its "commit work" after every row is where it always committed.
        {"enderecos", MigrarEnderecosEntrega, "select count(*) from data.cliente_endereco_entrega", 1.2},
    };
    for (const Area& a : areas) {
        SCOPED_TRACE(a.name);
        const long long before = statements();
        a.migrar(ctx);
        // The two statements of the count itself are not the area's.
        const long long cost = statements() - before - 2;
        const long long written = scalar(a.written);
        ASSERT_GE(written, 3600);
        EXPECT_LE(static_cast<double>(cost - written) / static_cast<double>(written), a.limit) << cost << " for " << written;
    }
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0];
}
