#include "data/TargetConnection.h"
#include "harness/TestServers.h"
#include "migration/engine/ColumnMap.h"

#include <gtest/gtest.h>

using namespace rd;

namespace {

struct Linha {
    long long codigo;
    std::string nome;
};

// The parameters must line up with their columns also when a column without
// a rule or one the server fills stands between them.
const ColumnMap<Linha> kLinha("amostra", {
    {"codigo", [](const Linha& l) { return Value(l.codigo); }},
    {"vazio"},
    {"id", ServerValue{"nextval('proximo_amostra')"}},
    {"nome", [](const Linha& l) { return Value(l.nome); }},
});

}  // namespace

TEST(ColumnMap, RowsWrittenWithNullsAndServerValuesInPlace) {
    TargetConnection target;
    target.connect(test::freshTargetDatabase(
        "CREATE SEQUENCE data.proximo_amostra START 40;"
        "CREATE TABLE data.amostra (codigo integer, vazio varchar(5) DEFAULT 'X', id integer, nome varchar(20));"));
    target.exec("set search_path = data");

    for (const Linha& l : {Linha{1, "UM"}, Linha{2, "DOIS"}}) target.execute(kLinha.insert(), kLinha.params(l));

    ResultSet rs = target.query("select codigo, vazio, id, nome from amostra order by codigo");
    ASSERT_EQ(rs.rowCount(), 2u);
    EXPECT_EQ(rs.row(0)["codigo"].asInt(), 1);
    EXPECT_TRUE(rs.row(0)["vazio"].isNull());  // written as NULL, not left to the default
    EXPECT_EQ(rs.row(0)["id"].asInt(), 40);
    EXPECT_EQ(rs.row(0)["nome"].asText(), "UM");
    EXPECT_EQ(rs.row(1)["id"].asInt(), 41);
    EXPECT_EQ(rs.row(1)["nome"].asText(), "DOIS");
}
