/*
 * Migrates delivery addresses from the source table FC07200 into cliente_endereco_entrega and
 * checks the written rows, the messages, the log block and the numbering. Every test loads both
 * databases with openThenAddRows before it migrates, by calling MigrarEnderecosEntrega directly
 * or, for the client range, through Engine. Where kClientes seeds the target, address 500 already
 * exists, so new rows are picked out by nr_sequencia > 500. The last two tests add a CHECK
 * constraint to the target so that one row is refused partway.
 */
#include "migration/engine/Engine.h"
#include "harness/MigrationTest.h"
#include "migration/engine/Migrations.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace rd;

namespace {

class EnderecosEntregaTest : public test::MigrationTest<> {
protected:
    EnderecosEntregaTest() : MigrationTest("enderecos", 17) {}
};

// Longer than the 100 letters kept of an address, so that the cut shows. It must stand above
// kEnderecos, which is built from it: constants like these are initialized from top to bottom
// within a file.
const std::string kEndereco150(150, 'R');

// Client 1 has a full address and one with an unknown state, client 3 is not in the target, client
// 5 has an empty state and a NULL one, and client 1000000 lies outside the range. Of the six rows
// five are walked and four are written.
const std::string kEnderecos =
    "INSERT INTO FC07200 (CDCLI, OCENDER, DESCREND, ENDER, ENDNR, ENDCP, BAIRR, NRCEP, MUNIC, UNFED, NRDDD, NRTEL, "
    "NRDDD2, NRTEL2) VALUES (1, 1, NULL, '  " + kEndereco150 + "', ' 12345678 ', ' FUNDOS ', 'CENTRO', "
    "'30140-071', 'BELO HORIZONTE', 'sp', '31', '3333-4444', '31', '99999-0000');"
    "INSERT INTO FC07200 (CDCLI, OCENDER, DESCREND, ENDER, BAIRR, UNFED) VALUES (1, 2, 'TRABALHO', 'RUA B', 'CENTRO', 'XX');"
    "INSERT INTO FC07200 (CDCLI, OCENDER, ENDER) VALUES (3, 1, 'CLIENTE DESCONHECIDO');"
    "INSERT INTO FC07200 (CDCLI, OCENDER, DESCREND, UNFED) VALUES (5, 1, 'CASA', '');"
    "INSERT INTO FC07200 (CDCLI, OCENDER, DESCREND) VALUES (5, 2, 'SITIO');"
    "INSERT INTO FC07200 (CDCLI, OCENDER, ENDER) VALUES (1000000, 1, 'FORA DA FAIXA');";

// Client 3 is absent, so its source address is passed over. The existing address 500 makes the new
// numbers start at 501.
const char* const kClientes =
    "INSERT INTO cliente (codigocliente) VALUES (1), (5);"
    "INSERT INTO cliente_endereco_entrega (nr_sequencia, codigocliente) VALUES (500, 1);";

}  // namespace

TEST_F(EnderecosEntregaTest, AddressesOfKnownClientsWithNewSequenceNumbers) {
    openThenAddRows(kEnderecos, kClientes);
    MigrarEnderecosEntrega(ctx);
    // The text after << is evaluated only when the check fails, so messages[0] is not touched
    // while the list is empty.
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0];

    ResultSet rs = target.query("select * from data.cliente_endereco_entrega where nr_sequencia > 500 order by 1");
    ASSERT_EQ(rs.rowCount(), 4u);
    Row a = rs.row(0);
    EXPECT_EQ(a["nr_sequencia"].asInt(), 501);
    EXPECT_EQ(a["codigocliente"].asInt(), 1);
    EXPECT_EQ(a["ds_titulo"].asText(), "ENTREGA");
    // The blanks go before the cut: cutting the two leading blanks and 150 letters to 100 first
    // would leave only 98 letters.
    EXPECT_EQ(a["ds_endereco"].asText(), kEndereco150.substr(0, 100));
    // Again trimmed first, then cut to 7: ' 12345678 ' gives 1234567, where the other order would
    // give 123456.
    EXPECT_EQ(a["nr_endereco"].asText(), "1234567");
    EXPECT_EQ(a["ds_complemento"].asText(), "FUNDOS");
    EXPECT_EQ(a["cd_cep"].asText(), "30140071");  // the dash does not cost a digit
    EXPECT_EQ(a["sg_estado"].asText(), "sp");     // known to the state table, kept as read
    EXPECT_EQ(a["ddd_telefone"].asText(), "31");
    EXPECT_EQ(a["nr_telefone"].asText(), "3333-4444");
    EXPECT_EQ(a["ddd_celular"].asText(), "31");
    EXPECT_EQ(a["nr_celular"].asText(), "99999-0000");
    // Holds the source's OCENDER, the occurrence of the address within its client; the second
    // address of client 1 has 2 here.
    EXPECT_EQ(a["ds_contato_cel"].asText(), "1");
    EXPECT_EQ(a["ie_ativo"].asText(), "A");
    EXPECT_TRUE(a["ds_contato_tel"].isNull());
    EXPECT_TRUE(a["dt_atualizacao"].isNull());

    Row b = rs.row(1);
    EXPECT_EQ(b["nr_sequencia"].asInt(), 502);
    EXPECT_EQ(b["ds_titulo"].asText(), "TRABALHO");
    EXPECT_EQ(b["sg_estado"].asText(), "MG");  // unknown state
    // Both addresses name CENTRO, so the second reuses the row made for the first, and data.bairro
    // ends with a single CENTRO.
    EXPECT_EQ(b["cd_bairro"].asInt(), a["cd_bairro"].asInt());
    EXPECT_TRUE(b["cd_cidade"].isNull());
    EXPECT_EQ(b["ds_contato_cel"].asText(), "2");

    // The unknown client took no number; empty and NULL states stay NULL, and
    // the values copied from NULL columns stay NULL.
    Row c = rs.row(2);
    EXPECT_EQ(c["nr_sequencia"].asInt(), 503);
    EXPECT_EQ(c["codigocliente"].asInt(), 5);
    EXPECT_TRUE(c["sg_estado"].isNull());
    EXPECT_TRUE(c["ds_endereco"].isNull());
    EXPECT_TRUE(c["cd_cep"].isNull());
    EXPECT_TRUE(c["nr_telefone"].isNull());
    EXPECT_TRUE(c["cd_bairro"].isNull());
    EXPECT_TRUE(rs.row(3)["sg_estado"].isNull());

    EXPECT_EQ(scalar("select count(*) from data.bairro where nomebairro = 'CENTRO'"), 1);
    // Both counts are of rows walked: the address of unknown client 3 is among the five although
    // only four rows were written.
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Importar Endereco Entrega Clientes",
                                                 "Enderecos Encontrados: 5 | Gravados: 5", ""}));
    // The highest number, 504, plus the five rows walked.
    EXPECT_EQ(scalar("select nextval('data.proximo_cli_end_entrega')"), 509);
    EXPECT_TRUE(imported());
    EXPECT_EQ(ui.progressLog.front().title, "Migrar Endereços de Entrega");
    EXPECT_EQ(ui.progressLog.front().total, 5);
}

TEST_F(EnderecosEntregaTest, ClientRangeFromTheParametersOfTheRun) {
    // Both ends of the range are included. With clients 0, 2, 3, 5 and 1000000, the range 2..5
    // finds three, 0..abc becomes 0..0 and finds one, and x..3 becomes 0..3 and finds 0, 2 and 3.
    struct Case {
        const char* inicio;
        const char* fim;
        const char* found;
    };
    // A parameter that is no integer counts as 0.
    const Case cases[] = {{"0", "999999", "4"}, {"2", "5", "3"}, {"0", "abc", "1"}, {"x", "3", "3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.inicio) + ".." + c.fim);
        openThenAddRows("INSERT INTO FC07200 (CDCLI, OCENDER) VALUES (0, 1);"
                        "INSERT INTO FC07200 (CDCLI, OCENDER) VALUES (2, 1);"
                        "INSERT INTO FC07200 (CDCLI, OCENDER) VALUES (3, 1);"
                        "INSERT INTO FC07200 (CDCLI, OCENDER) VALUES (5, 1);"
                        "INSERT INTO FC07200 (CDCLI, OCENDER) VALUES (1000000, 1);",
                        "INSERT INTO cliente (codigocliente) VALUES (0), (2), (3), (5), (1000000);");
        options.setChecked("cb_enderecoEntregaCliente", true);
        options.setText("ed_ClienteInicio", c.inicio);
        options.setText("ed_ClienteFim", c.fim);
        Engine(target, source, ui, log).IniciarMigracao(options);
        // Here every client exists in the target, so the rows found and the rows really in the
        // table agree.
        EXPECT_TRUE(logHas(std::string("Enderecos Encontrados: ") + c.found + " | Gravados: " + c.found));
        EXPECT_EQ(scalar("select count(*) from data.cliente_endereco_entrega"), std::stoll(c.found));
        EXPECT_TRUE(imported());
        // The next case calls openThenAddRows again, so this one is closed first.
        close();
    }
}

TEST_F(EnderecosEntregaTest, SequenceRestartsAboveTheHighestNumberByTheRowsWalked) {
    // 300 addresses of client 1 after a target that holds numbers up to 500.
    openThenAddRows("INSERT INTO FC07200 (CDCLI, OCENDER, ENDER) "
                    "SELECT 1, i, 'RUA ' || i FROM (WITH RECURSIVE n AS (SELECT 1 AS i FROM RDB$DATABASE UNION ALL "
                    "SELECT i + 1 FROM n WHERE i < 300) SELECT i FROM n);",
                    kClientes);
    MigrarEnderecosEntrega(ctx);
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0];
    EXPECT_EQ(scalar("select min(nr_sequencia) from data.cliente_endereco_entrega where nr_sequencia > 500"), 501);
    // 300 addresses take 501 to 800. The sequence is then moved on by the 300 rows walked, so its
    // next number is 800 + 300 = 1100 and 801 to 1099 stay unused.
    EXPECT_EQ(scalar("select max(nr_sequencia) from data.cliente_endereco_entrega"), 800);
    EXPECT_EQ(scalar("select nextval('data.proximo_cli_end_entrega')"), 1100);
}

TEST_F(EnderecosEntregaTest, RefusedAddressNamesTheClientsInItsMessage) {
    // The constraint can be added although address 500 has no title: a CHECK that compares with
    // NULL is not violated. The first title it refuses is that of client 5's first address.
    openThenAddRows(kEnderecos, std::string(kClientes) +
                                "ALTER TABLE cliente_endereco_entrega ADD CONSTRAINT sem_casa CHECK (ds_titulo <> 'CASA');");
    MigrarEnderecosEntrega(ctx);
    ASSERT_EQ(ui.messages.size(), 1u);
    const std::string& m = ui.messages[0];
    // rfind with position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(m.rfind("Erro ao importar endereco entrega clientes!\r", 0), 0u) << m;
    EXPECT_NE(m.find("sem_casa"), std::string::npos) << m;
    // The client of the address being written, then the client of the source row.
    ASSERT_GE(m.size(), 4u);
    EXPECT_EQ(m.substr(m.size() - 4), " 5 5") << m;
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Importar Endereco Entrega Clientes", "Erro ao executar", ""}));
    // The two addresses of client 1 were written before the refusal and stay in the table.
    EXPECT_EQ(scalar("select count(*) from data.cliente_endereco_entrega where nr_sequencia > 500"), 2);
    EXPECT_FALSE(imported());
    EXPECT_EQ(ctx.failures, 1);
}

// The refusal surfaces only at a later wait, rows after it already walked:
// the message still names the row that was refused, and nothing after it is written.
TEST_F(EnderecosEntregaTest, ARefusalFoundLaterNamesItsOwnRow) {
    // Only the second row is refused, and the rows after it belong to another client: a message
    // naming the last row walked would end in 5 5 instead of 1 1.
    openThenAddRows("INSERT INTO FC07200 (CDCLI, OCENDER, DESCREND) VALUES (1, 1, 'RUA');"
                    "INSERT INTO FC07200 (CDCLI, OCENDER, DESCREND) VALUES (1, 2, 'CASA');"
                    "INSERT INTO FC07200 (CDCLI, OCENDER, DESCREND) VALUES (5, 1, 'SITIO');"
                    "INSERT INTO FC07200 (CDCLI, OCENDER, DESCREND) VALUES (5, 2, 'CHACARA');",
                    std::string(kClientes) +
                        "ALTER TABLE cliente_endereco_entrega ADD CONSTRAINT sem_casa CHECK (ds_titulo <> 'CASA');");
    MigrarEnderecosEntrega(ctx);
    ASSERT_EQ(ui.messages.size(), 1u);
    const std::string& m = ui.messages[0];
    EXPECT_NE(m.find("sem_casa"), std::string::npos) << m;
    // The size is unsigned, so with a shorter message size() - 4 would wrap around and substr
    // would throw.
    ASSERT_GE(m.size(), 4u);
    EXPECT_EQ(m.substr(m.size() - 4), " 1 1") << m;
    // SITIO and CHACARA would pass the constraint, yet they must not appear behind a refused row.
    EXPECT_EQ(scalar("select count(*) from data.cliente_endereco_entrega where nr_sequencia > 500"), 1);
    EXPECT_EQ(target.query("select ds_titulo from data.cliente_endereco_entrega where nr_sequencia > 500")
                  .first()
                  .at(0)
                  .asText(),
              "RUA");
}
