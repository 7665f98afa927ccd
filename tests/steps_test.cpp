/*
 * Checks the helper steps of the migration: rounding, state codes, text cleaning, sequences, and
 * finding or creating districts and cities. Rounding and SiglaUFValida need no database and run as
 * plain tests; the others work through a Context on a freshly created target database. The
 * district and city steps share a counter that the caller reads once and then passes by reference
 * to each call, so the order of calls decides which codes are given.
 */
#include "data/SourceConnection.h"
#include "data/TargetConnection.h"
#include "data/Text.h"
#include "harness/ScriptedUI.h"
#include "harness/TestServers.h"
#include "migration/engine/MigrationLog.h"
#include "migration/engine/Options.h"
#include "migration/engine/Steps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace rd;

namespace {

// Each test gets a new fixture and so its own database, holding one district with code 7 and one
// city with code 3; the codes expected below count on from these. Members are initialised in the
// order they are declared, so ctx has to stay after the objects it is built from.
class StepsTest : public ::testing::Test {
protected:
    void SetUp() override {
        target.connect(test::freshTargetDatabase(
            "INSERT INTO bairro VALUES (7, 'CENTRO'); INSERT INTO cidade VALUES (3, 'SANTOS');"));
        target.exec("set search_path = data");
    }
    long long scalar(const std::string& sql) { return target.query(sql).first().at(0).asInt(); }

    TargetConnection target;
    SourceConnection source;
    test::ScriptedUI ui;
    MigrationLog log{test::tempDir("steps") + "/InfoMigracao.log"};
    Options options = Options::defaults();
    Context ctx{target, source, ui, log, options};
};

}  // namespace

TEST(Arredondar, HalfAwayFromZeroAfterFifteenDigits) {
    struct Case {
        double valor;
        int casas, modo;
        double esperado;
    } cases[] = {
        {2.675, 2, 0, 2.68},  {-2.5, 0, 0, -3},      {2.999, 2, 1, 2.99}, {0.123456, 4, 0, 0.1235},
        {1.005, 2, 0, 1.01},  {-1.005, 2, 0, -1.01}, {2.4, 0, 0, 2},      {-2.4, 0, 0, -2},
        {0.5, 0, 0, 1},       {-0.5, 0, 1, 0},       {123.456, 0, 0, 123}, {1e20, 2, 0, 1e20},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(Arredondar(c.valor, c.casas, c.modo), c.esperado) << c.valor << " " << c.casas << " " << c.modo;
}

// The rounding reads the value's text of 15 significant digits back: for
// values of every size and sign, the result is the text's, and a value whose
// text reads back as no number fails as before.
TEST(Arredondar, AsTheTextOfFifteenDigits) {
    // The reference result, worked out the long way: scale by the power of ten, write the number
    // as text, read it back, round the whole part and scale down again.
    auto pelaTexto = [](double valor, int casas, int modo) {
        double p = 1;
        for (int k = 0; k < casas; ++k) p *= 10;
        const double v = Value(text::formatGeneral(valor * p)).asDouble();
        double i = std::trunc(v);
        const double f = v - i;
        // trunc goes towards zero and leaves the sign on the fraction, so negatives need their own
        // branch: -2.5 splits into -2 and -0.5 and becomes -3.
        if (modo != 1 && f >= 0.5) i += 1;
        else if (modo != 1 && f <= -0.5) i -= 1;
        return i / p;
    };
    std::mt19937_64 gerador(23);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    std::uniform_int_distribution<int> expoente(-12, 18), casas(0, 6);
    for (int n = 0; n < 200000; ++n) {
        const double valor = mantissa(gerador) * std::pow(10.0, expoente(gerador));
        // And values halfway between two of three decimals, where representation noise decides.
        const double quase = std::round(valor * 1000) / 1000 + 0.0005;
        // For a valor of 1.23449, quase is 1.234 + 0.0005 = 1.2345, a tie at three decimals.
        for (double x : {valor, quase}) {
            const int c = casas(gerador), modo = n % 2;
            const double esperado = pelaTexto(x, c, modo), obtido = Arredondar(x, c, modo);
            // Compares the bytes because == takes 0.0 and -0.0 as equal, and the sign of a zero
            // must match too.
            ASSERT_EQ(std::memcmp(&esperado, &obtido, sizeof(double)), 0) << x << " " << c << " " << modo;
        }
    }
    // The largest double is divided by ten because its own fifteen-digit text rounds up to
    // 1.79769313486232e308, which is beyond the range of a double.
    for (double x : {0.0, -0.0, 1e-300, -1e-300, 1.7976931348623157e308 / 10})
        EXPECT_EQ(Arredondar(x, 0, 0), pelaTexto(x, 0, 0)) << x;
    EXPECT_THROW(Arredondar(std::nan(""), 2, 0), std::exception);
    EXPECT_THROW(Arredondar(1.7976931348623157e308, 2, 0), std::exception);
}

// A true result does not mean one whole state code: "S" and "MG,MS" pass because they occur
// somewhere in the list. Case and blanks count, and empty or null is refused.
TEST(SiglaUFValida, SubstringOfTheListAndNeverNull) {
    struct Case {
        Value uf;
        bool ok;
    } cases[] = {{"SP", true}, {"EX", true}, {"UF", true}, {"S", true}, {"G", true}, {"MG,MS", true},
                 {"sp", false}, {"XX", false}, {"", false}, {Value(), false}, {" SP", false}};
    for (const Case& c : cases) EXPECT_EQ(SiglaUFValida(c.uf), c.ok) << "'" << c.uf.asText() << "'";
}

TEST_F(StepsTest, HighestCodeAndSequenceRestart) {
    EXPECT_EQ(BuscarMaiorCodigo(ctx, "GRUPO", "CODIGOGRUPO"), 0);
    EXPECT_EQ(BuscarMaiorCodigo(ctx, "BAIRRO", "CODIGOBAIRRO"), 7);
    target.exec("select setval('proximo_grupo', 30)");
    ReiniciarSequencia(ctx, "PROXIMO_GRUPO", "0");  // nothing
    EXPECT_EQ(scalar("select nextval('proximo_grupo')"), 31);
    // The number given is the next one handed out, not the last one used: after 1, nextval returns
    // 1 and not 2.
    ReiniciarSequencia(ctx, "PROXIMO_GRUPO", "1");
    EXPECT_EQ(scalar("select nextval('proximo_grupo')"), 1);
    ReiniciarSequencia(ctx, "PROXIMO_GRUPO", 12);
    EXPECT_EQ(scalar("select nextval('proximo_grupo')"), 12);
    EXPECT_TRUE(ui.messages.empty());

    // Both report and swallow their errors.
    EXPECT_EQ(BuscarMaiorCodigo(ctx, "NAO_EXISTE", "CODIGO"), 0);
    ReiniciarSequencia(ctx, "PROXIMO_NADA", "5");
    ReiniciarSequencia(ctx, "PROXIMO_GRUPO", "5; drop table grupo");
    ASSERT_EQ(ui.messages.size(), 3u);
    EXPECT_EQ(ui.messages[0].rfind("ERRO RECUPERAR NUMERO DE REGISTROS DA TABELA NAO_EXISTE!\r", 0), 0u) << ui.messages[0];
    EXPECT_EQ(ui.messages[1].rfind("ERRO AO ATUALIZAR SEQUENCE !\r", 0), 0u) << ui.messages[1];
    EXPECT_EQ(ui.messages[2].rfind("ERRO AO ATUALIZAR SEQUENCE !\r", 0), 0u);
    EXPECT_EQ(scalar("select count(*) from grupo"), 0);
}

TEST_F(StepsTest, DistrictsAndCitiesAreFoundOrCreatedWithTheCounters) {
    // Despite the names, these return the highest code in use, 7 and 3. A creation therefore takes
    // the counter plus one, while a name that is found leaves the counter alone.
    long long bairros = ProximoBairro(ctx), cidades = ProximaCidade(ctx);
    EXPECT_EQ(bairros, 7);
    EXPECT_EQ(cidades, 3);
    EXPECT_EQ(BuscarOuCriarBairro(ctx, "CENTRO", bairros), 7);
    EXPECT_EQ(bairros, 7);
    EXPECT_EQ(BuscarOuCriarBairro(ctx, "Centro", bairros), 8);     // case matters
    EXPECT_EQ(BuscarOuCriarBairro(ctx, " CENTRO ", bairros), 7);   // stored trimmed, so found trimmed
    EXPECT_EQ(BuscarOuCriarBairro(ctx, "Centro", bairros), 8);
    EXPECT_EQ(BuscarOuCriarCidade(ctx, "São Paulo", cidades), 4);
    EXPECT_EQ(BuscarOuCriarCidade(ctx, "São Paulo", cidades), 4);
    EXPECT_EQ(cidades, 4);
    const std::string longo = std::string(48, 'A') + "ÇÃO";  // 51 characters
    // The limit is 50 characters, not bytes: 48 letters plus two accented ones are kept, although
    // those two take four bytes in UTF-8.
    EXPECT_EQ(BuscarOuCriarCidade(ctx, longo, cidades), 5);
    EXPECT_EQ(target.query("select nomecidade from cidade where codigocidade = 5").first().at(0).asText(),
              std::string(48, 'A') + "ÇÃ");
    EXPECT_EQ(BuscarOuCriarCidade(ctx, longo + "ZZ", cidades), 5);  // the same name as stored
    // Each creation commits everything done so far, also inside an explicit transaction.
    target.startTransaction();
    // This unrelated row shows the commit: it survives the rollback below because creating the
    // district has already committed it.
    target.exec("insert into grupo (codigogrupo) values (1)");
    BuscarOuCriarBairro(ctx, "NOVO", bairros);
    target.rollback();
    EXPECT_EQ(scalar("select count(*) from grupo"), 1);
    EXPECT_EQ(scalar("select count(*) from bairro"), 3);
    // The cities and districts carry nothing else: their counters are theirs.
    EXPECT_EQ(ProximoBairro(ctx), 9);
}

TEST_F(StepsTest, CreationWithoutCommitWorkStaysInTheOpenTransaction) {
    long long bairros = ProximoBairro(ctx), cidades = ProximaCidade(ctx);
    target.startTransaction();
    target.exec("insert into grupo (codigogrupo) values (1)");
    // With false as the last argument nothing is committed, so the rollback removes the new rows
    // along with the group. The counters are local variables, which a rollback does not restore.
    EXPECT_EQ(BuscarOuCriarBairro(ctx, "NOVO", bairros, false), 8);
    EXPECT_EQ(BuscarOuCriarCidade(ctx, "NOVA", cidades, false), 4);
    EXPECT_EQ(BuscarOuCriarCidade(ctx, "NOVA", cidades, false), 4);  // found inside the transaction
    target.rollback();
    EXPECT_EQ(scalar("select count(*) from grupo"), 0);
    EXPECT_EQ(scalar("select count(*) from bairro"), 1);
    EXPECT_EQ(scalar("select count(*) from cidade"), 1);
}

TEST_F(StepsTest, TextsCleanedByTheServer) {
    EXPECT_EQ(NormalizarTexto(ctx, "a\tb"), "ab");
    EXPECT_EQ(NormalizarTexto(ctx, "O'Brien 100%"), "O'Brien 100%");
    EXPECT_EQ(NormalizarTextoLinha(ctx, "linha 1\r\nlinha 2"), "linha 1linha 2");
    // Here line breaks are kept as octal escapes, 015 for carriage return and 012 for line feed,
    // each after two backslashes; NormalizarTextoLinha drops them.
    EXPECT_EQ(NormalizarTexto(ctx, "linha 1\r\nlinha 2"), "linha 1\\\\015\\\\012linha 2");
    // Blanks only: returned as given without asking the server.
    target.disconnect();
    EXPECT_EQ(NormalizarTextoLinha(ctx, "   "), "   ");
}

TEST_F(StepsTest, StateCodeFoundCaseInsensitivelyAndKeptAsGiven) {
    EXPECT_EQ(ValidarSiglaEstado(ctx, "sp", "MG"), "sp");
    EXPECT_EQ(ValidarSiglaEstado(ctx, "XX", "MG"), "MG");
    EXPECT_EQ(ValidarSiglaEstado(ctx, "", "MG"), "MG");
    // The quotes belong to the value being looked up; no state has that code, so the fallback is
    // returned.
    EXPECT_EQ(ValidarSiglaEstado(ctx, "' or '1'='1", "MG"), "MG");
}
