// The pre-flight check against real servers: what it finds on a pair that
// lacks something, and that it finds nothing on a complete pair.

#include "data/SourceConnection.h"
#include "data/TargetConnection.h"
#include "migration/engine/Options.h"
#include "migration/engine/Requisitos.h"
#include "migration/engine/RunTable.h"
#include "migration/engine/Verificacao.h"
#include "harness/TestServers.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace rd {
namespace {

// Streamed into the assertions, so that a failing test prints the whole list of problems and not
// just the one it looked for.
std::string todos(const std::vector<Problema>& ps) { return DescreverProblemas(ps); }

// The option is compared in full and the excerpt anywhere in the text. What a problem carries in
// opcao is the caption, "Fornecedor", and not the option name "cb_Fornecedor", so callers must
// pass captions. The search is case-sensitive, and an empty excerpt would match the first problem
// of the option.
bool tem(const std::vector<Problema>& ps, const std::string& opcao, const std::string& trecho) {
    for (const Problema& p : ps)
        if (p.opcao == opcao && p.texto.find(trecho) != std::string::npos) return true;
    return false;
}

// GoogleTest builds a new fixture for each test, so the connections and the options start afresh
// there. Within one test they persist: what an earlier call checked or typed still holds at the
// next one.
class VerificacaoTest : public ::testing::Test {
protected:
    // Must come first in a test, since the check needs both connections. The SQL given is how a
    // test makes its side differ from the complete pair; with the empty default that side stays as
    // the harness makes it.
    void abrir(const std::string& sourceSql = "", const std::string& targetSql = "") {
        source.connect(test::freshSourceDatabase(sourceSql));
        target.connect(test::freshTargetDatabase(targetSql));
    }
    // Adds to the options already checked and unchecks none. After verificar({"cb_Produto"}) and
    // then verificar({"cb_Grupo"}), the second check sees both. Tests rely on this to show that a
    // problem goes away once a further option is checked.
    std::vector<Problema> verificar(const std::vector<std::string>& opcoes) {
        for (const std::string& o : opcoes) options.setChecked(o, true);
        return Verificar(source, target, options);
    }

    SourceConnection source;
    TargetConnection target;
    // The edits hold their default texts until a test sets them, so a test names just the edits it
    // is about.
    Options options = Options::defaults();
};

// Every option of this source layout whose routine is built, with its pages
// filled as a technician would.
TEST_F(VerificacaoTest, FindsNothingOnACompletePair) {
    abrir();
    // The two lot pages below are given target branch 2, and a branch that is not in this table
    // would itself be reported.
    target.exec("INSERT INTO data.filial (codigofilial, nomefilial) VALUES (2, 'FILIAL 2')");
    // The suffix picks the page: S and E belong to the semi-finished and packaging lots. The H
    // page is left alone because its option is skipped further down.
    for (const char* s : {"S", "E"}) {
        options.setText(std::string("ed_FilialAlternate") + s, "1");
        options.setText(std::string("ed_FilialSolenne") + s, "2");
    }
    // Both dates are complete, with four-digit years and in the right order, so the sales page
    // gives the check nothing to report.
    options.setText("ed_DataInicial", "01/01/2024");
    options.setText("ed_DataFinal", "31/12/2024");
    std::vector<std::string> opcoes;
    for (const RunRow& row : runTable()) {
        // Made a std::string so that the comparisons below compare text; two const char pointers
        // would be compared by address.
        const std::string o = row.option;
        // Other source layouts than the fixture's.
        if (o == "cb_GrupoAcabado" || o == "cb_Acabado" || o == "cb_CodigoBarra" || o == "cb_LoteHomeopatia" ||
            o == "cb_Convenio")
            continue;
        // A row counts here when its first routine is built; the later routines of the row are not
        // looked at.
        if (row.routines.front().fn) opcoes.push_back(o);
    }
    // The options go in together, so that one which depends on another finds it checked in the
    // same run. Checked one at a time, they would report their dependencies.
    const auto ps = verificar(opcoes);
    EXPECT_TRUE(ps.empty()) << todos(ps);
    // An empty list has a sentence of its own, so the person who asked for the check gets an
    // answer even when nothing is wrong.
    EXPECT_EQ(DescreverProblemas(ps), "Nenhum problema encontrado");
}

TEST_F(VerificacaoTest, FindsAMissingSourceTable) {
    abrir();
    // Dropped after the connection is open, so the check has to ask the server as it is now.
    source.executeImmediate("DROP TABLE T_FORNECEDOR");
    const auto ps = verificar({"cb_Fornecedor"});
    // ASSERT and not EXPECT: the lines below index ps[0], which must not be reached with an empty
    // list.
    ASSERT_EQ(ps.size(), 1u) << todos(ps);
    EXPECT_EQ(ps[0].opcao, "Fornecedor");
    // The text has to carry both names, so that the reader learns which query fails and which
    // table it misses.
    EXPECT_NE(ps[0].texto.find("qu_DadosFornecedor"), std::string::npos) << ps[0].texto;
    EXPECT_NE(ps[0].texto.find("T_FORNECEDOR"), std::string::npos) << ps[0].texto;
}

TEST_F(VerificacaoTest, FindsMissingAndNarrowTargetColumnsAndObjects) {
    // The source stays complete; the target gets four changes, each of which should give exactly
    // one problem: one for the doctors, two for the customers and one for the pharmaceutical
    // forms.
    abrir("",
          "ALTER TABLE data.medico DROP COLUMN crmmedico;"
          "ALTER TABLE data.cliente ALTER COLUMN emailcliente TYPE varchar(40);"
          "DROP SEQUENCE data.proximo_paciente;"
          "DROP FUNCTION data.create_attribute_if_not_exists;");
    const auto ps = verificar({"cb_Medico", "cb_Cliente", "cb_formafarmaceutica"});
    EXPECT_TRUE(tem(ps, "Médico", "a coluna medico.crmmedico não existe no destino")) << todos(ps);
    // The two widths come from different sides: 40 is what the altered column holds, 60 is the
    // longest text the migration writes there.
    EXPECT_TRUE(tem(ps, "Cliente/Paciente", "a coluna cliente.emailcliente tem 40 caracteres no destino e a migração grava até 60"))
        << todos(ps);
    EXPECT_TRUE(tem(ps, "Cliente/Paciente", "a sequência proximo_paciente não existe")) << todos(ps);
    EXPECT_TRUE(tem(ps, "Forma Farmacêutica", "a função create_attribute_if_not_exists não existe")) << todos(ps);
    // With the four matches above, the count proves that nothing else was reported and that no
    // change was reported twice.
    EXPECT_EQ(ps.size(), 4u) << todos(ps);
}

// The standard formulas find the forms by a column the forms area adds.
TEST_F(VerificacaoTest, AColumnAnEarlierAreaAdds) {
    abrir();
    // These three are checked because the second half expects an empty list, in which an unmet
    // dependency would show up as a problem too.
    options.setChecked("cb_Grupo", true);
    options.setChecked("cb_Fornecedor", true);
    options.setChecked("cb_Produto", true);
    auto ps = verificar({"cb_FormulaPadrao"});
    EXPECT_TRUE(tem(ps, "Fórmula Padrão", "a coluna formafarmaceutica.id_forma_farmaceutica não existe")) << todos(ps);
    // The formulas are still checked from the call before. With the forms checked as well, the
    // column will be added earlier in the same run, so the check must treat it as present although
    // the target still lacks it.
    ps = verificar({"cb_formafarmaceutica"});
    EXPECT_TRUE(ps.empty()) << todos(ps);
}

// The check writes nothing: the source table and the target column it
// found missing are still missing, no control table was made.
TEST_F(VerificacaoTest, LeavesBothSidesAsTheyWere) {
    abrir();
    // The returned list is dropped on purpose: the test looks at what the check left in the
    // target, not at what it said. The options chosen include ones whose real run adds columns or
    // writes rows.
    verificar({"cb_Grupo", "cb_Fornecedor", "cb_Produto", "cb_formafarmaceutica", "cb_Lote"});
    // No schema is given, so a control table created in whichever schema would make this fail.
    EXPECT_TRUE(target.query("select 1 from information_schema.tables where table_name = 'controlemigracao'").empty());
    // setorfc is the column the groups' run adds to grupo. Finding it here would mean the check
    // had run that preparation itself.
    EXPECT_TRUE(target.query("select 1 from information_schema.columns where table_name = 'grupo' and column_name = 'setorfc'").empty());
    EXPECT_TRUE(target.query("select 1 from information_schema.columns where table_name = 'formafarmaceutica' "
                             "and column_name = 'id_forma_farmaceutica'").empty());
    // count(*) returns one row even for an empty table, so first() has a row to read. The groups
    // were checked, yet none may have been written.
    EXPECT_EQ(target.query("select count(*) from data.grupo").first().at(0).asInt(), 0);
}

// The first dependency is met by either of two options and its text names both; the second has a
// single option. Checking cb_Grupo alone is enough for the first, as the second half shows.
TEST_F(VerificacaoTest, DependenciesNeitherImportedNorCheckedBefore) {
    abrir();
    auto ps = verificar({"cb_Produto"});
    EXPECT_TRUE(tem(ps, "Produto", "depende de \"Grupo\" ou \"Grupo Acabado\"")) << todos(ps);
    EXPECT_TRUE(tem(ps, "Produto", "depende de \"Fornecedor\"")) << todos(ps);
    options.setChecked("cb_Grupo", true);
    options.setChecked("cb_Fornecedor", true);
    // Called directly because there is nothing more to add: cb_Produto is still checked, and the
    // two options it depends on have just joined it.
    ps = Verificar(source, target, options);
    EXPECT_TRUE(ps.empty()) << todos(ps);
}

// The page texts as the areas read them.
TEST_F(VerificacaoTest, PageParameters) {
    abrir();
    // One edit of one page: the option that reads it, the text typed, and the part of the message
    // expected.
    struct Caso {
        const char* opcao;
        const char* controle;
        const char* valor;
        const char* trecho;  // nullptr: no problem
    };
    // The rows separate three outcomes: a text that is refused, a text the migration replaces by a
    // stated value, and a good one. "5,25" is good because the decimal sign is a comma.
    // "99999999999" does not fit in 32 bits and ends with the same message as "0".
    const Caso casos[] = {
        {"cb_Produto", "ed_Dolar", "0,00", "é zero"},
        {"cb_Produto", "ed_Dolar", "abc", "não é um número; a migração usará 1"},
        {"cb_Produto", "ed_Paralelo", "5,25", nullptr},
        {"cb_LoteSemiAcabado", "ed_FilialAlternateS", "0", "não é uma filial de origem"},
        {"cb_LoteEmbalagem", "ed_FilialSolenneE", "7", "não existe na tabela filial"},
        {"cb_Lote", "ed_FornecedorInterno", "1a", "\"Fornecedor Interno:\" (\"1a\") não é um número inteiro"},
        {"cb_Lote", "ed_FilialSolenne", "x", "a migração usará 0"},
        {"cb_LoteSemiAcabado", "ed_FilialAlternateS", "99999999999", "não é uma filial de origem"},
        {"cb_enderecoEntregaCliente", "ed_ClienteFim", "99 9", "a migração usará 0"},
    };
    // Options are built anew for each case, so a bad text from one row cannot reach the next. The
    // two connections are shared, since the check changes neither side.
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.controle) + "=" + c.valor);
        Options o = Options::defaults();
        // The options each one depends on run before it.
        for (const char* d : {"cb_Grupo", "cb_Fornecedor", "cb_Produto", "cb_Cliente", "cb_Lote"}) o.setChecked(d, true);
        // Good branches for the semi-finished and packaging pages, so that the edit under test is
        // the one at fault. The case's own text is set last; set earlier, it would be overwritten
        // here for the rows that test these same edits.
        o.setText("ed_FilialAlternateS", "1");
        o.setText("ed_FilialAlternateE", "1");
        o.setChecked(c.opcao, true);
        o.setText(c.controle, c.valor);
        const auto ps = Verificar(source, target, o);
        // Problems carry the caption, which is looked up from the option name. The pointer is used
        // without a test, so an option put in the cases must exist in the run table.
        const RunRow* row = findRunRow(c.opcao);
        if (c.trecho) {
            EXPECT_TRUE(tem(ps, row->caption, c.trecho)) << todos(ps);
        } else {
            // Stronger than the absence of one message: for a good text the whole list must be
            // empty, which also shows that the dependencies checked above are sufficient.
            EXPECT_TRUE(ps.empty()) << todos(ps);
        }
    }
}

// A formula group that is not of its type in the target is reported unless
// the groups run before in the same run.
TEST_F(VerificacaoTest, FormulaGroupsOfTheirType) {
    // Groups 1 and 3 are stored with type 0 and group 6 with type 1. cb_Grupo stays unchecked in
    // this test, so the types stored here are what the check has to go by.
    abrir("", "INSERT INTO data.grupo (codigogrupo, descricaogrupo, tipogrupo) VALUES (1, 'MP', 0), (3, 'BASE', 0), (6, 'SEMI', 1);");
    options.setChecked("cb_Produto", true);
    options.setChecked("cb_Fornecedor", true);
    options.setChecked("cb_FormulaPadrao", true);
    auto ps = Verificar(source, target, options);
    // The lower-case word is meant: it occurs in "não é um grupo de tipo 1" but not in a
    // dependency text that quotes the caption "Grupo", which may be present without failing this
    // line.
    EXPECT_FALSE(tem(ps, "Fórmula Padrão", "grupo")) << todos(ps);
    // Group 3 does exist, but with type 0 where the semi-finished edit needs type 1. The problem
    // is thus about the type and not about a missing group.
    options.setText("ed_GrupoSemiAcabado", "3");
    ps = Verificar(source, target, options);
    EXPECT_TRUE(tem(ps, "Fórmula Padrão", "\"Grupo Semi-Acabado\" (\"3\") não é um grupo de tipo 1")) << todos(ps);
}

// The sales page as its area declares it: each edit becomes a date, and the
// area fails on any text that is none.
TEST_F(VerificacaoTest, InvalidDateInTheSalesPage) {
    abrir();
    // The label is repeated in each row because the message quotes the label seen on the page, not
    // the name of the edit.
    struct Caso {
        const char* controle;
        const char* rotulo;
        const char* valor;
        bool valida;
    };
    // The dates probe the calendar and not just the form: 29/02 exists in 2024 and not in 2023,
    // April has 30 days, and there is no month 13. The row of blanks and slashes is an edit mask
    // left unfilled.
    const Caso casos[] = {
        {"ed_DataInicial", "Data Inicial:", "31/02/2024", false}, {"ed_DataInicial", "Data Inicial:", "29/02/2024", true},
        {"ed_DataInicial", "Data Inicial:", "29/02/2023", false}, {"ed_DataInicial", "Data Inicial:", "  /  /    ", false},
        {"ed_DataInicial", "Data Inicial:", "01/13/2024", false}, {"ed_DataInicial", "Data Inicial:", "15/03/2023", true},
        {"ed_DataInicial", "Data Inicial:", "2024", false},       {"ed_DataFinal", "Data Final:", "31/04/2024", false},
        {"ed_DataFinal", "Data Final:", "30/04/2024", true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.controle) + "=" + c.valor);
        Options o = Options::defaults();
        o.setChecked("cb_venda", true);
        // Both edits get a good date before the case replaces one of them, so the other is known
        // to be right. The good dates among the cases also keep the start before the end, which
        // avoids the message about reversed dates.
        o.setText("ed_DataInicial", "01/01/2024");
        o.setText("ed_DataFinal", "31/12/2024");
        o.setText(c.controle, c.valor);
        const auto ps = Verificar(source, target, o);
        // The full sentence with the text as typed, so a message that trimmed or rewrote the
        // person's text would not match.
        const std::string esperado =
            "\"" + std::string(c.rotulo) + "\" (\"" + c.valor + "\") não é uma data válida (dd/mm/aaaa)";
        // One comparison covers both directions: a bad date must be reported and a good one must
        // not.
        EXPECT_EQ(tem(ps, "Venda", esperado), !c.valida) << todos(ps);
        // Looks for the label of the edit the case did not touch; a problem with one date must not
        // be blamed on the other.
        EXPECT_FALSE(tem(ps, "Venda", std::string(c.controle) == "ed_DataInicial" ? "Data Final" : "Data Inicial"))
            << todos(ps);
    }
}

// A target column a correction writes or reads that the target lacks or
// holds narrower than the correction cuts to.
TEST_F(VerificacaoTest, MissingTargetColumnsOfTheCorrections) {
    // The change is one SQL statement, run inside a transaction, and the excerpt names the table
    // and column it affects.
    struct Caso {
        const char* opcao;
        const char* alteracao;
        const char* trecho;
    };
    // cb_DefineLoteOrdem appears twice because a missing column and a missing table are worded
    // differently. Only the label row narrows a column instead of dropping something: 20
    // characters where up to 30 are written.
    const Caso casos[] = {
        {"cb_estoqueminimo", "ALTER TABLE data.produto DROP COLUMN dosemaximadiariaproduto",
         "a coluna produto.dosemaximadiariaproduto não existe no destino"},
        {"cb_descricaorotulo", "ALTER TABLE data.produto ALTER COLUMN descricaorotuloproduto TYPE varchar(20)",
         "a coluna produto.descricaorotuloproduto tem 20 caracteres no destino e a migração grava até 30"},
        {"cb_CustoVendaProduto", "ALTER TABLE data.produto DROP COLUMN fatorreferenciaproduto",
         "a coluna produto.fatorreferenciaproduto não existe no destino"},
        {"cb_AcertaSinonimo", "ALTER TABLE data.sinonimo DROP COLUMN fatorequivalenciasinonimo",
         "a coluna sinonimo.fatorequivalenciasinonimo não existe no destino"},
        {"cb_incompatibilidade", "ALTER TABLE data.incompatibilidade DROP COLUMN codigoprodutoincompatibilidade",
         "a coluna incompatibilidade.codigoprodutoincompatibilidade não existe no destino"},
        {"cb_DefineLoteOrdem", "ALTER TABLE data.itemordemproducao DROP COLUMN statusvalidadelote",
         "a coluna itemordemproducao.statusvalidadelote não existe no destino"},
        {"cb_DefineLoteOrdem", "DROP TABLE data.unidadeconversao", "a tabela unidadeconversao não existe no destino"},
        {"cb_LoteUso", "ALTER TABLE data.lote DROP COLUMN loteemuso", "a coluna lote.loteemuso não existe no destino"},
    };
    // One target serves all the cases, which works because each change is rolled back.
    abrir();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.alteracao);
        // Each change is undone before the next case.
        target.startTransaction();
        // PostgreSQL runs DDL inside transactions, so a dropped column or table comes back with
        // the rollback. The check is given this same connection; another one would not see the
        // uncommitted change.
        target.exec(c.alteracao);
        Options o = Options::defaults();
        // The option stands alone, so its unmet dependencies are reported too. The last loop lets
        // them through by their opening words: rfind at position 0 matches just the start of the
        // text.
        o.setChecked(c.opcao, true);
        const auto ps = Verificar(source, target, o);
        // The list already holds its texts, so the target can be restored before they are
        // examined.
        target.rollback();
        EXPECT_TRUE(tem(ps, findRunRow(c.opcao)->caption, c.trecho)) << todos(ps);
        // Nothing but the dependencies and the change itself.
        for (const Problema& p : ps)
            EXPECT_TRUE(p.texto.find(c.trecho) != std::string::npos || p.texto.rfind("depende de ", 0) == 0) << p.texto;
    }
}

// One text column of each table the areas write, one character narrower
// than the areas cut to: each option that writes it names it.
TEST_F(VerificacaoTest, EveryAreaAgainstATargetNarrowedByOneCharacter) {
    // Table and column are kept apart because the catalogue query and the ALTER need them
    // separately; joined with a dot they form the key the cases use.
    struct Coluna {
        const char* tabela;
        const char* coluna;
    };
    const Coluna estreitadas[] = {
        {"grupo", "descricaogrupo"},          {"fornecedor", "nomefornecedor"},
        {"bairro", "nomebairro"},             {"cidade", "nomecidade"},
        {"produto", "descricaorotuloproduto"}, {"produtocodigobarra", "codigobarra"},
        {"formafarmaceutica", "usoforma"},    {"especialidade", "descricaoespecialidade"},
        {"medico", "nomemedico"},             {"cliente", "nomecliente"},
        {"paciente", "nome"},                 {"convenio", "nomeconvenio"},
        {"cliente_endereco_entrega", "ds_titulo"}, {"formulapadrao", "descricaoformulapadrao"},
        {"itemformulapadrao", "siglaunidade"}, {"lote", "lotefornecedor"},
        {"filial", "nomefilial"},             {"formulavenda", "usoformula"},
        {"itemformulavenda", "metodo"},       {"posologia", "descricaoposologia"},
        {"sinonimo", "descricaosinonimo"},
    };
    // An option may be listed with tables that are not its main one: the sales write patients and
    // doctors, the suppliers write districts and cities. Narrowing such a table must be reported
    // under each option that writes it.
    struct Caso {
        const char* opcao;
        std::vector<const char*> colunas;  // table.column
    };
    const Caso casos[] = {
        {"cb_Grupo", {"grupo.descricaogrupo"}},
        {"cb_GrupoAcabado", {"grupo.descricaogrupo"}},
        {"cb_Fornecedor", {"fornecedor.nomefornecedor", "bairro.nomebairro", "cidade.nomecidade"}},
        {"cb_Produto", {"produto.descricaorotuloproduto", "grupo.descricaogrupo"}},
        {"cb_Acabado", {"produto.descricaorotuloproduto", "grupo.descricaogrupo"}},
        {"cb_CodigoBarra", {"produtocodigobarra.codigobarra"}},
        {"cb_Medico", {"especialidade.descricaoespecialidade", "medico.nomemedico", "bairro.nomebairro", "cidade.nomecidade"}},
        {"cb_Cliente", {"cliente.nomecliente", "paciente.nome", "bairro.nomebairro", "cidade.nomecidade"}},
        {"cb_FormulaPadrao", {"formulapadrao.descricaoformulapadrao", "itemformulapadrao.siglaunidade"}},
        {"cb_FormulaPadraoOficinais", {"formulapadrao.descricaoformulapadrao", "itemformulapadrao.siglaunidade"}},
        {"cb_FormulaPadraoConjugada", {"formulapadrao.descricaoformulapadrao", "itemformulapadrao.siglaunidade"}},
        {"cb_Lote", {"lote.lotefornecedor", "filial.nomefilial"}},
        {"cb_LoteSemiAcabado", {"lote.lotefornecedor"}},
        {"cb_LoteEmbalagem", {"lote.lotefornecedor"}},
        {"cb_LoteHomeopatia", {"lote.lotefornecedor"}},
        {"cb_formafarmaceutica", {"formafarmaceutica.usoforma"}},
        {"cb_venda", {"formulavenda.usoformula", "itemformulavenda.metodo", "posologia.descricaoposologia", "paciente.nome", "medico.nomemedico"}},
        {"cb_Convenio", {"convenio.nomeconvenio", "bairro.nomebairro", "cidade.nomecidade"}},
        {"cb_enderecoEntregaCliente", {"cliente_endereco_entrega.ds_titulo", "bairro.nomebairro", "cidade.nomecidade"}},
        {"cb_AcertaSinonimo", {"sinonimo.descricaosinonimo"}},
    };
    abrir();
    // The widths from before the change, by "table.column"; the expected messages need the old
    // width as well as the new.
    std::map<std::string, long long> largura;
    for (const Coluna& c : estreitadas) {
        // Must be read before the ALTER below. character_maximum_length is null for a type without
        // a limit, so the columns listed have to be of a limited character type.
        const long long w = target.query("select character_maximum_length from information_schema.columns "
                                         "where table_schema = 'data' and table_name = :T and column_name = :C",
                                         {{"T", c.tabela}, {"C", c.coluna}})
                                .first()
                                .at(0)
                                .asInt();
        largura[std::string(c.tabela) + "." + c.coluna] = w;
        // Names cannot be bound as parameters, so they are joined into the text; they come from
        // the fixed list above. The narrowing is not undone: all the cases run against the one
        // narrowed target.
        target.exec(std::string("ALTER TABLE data.") + c.tabela + " ALTER COLUMN " + c.coluna + " TYPE varchar(" +
                    std::to_string(w - 1) + ")");
    }
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.opcao);
        Options o = Options::defaults();
        o.setChecked(c.opcao, true);
        // Run with just this option checked, the list may hold dependencies and other columns too.
        // The test asks for the listed columns and does not limit the rest.
        const auto ps = Verificar(source, target, o);
        const std::string caption = findRunRow(c.opcao)->caption;
        for (const char* coluna : c.colunas) {
            // at() throws for a key that is not there, so a case naming a column that was not
            // narrowed fails the test and is not passed over.
            const long long w = largura.at(coluna);
            // This ties the width in the target to the longest text the area writes. For a column
            // 50 wide, narrowed to 49, the message must say 49 in the target and up to 50 written;
            // an area declaring another length would fail here.
            EXPECT_TRUE(tem(ps, caption, std::string("a coluna ") + coluna + " tem " + std::to_string(w - 1) +
                                             " caracteres no destino e a migração grava até " + std::to_string(w)))
                << coluna << "\n" << todos(ps);
        }
    }
}

// Before the groups ever ran, the products miss the group column; the check
// names the option that adds it, and the option's own lookup keeps quiet.
TEST_F(VerificacaoTest, AColumnTheGroupsAddNamesTheGroups) {
    abrir();
    // Checked so that the suppliers are not among the problems; the groups are left out on
    // purpose, being what the test is about.
    options.setChecked("cb_Fornecedor", true);
    auto ps = verificar({"cb_Produto"});
    EXPECT_TRUE(tem(ps, "Produto", "a coluna grupo.setorfc não existe no destino; ela é criada pela opção \"Grupo\", "
                                   "que não está marcada"))
        << todos(ps);
    // PostgreSQL puts "ERROR" in its error messages. Finding it would mean a lookup was run on the
    // missing column and its failure passed on as a second problem, besides the clear one above.
    for (const Problema& p : ps) EXPECT_EQ(p.texto.find("ERROR"), std::string::npos) << p.texto;
    // The products remain checked from the first call, so their group column is examined again,
    // now with the groups in the run.
    ps = verificar({"cb_Grupo"});
    EXPECT_FALSE(tem(ps, "Produto", "setorfc")) << todos(ps);
}

// The lots create the branch of their page; the later kinds find it.
TEST_F(VerificacaoTest, ABranchTheLotsCreate) {
    abrir();
    // The options that come before the lots, checked so that the page's branch is what remains to
    // be looked at.
    for (const char* o : {"cb_Grupo", "cb_Fornecedor", "cb_Produto"}) options.setChecked(o, true);
    // The first of these is the branch read in the source and the second the branch written in the
    // target. Target branch 1 is not in the table yet, which the first check has to report.
    options.setText("ed_FilialAlternateH", "1");
    options.setText("ed_FilialSolenneH", "1");
    auto ps = verificar({"cb_LoteHomeopatia"});
    EXPECT_TRUE(tem(ps, "Lote Homeopatia", "\"Filial Solenne:\" (\"1\") não existe na tabela filial do destino"))
        << todos(ps);
    // The ordinary lots' page now names the same target branch. Their run creates it before the
    // homeopathy lots need it, so the message must go away although the table is unchanged.
    options.setText("ed_FilialSolenne", "1");
    ps = verificar({"cb_Lote"});
    EXPECT_FALSE(tem(ps, "Lote Homeopatia", "Filial Solenne")) << todos(ps);
}

// The run rewrites the production order items by their primary key.
TEST_F(VerificacaoTest, AProductionOrderItemTableWithoutPrimaryKey) {
    // The constraint's name is looked up in the catalogue, where contype 'p' marks the primary
    // key, so the test does not depend on what the schema calls it. EXECUTE is needed because a
    // name held in a variable cannot stand directly in an ALTER.
    abrir("",
          "DO $$ DECLARE n text; BEGIN"
          " SELECT conname INTO n FROM pg_constraint WHERE conrelid = 'data.itemordemproducao'::regclass AND contype = 'p';"
          " EXECUTE 'ALTER TABLE data.itemordemproducao DROP CONSTRAINT ' || quote_ident(n); END $$;");
    const auto ps = verificar({"cb_DefineLoteOrdem"});
    EXPECT_TRUE(tem(ps, "Definir Lote em Ordem", "a tabela itemordemproducao não tem chave primária no destino"))
        << todos(ps);
}

// Texts the areas read otherwise than the person meant.
TEST_F(VerificacaoTest, DatesAndRangesReadOtherwise) {
    abrir();
    // A case may set several edits, because a reversed range shows only when both ends are known.
    struct Caso {
        const char* opcao;
        std::vector<std::pair<const char*, const char*>> textos;
        const char* trecho;  // nullptr: no problem
    };
    // These texts can be read, but perhaps not as meant: "01/01/24" becomes the year 24, written
    // 0024, while "2024-01-01" gives the right day from an unexpected form. A range with equal
    // ends is in order; one that starts after its end reads no rows.
    const Caso casos[] = {
        {"cb_venda", {{"ed_DataInicial", "01/01/24"}, {"ed_DataFinal", "31/12/2024"}},
         "\"Data Inicial:\" (\"01/01/24\") tem o ano com dois dígitos; a migração lerá 01/01/0024"},
        {"cb_venda", {{"ed_DataInicial", "01/01/2024"}, {"ed_DataFinal", "31/12/24"}},
         "\"Data Final:\" (\"31/12/24\") tem o ano com dois dígitos"},
        {"cb_venda", {{"ed_DataInicial", "2024-01-01"}, {"ed_DataFinal", "31/12/2024"}},
         "\"Data Inicial:\" (\"2024-01-01\") não está na forma dd/mm/aaaa; a migração lerá 01/01/2024"},
        {"cb_venda", {{"ed_DataInicial", "1/2/2024"}, {"ed_DataFinal", "31/12/2024"}}, "não está na forma dd/mm/aaaa"},
        {"cb_venda", {{"ed_DataInicial", "31/12/2024"}, {"ed_DataFinal", "01/01/2024"}},
         "\"Data Inicial:\" (\"31/12/2024\") é posterior a \"Data Final:\" (\"01/01/2024\"); a migração não lerá "
         "nenhuma linha"},
        {"cb_venda", {{"ed_DataInicial", "01/01/2024"}, {"ed_DataFinal", "01/01/2024"}}, nullptr},
        {"cb_enderecoEntregaCliente", {{"ed_ClienteInicio", "10"}, {"ed_ClienteFim", "5"}},
         "\"Cliente inicial\" (\"10\") é posterior a \"Cliente final\" (\"5\")"},
        {"cb_enderecoEntregaCliente", {{"ed_ClienteInicio", "5"}, {"ed_ClienteFim", "10"}}, nullptr},
    };
    for (const Caso& c : casos) {
        Options o = Options::defaults();
        // The delivery addresses depend on the customers; for the sales cases this is simply one
        // more option in the run.
        o.setChecked("cb_Cliente", true);
        o.setChecked(c.opcao, true);
        // Collects the edits of the case for the trace, which is set once they are all known.
        std::string rastro;
        for (const auto& [controle, valor] : c.textos) {
            o.setText(controle, valor);
            rastro += std::string(controle) + "=" + valor + " ";
        }
        SCOPED_TRACE(rastro);
        const auto ps = Verificar(source, target, o);
        const std::string caption = findRunRow(c.opcao)->caption;
        if (c.trecho) {
            EXPECT_TRUE(tem(ps, caption, c.trecho)) << todos(ps);
        } else {
            // The list need not be empty here, since other dependencies may be unmet. Only
            // messages that quote a date or customer edit are ruled out; the opening quote and the
            // space keep the caption "Cliente/Paciente" from matching.
            for (const char* rotulo : {"\"Data ", "\"Cliente "}) EXPECT_FALSE(tem(ps, caption, rotulo)) << todos(ps);
        }
    }
}

// Every routine built into the run table says what it uses.
TEST(Requisitos, EveryBuiltRoutineIsDeclared) {
    // Needs no server, as it compares two tables held in the program. Routines without a function
    // are passed over; as soon as one gets a function, it must have a declaration as well.
    for (const RunRow& row : runTable())
        for (const RoutineRef& r : row.routines)
            if (r.fn) {
                // Looked up by the routine's name, so renaming a routine in the run table without
                // its declaration fails here too.
                EXPECT_NE(requisitos::daRotina(r.name), nullptr) << r.name;
            }
}

}  // namespace
}  // namespace rd
