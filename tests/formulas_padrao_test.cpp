#include "harness/MigrationTest.h"
#include "data/Interrupt.h"
#include "migration/engine/Migrations.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

using namespace rd;

namespace {

// Groups 1 and 3 raw materials, 6 semi-finished, 9 finished goods, 0 a
// raw-material group whose code reads as "no group". Forms by code: 1 type 1,
// 2 type 2, 3 type 0, 4 type 3, 5 type 9 (unknown), 6 type 6, 7 type 4, 8 type 7.
const char* const kAlvo = R"(
ALTER TABLE formafarmaceutica ADD COLUMN id_forma_farmaceutica varchar(2);
INSERT INTO formafarmaceutica (codigoforma, descricaoforma, tipoforma, id_forma_farmaceutica) VALUES
 (1, 'CREME', 1, 'CR'), (2, 'GEL', 2, 'G'), (3, 'CAPSULA', 0, 'C'), (4, 'LOCAO', 3, 'LU'),
 (5, 'ESTRANHA', 9, 'XX'), (6, 'SACHE', 6, 'SA'), (7, 'PO', 4, 'PO'), (8, 'XAROPE', 7, 'XA');
INSERT INTO grupo (codigogrupo, descricaogrupo, tipogrupo) VALUES
 (0, 'SEM GRUPO', 0), (1, 'MATERIA PRIMA', 0), (3, 'BASE EXCIPIENTE', 0), (6, 'SEMI ACABADO', 1), (9, 'ACABADO', 2);
INSERT INTO unidade (siglaunidade, descricaounidade, tipounidade) VALUES ('g', 'Grama', 0), ('ml', 'Mililitro', 0),
 ('mg', 'Miligrama', 0), ('gt', 'Gota', 0);
INSERT INTO produto (idproduto, codigogrupo, codigoproduto, descricaoproduto, calculoproduto) VALUES
 (1, 1, 100, 'ACIDO', 0), (2, 3, 101, 'BASE', 0), (3, 1, 102, 'AGUA', 0), (4, 0, 103, 'SEM GRUPO', 0),
 (5, 6, 300, 'SEMI', 0), (6, 9, 200, 'CREME PRONTO', 0), (7, 9, 201, 'FORMULA POR DESCRICAO', 0);
)";

// The text arguments go into the SQL unchanged: strings bring their own quotes, and NULL is passed
// as the bare word.
std::string formula(int nr, const std::string& descricao, const std::string& unidade, const std::string& qtRecipiente,
                    const std::string& produto, const std::string& forma) {
    return "INSERT INTO T_FORMULA (NR_FORMULA, DS_FORMULA, TP_UNIDADE, QT_RECIPIENTE, CD_PRODUTO, "
           "ID_FORMA_FARMACEUTICA) VALUES (" +
           std::to_string(nr) + ", " + descricao + ", " + unidade + ", " + qtRecipiente + ", " + produto + ", " +
           forma + ");";
}

// The defaults describe a plain ingredient with quantity 2.5, no percentage and 'N' for ID_QSP, so
// a test spells out only the values it is about.
std::string ingrediente(int nr, int codigo, const std::string& unidade = "'GRAMA'", const std::string& qt = "2.5",
                        const std::string& pc = "0", const std::string& qsp = "'N'") {
    return "INSERT INTO T_FORMULA_MATERIA_PRIMA (NR_FORMULA, CD_MATERIA_PRIMA, TP_UNIDADE, QT_MATERIA_PRIMA, "
           "PC_MATERIA_PRIMA, ID_QSP) VALUES (" +
           std::to_string(nr) + ", " + std::to_string(codigo) + ", " + unidade + ", " + qt + ", " + pc + ", " + qsp +
           ");";
}

class FormulasTest : public test::MigrationTest<> {
protected:
    FormulasTest() : MigrationTest("formulas", 6) {}
    // The extra target rows run after kAlvo in the same script. Tests use them for an old formula
    // with a high code.
    void abrir(const std::string& origem, const std::string& alvo = "") {
        openThenAddRows(origem, std::string(kAlvo) + alvo);
    }
    // One header, its columns as text ("(null)" for NULL).
    std::string cabecalho(long long codigo, const std::string& colunas) {
        ResultSet rs = target.query("select " + colunas + " from data.formulapadrao where codigoformulapadrao = :c",
                                    {{"c", Value(codigo)}});
        // "(none)" means that no header was stored, which keeps a skipped formula apart from a
        // stored one whose columns are NULL.
        if (rs.empty()) return "(none)";
        return linha(rs);
    }
    // Reads the first row only, so the result must not be empty; cabecalho() checks that before
    // the call.
    static std::string linha(const ResultSet& rs) {
        std::string out;
        for (std::size_t c = 0; c < rs.columns().size(); ++c) {
            const Value& v = rs.first().at(c);
            out += (c ? "|" : "") + (v.isNull() ? std::string("(null)") : v.asText());
        }
        return out;
    }
    // Every item as "formula/group/product/quantity/unit/calculation/phase".
    std::vector<std::string> itens() {
        std::vector<std::string> out;
        for (const Row& r : target.query("select codigoformulapadrao, codigogrupo, codigoproduto, "
                                         "quantidadeitemformula, siglaunidade, calculoitemformula, faseitemformula "
                                         "from data.itemformulapadrao order by 1, 3")) {
            // The bound of 7 must match the columns selected above. NULL shows as "-", and a
            // quantity of 2.5 appears as "2,5", which is why the expected texts hold a comma.
            std::string s;
            for (std::size_t c = 0; c < 7; ++c)
                s += (c ? "/" : "") + (r.at(c).isNull() ? std::string("-") : r.at(c).asText());
            out.push_back(s);
        }
        return out;
    }
    // Reading takes a value from the sequence, so a second call would give the next number. Tests
    // call it once after a run.
    long long proximaFormula() { return scalar("select nextval('data.proxima_formulapadrao')"); }
};

}  // namespace

// Each formula covers one path through the form type, the unit, the product lookup or the
// raw-material check, and keeps its source number as its target code. The ingredients exist mainly
// to let a header through: formula 13 has only product 300, which is semi-finished, and 999, which
// does not exist, so it is not written.
TEST_F(FormulasTest, HeadersByTheFormTypeTable) {
    abrir(formula(10, "'  CREME A  '", "'ML'", "0", "200", "'CR'") +        // type 1, product by code
          formula(11, "'GEL B'", "'GRAMA'", "50", "999", "'G'") +           // grama -> un -> g
          formula(12, "'CAPS C'", "'mg'", "60", "NULL", "'C '") +            // type 0: capsules
          formula(13, "'SEM MP'", "'ml'", "10", "NULL", "'CR'") +            // no raw material: skipped
          formula(14, "'LOCAO D'", "NULL", "30", "NULL", "'LU'") +           // empty unit -> g
          formula(15, "'FORMULA POR DESCRICAO'", "'ml'", "40", "999", "'ZZ'") +  // unknown form -> code 2
          formula(16, "'SACHE E'", "'ml'", "5", "NULL", "'SA'") +
          formula(17, "'LOCAO F'", "'GRAMA'", "20", "NULL", "'LU'") +       // grama -> g for types 3, 4, 7 too
          formula(18, "'PO G'", "'GRAMA'", "25", "NULL", "'PO'") +
          formula(19, "'XAROPE H'", "'GRAMA'", "35", "NULL", "'XA'") +
          ingrediente(10, 100) + ingrediente(11, 101) + ingrediente(12, 102) + ingrediente(13, 300) +
          ingrediente(13, 999) + ingrediente(14, 100) + ingrediente(15, 100) + ingrediente(16, 100) +
          ingrediente(17, 100) + ingrediente(18, 100) + ingrediente(19, 100));
    MigrarFormulasPadrao(ctx);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];

    // The size lands in one of two columns. Types 0 and 6 fill the capsule count and leave volume
    // and unit NULL; the other types here fill the volume. Formula 12 therefore reads
    // (null)|60|(null), and formula 14 reads 30|(null)|g.
    const std::string cols =
        "codigogrupo, codigoproduto, descricaoformulapadrao, volumebaseformulapadrao, capsulasbaseformulapadrao, "
        "siglaunidade, codigoforma, tipoformulapadrao, desmembrarformula";
    struct Caso {
        long long codigo;
        const char* esperado;
    };
    // In formula 10 a container quantity of 0 becomes a volume of 100, and product 200 brings its
    // group 9. In formula 15 code 999 is unknown, so the description finds product 201; the form
    // 'ZZ' is unknown too and gives form code 2.
    for (const Caso& c : std::vector<Caso>{
             {10, "9|200|CREME A|100|(null)|ml|1|0|0"},
             {11, "(null)|(null)|GEL B|50|(null)|g|2|0|0"},
             {12, "(null)|(null)|CAPS C|(null)|60|(null)|3|2|0"},
             {13, "(none)"},
             {14, "(null)|(null)|LOCAO D|30|(null)|g|4|0|0"},
             {15, "9|201|FORMULA POR DESCRICAO|40|(null)|ml|2|0|0"},
             {16, "(null)|(null)|SACHE E|(null)|5|(null)|6|2|0"},
             {17, "(null)|(null)|LOCAO F|20|(null)|g|4|0|0"},
             {18, "(null)|(null)|PO G|25|(null)|g|7|0|0"},
             {19, "(null)|(null)|XAROPE H|35|(null)|g|8|0|0"},
         })
        EXPECT_EQ(cabecalho(c.codigo, cols), c.esperado) << c.codigo;

    // Found by its description: the product is marked.
    EXPECT_EQ(scalar("select calculoproduto from data.produto where codigoproduto = 201"), 2);
    EXPECT_EQ(scalar("select calculoproduto from data.produto where codigoproduto = 200"), 0);

    // The skipped formula still counts; restart at the highest code plus the rows walked.
    EXPECT_EQ(block()[1], "Formulas Encontrados: 10 | Gravados: 10");
    EXPECT_EQ(block()[0], "Funcionalidade: Migrar Formula Padrao");
    // The second total counts ingredient rows, not formulas: formula 13 has two and the other nine
    // have one each, which makes 11.
    EXPECT_TRUE(progressStarted("Importar Formula Padrao", "10"));
    EXPECT_TRUE(progressStarted("Importar Itens Formula Padrao", "11"));
    // The highest code is 19 and ten formulas were walked, the skipped one among them, so the next
    // number is 29.
    EXPECT_EQ(proximaFormula(), 19 + 10);
    EXPECT_TRUE(imported());
}

// The same ingredient data gives different items depending on the form of its formula. With form
// code 1 the unit is converted and stored, and the calculation is 1. With codes 2 and 4 the unit
// stays NULL and an 'N' row gets calculation 0.
TEST_F(FormulasTest, ItemsQuantityUnitAndDuplicates) {
    abrir(formula(10, "'A'", "'ml'", "100", "NULL", "'CR'") +  // form code 1
          formula(11, "'B'", "'ml'", "100", "NULL", "'LU'") +  // form code 4
          formula(12, "'C'", "'ml'", "100", "NULL", "'G'") +   // form code 2
          ingrediente(10, 100, "'GRAMA'") +
          ingrediente(10, 100, "'GRAMA'") +                     // listed twice: written once
          ingrediente(10, 102, "'MILIGRAMA'", "0", "3.5") +     // QT <= 0: the percentage
          ingrediente(11, 100, "'ml'") +                        // unit held: written
          ingrediente(11, 102, "'GRAMA'") +                     // grama is no unit: not written
          ingrediente(12, 100, "'ml'", "1", "0", "'S'") + ingrediente(12, 102, "'ml'", "1", "0", "'X'") +
          ingrediente(12, 300) +                                // not a raw material
          ingrediente(77, 100));                                // no such formula
    MigrarFormulasPadrao(ctx);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    // Product 102 in formula 10 has quantity 0, so its percentage 3.5 is stored instead. In
    // formula 12, 'S' keeps the quantity and gives calculation 2, while 'X', neither 'S' nor 'N',
    // gives a NULL quantity and calculation 0.
    EXPECT_EQ(itens(), (std::vector<std::string>{
                           "10/1/100/2,5/g/1/0",
                           "10/1/102/3,5/mg/1/0",
                           "11/1/100/2,5/-/0/0",
                           "12/1/100/1/-/2/0",
                           "12/1/102/-/-/0/0",
                       }));
    // Every row walked took a number, written or not.
    EXPECT_EQ(scalar("select max(sequenciaitem) from data.itemformulapadrao"), 8);
}

// The item number does not start again with each formula: formula 10 takes 1 to 3 and formula 11
// goes on with 4 and 5. The old formula 900 lies above both new codes, so it decides where the
// code sequence restarts.
TEST_F(FormulasTest, SequenceRunsOnAcrossFormulas) {
    abrir(formula(10, "'A'", "'ml'", "100", "NULL", "'G'") + formula(11, "'B'", "'ml'", "100", "NULL", "'G'") +
              ingrediente(10, 100) + ingrediente(10, 101) + ingrediente(10, 102) + ingrediente(11, 100) +
              ingrediente(11, 101),
          "INSERT INTO formulapadrao (codigoformulapadrao, descricaoformulapadrao) VALUES (900, 'ANTIGA');");
    MigrarFormulasPadrao(ctx);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    EXPECT_EQ(target.query("select string_agg(codigoformulapadrao || ':' || sequenciaitem, ',' order by sequenciaitem) "
                           "from data.itemformulapadrao")
                  .first()
                  .at(0)
                  .asText(),
              "10:1,10:2,10:3,11:4,11:5");
    // The highest code (900) plus the two formulas walked.
    EXPECT_EQ(proximaFormula(), 902);
}

// Form XX is known but has type 9, which is outside the types handled, so the header of formula 11
// is refused. Formula 10 comes first to show that a good header written earlier in the same
// transaction is lost with it.
TEST_F(FormulasTest, UnknownFormTypeEndsThroughTheFailurePath) {
    abrir(formula(10, "'A'", "'ml'", "100", "NULL", "'G'") + formula(11, "'B'", "'ml'", "100", "NULL", "'XX'") +
              ingrediente(10, 100) + ingrediente(11, 100),
          "INSERT INTO formulapadrao (codigoformulapadrao, descricaoformulapadrao) VALUES (900, 'ANTIGA');");
    MigrarFormulasPadrao(ctx);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].rfind("Erro ao importar formula padrao!\r", 0), 0u) << ui.messages[0];
    EXPECT_NE(ui.messages[0].find("null"), std::string::npos) << ui.messages[0];
    EXPECT_EQ(block()[1], "Erro ao executar");
    EXPECT_FALSE(imported());
    // The refused row aborted the open transaction: the header before it goes too.
    EXPECT_EQ(scalar("select count(*) from data.formulapadrao"), 1);
    // Restarted above the highest code even so.
    EXPECT_EQ(proximaFormula(), 901);
    // The connection is usable again.
    EXPECT_TRUE(target.autoCommit());
}

// Each configured group is checked for existence and type, and a dialog repeats until an answer
// passes. Raw material 1 is valid and asks nothing. Base/excipient takes three prompts for "x",
// "6" and "3"; semi-finished takes one for "6", the same text refused before, because that check
// wants type 1.
TEST_F(FormulasTest, GroupDialogs) {
    abrir(formula(10, "'A'", "'ml'", "100", "NULL", "'G'") + ingrediente(10, 100));
    options.setText("ed_GrupoMateriaPrima", "1");
    options.setText("ed_GrupoBaseExcipiente", "77");  // no such group
    options.setText("ed_GrupoSemiAcabado", "1");      // not semi-finished
    ui.inputAnswers = {std::string("x"), std::string("6"), std::string("3"), std::string("6")};
    MigrarFormulasPadrao(ctx);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    // The prompt lists the groups of the wanted type, so group 0 appears here although its code
    // reads as no group on a product.
    const std::string tipo0 = "0 SEM GRUPO\r\n1 MATERIA PRIMA\r\n3 BASE EXCIPIENTE\r\n";
    EXPECT_EQ(ui.inputs, (std::vector<std::string>{
                             // "x" and 6 (type 1) fail the type-0 check.
                             "Referência para o grupo de Base/Excipiente não localizado!\r\n" + tipo0,
                             "Referência para o grupo de Base/Excipiente não localizado!\r\n" + tipo0,
                             "Referência para o grupo de Base/Excipiente não localizado!\r\n" + tipo0,
                             "Referência para o grupo de semi-acabados não localizado!\r\n6 SEMI ACABADO\r\n",
                         }));
    EXPECT_EQ(scalar("select count(*) from data.formulapadrao"), 1);
}

// Group 6 is semi-finished and fails the raw-material check, so a dialog opens. No answers are
// scripted, and the first prompt is cancelled before a header is written.
TEST_F(FormulasTest, CancelInAGroupDialogEndsTheMigration) {
    abrir(formula(10, "'A'", "'ml'", "100", "NULL", "'G'") + ingrediente(10, 100));
    options.setText("ed_GrupoMateriaPrima", "6");
    MigrarFormulasPadrao(ctx);  // the script cancels
    EXPECT_EQ(ui.inputs.size(), 1u);
    EXPECT_EQ(ui.messages, (std::vector<std::string>{
                               "Erro ao importar formula padrao!\rGrupo não informado: migração cancelada."}));
    EXPECT_EQ(block()[1], "Erro ao executar");
    EXPECT_EQ(scalar("select count(*) from data.formulapadrao"), 0);
    EXPECT_FALSE(imported());
}

// Product 103 sits in group 0, which counts as having no group, so its group is asked for when an
// item needs it. Product 100 in the same formula has group 1 and causes no prompt.
TEST_F(FormulasTest, ItemGroupDialog) {
    const std::string origem = formula(10, "'A'", "'ml'", "100", "NULL", "'G'") +
                               formula(11, "'B'", "'ml'", "100", "NULL", "'G'") + ingrediente(10, 100) +
                               ingrediente(10, 103) + ingrediente(11, 103);
    const std::string prompt =
        "Referência para o grupo do produto 103 não localizado no solenne!\r\n"
        "Informe um código de grupo para o produto 103 para continuar. Ex.(1, 9, 15)";
    {
        SCOPED_TRACE("answered");
        abrir(origem);
        // "abc" and "-1" are refused and asked again; "5" is taken for formula 10. The answer is
        // not kept for the product: formula 11 asks again and gets "7". Neither 5 nor 7 is among
        // the groups in kAlvo, so a new code is accepted.
        ui.inputAnswers = {std::string("abc"), std::string("-1"), std::string("5"), std::string("7")};
        MigrarFormulasPadrao(ctx);
        ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
        EXPECT_EQ(ui.inputs, (std::vector<std::string>{prompt, prompt, prompt, prompt}));
        EXPECT_EQ(itens(), (std::vector<std::string>{"10/1/100/2,5/-/0/0", "10/5/103/2,5/-/0/0",
                                                     "11/7/103/2,5/-/0/0"}));
        // The second half opens the databases again within the same test, so this pair is closed
        // first.
        close();
    }
    {
        SCOPED_TRACE("cancelled");
        // The prompts of the first half are still in the list and would upset the count below.
        ui.inputs.clear();
        abrir(origem);
        ui.inputAnswers = {std::string("5")};  // then Cancel
        MigrarFormulasPadrao(ctx);
        // The first prompt gets "5" for formula 10; the second, for formula 11, finds no answer
        // left.
        EXPECT_EQ(ui.inputs.size(), 2u);
        EXPECT_EQ(ui.messages, (std::vector<std::string>{
                                   "Erro ao importar formula padrao!\rGrupo não informado: migração cancelada."}));
        // What was written before the cancel stays.
        EXPECT_EQ(itens(), (std::vector<std::string>{"10/1/100/2,5/-/0/0", "10/5/103/2,5/-/0/0"}));
        // Above the highest code, however far the walk got.
        EXPECT_EQ(proximaFormula(), 12);
        EXPECT_FALSE(imported());
    }
}

namespace {

// Formulas 1..n, each a cream of one raw material.
std::string formulasGeradas(int n) {
    return "SET TERM ^ ;"
           "EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN"
           "  WHILE (i <= " + std::to_string(n) + ") DO BEGIN"
           "    INSERT INTO T_FORMULA (NR_FORMULA, DS_FORMULA, TP_UNIDADE, QT_RECIPIENTE, ID_FORMA_FARMACEUTICA)"
           "      VALUES (:i, 'FORMULA ' || :i, 'ml', 100, 'CR');"
           "    INSERT INTO T_FORMULA_MATERIA_PRIMA (NR_FORMULA, CD_MATERIA_PRIMA, TP_UNIDADE, QT_MATERIA_PRIMA,"
           "      PC_MATERIA_PRIMA, ID_QSP) VALUES (:i, 100, 'GRAMA', 1, 0, 'N');"
           "    i = i + 1;"
           "  END "
           "END^"
           "SET TERM ; ^";
}

}  // namespace

// A stop at a row undoes what is still open; what was stored stays, and the
// sequence moves past it as after a failure.
TEST_F(FormulasTest, AStopUndoesTheOpenBatchAndMovesTheSequencePastWhatStays) {
    struct Caso {
        int formulas;
        int paradaEm;
        long long ficam;
    };
    // Before the first "commit work" the headers wait in the open
    // transaction; after it none is open, and each header is stored as sent.
    // The first "commit work" comes after exactly 999 headers: a stop at the
    // 999th finds them still open, one at the 1000th finds them stored.
    for (const Caso& c : std::vector<Caso>{{300, 200, 0}, {1200, 999, 0}, {1200, 1000, 1000}, {1500, 1200, 1200}}) {
        SCOPED_TRACE(c.paradaEm);
        abrir(formulasGeradas(c.formulas));
        ui.onProgress = [&](const ProgressState& s) {
            if (s.title == "Importar Formula Padrao" && s.current == c.paradaEm) interrupt::request(SIGINT);
        };
        interrupt::clear();
        EXPECT_THROW(MigrarFormulasPadrao(ctx), interrupt::Interrupted);
        interrupt::clear();
        ui.onProgress = nullptr;
        EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Migrar Formula Padrao",
                                                     "Interrompido pelo usuário", ""}));
        const long long ficaram = scalar("select count(*) from data.formulapadrao");
        EXPECT_EQ(ficaram, c.ficam);
        EXPECT_EQ(scalar("select coalesce(max(codigoformulapadrao), 0) from data.formulapadrao"), ficaram);
        EXPECT_EQ(proximaFormula(), ficaram + 1);
        EXPECT_FALSE(imported());
        close();
    }
}

// A failure of the source (a unit longer than its statement's cast) is no
// refusal of the target: the open batch is kept, not rolled back. The rows
// of the source block that failed were never read.
TEST_F(FormulasTest, ASourceFailureKeepsTheOpenBatch) {
    struct Caso {
        const char* fase;
        std::string linha601;
        long long cabecalhos;
        long long itens;
    };
    for (const Caso& c : std::vector<Caso>{
             {"cabecalhos", formula(601, "'LONGA'", "'UNIDADELONGA'", "100", "NULL", "'CR'") + ingrediente(601, 100),
              500, 0},
             {"itens", formula(601, "'LONGA'", "'ml'", "100", "NULL", "'CR'") + ingrediente(601, 100, "'UNIDADELONGA'"),
              601, 500},
         }) {
        SCOPED_TRACE(c.fase);
        abrir(formulasGeradas(600) + c.linha601);
        ui.messages.clear();
        MigrarFormulasPadrao(ctx);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].rfind("Erro ao importar formula padrao!\r", 0), 0u) << ui.messages[0];
        EXPECT_NE(ui.messages[0].find("truncation"), std::string::npos) << ui.messages[0];
        EXPECT_EQ(block()[1], "Erro ao executar");
        EXPECT_EQ(scalar("select count(*) from data.formulapadrao"), c.cabecalhos);
        EXPECT_EQ(scalar("select count(*) from data.itemformulapadrao"), c.itens);
        EXPECT_EQ(proximaFormula(), c.cabecalhos + 1);
        EXPECT_FALSE(imported());
        EXPECT_TRUE(target.autoCommit());
        close();
    }
}

// A refusal in the item phase: the headers, committed with their phase,
// stay; the items still open are undone; the sequence moves past the headers.
TEST_F(FormulasTest, ARefusalInTheItemPhaseKeepsTheHeaders) {
    abrir(formula(10, "'A'", "'ml'", "100", "NULL", "'G'") + formula(11, "'B'", "'ml'", "100", "NULL", "'G'") +
              ingrediente(10, 100) + ingrediente(10, 102) + ingrediente(11, 101),
          "ALTER TABLE itemformulapadrao ADD CONSTRAINT sem_101 CHECK (codigoproduto <> 101);");
    MigrarFormulasPadrao(ctx);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].rfind("Erro ao importar formula padrao!\r", 0), 0u) << ui.messages[0];
    EXPECT_NE(ui.messages[0].find("sem_101"), std::string::npos) << ui.messages[0];
    EXPECT_EQ(block()[1], "Erro ao executar");
    EXPECT_EQ(scalar("select count(*) from data.formulapadrao"), 2);
    EXPECT_EQ(scalar("select count(*) from data.itemformulapadrao"), 0);
    EXPECT_EQ(proximaFormula(), 12);
    EXPECT_FALSE(imported());
    EXPECT_TRUE(target.autoCommit());
}

// Units of the items of a form-code-1 formula, an ingredient the target
// already holds, and products of two groups: a raw material by the type-0
// group among them (the lowest group is the item's), none without one.
TEST_F(FormulasTest, ItemUnitsIngredientsAlreadyThereAndProductsOfTwoGroups) {
    abrir(formula(10, "'A'", "'ml'", "100", "NULL", "'CR'") +
              ingrediente(10, 100, "'KILO'") +   // kg, which UNIDADE lacks: un
              ingrediente(10, 102, "NULL") +     // ml
              ingrediente(10, 106, "'GTS'") +    // a product of groups 3 and 9
              ingrediente(10, 107) +             // of groups 6 and 9: no raw material
              ingrediente(50, 100) + ingrediente(50, 102),  // formula 50 already holds 100
          "INSERT INTO produto (idproduto, codigogrupo, codigoproduto, descricaoproduto, calculoproduto) VALUES"
          " (8, 9, 106, 'DUAS A', 0), (9, 3, 106, 'DUAS B', 0), (10, 9, 107, 'DUAS C', 0), (11, 6, 107, 'DUAS D', 0);"
          "INSERT INTO formulapadrao (codigoformulapadrao, descricaoformulapadrao, codigoforma) VALUES (50, 'ANTIGA', 2);"
          "INSERT INTO itemformulapadrao (codigoformulapadrao, codigogrupo, codigoproduto, sequenciaitem)"
          " VALUES (50, 1, 100, 77);");
    MigrarFormulasPadrao(ctx);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    EXPECT_EQ(itens(), (std::vector<std::string>{
                           "10/1/100/2,5/un/1/0",
                           "10/1/102/2,5/ml/1/0",
                           "10/3/106/2,5/gt/1/0",
                           "50/1/100/-/-/-/-",
                           "50/1/102/2,5/-/0/0",
                       }));
}

// The shop deletes a formula and adds an ingredient while the run reads: the
// headers, their ingredients and the items are opened one after the other,
// and all three see the source of one moment.
TEST_F(FormulasTest, AFormulaChangedBetweenTheOpensIsReadAsTheHeadersSawIt) {
    const ConnectionSettings loja =
        test::freshSourceDatabase(formula(10, "'A'", "'ml'", "100", "NULL", "'CR'") +
                                  formula(11, "'B'", "'ml'", "100", "NULL", "'CR'") + ingrediente(10, 100) +
                                  ingrediente(10, 102) + ingrediente(11, 100));
    openThenAddRows(loja, kAlvo);
    SourceConnection outraEstacao;
    outraEstacao.connect(loja);
    bool mudou = false;
    source.setOpenedHook([&](const std::string& sql) {
        if (mudou || sql.find("qu_DadosFormulaPadrao") == std::string::npos) return;
        mudou = true;
        outraEstacao.executeImmediate("EXECUTE BLOCK AS BEGIN\n"
                                      "DELETE FROM T_FORMULA_MATERIA_PRIMA WHERE NR_FORMULA = 10;\n"
                                      "DELETE FROM T_FORMULA WHERE NR_FORMULA = 10;\n" +
                                      ingrediente(11, 102) + "\nEND");
    });
    MigrarFormulasPadrao(ctx);
    source.setOpenedHook(nullptr);
    ASSERT_TRUE(mudou);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    EXPECT_EQ(block()[1], "Formulas Encontrados: 2 | Gravados: 2");
    EXPECT_EQ(itens(), (std::vector<std::string>{"10/1/100/2,5/g/1/0", "10/1/102/2,5/g/1/0", "11/1/100/2,5/g/1/0"}));
}
