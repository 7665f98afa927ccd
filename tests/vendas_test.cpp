#include "harness/MigrationTest.h"
#include "data/Interrupt.h"
#include "migration/engine/Migrations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

using namespace rd;

namespace {

// Source rows, one statement each (dates as yyyy-mm-dd, NULL as "null").
std::string venda(int filial, const std::string& numero, const std::string& data, const std::string& cliente,
                  const std::string& paciente = "1", const std::string& valor = "100") {
    // One date fills both date columns, so a budget with a date but no promise has to be spelled
    // out by hand. The number is a text placed unquoted in the statement, which lets a test pass
    // 12.5 or 3000000000.
    return "INSERT INTO T_ORCAMENTO VALUES (" + std::to_string(filial) + ", " + numero + ", '" + data + "', '" + data +
           "', " + cliente + ", " + paciente + ", " + valor + ");\n";
}

// The members hold SQL fragments, not values: a text brings its own quotes, NULL is the word null,
// and an expression such as a concatenation works too. Designated initializers must follow the
// order of declaration, so moving a member breaks the tests that name several.
struct ItemOrigem {
    std::string forma = "'CR'";
    std::string recipiente = "null";
    std::string volume = "50";
    std::string unidadeVolume = "'GRAMA'";
    std::string embalagem = "1";
    std::string posologia = "null";
    std::string medico = "null";
    std::string rotulo = "null";
};

// The delivery date 2024-03-05, the register number 77 and the price 45.5 are fixed here and come
// back in the expected formula rows; changing one means changing those rows too.
std::string item(int filial, const std::string& numero, int nrItem, const ItemOrigem& i = {}) {
    return "INSERT INTO T_ORC_ITEM (CD_EMPRESA, NR_ORCAMENTO, NR_ITEM, CD_MEDICO, DT_ENTREGA, DS_OBSERVACAO, "
           "ID_FORMA_FARMACEUTICA, QT_RECIPIENTE, QT_VOLUME, TP_UNIDADE_VOLUME, QT_EMBALAGEM, DS_POSOLOGIA, "
           "NR_REGISTRO, VL_ITEM, DS_ROTULO) VALUES (" +
           std::to_string(filial) + ", " + numero + ", " + std::to_string(nrItem) + ", " + i.medico +
           ", '2024-03-05', 'obs', " + i.forma + ", " + i.recipiente + ", " + i.volume + ", " + i.unidadeVolume + ", " +
           i.embalagem + ", " + i.posologia + ", 77, 45.5, " + i.rotulo + ");\n";
}

// SQL fragments as in ItemOrigem. The defaults describe two grams of product 10, which the target
// knows with a cost and a factor, so a test names only what departs from that.
struct MpOrigem {
    std::string produto = "10";
    std::string sinonimo = "null";
    std::string unidade = "'GRAMA'";
    std::string quantidade = "2";
    std::string percentual = "null";
    std::string qsp = "'N'";
    std::string dose = "null";
    std::string unidadeDose = "null";
};

// The statement has no column list, so the values must stay in the column order of the source
// table. An absent quantity, percentage or dose is passed as null, never left out.
std::string mp(int filial, const std::string& numero, int nrItem, int ordem, const MpOrigem& m = {}) {
    return "INSERT INTO T_ORC_MATERIA_PRIMA VALUES (" + std::to_string(filial) + ", " + numero + ", " +
           std::to_string(nrItem) + ", " + std::to_string(ordem) + ", " + m.produto + ", " + m.sinonimo + ", " +
           m.unidade + ", " + m.quantidade + ", " + m.percentual + ", " + m.qsp + ", " + m.dose + ", " +
           m.unidadeDose + ");\n";
}

// Patient 1 belongs to client 5, which the target holds; patient 2 to client 99, which it lacks;
// patient 3 is already there. The personal data of patient 1 differ from those of client 5 on
// purpose of the check: the stored patient has the client's birth date 1990-05-06, not 1980-02-03,
// while patient 2 keeps its own data, with ' 999 ' trimmed.
const char* const kPacientesOrigem =
    "INSERT INTO T_PACIENTE VALUES (1, 5, 'MARIA DA SILVA', '1980-02-03', 'F', '12345', '111.222.333-44', 'A');\n"
    "INSERT INTO T_PACIENTE VALUES (2, 99, 'JOSE SEM CLIENTE', '1970-01-02', 'M', ' 999 ', '55566677788', 'A');\n"
    "INSERT INTO T_PACIENTE VALUES (3, 5, 'JA CADASTRADO', null, null, null, null, 'A');\n"
    "INSERT INTO T_MEDICO (CD_MEDICO, NM_MEDICO) VALUES (8, 'DR. NOVO DA SILVA');\n";

// The target a sales run meets: forms matched by their source identifier,
// a few groups, products, units, clients, a patient and a doctor.
const char* const kDestino =
    "ALTER TABLE formafarmaceutica ADD id_forma_farmaceutica varchar(2);\n"
    "INSERT INTO formafarmaceutica (codigoforma, descricaoforma, tipoforma, usoforma, id_forma_farmaceutica) VALUES\n"
    " (2, 'PADRAO', 1, null, null), (10, 'CAPSULA', 0, 'ORAL', 'C'), (11, 'CREME', 1, '  ', 'CR'),\n"
    " (12, 'LOCAO', 3, 'TOPICO', 'L'), (13, 'SACHE', 5, null, 'SA'), (14, 'GEL', 2, null, 'G');\n"
    "INSERT INTO grupo (codigogrupo, descricaogrupo, tipogrupo) VALUES (1, 'MATERIA PRIMA', 0), (30, 'EMBALAGENS', 3);\n"
    "INSERT INTO produto (idproduto, codigogrupo, codigoproduto, descricaoproduto, custoreferenciaproduto, "
    "fatorreferenciaproduto) VALUES (101, 1, 10, 'ATIVO', 10, 50), (102, 30, 20, 'POTE', 2, 0);\n"
    "INSERT INTO unidade VALUES ('g', 'Grama', 0), ('ml', 'Mililitro', 0);\n"
    "INSERT INTO cliente (codigocliente, nomecliente, numerodocumentocliente, datanascimentocliente, rgcliente, "
    "cpfcnpjcliente, genero) VALUES (5, 'CLIENTE CINCO', 'DOC5', '1990-05-06', 'RG5', '12345678900', 1), "
    "(2, 'CONSUMIDOR', null, null, null, null, null);\n"
    "INSERT INTO paciente (idpaciente, codigocliente, nome) VALUES (3, 5, 'JA CADASTRADO NO DESTINO');\n"
    "INSERT INTO medico (codigomedico, nomemedico) VALUES (4, 'DRA. EXISTENTE');\n";

// The date range, the fixture loading and the reading helpers that the sales tests share. The
// helpers read the target only, so a check sees what the run stored there and not what it
// reported.
class VendasTest : public test::MigrationTest<> {
protected:
    VendasTest() : MigrationTest("vendas", 11) {
        // The range covers 2024, so a budget of 2023-06-01 falls outside it. A test that needs
        // another range sets the option again before the run.
        options.setText("ed_DataInicial", "01/01/2024");
        options.setText("ed_DataFinal", "31/12/2024");
    }

    // The extra target statements run after the common ones, so they can remove or alter what
    // those created, for example delete the unit 'ml' or add a constraint.
    void abrir(const std::string& origem, const std::string& destinoExtra = "") {
        openThenAddRows(std::string(kPacientesOrigem) + origem, std::string(kDestino) + destinoExtra);
    }

    std::string texto(const std::string& sql) {
        ResultSet rs = target.query(sql);
        // No row and a NULL get marks of their own, because asText gives an empty text for NULL
        // and the cases would look alike.
        return rs.empty() ? "<none>" : rs.first().at(0).isNull() ? "<null>" : rs.first().at(0).asText();
    }
    // Rows as "a|b|c" lines, in the order the statement gives.
    std::vector<std::string> linhas(const std::string& sql) {
        std::vector<std::string> out;
        const ResultSet rs = target.query(sql);
        for (const Row r : rs) {
            std::string l;
            for (std::size_t i = 0; i < rs.columns().size(); ++i) {
                // The separator goes before every column but the first, so an empty last column
                // still shows as a closing "|", as in the formula rows without a label.
                if (i) l += "|";
                l += r.at(i).isNull() ? "null" : r.at(i).asText();
            }
            out.push_back(l);
        }
        return out;
    }
    // Takes the highest position among the snapshots titled "Importar Vendas", not the last one,
    // because other progress titles may follow; without such a snapshot the result is 0.
    long long progressoMaximo() const {
        long long m = 0;
        for (const ProgressState& s : ui.progressLog)
            if (s.title == "Importar Vendas") m = std::max(m, s.current);
        return m;
    }
    // nextval hands the number out, so a second call for the same sequence returns a higher one.
    // Ask once per check.
    long long proximo(const std::string& sequencia) { return scalar("select nextval('data." + sequencia + "')"); }
};

TEST_F(VendasTest, RangeWithoutSalesStillPreparesTheTargetAndFinishes) {
    abrir(venda(1, "1", "2023-06-01", "5"),
          // A capsule-by-volume formula of an earlier run: its base volume is the sum of its items.
          "INSERT INTO venda (numerovenda) VALUES (40);\n"
          "INSERT INTO formulavenda (numerovenda, numeroformula, codigoforma, volumebaseformula) VALUES (40, 1, 13, 10), "
          "(40, 2, 13, 10);\n"
          "INSERT INTO itemformulavenda (numerovenda, numeroformula, quantidade, sequenciaitemformulavenda) "
          "VALUES (40, 1, 2.5, 1), (40, 1, 4, 2);\n");
    MigrarVendas(ctx);
    // The streamed message is evaluated only when the check fails, so an empty list is never
    // indexed here.
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0];
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Migrar Vedas", "Vendas Encontrados: 0 | Gravados: 0", ""}));
    EXPECT_TRUE(imported());
    EXPECT_TRUE(progressStarted("Importar Vendas", "0"));
    EXPECT_EQ(scalar("select count(*) from venda"), 1);
    // The two items of formula 1 add up to 2.5 + 4 = 6.5, which replaces the stored 10. Formula 2
    // has no items and must keep its 10 instead of becoming null or zero.
    EXPECT_EQ(texto("select volumebaseformula from formulavenda where numeroformula = 1"), "6,5");
    EXPECT_EQ(texto("select volumebaseformula from formulavenda where numeroformula = 2"), "10");
    // The highest stored sale is 40, so the next is 41; the dosage table is empty and its numbers
    // start at 1.
    EXPECT_EQ(proximo("proxima_venda"), 41);
    EXPECT_EQ(proximo("proximo_posologia"), 1);
    // With no seller in the target the run creates number 1, even when there is no sale to give
    // it.
    EXPECT_EQ(linhas("select codigovendedor, nomevendedor from vendedor"), (std::vector<std::string>{"1|Importação"}));
    EXPECT_EQ(proximo("proximo_vendedor"), 2);
    EXPECT_EQ(linhas("select descricaoproduto, calculoproduto, siglaunidade from produto where codigoproduto = 1000000"),
              (std::vector<std::string>{"EXCLUIDO|3|un"}));

    // A second run finds the placeholder, the two columns and the seller.
    MigrarVendas(ctx);
    // Repeating the run must not fail on what the first one created, nor create it twice: the
    // counts of placeholder, seller and index all stay at one.
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0];
    EXPECT_EQ(scalar("select count(*) from produto where codigoproduto = 1000000"), 1);
    EXPECT_EQ(scalar("select count(*) from vendedor"), 1);
    EXPECT_EQ(scalar("select count(*) from pg_indexes where indexname = 'idx_vendafc'"), 1);
}

TEST_F(VendasTest, HeadersNumberedAfterTheHighestSaleWithSellerClientAndSourceKey) {
    abrir(venda(1, "7", "2024-02-01", "5", "1", "250.5") + venda(1, "12.5", "2024-02-02", "5") +
              venda(2, "3000000000", "2024-02-03", "5") + venda(2, "8", "2024-02-04", "404") +
              venda(3, "9", "2024-02-05", "null") + venda(1, "10", "2024-02-06", "5", "null") +
              "INSERT INTO T_ORCAMENTO VALUES (1, 11, '2024-02-07', null, 5, 1, 10);\n",
          "INSERT INTO venda (numerovenda) VALUES (500);\n"
          "INSERT INTO vendedor VALUES (1, 'A'), (7, 'B');\n");
    MigrarVendas(ctx);
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0];
    // Budgets of a number that is no whole 32-bit number are no sale, nor are those without a patient or promise.
    EXPECT_EQ(linhas("select numerovenda, codigovendedor, to_char(dataemissaovenda, 'YYYY-MM-DD'), valortotalvenda, "
                     "valorliquidovenda, codigocliente, codigofilial, codigofilialfc, codigofilialproducao, numerovendafc, "
                     "codigotaxaentrega, taxaentregavenda, exportavenda from venda where numerovenda > 500 order by 1"),
              (std::vector<std::string>{"501|7|2024-02-01|250,5|250,5|5|1|1|1|7|null|0|0",
                                        "502|7|2024-02-04|100|100|2|2|2|2|8|null|0|0",
                                        "503|7|2024-02-05|100|100|2|3|3|3|9|null|0|0"}));
    EXPECT_EQ(block()[1], "Vendas Encontrados: 5 | Gravados: 3");
    EXPECT_EQ(progressoMaximo(), 3);
    EXPECT_EQ(linhas("select codigofilial, nomefilial from filial order by 1"),
              (std::vector<std::string>{"1|FILIAL - 1", "2|FILIAL - 2", "3|FILIAL - 3"}));
    EXPECT_EQ(proximo("proximo_vendedor"), 8);
    EXPECT_EQ(proximo("proxima_venda"), 506);

    // Again: the same budgets are the sales already there, found and not written.
    MigrarVendas(ctx);
    EXPECT_EQ(scalar("select count(*) from venda where numerovenda > 503"), 0);
    EXPECT_EQ(block()[1], "Vendas Encontrados: 5 | Gravados: 0");
    EXPECT_EQ(proximo("proxima_venda"), 504);
}


TEST_F(VendasTest, FormulasWithFormsUnitsPatientsDoctorsAndDosage) {
    // The blanks around the dosage test trimming, and the label holds a line break that must
    // vanish, giving "USOORAL".
    ItemOrigem capsula{.forma = "'C'", .recipiente = "60", .unidadeVolume = "'UI'", .posologia = "' 1 ao dia '",
                       .medico = "4", .rotulo = "'USO' || ascii_char(13) || ascii_char(10) || 'ORAL'"};
    // 'ZZ' matches no form of the target, and doctor 8 exists only in the source, so this formula
    // needs both the fallback form and a copied doctor.
    ItemOrigem desconhecida{.forma = "'ZZ'", .volume = "30", .unidadeVolume = "'MILILITRO'", .posologia = "'1 ao dia'",
                            .medico = "8"};
    // Doctor 0 stands for none: the formula is stored with a null doctor and no doctor 0 is
    // created.
    ItemOrigem uiCreme{.forma = "'CR'", .unidadeVolume = "'UI'", .posologia = "'nova'", .medico = "0"};
    ItemOrigem uiLocao{.forma = "'L'", .unidadeVolume = "'UI'"};
    ItemOrigem sache{.forma = "'SA'", .recipiente = "30", .unidadeVolume = "'GRAMA'"};
    // Deleting 'ml' from the target forces the run to create it. The dose unit is written with a
    // leading blank, so it must be trimmed before it is matched. The sachet's raw materials of 1.5
    // and 2 give the base volume 3,5 expected below.
    abrir(venda(1, "1", "2024-03-01", "5") +
              // Source item numbers 5, 7, 9 become formulas 1, 2, 3.
              item(1, "1", 5, capsula) + item(1, "1", 7, desconhecida) + item(1, "1", 9, uiCreme) +
              mp(1, "1", 7, 1, {.dose = "12.5", .unidadeDose = "' mililitro'"}) +
              venda(1, "2", "2024-03-02", "404", "2") + item(1, "2", 1, uiLocao) + venda(1, "3", "2024-03-03", "5", "3") +
              item(1, "3", 1, sache) + mp(1, "3", 1, 1, {.quantidade = "1.5"}) + mp(1, "3", 1, 2, {.quantidade = "2"}),
          "DELETE FROM unidade WHERE siglaunidade = 'ml';\n"
          "INSERT INTO posologia VALUES (10, 'outra', null);\n");
    MigrarVendas(ctx);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    EXPECT_EQ(linhas("select numerovenda, numeroformula, codigoforma, usoformula, volumebaseformula, "
                     "quantidadecapsulasformula, quantidadecalculadacapsulas, quantidadeformula, siglaunidade, "
                     "doseformula, siglaunidadedose, idpaciente, codigomedico, codigoposologia, tipoformula, "
                     "quantidadevezesformula, numeroregistroformula, valorvendaformula, valorunitarioformula, "
                     "horaprevisaoentregaformula, to_char(dataprevisaoentregaformula, 'YYYY-MM-DD'), etiquetaformula "
                     "from formulavenda order by 1, 2"),
              (std::vector<std::string>{
                  // Capsules: both capsule quantities, no base volume, no unit.
                  "1|1|10|ORAL|null|60|60|null|null|null|null|1|4|11|0|1|77|45,5|45,5|00:00|2024-03-05|USOORAL",
                  // No form of that identifier: code 2 as type 1; its dose just created 'ml'.
                  "1|2|2|null|30|null|null|null|ml|12,5|ml|1|8|11|0|1|77|45,5|45,5|00:00|2024-03-05|",
                  // 'UI' in a form of type 1 gives "g"; a blank use is none.
                  "1|3|11|null|50|null|null|null|g|null|null|1|null|12|0|1|77|45,5|45,5|00:00|2024-03-05|",
                  // 'UI' in a form of type 3 gives "ml".
                  "2|1|12|TOPICO|50|null|null|null|ml|null|null|2|null|null|0|1|77|45,5|45,5|00:00|2024-03-05|",
                  // Type 5: the items' sum replaces the provisional 10 at the end.
                  "3|1|13|null|3,5|null|null|30|g|null|null|3|null|null|0|1|77|45,5|45,5|00:00|2024-03-05|",
              }));
    // The dose unit is created; the dosage texts are shared and numbered above the highest.
    EXPECT_EQ(linhas("select siglaunidade, descricaounidade, tipounidade from unidade where siglaunidade = 'ml'"),
              (std::vector<std::string>{"ml|ml|0"}));
    // ' 1 ao dia ' and '1 ao dia' are one text after trimming and share code 11, the first above
    // the existing 10; 'nova' gets 12.
    EXPECT_EQ(linhas("select codigoposologia, descricaoposologia from posologia order by 1"),
              (std::vector<std::string>{"10|outra", "11|1 ao dia", "12|nova"}));
    // Patients: from the client, without a client, and one already there.
    EXPECT_EQ(linhas("select idpaciente, codigocliente, nome, nomerotulo, numerodocumento, to_char(datanascimento, "
                     "'YYYY-MM-DD'), rg, cpfcnpj, genero from paciente order by 1"),
              (std::vector<std::string>{"1|5|MARIA DA SILVA|MARIA DA SILVA|DOC5|1990-05-06|RG5|12345678900|1",
                                        "2|null|JOSE SEM CLIENTE|JOSE SEM CLIENTE|null|1970-01-02|999|55566677788|0",
                                        "3|5|JA CADASTRADO NO DESTINO|null|null|null|null|null|null"}));
    // Doctor 4 keeps the name the target has, and doctor 8 is copied under its source number.
    EXPECT_EQ(linhas("select codigomedico, nomemedico from medico order by 1"),
              (std::vector<std::string>{"4|DRA. EXISTENTE", "8|DR. NOVO DA SILVA"}));
    EXPECT_EQ(proximo("proximo_paciente"), 4);
    EXPECT_EQ(proximo("proximo_medico"), 9);
    // Dosage 12 is the highest stored and 15 the next handed out, a gap like that of the sales.
    EXPECT_EQ(proximo("proximo_posologia"), 15);
}

TEST_F(VendasTest, ItemsAndPackagingWithGroupSynonymQuantityUnitMethodAndPrice) {
    ItemOrigem pote{.embalagem = "3"};
    ItemOrigem capsula{.forma = "'C'", .recipiente = "30"};
    // The rows walk through the quantity rule: 4 is taken as it is, 0 with 2.5 percent gives 2.5,
    // and a null quantity, or zero for both, gives 1. The unit ' ch ' is trimmed and becomes
    // method CH with its quantity 30 as dynamization, while the unknown 'XYZ' falls back to "g".
    abrir(venda(1, "1", "2024-03-01", "5") + item(1, "1", 1, pote) +
              mp(1, "1", 1, 1, {.produto = "10", .sinonimo = "70", .quantidade = "4"}) +
              mp(1, "1", 1, 2, {.produto = "20", .quantidade = "9"}) +
              mp(1, "1", 1, 3, {.produto = "999", .sinonimo = "71", .quantidade = "0", .percentual = "2.5"}) +
              mp(1, "1", 1, 4, {.produto = "10", .unidade = "' ch '", .quantidade = "30", .qsp = "'S'"}) +
              mp(1, "1", 1, 5, {.produto = "10", .unidade = "'XYZ'", .quantidade = "null"}) +
              mp(1, "1", 1, 6, {.produto = "10", .unidade = "'lm'", .quantidade = "0", .percentual = "0"}) +
              item(1, "1", 2, capsula) + mp(1, "1", 2, 1, {.qsp = "'S'"}),
          "INSERT INTO sinonimo (codigosinonimo, codigogrupo, codigoproduto) VALUES (70, 1, 10), (71, 1, 10);\n"
          "INSERT INTO metodo VALUES (50, 'lm');\n");
    MigrarVendas(ctx);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    // The total is the quantity times the raised price: 4 x 15 = 60 and 30 x 15 = 450. Item
    // numbers run without a hole although the second raw material is packaging and is stored
    // elsewhere.
    EXPECT_EQ(linhas("select numeroformula, sequenciaitemformulavenda, codigogrupo, codigoproduto, codigosinonimo, "
                     "quantidade, quantidadecalculada, siglaunidade, metodo, dinamizacao, calculoitem, valorunitarioitem, "
                     "valortotalitem, fatorconversao from itemformulavenda order by 1, 2"),
              (std::vector<std::string>{
                  // Cost 10 raised by factor 50 %: 15.
                  "1|1|1|10|70|4|4|g|null|null|0|15|60|0",
                  // A product the target lacks: group 1, no price; the synonym is not one of its product.
                  "1|2|1|999|null|2,5|2,5|g|null|null|0|0|0|0",
                  "1|3|1|10|null|30|30|ch|CH|30|2|15|450|0",
                  "1|4|1|10|null|1|1|g|null|null|0|15|15|0",
                  "1|5|1|10|null|1|1|lm|LM|null|0|15|15|0",
                  // Capsules: every item is calculated, whatever its kind.
                  "2|1|1|10|null|2|2|g|null|null|1|15|30|0",
              }));
    // Product 20 is in group 30, whose kind is 3, so it becomes packaging. Its quantity is the
    // formula's three packages, not the 9 of its own source row.
    EXPECT_EQ(linhas("select numeroformula, sequenciaembalagemformula, codigogrupo, codigoproduto, "
                     "quantidadeembalagemformula from embalagemformula"),
              (std::vector<std::string>{"1|1|30|20|3"}));
    // "lm" is there in another case: the comparison is upper-cased.
    EXPECT_EQ(linhas("select codigometodo, descricaometodo from metodo order by descricaometodo"),
              (std::vector<std::string>{"1|CH", "50|lm"}));
    // A unit created for a method takes its abbreviation as its description, since the source row
    // gives nothing more.
    EXPECT_EQ(linhas("select siglaunidade, descricaounidade from unidade where siglaunidade in ('ch', 'lm') order by 1"),
              (std::vector<std::string>{"ch|ch", "lm|lm"}));
}

TEST_F(VendasTest, TwoBranchesWithOneBudgetNumberKeepTheirOwnRawMaterialsAndDose) {
    // Both branches use budget 5 and item 1, so only the branch tells their raw materials apart.
    // Matching without it would mix the quantities 1, 2 and 7 and could give either formula the
    // other's dose.
    abrir(venda(1, "5", "2024-03-01", "5") + venda(2, "5", "2024-03-01", "5") + item(1, "5", 1) + item(2, "5", 1) +
          mp(1, "5", 1, 1, {.quantidade = "1", .dose = "3", .unidadeDose = "'GRAMA'"}) +
          mp(2, "5", 1, 1, {.quantidade = "2", .dose = "4", .unidadeDose = "'LITRO'"}) + mp(2, "5", 1, 2, {.quantidade = "7"}));
    MigrarVendas(ctx);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    // The quantities are joined in item order, so "2,7" also proves that the second branch's raw
    // materials kept their sequence.
    EXPECT_EQ(linhas("select v.codigofilialfc, f.doseformula, f.siglaunidadedose, string_agg(i.quantidade::text, ',' "
                     "order by i.sequenciaitemformulavenda) from venda v join formulavenda f on f.numerovenda = v.numerovenda "
                     "join itemformulavenda i on i.numerovenda = f.numerovenda and i.numeroformula = f.numeroformula "
                     "group by 1, 2, 3 order by 1"),
              (std::vector<std::string>{"1|3|g|1", "2|4|l|2,7"}));
}

// The sales commit every sale as it is written: a refused row leaves the
// sales before its own, and none of the sale it belongs to.
TEST_F(VendasTest, FailureLeavesTheRowsWrittenBeforeItAndRestartsAboveThem) {
    std::string origem;
    for (int v = 1; v <= 3; ++v) {
        const std::string n = std::to_string(v);
        origem += venda(1, n, "2024-03-0" + n, "5", "2") + item(1, n, 1, {.posologia = "'texto " + n + "'"}) +
                  item(1, n, 2) + mp(1, n, 1, 1) + mp(1, n, 1, 2, {.quantidade = v == 2 ? "666" : "3"}) + mp(1, n, 1, 3);
    }
    abrir(origem, "ALTER TABLE itemformulavenda ADD CONSTRAINT sem_666 CHECK (quantidade <> 666);\n");
    MigrarVendas(ctx);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].rfind("Erro ao importar vendas!\r", 0), 0u) << ui.messages[0];
    EXPECT_NE(ui.messages[0].find("sem_666"), std::string::npos) << ui.messages[0];
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Migrar Vedas", "Erro ao executar", ""}));
    EXPECT_FALSE(imported());
    EXPECT_EQ(linhas("select numerovenda from venda order by 1"), (std::vector<std::string>{"1"}));
    EXPECT_EQ(linhas("select numerovenda, numeroformula from formulavenda order by 1, 2"),
              (std::vector<std::string>{"1|1", "1|2"}));
    EXPECT_EQ(linhas("select numerovenda, numeroformula, sequenciaitemformulavenda from itemformulavenda order by 1, 2, 3"),
              (std::vector<std::string>{"1|1|1", "1|1|2", "1|1|3"}));
    EXPECT_EQ(scalar("select count(*) from paciente where idpaciente = 2"), 1);
    // The target system's next numbers stay clear of what was written.
    EXPECT_EQ(proximo("proxima_venda"), 2);
    EXPECT_EQ(proximo("proximo_posologia"), 2);
    EXPECT_EQ(proximo("proximo_paciente"), 4);
}

// A stop keeps the sales stored before it, and the numbers move past them
// as after a failure.
TEST_F(VendasTest, AStopKeepsTheSalesBeforeItAndRestartsAboveThem) {
    std::string origem;
    for (int v = 1; v <= 3; ++v) {
        const std::string n = std::to_string(v);
        origem += venda(1, n, "2024-03-0" + n, "5", "2") + item(1, n, 1, {.posologia = "'texto " + n + "'"}) +
                  mp(1, n, 1, 1);
    }
    abrir(origem);
    // The stop is requested when the progress reaches sale 2. That sale is still stored and sale 3
    // is not, so the run ends between sales and not at the moment of the request.
    ui.onProgress = [](const ProgressState& s) {
        if (s.title == "Importar Vendas" && s.current == 2) interrupt::request(SIGTERM);
    };
    // The request outlives a test, so it is cleared before the run, against one left from earlier,
    // and again afterwards, so that later migrations do not stop at once.
    interrupt::clear();
    // A failure ends in a message and a normal return, but a stop leaves MigrarVendas as an
    // exception, after the log block and the sequences have been brought up to date.
    EXPECT_THROW(MigrarVendas(ctx), interrupt::Interrupted);
    interrupt::clear();
    ui.onProgress = nullptr;
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Migrar Vedas", "Interrompido pelo usuário", ""}));
    EXPECT_FALSE(imported());
    EXPECT_EQ(linhas("select numerovenda from venda order by 1"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(proximo("proxima_venda"), 3);
    EXPECT_EQ(proximo("proximo_posologia"), 3);
    EXPECT_EQ(proximo("proximo_paciente"), scalar("select max(idpaciente) from paciente") + 1);
}

TEST_F(VendasTest, DateThatIsNoDateEndsTheSalesBeforeWriting) {
    abrir(venda(1, "1", "2024-03-01", "5"));
    // A date text with its separators but no digits, set after abrir and before the run so that it
    // replaces the fixture's valid start.
    options.setText("ed_DataInicial", "  /  /    ");
    MigrarVendas(ctx);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0], "Erro ao importar vendas!\r'  /  /    ' não é uma data válida");
    EXPECT_EQ(block()[1], "Erro ao executar");
    // The range is converted before the first sale is written, so the valid budget of March leaves
    // no row.
    EXPECT_EQ(scalar("select count(*) from venda"), 0);
}

// A shop's sales stream from three source statements and cost the target
// no wait per written row beyond the pipelined writes' own.
TEST_F(VendasTest, ThousandsOfRowsCostAConstantOfSourceStatementsAndFewTargetWaits) {
    std::string origem;
    for (int v = 1; v <= 300; ++v) {
        const std::string n = std::to_string(v);
        origem += venda(1 + v % 2, n, "2024-04-01", v % 3 ? "5" : "404", std::to_string(1 + v % 3));
        for (int f = 1; f <= 2; ++f) {
            origem += item(1 + v % 2, n, f,
                           {.embalagem = std::to_string(f), .posologia = "'dose " + std::to_string(v % 7) + "'",
                            .medico = "8", .rotulo = "'rotulo " + n + " " + std::to_string(f) + "'"});
            // The quantity tells the sale, formula and place of its raw material: 17.23.
            for (int m = 1; m <= 4; ++m)
                origem += mp(1 + v % 2, n, f, m,
                             {.produto = m == 4 ? "20" : "10", .unidade = m == 3 ? "'CH'" : "'GRAMA'",
                              .quantidade = n + "." + std::to_string(f) + std::to_string(m)});
        }
    }
    abrir(origem);
    const long long statements0 = source.stats().statements;
    const long long roundTrips0 = target.stats().roundTrips;
    MigrarVendas(ctx);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    const long long escritas = scalar("select (select count(*) from venda) + (select count(*) from formulavenda) + "
                                      "(select count(*) from itemformulavenda) + (select count(*) from embalagemformula)");
    EXPECT_EQ(escritas, 300 + 600 + 1800 + 600);
    // Each formula, item and package of its own sale, not only as many.
    EXPECT_EQ(scalar("select count(*) from formulavenda f join venda v on v.numerovenda = f.numerovenda"
                     " where f.etiquetaformula = 'rotulo ' || v.numerovendafc || ' ' || f.numeroformula"),
              600);
    EXPECT_EQ(scalar("select count(*) from itemformulavenda i join venda v on v.numerovenda = i.numerovenda"
                     " where trunc(i.quantidade) = v.numerovendafc"
                     " and round((i.quantidade - trunc(i.quantidade)) * 100) = i.numeroformula * 10 + i.sequenciaitemformulavenda"),
              1800);
    EXPECT_EQ(scalar("select count(*) from embalagemformula e where e.quantidadeembalagemformula = e.numeroformula"
                     " and e.sequenciaembalagemformula = 1"),
              600);
    EXPECT_LE(source.stats().statements - statements0, 10);
    const double porLinha = static_cast<double>(target.stats().roundTrips - roundTrips0) / escritas;
    EXPECT_LE(porLinha, 0.2) << target.stats().roundTrips - roundTrips0 << " waits for " << escritas << " rows";
}

// The three source statements walk in step: a budget skipped for its
// number, or left out by the filter (no promised date, no patient), has
// formulas and raw materials of its own that no written sale takes; a sale
// without formulas takes none of its neighbours'; a later date with a lower
// number comes after.
TEST_F(VendasTest, TheWalkInStepGivesEachSaleItsOwnFormulasAndRawMaterials) {
    std::string origem;
    // budget, formulas (each with one raw material whose quantity names it)
    const auto comFormulas = [&](const std::string& numero, std::vector<std::string> quantidades) {
        int f = 0;
        for (const std::string& q : quantidades) {
            ++f;
            origem += item(1, numero, f) + mp(1, numero, f, 1, {.quantidade = q});
        }
    };
    origem += venda(1, "5", "2024-03-01", "5");
    comFormulas("5", {"1", "2"});
    origem += venda(1, "6.5", "2024-03-01", "5");  // not a whole number
    comFormulas("6.5", {"91"});
    origem += venda(1, "7", "2024-03-01", "5");  // no formulas
    origem += "INSERT INTO T_ORCAMENTO VALUES (1, 8, '2024-03-01', null, 5, 1, 10);\n";  // no promised date
    comFormulas("8", {"92"});
    origem += venda(1, "9", "2024-03-01", "5", "null");  // no patient
    comFormulas("9", {"93"});
    origem += venda(1, "10", "2024-03-01", "5");
    comFormulas("10", {"3"});
    origem += venda(1, "3000000000", "2024-03-01", "5");  // beyond 32 bits
    comFormulas("3000000000", {"94", "95"});
    origem += venda(1, "1", "2024-03-02", "5");  // later date, lower number
    comFormulas("1", {"4"});
    abrir(origem);
    MigrarVendas(ctx);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    EXPECT_EQ(block()[1], "Vendas Encontrados: 6 | Gravados: 4");
    EXPECT_EQ(linhas("select numerovenda, numerovendafc from venda order by 1"),
              (std::vector<std::string>{"1|5", "2|7", "3|10", "4|1"}));
    EXPECT_EQ(linhas("select f.numerovenda, f.numeroformula, string_agg(i.quantidade::text, ',') from formulavenda f"
                     " left join itemformulavenda i on i.numerovenda = f.numerovenda and i.numeroformula = f.numeroformula"
                     " group by 1, 2 order by 1, 2"),
              (std::vector<std::string>{"1|1|1", "1|2|2", "3|1|3", "4|1|4"}));
}

// One sale per formula case: the dose of the first raw material that has
// one, form types 2 and 6, a NULL volume unit, "SA" calculating every item,
// a doctor's name longer than its column, and a patient whose client the
// target lacks, without birth date or gender.
TEST_F(VendasTest, FormulaCasesOneSaleEach) {
    ItemOrigem gel{.forma = "'G'", .unidadeVolume = "'GRAMA'"};
    ItemOrigem tipo6{.forma = "'S6'", .recipiente = "12", .unidadeVolume = "'MILILITRO'"};
    ItemOrigem semUnidade{.forma = "'CR'", .volume = "40", .unidadeVolume = "null"};
    ItemOrigem sache{.forma = "'SA'", .recipiente = "3", .unidadeVolume = "'GRAMA'"};
    ItemOrigem medicoLongo{.medico = "9"};
    abrir(venda(1, "1", "2024-03-01", "5") + item(1, "1", 1) +
              mp(1, "1", 1, 1, {.quantidade = "1"}) +
              mp(1, "1", 1, 2, {.quantidade = "1", .dose = "7", .unidadeDose = "'MILIGRAMA'"}) +
              mp(1, "1", 1, 3, {.quantidade = "1", .dose = "8", .unidadeDose = "'LITRO'"}) +
              venda(1, "2", "2024-03-02", "5") + item(1, "2", 1, gel) + mp(1, "2", 1, 1) +
              venda(1, "3", "2024-03-03", "5") + item(1, "3", 1, tipo6) + mp(1, "3", 1, 1, {.quantidade = "2.5"}) +
              mp(1, "3", 1, 2, {.quantidade = "1.5"}) +
              venda(1, "4", "2024-03-04", "5") + item(1, "4", 1, semUnidade) +
              venda(1, "5", "2024-03-05", "5") + item(1, "5", 1, sache) + mp(1, "5", 1, 1, {.qsp = "'S'"}) +
              mp(1, "5", 1, 2, {.qsp = "'N'"}) +
              venda(1, "6", "2024-03-06", "5") + item(1, "6", 1, medicoLongo) +
              venda(1, "7", "2024-03-07", "404", "4") + item(1, "7", 1) +
              "INSERT INTO T_MEDICO (CD_MEDICO, NM_MEDICO) VALUES (9, 'DR. " + std::string(60, 'X') + "');\n"
              "INSERT INTO T_PACIENTE VALUES (4, 77, 'SEM NASCIMENTO', null, null, null, null, 'A');\n",
          "INSERT INTO formafarmaceutica (codigoforma, descricaoforma, tipoforma, usoforma, id_forma_farmaceutica)"
          " VALUES (15, 'SACHE 6', 6, null, 'S6');\n");
    MigrarVendas(ctx);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    EXPECT_EQ(linhas("select numerovenda, codigoforma, volumebaseformula, quantidadeformula, siglaunidade, doseformula,"
                     " siglaunidadedose from formulavenda order by 1"),
              (std::vector<std::string>{
                  // The first raw material has no dose: the second's.
                  "1|11|50|null|g|7|g",
                  // Type 2: the volume and g or ml.
                  "2|14|50|null|g|null|null",
                  // Type 6: the items' sum for the provisional 10, the capsules as the quantity.
                  "3|15|4|12|ml|null|null",
                  // No volume unit: ml.
                  "4|11|40|null|ml|null|null",
                  "5|13|4|3|g|null|null",
                  "6|11|50|null|g|null|null",
                  "7|11|50|null|g|null|null",
              }));
    // "SA" calculates every item, whatever its kind; a cream only the q.s.p.
    EXPECT_EQ(linhas("select numerovenda, sequenciaitemformulavenda, calculoitem from itemformulavenda"
                     " where numerovenda in (2, 5) order by 1, 2"),
              (std::vector<std::string>{"2|1|0", "5|1|1", "5|2|1"}));
    EXPECT_EQ(linhas("select codigomedico, nomemedico from medico where codigomedico = 9"),
              (std::vector<std::string>{"9|DR. " + std::string(46, 'X')}));
    EXPECT_EQ(linhas("select idpaciente, codigocliente, nome, to_char(datanascimento, 'YYYY-MM-DD'), genero"
                     " from paciente where idpaciente = 4"),
              (std::vector<std::string>{"4|null|SEM NASCIMENTO|1899-12-30|0"}));
}

// The shop goes on selling while the technician rehearses: a budget whose
// formulas sort before every other sale's, committed from another
// workstation once the headers are open, is in none of the three streams.
TEST_F(VendasTest, ABudgetCommittedBetweenTheOpensLeavesEverySaleItsOwnFormulasAndItems) {
    std::string origem;
    for (int v = 1; v <= 4; ++v) {
        const std::string n = std::to_string(v);
        origem += venda(1, n, "2024-03-0" + n, "5") + item(1, n, 1) + item(1, n, 2) +
                  mp(1, n, 1, 1, {.quantidade = n + "1"}) + mp(1, n, 2, 1, {.quantidade = n + "2"});
    }
    const ConnectionSettings loja = test::freshSourceDatabase(std::string(kPacientesOrigem) + origem);
    openThenAddRows(loja, kDestino);
    SourceConnection outraEstacao;
    outraEstacao.connect(loja);
    bool vendeu = false;
    source.setOpenedHook([&](const std::string& sql) {
        if (vendeu || sql.find("FC12000") == std::string::npos) return;
        vendeu = true;
        outraEstacao.executeImmediate(
            "EXECUTE BLOCK AS BEGIN\n" + venda(1, "99", "2024-01-15", "5") + item(1, "99", 1) +
            mp(1, "99", 1, 1, {.quantidade = "991"}) + "END");
    });
    MigrarVendas(ctx);
    source.setOpenedHook(nullptr);
    ASSERT_TRUE(vendeu);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    EXPECT_EQ(block()[1], "Vendas Encontrados: 4 | Gravados: 4");
    EXPECT_EQ(linhas("select v.numerovendafc, f.numeroformula, string_agg(i.quantidade::text, ',') "
                     "from venda v join formulavenda f on f.numerovenda = v.numerovenda "
                     "join itemformulavenda i on i.numerovenda = f.numerovenda and i.numeroformula = f.numeroformula "
                     "group by 1, 2 order by 1, 2"),
              (std::vector<std::string>{"1|1|11", "1|2|12", "2|1|21", "2|2|22", "3|1|31", "3|2|32", "4|1|41",
                                        "4|2|42"}));
}

// A source without its keys (an old system's repair, a copy that lost its
// constraints) gives one budget or formula twice: the second copy would be
// a sale or formula of its own, without the formulas or items the first
// one took. The area stops at it, naming it.
TEST_F(VendasTest, ABudgetOrFormulaTheWalkCannotPlaceFailsTheAreaNamingIt) {
    const auto semChave = [](const std::string& tabela) {
        return "EXECUTE BLOCK AS DECLARE c VARCHAR(63); BEGIN\n"
               "  SELECT TRIM(RDB$CONSTRAINT_NAME) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$RELATION_NAME = '" +
               tabela + "' AND RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' INTO :c;\n"
               "  EXECUTE STATEMENT 'ALTER TABLE " + tabela + " DROP CONSTRAINT ' || c;\n"
               "END";
    };
    struct Caso {
        const char* nome;
        std::string fonteExtra;  // the doubled row, after the key is gone
        const char* mensagem;
    } casos[] = {
        {"T_CLIENTE", "INSERT INTO T_CLIENTE (CD_CLIENTE, NM_CLIENTE) VALUES (5, 'UM')",
         "Erro ao importar vendas!\rA leitura da origem perdeu o passo: o orçamento 2 da filial 1 veio duas vezes "
         "entre as vendas."},
        {"T_MEDICO", "INSERT INTO T_MEDICO (CD_MEDICO, NM_MEDICO) VALUES (8, 'DR. NOVO DE NOVO')",
         "Erro ao importar vendas!\rA leitura da origem perdeu o passo: a fórmula 1 do orçamento 2 da filial 1 veio "
         "duas vezes."},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        ui.messages.clear();
        const ConnectionSettings loja = test::freshSourceDatabase(
            std::string(kPacientesOrigem) + venda(1, "1", "2024-03-01", "404") + item(1, "1", 1) + mp(1, "1", 1, 1) +
            venda(1, "2", "2024-03-02", "5") + item(1, "2", 1, {.medico = "8"}) + mp(1, "2", 1, 1) +
            venda(1, "3", "2024-03-03", "404") + item(1, "3", 1) + mp(1, "3", 1, 1));
        {
            SourceConnection reparo;
            reparo.connect(loja);
            reparo.executeImmediate(semChave(caso.nome));
            if (std::string(caso.nome) == "T_CLIENTE")
                reparo.executeImmediate("INSERT INTO T_CLIENTE (CD_CLIENTE, NM_CLIENTE) VALUES (5, 'CINCO')");
            reparo.executeImmediate(caso.fonteExtra);
        }
        openThenAddRows(loja, kDestino);
        MigrarVendas(ctx);
        EXPECT_EQ(ui.messages, std::vector<std::string>{caso.mensagem});
        EXPECT_EQ(block()[1], "Erro ao executar");
        EXPECT_FALSE(imported());
        // The sale before it is whole; nothing after it was read.
        EXPECT_EQ(linhas("select numerovendafc from venda where numerovendafc is not null order by 1").front(), "1");
        EXPECT_EQ(scalar("select count(*) from venda where numerovendafc = 3"), 0);
    }
}

// A shop whose budget dates carry the time: its sales of one day come in
// the order of their times, not of their numbers, and the walk follows the
// server's order.
TEST_F(VendasTest, BudgetsOfOneDayInTheOrderOfTheirTimesKeepTheirFormulas) {
    const ConnectionSettings loja = test::freshSourceDatabase(kPacientesOrigem);
    {
        SourceConnection preparo;
        preparo.connect(loja);
        preparo.executeImmediate("DROP INDEX IX_ORCAMENTO_DATA");
        preparo.executeImmediate("ALTER TABLE T_ORCAMENTO ALTER DT_ORCAMENTO TYPE TIMESTAMP");
        preparo.executeImmediate(
            "EXECUTE BLOCK AS BEGIN\n"
            "INSERT INTO T_ORCAMENTO VALUES (1, 5, '2024-03-01 09:00:00', '2024-03-01', 5, 1, 100);\n"
            "INSERT INTO T_ORCAMENTO VALUES (1, 3, '2024-03-01 10:00:00', '2024-03-01', 5, 1, 100);\n" +
            item(1, "5", 1) + item(1, "3", 1) + mp(1, "5", 1, 1, {.quantidade = "51"}) +
            mp(1, "3", 1, 1, {.quantidade = "31"}) + "END");
    }
    openThenAddRows(loja, kDestino);
    MigrarVendas(ctx);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    EXPECT_EQ(linhas("select v.numerovendafc, i.quantidade from venda v join itemformulavenda i "
                     "on i.numerovenda = v.numerovenda order by v.numerovenda"),
              (std::vector<std::string>{"5|51", "3|31"}));
}

}  // namespace
