/*
 * Migrates clients and patients from a generated Firebird source into a PostgreSQL target and
 * checks the written rows, the log, the next sequence values and what survives a failure. The
 * tests fill the source first, in most cases also prepare the target, then run MigrarClientes,
 * MigrarPacientes or the whole Engine and query the target. Patients need their client in the
 * target, so a test either runs the clients first or inserts them by hand. The expected codes
 * follow from the highest codes in these fixtures, so a change to a fixture row also moves the
 * numbers asserted further down.
 */
#include "migration/engine/Engine.h"
#include "harness/MigrationTest.h"
#include "migration/engine/Migrations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

using namespace rd;

namespace {

class ClientesTest : public test::MigrationTest<> {
protected:
    ClientesTest() : MigrationTest("clientes", 5) {}
};

// Rows 1 to n of a counter, for generated source rows.
std::string numeros(int n) {
    // The recursion stops at 50 because Firebird limits recursion depth to 1024; joining the
    // counter with itself gives the rest. With a.i = 3 and b.i = 2 the row is 3 + 1 * 50 = 53. The
    // highest value is 50 + 49 * 50 = 2500, so a larger n still yields 2500 rows. No semicolon at
    // the end: callers put the text in parentheses.
    return "WITH RECURSIVE n AS (SELECT 1 AS i FROM RDB$DATABASE UNION ALL SELECT i + 1 FROM n WHERE i < 50) "
           "SELECT * FROM (SELECT a.i + (b.i - 1) * 50 AS i FROM n a CROSS JOIN n b) WHERE i <= " +
           std::to_string(n);
}

// Each client stands for a case: 1 has every field and a personal document, 2 a company document
// and a state XX, 3 no document, 4 is also put in the target by some tests, 5 has no postal code.
// Clients 1 and 2 share the district CENTRO, which must be created only once.
const char* const kClientes =
    "INSERT INTO T_CLIENTE VALUES (1, '  JOSÉ DA CONCEIÇÃO APARECIDO DOS SANTOS FERREIRA LIMA OLIVEIR', "
    "' RUA AUGUSTA ', '01310100', '(11) 5555-0000', '(11) 99999-0000', 'PAGA EM DINHEIRO', ' 123 ', ' APTO 4 ', "
    "'1980-05-17', 'JOSE@EXEMPLO.COM', 'CENTRO', 'SAO PAULO', 'SP');"
    "INSERT INTO T_CLIENTE_PES_FISICA VALUES (1, 1234567890, '12.345.678\\9');"
    "INSERT INTO T_CLIENTE (CD_CLIENTE, NM_CLIENTE, NR_CEP, NM_BAIRRO, NM_UF) "
    "VALUES (2, 'EMPRESA\tLTDA', '30140071', 'CENTRO', 'XX');"
    "INSERT INTO T_CLIENTE_PES_JURIDICA VALUES (2, 12345678000199);"
    "INSERT INTO T_CLIENTE (CD_CLIENTE, NM_CLIENTE, NR_CEP) VALUES (3, 'SEM DOCUMENTO', '00012345');"
    "INSERT INTO T_CLIENTE (CD_CLIENTE, NM_CLIENTE) VALUES (4, 'JA MIGRADO');"
    "INSERT INTO T_CLIENTE (CD_CLIENTE, NM_CLIENTE) VALUES (5, 'SEM CEP');";

// Client 4 must keep the name ANTIGO. District 5 and city 7 are the highest codes present, so the
// first new ones become 6 and 8.
const char* const kClientesDestino =
    "INSERT INTO cliente (codigocliente, nomecliente) VALUES (4, 'ANTIGO');"
    "INSERT INTO bairro VALUES (5, 'JARDIM');"
    "INSERT INTO cidade (codigocidade, nomecidade) VALUES (7, 'CAMPINAS');";

// Remembers when the loading banner closed and when the progress started.
class TimedUI : public test::ScriptedUI {
public:
    // A steady clock never runs backwards, so a change of the system time cannot distort the
    // measured interval.
    std::chrono::steady_clock::time_point bannerClosed, progressStarted;
    void FecharAviso() override {
        // The time is taken after the base class has closed the banner, so its own work is not
        // measured.
        ScriptedUI::FecharAviso();
        bannerClosed = std::chrono::steady_clock::now();
    }

protected:
    void progressChanged(const ProgressState& state) override {
        // Tested before the base class handles the change: only a change that finds the log still
        // empty sets the start, and later ones leave it alone.
        if (progressLog.empty()) progressStarted = std::chrono::steady_clock::now();
        ScriptedUI::progressChanged(state);
    }
};

class ClientesEsperaTest : public test::MigrationTest<TimedUI> {
protected:
    ClientesEsperaTest() : MigrationTest("clientes-espera", 5) {}
};

}  // namespace

// The count is asked of the open source statement, so nothing is waited for
// between the loading banner and the progress.
TEST_F(ClientesEsperaTest, CountsTheSourceRowsWithoutPausingOnceTheyAreOpen) {
    open(kClientes);
    MigrarClientes(ctx);
    // GoogleTest evaluates the streamed part only when the expectation fails, so messages[0] is
    // not read while the list is empty.
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0];
    // Must be an ASSERT: front() on an empty log is undefined behaviour.
    ASSERT_FALSE(ui.progressLog.empty());
    EXPECT_EQ(ui.progressLog.front().total, 5);
    EXPECT_LT(ui.progressStarted - ui.bannerClosed, std::chrono::milliseconds(2000));
}

TEST_F(ClientesTest, ClientsWithTheirDocumentsAddressesDistrictsAndCities) {
    openThenAddRows(kClientes, kClientesDestino);
    MigrarClientes(ctx);
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0];

    ResultSet rs = target.query("select * from data.cliente order by codigocliente");
    // Four clients are inserted and client 4 was there before. Ordered by code, row i holds client
    // i + 1.
    ASSERT_EQ(rs.rowCount(), 5u);
    Row jose = rs.row(0);
    // Cut to 50 characters after the leading blanks are removed, and the label below to 30.
    // Accented letters count as one character each, not as two bytes.
    EXPECT_EQ(jose["nomecliente"].asText(), "JOSÉ DA CONCEIÇÃO APARECIDO DOS SANTOS FERREIRA LI");
    EXPECT_EQ(jose["nomerotulocliente"].asText(), "JOSÉ DA CONCEIÇÃO APARECIDO DO");
    EXPECT_EQ(jose["enderecocliente"].asText(), "RUA AUGUSTA");
    EXPECT_EQ(jose["numeroenderecocliente"].asText(), "123");
    EXPECT_EQ(jose["complementocliente"].asText(), "APTO 4");
    EXPECT_EQ(jose["telefonecliente"].asText(), "(11) 5555-0000");
    EXPECT_EQ(jose["celularcliente"].asText(), "(11) 99999-0000");
    EXPECT_EQ(jose["emailcliente"].asText(), "JOSE@EXEMPLO.COM");
    EXPECT_EQ(jose["mensagemvendacliente"].asText(), "PAGA EM DINHEIRO");
    EXPECT_EQ(jose["datanascimentocliente"].asDate(), (Date{1980, 5, 17}));
    EXPECT_EQ(jose["cpfcnpjcliente"].asText(), "1234567890");
    // The source holds one backslash before the 9 (doubled only for C++), and it is dropped on the
    // way.
    EXPECT_EQ(jose["rgcliente"].asText(), "12.345.6789");
    EXPECT_EQ(jose["siglaestado"].asText(), "SP");
    EXPECT_EQ(jose["ie_ativo"].asText(), "A");
    EXPECT_EQ(jose["codigobairro"].asInt(), 6);
    EXPECT_EQ(jose["codigocidade"].asInt(), 8);
    EXPECT_TRUE(jose["codigotipodocumento"].isNull());
    EXPECT_TRUE(jose["codigoconvenio"].isNull());

    Row empresa = rs.row(1);
    EXPECT_EQ(empresa["nomecliente"].asText(), "EMPRESALTDA");  // cleaned by the server
    EXPECT_EQ(empresa["cpfcnpjcliente"].asText(), "12345678000199");
    EXPECT_TRUE(empresa["rgcliente"].isNull());
    EXPECT_EQ(empresa["codigobairro"].asInt(), 6);  // found by name
    EXPECT_TRUE(empresa["codigocidade"].isNull());
    // The source has XX here, which is not a Brazilian state, and the column ends up NULL.
    EXPECT_TRUE(empresa["siglaestado"].isNull());
    EXPECT_TRUE(empresa["datanascimentocliente"].isNull());
    EXPECT_TRUE(empresa["mensagemvendacliente"].isNull());
    // Texts read from NULL columns are written empty.
    EXPECT_FALSE(empresa["telefonecliente"].isNull());
    EXPECT_EQ(empresa["enderecocliente"].asText(), "");

    // Client 3 has a row in neither of the two document tables.
    EXPECT_TRUE(rs.row(2)["cpfcnpjcliente"].isNull());
    EXPECT_EQ(rs.row(3)["nomecliente"].asText(), "ANTIGO");

    // The postal code went through an integer in the source statement; its
    // leading zeros come back.
    const std::pair<int, const char*> ceps[] = {{0, "01310100"}, {1, "30140071"}, {2, "00012345"}, {4, ""}};
    // Row 3 is left out because client 4 was inserted by the fixture, without a postal code.
    // Client 5 has none in the source and must give an empty text, not eight zeros.
    for (const auto& [i, cep] : ceps) EXPECT_EQ(rs.row(static_cast<std::size_t>(i))["cepcliente"].asText(), cep) << i;

    EXPECT_EQ(scalar("select count(*) from data.bairro"), 2);
    // Client 4 is skipped yet counted as written, hence 5 and not 4.
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Migrar Clientes", "Clientes Encontrados: 5 | Gravados: 5", ""}));
    // Highest code 5 plus 5 rows walked gives 10. Reading nextval also advances the sequence, so a
    // second read would differ.
    EXPECT_EQ(scalar("select nextval('data.proximo_cliente')"), 10);
    EXPECT_TRUE(imported());
    EXPECT_EQ(ui.banners, std::vector<std::string>{"Carregando dados..."});
    EXPECT_EQ(ui.progressLog.front().title, "Importar Clientes");
    EXPECT_EQ(ui.progressLog.front().total, 5);
}

TEST_F(ClientesTest, ActivePatientsOfKnownClients) {
    openThenAddRows("INSERT INTO T_PACIENTE VALUES (100, 1, '  MARIA\r\nSILVA  ', '1990-01-02', 'F', '1234', '123.456.789-09', 'A');"
                    "INSERT INTO T_PACIENTE VALUES (101, 1, 'INATIVO', NULL, NULL, NULL, NULL, 'I');"
                    "INSERT INTO T_PACIENTE VALUES (102, 999, 'SEM CLIENTE', NULL, NULL, NULL, NULL, 'A');"
                    "INSERT INTO T_PACIENTE VALUES (103, 2, 'JA MIGRADO', NULL, NULL, NULL, NULL, 'A');"
                    "INSERT INTO T_PACIENTE VALUES (104, 2, 'ANTÔNIA MARIA DE LOURDES SILVEIRA E CAVALCANT', NULL, 'M', NULL, NULL, 'A');"
                    "INSERT INTO T_PACIENTE VALUES (105, 2, 'DOCUMENTO LONGO', NULL, NULL, NULL, '000.123.456-78/9999-00', 'A');",
                    "INSERT INTO cliente (codigocliente) VALUES (1), (2);"
                    "INSERT INTO paciente (idpaciente, codigocliente, nome) VALUES (103, 2, 'ANTIGO');");
    MigrarPacientes(ctx);
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0];

    ResultSet rs = target.query("select * from data.paciente order by idpaciente");
    // Patients 100, 104 and 105 are inserted and 103 was there before; 101 is inactive and 102
    // belongs to client 999, which the target lacks.
    ASSERT_EQ(rs.rowCount(), 4u);
    Row maria = rs.row(0);
    EXPECT_EQ(maria["idpaciente"].asInt(), 100);
    EXPECT_EQ(maria["codigocliente"].asInt(), 1);
    // The line break comes back from the server escaped and is dropped.
    EXPECT_EQ(maria["nome"].asText(), "MARIASILVA");
    EXPECT_EQ(maria["nomerotulo"].asText(), "MARIASILVA");
    EXPECT_EQ(maria["datanascimento"].asDate(), (Date{1990, 1, 2}));
    EXPECT_EQ(maria["cpfcnpj"].asText(), "123.456.789-09");
    // The source row holds 'F' and '1234', but neither reaches the target.
    EXPECT_TRUE(maria["genero"].isNull());
    EXPECT_TRUE(maria["rg"].isNull());
    EXPECT_EQ(rs.row(1)["nome"].asText(), "ANTIGO");
    Row antonia = rs.row(2);
    EXPECT_EQ(antonia["nome"].asText(), "ANTÔNIA MARIA DE LOURDES SILVEIRA E CAVALCANT");
    EXPECT_EQ(antonia["nomerotulo"].asText(), "ANTÔNIA MARIA DE LOURDES SILVE");
    EXPECT_TRUE(antonia["datanascimento"].isNull());
    EXPECT_TRUE(antonia["cpfcnpj"].isNull());
    // Too long for its column with punctuation: the digits are kept.
    EXPECT_EQ(rs.row(3)["cpfcnpj"].asText(), "000123456789999");

    // The inactive patient is not read; the skipped ones are counted.
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Migrar Pacientes", "Pacientes Encontrados: 5 | Gravados: 5", ""}));
    // Highest id 105 plus the 5 patients counted, the skipped ones included.
    EXPECT_EQ(scalar("select nextval('data.proximo_paciente')"), 110);
    EXPECT_FALSE(imported());  // the clients mark the functionality
    EXPECT_EQ(ui.progressLog.front().title, "Importar Paciente");
}

TEST_F(ClientesTest, SequenceRestartsAboveTheHighestCodeByTheRowsWalked) {
    // 2500 clients with codes 6501 to 9000; 300 patients with ids 6701 to 7000.
    openThenAddRows("INSERT INTO T_CLIENTE (CD_CLIENTE, NM_CLIENTE) SELECT 6500 + i, 'CLIENTE ' || i FROM (" + numeros(2500) + ");"
                    "INSERT INTO T_PACIENTE (CD_PACIENTE, CD_CLIENTE, NM_PACIENTE, ID_SITUACAO) "
                    "SELECT 6700 + i, 6501, 'PACIENTE ' || i, 'A' FROM (" + numeros(300) + ");");
    // Clients go first because all 300 patients belong to client 6501.
    MigrarClientes(ctx);
    MigrarPacientes(ctx);
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0];
    EXPECT_EQ(scalar("select count(*) from data.cliente"), 2500);
    EXPECT_EQ(scalar("select count(*) from data.paciente"), 300);
    EXPECT_TRUE(logHas("Clientes Encontrados: 2500 | Gravados: 2500"));
    EXPECT_TRUE(logHas("Pacientes Encontrados: 300 | Gravados: 300"));
    // 9000 + 2500 = 11500 for the clients, and 7000 + 300 = 7300 for the patients.
    EXPECT_EQ(scalar("select nextval('data.proximo_cliente')"), 11500);
    EXPECT_EQ(scalar("select nextval('data.proximo_paciente')"), 7300);
}

// The batch flushes ("commit work") are what commit a transaction that is
// open when the clients start; the failure path then rolls back only what
// came after the last flush.
TEST_F(ClientesTest, BatchFlushesCommitAfter1001RowsAndAtTheEnd) {
    struct Case {
        int rows;
        const char* targetChange;
        // Clients still in the target after the failure and the rollback.
        long long kept;
    };
    const Case cases[] = {
        // Fails on the 1001st row: no flush yet, everything is rolled back.
        {1001, "ALTER TABLE cliente ADD CONSTRAINT recusa CHECK (codigocliente <> 1001);", 0},
        // Fails on the 1002nd row: the flush after 1001 rows committed them.
        {1002, "ALTER TABLE cliente ADD CONSTRAINT recusa CHECK (codigocliente <> 1002);", 1001},
        // The sequence restart fails and rolls back: the flush after the last row committed all.
        {1000, "DROP SEQUENCE proximo_cliente;", 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        openThenAddRows("INSERT INTO T_CLIENTE (CD_CLIENTE, NM_CLIENTE) SELECT i, 'CLIENTE ' || i FROM (" + numeros(c.rows) + ");",
                        c.targetChange);
        // Without an open transaction each insert would commit by itself, and the count would not
        // show where the flushes fall.
        target.startTransaction();
        MigrarClientes(ctx);
        // One message proves that the planned failure took place.
        EXPECT_EQ(ui.messages.size(), 1u);
        // Discards whatever is still uncommitted, so the count sees committed rows only.
        target.rollback();
        EXPECT_EQ(scalar("select count(*) from data.cliente"), c.kept);
        close();
    }
}

TEST_F(ClientesTest, RefusedClientFailsAndThePatientsStillRun) {
    openThenAddRows(std::string(kClientes) + "INSERT INTO T_PACIENTE VALUES (200, 1, 'PACIENTE', NULL, NULL, NULL, NULL, 'A');",
                    "ALTER TABLE cliente ADD CONSTRAINT sem_tres CHECK (codigocliente <> 3);"
                    "INSERT INTO cliente (codigocliente) VALUES (4);");
    options.setChecked("cb_Cliente", true);
    // Only the clients are ticked, yet the patients are expected to run as well.
    Engine(target, source, ui, log).IniciarMigracao(options);

    ASSERT_FALSE(ui.messages.empty());
    // rfind with position 0 matches only at the start, so this tests a prefix.
    EXPECT_EQ(ui.messages[0].rfind("Erro ao importar clientes!\r", 0), 0u) << ui.messages[0];
    EXPECT_NE(ui.messages[0].find("sem_tres"), std::string::npos);
    EXPECT_TRUE(logHas("Funcionalidade: Migrar Clientes"));
    EXPECT_TRUE(logHas("Erro ao executar"));
    // The clients before the refused one stay, and the patients of those run after.
    EXPECT_EQ(scalar("select count(*) from data.cliente"), 3);
    EXPECT_TRUE(logHas("Pacientes Encontrados: 1 | Gravados: 1"));
    EXPECT_EQ(scalar("select count(*) from data.paciente"), 1);
    EXPECT_FALSE(imported());
}

TEST_F(ClientesTest, SourceReachedThroughTheServer) {
    ConnectionSettings remote = test::overServer(test::freshSourceDatabase(kClientes));
    // An empty host means that no server is configured, so the test is skipped rather than failed.
    if (remote.host.empty()) GTEST_SKIP() << "no Firebird server for the tests";
    openThenAddRows(remote, "");
    MigrarClientes(ctx);
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0];
    // The target starts without rows here, so all five clients are inserted, client 4 included.
    EXPECT_EQ(scalar("select count(*) from data.cliente"), 5);
    EXPECT_EQ(target.query("select nomecliente from data.cliente where codigocliente = 1").first().at(0).asText(),
              "JOSÉ DA CONCEIÇÃO APARECIDO DOS SANTOS FERREIRA LI");
}
