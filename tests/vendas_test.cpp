#include "harness/MigrationTest.h"
#include "migration/engine/Migrations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace rd;

namespace {

// Source rows, one statement each (dates as yyyy-mm-dd, NULL as "null").
std::string venda(int filial, const std::string& numero, const std::string& data, const std::string& cliente,
                  const std::string& paciente = "1", const std::string& valor = "100") {
    return "INSERT INTO T_ORCAMENTO VALUES (" + std::to_string(filial) + ", " + numero + ", '" + data + "', '" + data +
           "', " + cliente + ", " + paciente + ", " + valor + ");\n";
}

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

std::string item(int filial, const std::string& numero, int nrItem, const ItemOrigem& i = {}) {
    return "INSERT INTO T_ORC_ITEM (CD_EMPRESA, NR_ORCAMENTO, NR_ITEM, CD_MEDICO, DT_ENTREGA, DS_OBSERVACAO, "
           "ID_FORMA_FARMACEUTICA, QT_RECIPIENTE, QT_VOLUME, TP_UNIDADE_VOLUME, QT_EMBALAGEM, DS_POSOLOGIA, "
           "NR_REGISTRO, VL_ITEM, DS_ROTULO) VALUES (" +
           std::to_string(filial) + ", " + numero + ", " + std::to_string(nrItem) + ", " + i.medico +
           ", '2024-03-05', 'obs', " + i.forma + ", " + i.recipiente + ", " + i.volume + ", " + i.unidadeVolume + ", " +
           i.embalagem + ", " + i.posologia + ", 77, 45.5, " + i.rotulo + ");\n";
}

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

std::string mp(int filial, const std::string& numero, int nrItem, int ordem, const MpOrigem& m = {}) {
    return "INSERT INTO T_ORC_MATERIA_PRIMA VALUES (" + std::to_string(filial) + ", " + numero + ", " +
           std::to_string(nrItem) + ", " + std::to_string(ordem) + ", " + m.produto + ", " + m.sinonimo + ", " +
           m.unidade + ", " + m.quantidade + ", " + m.percentual + ", " + m.qsp + ", " + m.dose + ", " +
           m.unidadeDose + ");\n";
}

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

class VendasTest : public test::MigrationTest<> {
protected:
    VendasTest() : MigrationTest("vendas", 11) {
        options.setText("ed_DataInicial", "01/01/2024");
        options.setText("ed_DataFinal", "31/12/2024");
    }

    void abrir(const std::string& origem, const std::string& destinoExtra = "") {
        openThenAddRows(std::string(kPacientesOrigem) + origem, std::string(kDestino) + destinoExtra);
    }

    std::string texto(const std::string& sql) {
        ResultSet rs = target.query(sql);
        return rs.empty() ? "<none>" : rs.first().at(0).isNull() ? "<null>" : rs.first().at(0).asText();
    }
    // Rows as "a|b|c" lines, in the order the statement gives.
    std::vector<std::string> linhas(const std::string& sql) {
        std::vector<std::string> out;
        const ResultSet rs = target.query(sql);
        for (const Row r : rs) {
            std::string l;
            for (std::size_t i = 0; i < rs.columns().size(); ++i) {
                if (i) l += "|";
                l += r.at(i).isNull() ? "null" : r.at(i).asText();
            }
            out.push_back(l);
        }
        return out;
    }
    long long progressoMaximo() const {
        long long m = 0;
        for (const ProgressState& s : ui.progressLog)
            if (s.title == "Importar Vendas") m = std::max(m, s.current);
        return m;
    }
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
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0];
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Migrar Vedas", "Vendas Encontrados: 0 | Gravados: 0", ""}));
    EXPECT_TRUE(imported());
    EXPECT_TRUE(progressStarted("Importar Vendas", "0"));
    EXPECT_EQ(scalar("select count(*) from venda"), 1);
    EXPECT_EQ(texto("select volumebaseformula from formulavenda where numeroformula = 1"), "6,5");
    EXPECT_EQ(texto("select volumebaseformula from formulavenda where numeroformula = 2"), "10");
    EXPECT_EQ(proximo("proxima_venda"), 41);
    EXPECT_EQ(proximo("proximo_posologia"), 1);
    EXPECT_EQ(linhas("select codigovendedor, nomevendedor from vendedor"), (std::vector<std::string>{"1|Importação"}));
    EXPECT_EQ(proximo("proximo_vendedor"), 2);
    EXPECT_EQ(linhas("select descricaoproduto, calculoproduto, siglaunidade from produto where codigoproduto = 1000000"),
              (std::vector<std::string>{"EXCLUIDO|3|un"}));

    // A second run finds the placeholder, the two columns and the seller.
    MigrarVendas(ctx);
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

    // Again: the same budgets as new sales.
    MigrarVendas(ctx);
    EXPECT_EQ(linhas("select numerovenda, numerovendafc, codigofilialfc from venda where numerovenda > 503 order by 1"),
              (std::vector<std::string>{"504|7|1", "505|8|2", "506|9|3"}));
}

}  // namespace
