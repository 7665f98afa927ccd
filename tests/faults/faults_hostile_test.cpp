// Hostile source rows through the areas: every row is written with the value
// its area gives or the area stops by its own message; nothing else is
// written and nothing crashes. The corpus is one table per column kind; an
// area's rows are built from its template, one row per hostile value of each
// of its columns, the other columns holding a plain value.
#include "harness/MigrationTest.h"
#include "harness/TestServers.h"
#include "migration/engine/Migrations.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace rd;

namespace {

enum class Kind { Text, Date, Integer };

// A column of a source table and, for texts, its width in the source.
struct Column {
    const char* name;
    Kind kind;
    int width = 0;
};

// UTF-8 characters of `s`, so that widths count letters, not bytes.
std::vector<std::string> letters(const std::string& s) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = 1;
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0xF0) n = 4;
        else if (c >= 0xE0) n = 3;
        else if (c >= 0xC0) n = 2;
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}
std::string firstLetters(const std::string& s, std::size_t n) {
    std::string out;
    std::vector<std::string> l = letters(s);
    for (std::size_t i = 0; i < l.size() && i < n; ++i) out += l[i];
    return out;
}
std::string trim(const std::string& s) {
    std::size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// The corpus, per kind. Texts: the file's lines, plus texts one under, at
// and one over each cut width the areas apply, made of accented letters so
// that a cut by bytes shows.
std::vector<Value> hostileTexts(int sourceWidth) {
    std::vector<Value> out{Value()};
    std::istringstream in(test::readFile(test::fixturePath("hostile/texts.txt")));
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#' && static_cast<int>(letters(line).size()) <= sourceWidth)
            out.push_back(Value(line));
    for (int cut : {2, 8, 10, 15, 20, 30, 40, 50, 60, 80})
        for (int w : {cut - 1, cut, cut + 1})
            if (w > 0 && w <= sourceWidth) {
                std::string t;
                for (int i = 0; i < w; ++i) t += (i % 3 == 0) ? "Ç" : (i % 3 == 1 ? "ã" : "'");
                out.push_back(Value(t));
            }
    return out;
}
const std::vector<Value>& hostileDates() {
    static const std::vector<Value> v{Value(), Value("1899-12-30"), Value("0001-01-01"), Value("9999-12-31"),
                                      Value("2000-02-29")};
    return v;
}
const std::vector<Value>& hostileIntegers() {
    static const std::vector<Value> v{Value(), Value(0LL), Value(-1LL), Value(2147483647LL), Value(-2147483647LL)};
    return v;
}

std::vector<Value> corpus(const Column& c) {
    switch (c.kind) {
        case Kind::Text: return hostileTexts(c.width);
        case Kind::Date: return hostileDates();
        case Kind::Integer: return hostileIntegers();
    }
    return {};
}

// An area's template: its source table with the key column first, a plain
// row, the routine, its messages, and how its written rows are checked.
struct Template {
    const char* name;
    const char* table;
    std::vector<Column> columns;  // the key is not among them
    const char* key;
    std::map<std::string, Value> plain;
    std::function<void(Context&)> migrate;
    const char* errorText;
    const char* ownTable;   // target table of the area's rows
    const char* ownKey;     // its column holding the source key
    // The target's name column and the source's, with the cut the area gives.
    const char* targetName;
    const char* sourceName;
    std::size_t cut;
};

std::vector<Template> templates() {
    return {
        {"doctors", "T_MEDICO",
         {{"NR_CRM", Kind::Text, 15}, {"NM_MEDICO", Kind::Text, 70}, {"DS_ENDERECO", Kind::Text, 50},
          {"NM_BAIRRO", Kind::Text, 50}, {"NM_CIDADE", Kind::Text, 50}, {"NM_UF", Kind::Text, 2},
          {"NR_CEP", Kind::Text, 10}, {"NR_TELEFONE", Kind::Text, 25}, {"NR_TELEFONE_CELULAR", Kind::Text, 20},
          {"DS_EMAIL", Kind::Text, 80}, {"DT_ANIVERSARIO", Kind::Date}, {"NM_UF_CONSELHO", Kind::Text, 2}},
         "CD_MEDICO",
         {{"NR_CRM", Value("1234")}, {"NM_MEDICO", Value("JOSÉ DA SILVA")}, {"NM_UF", Value("SP")},
          {"NM_CIDADE", Value("SÃO PAULO")}, {"NM_UF_CONSELHO", Value("SP")}},
         MigrarMedicos, "Erro ao migrar medicos !\r", "medico", "codigomedico", "nomemedico", "NM_MEDICO", 50},
        {"clients", "T_CLIENTE",
         {{"NM_CLIENTE", Kind::Text, 80}, {"DS_ENDERECO", Kind::Text, 80}, {"NR_CEP", Kind::Text, 10},
          {"NR_TELEFONE", Kind::Text, 25}, {"NR_TELEFONE_CELULAR", Kind::Text, 25},
          {"DS_OBSERVACOES", Kind::Text, 200}, {"NR_ENDERECO", Kind::Text, 10}, {"DS_COMPLEMENTO", Kind::Text, 40},
          {"DT_NASCIMENTO", Kind::Date}, {"DS_EMAIL", Kind::Text, 80}, {"NM_BAIRRO", Kind::Text, 60},
          {"NM_CIDADE", Kind::Text, 60}, {"NM_UF", Kind::Text, 2}},
         "CD_CLIENTE",
         {{"NM_CLIENTE", Value("MARIA DAS DORES")}, {"NM_UF", Value("SP")}, {"NM_CIDADE", Value("SANTOS")}},
         MigrarClientes, "Erro ao importar clientes!\r", "cliente", "codigocliente", "nomecliente", "NM_CLIENTE", 50},
    };
}

class HostileRows : public test::MigrationTest<>, public ::testing::WithParamInterface<std::size_t> {
protected:
    HostileRows() : MigrationTest("hostis", 0) {}
};

}  // namespace

TEST_P(HostileRows, EveryRowWrittenAsTheAreaGivesOrRefusedByItsMessage) {
    const Template t = templates()[GetParam()];
    open("");
    ASSERT_FALSE(HasFatalFailure());
    // One row per hostile value of each column; the key counts the rows.
    std::map<long long, std::map<std::string, Value>> rows;
    long long key = 0;
    for (const Column& c : t.columns)
        for (const Value& v : corpus(c)) {
            std::map<std::string, Value> row = t.plain;
            row[c.name] = v;
            rows[++key] = row;
        }
    // A row with every column NULL.
    rows[++key] = {};
    for (const auto& [k, row] : rows) {
        std::string names = t.key, marks = ":K";
        Params params{{"K", Value(k)}};
        int i = 0;
        for (const auto& [name, v] : row) {
            std::string p = "P" + std::to_string(i++);
            names += ", " + name;
            marks += ", :" + p;
            params.set(p, v);
        }
        source.executeImmediate(std::string("insert into ") + t.table + " (" + names + ") values (" + marks + ")",
                                params);
    }

    t.migrate(ctx);

    // Either the whole area went through, or it stopped by its own message
    // with the server's word after it.
    if (!ui.messages.empty()) {
        ASSERT_EQ(ui.messages.size(), 1u) << ::testing::PrintToString(ui.messages);
        EXPECT_EQ(ui.messages[0].rfind(t.errorText, 0), 0u) << ui.messages[0];
        EXPECT_GT(ui.messages[0].size(), std::string(t.errorText).size());
        EXPECT_TRUE(logHas("Erro ao executar"));
    }
    ResultSet written = target.query(std::string("select ") + t.ownKey + ", " + t.targetName + " from data." + t.ownTable);
    if (ui.messages.empty()) {
        EXPECT_EQ(written.rowCount(), rows.size()) << t.name;
    }
    for (std::size_t r = 0; r < written.rowCount(); ++r) {
        long long k = written.row(r).at(0).asInt();
        auto it = rows.find(k);
        ASSERT_NE(it, rows.end()) << t.name << ": a row the source does not hold, key " << k;
        auto name = it->second.find(t.sourceName);
        std::string source = name == it->second.end() || name->second.isNull() ? "" : name->second.asText();
        std::string want = trim(firstLetters(trim(source), t.cut));
        const Value& got = written.row(r).at(1);
        EXPECT_EQ(got.isNull() ? "" : trim(got.asText()), want) << t.name << " key " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Areas, HostileRows, ::testing::Range<std::size_t>(0, 2),
                         [](const ::testing::TestParamInfo<std::size_t>& i) {
                             return std::string(templates()[i.param].name);
                         });
