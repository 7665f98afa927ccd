// Hostile source rows through the areas: every row is written with the value
// its area gives or the area stops by its own message; nothing else is
// written and nothing crashes. The corpus is one table per column kind; an
// area's rows are built from its template, one row per hostile value of each
// of its columns, the other columns holding a plain value, plus a row with
// every column NULL that may be.
#include "harness/AgreementsSource.h"
#include "harness/MigrationTest.h"
#include "harness/TestServers.h"
#include "migration/engine/Migrations.h"
#include "data/DbError.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace rd;

namespace {

enum class Kind { Text, Date, Integer, Number };

// A column of a source table as its DDL declares it.
struct Column {
    const char* name;
    Kind kind;
    // Text: characters. Integer: bits. Number: precision, 0 for floating point.
    int width = 0;
    int scale = 0;  // Number: decimal places
    bool notNull = false;
};

Column text(const char* name, int width) { return {name, Kind::Text, width}; }
Column smallint(const char* name) { return {name, Kind::Integer, 16}; }
Column integer(const char* name) { return {name, Kind::Integer, 32}; }
Column bigint(const char* name) { return {name, Kind::Integer, 64}; }
Column numeric(const char* name, int precision, int scale) { return {name, Kind::Number, precision, scale}; }
Column floating(const char* name) { return {name, Kind::Number, 0}; }
Column date(const char* name) { return {name, Kind::Date}; }
Column required(Column c) {
    c.notNull = true;
    return c;
}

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

// The cut widths the areas apply to their texts.
const int kCuts[] = {1, 2, 4, 7, 8, 10, 11, 14, 15, 18, 20, 25, 30, 40, 50, 60, 80, 100, 200, 255};

// The corpus, per kind. Texts: the file's lines, plus texts one under, at
// and one over each cut width, made of accented letters and quotes so that
// a cut by bytes or an unescaped quote shows.
std::vector<Value> hostileTexts(int sourceWidth) {
    std::vector<Value> out{Value()};
    std::istringstream in(test::readFile(test::fixturePath("hostile/texts.txt")));
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#' && static_cast<int>(letters(line).size()) <= sourceWidth)
            out.push_back(Value(line));
    std::vector<int> widths;
    for (int cut : kCuts)
        for (int w : {cut - 1, cut, cut + 1})
            if (w > 0 && w <= sourceWidth && (widths.empty() || w > widths.back())) widths.push_back(w);
    for (int w : widths) {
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
std::vector<Value> hostileIntegers(int bits) {
    const long long max = bits == 16 ? 32767LL : bits == 64 ? 9223372036854775807LL : 2147483647LL;
    // The 64-bit minimum the source does not take as a parameter.
    const long long min = bits == 64 ? -max : -max - 1;
    std::vector<Value> v{Value(), Value(0LL), Value(-1LL), Value(max), Value(min)};
    // Where an area reads it as a 32-bit integer.
    if (bits == 64) v.insert(v.end(), {Value(2147483647LL), Value(2147483648LL)});
    return v;
}
// A decimal value as the column keeps it: its text with the column's scale
// goes to the source, so the test knows the digits stored.
Value asStored(double v, int scale) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", scale, v);
    return Value(std::strtod(buf, nullptr));
}
// Numbers: zero, negatives, a fraction where the area may read an integer,
// 1e23 where the type holds it and the type's largest value where it does not.
std::vector<Value> hostileNumbers(const Column& c) {
    std::vector<Value> out{Value(), Value(0.0), Value(-1.0)};
    if (c.width == 0) {
        for (double v : {-0.5, 1e23, -1e23, 123456789.123456}) out.push_back(Value(v));
        return out;
    }
    const int whole = c.width - c.scale;
    if (c.scale > 0) out.push_back(Value(-0.5));
    if (c.scale > 0 && whole >= 9) out.push_back(asStored(std::trunc(123456789.123456 * std::pow(10.0, c.scale)) /
                                                              std::pow(10.0, c.scale),
                                                          c.scale));
    // The edges of a 32-bit integer, where an area reads one from a decimal.
    if (whole >= 10)
        for (double v : {2147483647.0, 2147483648.0}) out.push_back(Value(v));
    const double largest = std::pow(10.0, whole) - std::pow(10.0, -c.scale);
    out.push_back(asStored(largest, c.scale));
    out.push_back(asStored(-largest, c.scale));
    return out;
}

std::vector<Value> corpus(const Column& c) {
    std::vector<Value> values;
    switch (c.kind) {
        case Kind::Text: values = hostileTexts(c.width); break;
        case Kind::Date: values = hostileDates(); break;
        case Kind::Integer: values = hostileIntegers(c.width); break;
        case Kind::Number: values = hostileNumbers(c); break;
    }
    if (c.notNull) values.erase(values.begin());
    return values;
}

// A source row by column name, its key columns included; a column it lacks is NULL.
using SourceRow = std::map<std::string, Value>;
Value at(const SourceRow& row, const std::string& column) {
    auto it = row.find(column);
    return it == row.end() ? Value() : it->second;
}
std::string textAt(const SourceRow& row, const std::string& column) {
    Value v = at(row, column);
    return v.isNull() ? "" : v.asText();
}
long long intAt(const SourceRow& row, const std::string& column) {
    Value v = at(row, column);
    return v.isNull() ? 0 : v.asInt();
}
std::string today() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}
// ISO dates compare as texts.
bool dateAtLeast(const SourceRow& row, const std::string& column, const std::string& day) {
    Value v = at(row, column);
    return !v.isNull() && v.asText() >= day;
}

// What one written column should hold for a source row: a text (compared
// without its outer blanks; a NULL written reads as the empty text), a
// number, a date, or NULL.
using Want = std::function<Value(const SourceRow&)>;
struct Check {
    const char* label;
    Want want;
    // For a correction of rows already in the target: what the row held
    // before, which it keeps when the pass stopped before it.
    Want before = {};
};

// The text as read (NULL as empty), cut.
Want cut(const char* column, std::size_t width) {
    return [=](const SourceRow& r) { return Value(firstLetters(textAt(r, column), width)); };
}
// The text without its outer blanks, cut.
Want trimmedCut(const char* column, std::size_t width) {
    return [=](const SourceRow& r) { return Value(firstLetters(trim(textAt(r, column)), width)); };
}
// NULL stays NULL, any other value as `w` gives it.
Want orNull(const char* column, Want w) {
    return [=](const SourceRow& r) { return at(r, column).isNull() ? Value() : w(r); };
}
// The number as the source holds it; `null` stands for NULL.
Want number(const char* column, Value null = Value()) {
    return [=](const SourceRow& r) { return at(r, column).isNull() ? null : Value(at(r, column).asDouble()); };
}
Want dateOf(const char* column) {
    return [=](const SourceRow& r) { return at(r, column).isNull() ? Value() : Value(at(r, column).asDate()); };
}
Want constant(Value v) {
    return [=](const SourceRow&) { return v; };
}
// A text followed by the row's number, as the target's own rows are named.
Want numbered(const std::string& prefix) {
    return [=](const SourceRow& r) {
        for (const auto& [name, v] : r)
            if (name == "CD_PRODUTO" || name == "CDPRO") return Value(prefix + std::to_string(v.asInt()));
        return Value();
    };
}

std::string shown(const Value& v) { return v.isNull() ? "NULL" : v.asText(); }

// Whether `got` is what `want` says; otherwise why not.
std::string differs(const Value& want, const Value& got) {
    switch (want.type()) {
        case ValueType::Null:
            return got.isNull() ? "" : "NULL expected, written " + shown(got);
        case ValueType::Text:
            return trim(want.asText()) == (got.isNull() ? "" : trim(got.asText()))
                       ? ""
                       : "'" + want.asText() + "' expected, written '" + shown(got) + "'";
        case ValueType::Date:
            if (!got.isNull() && got.asDate() == want.asDate()) return "";
            return want.asText() + " expected, written " + shown(got);
        default: {
            if (got.isNull()) return want.asText() + " expected, written NULL";
            const double w = want.asDouble(), g = got.asDouble();
            if (std::fabs(w - g) <= 1e-9 * std::max(1.0, std::fabs(w))) return "";
            return want.asText() + " expected, written " + got.asText();
        }
    }
}

// What a template's preparation works with.
struct Preparation {
    SourceConnection& source;
    TargetConnection& target;
    Context& ctx;
    test::ScriptedUI& ui;
    Options& options;
    long long rows;  // the area's source rows, keyed 1 to `rows`

    void sourceSql(const std::string& statement) { source.executeImmediate(statement); }
    void targetSql(const std::string& sql) { target.exec("SET search_path = data; " + sql); }
    // An area the rows need, run as the person would run it first.
    void run(void (*migration)(Context&)) {
        migration(ctx);
        EXPECT_TRUE(ui.messages.empty()) << ::testing::PrintToString(ui.messages);
        ui.messages.clear();
    }
};

// An area's template: its source table, the columns that take the key (the
// row's number), the hostile columns with a plain row for the others, the
// routine and its message, and how its written rows are checked.
struct Template {
    std::string name;
    const char* table;
    std::vector<const char*> keys;
    std::vector<Column> columns;
    // Hostile columns whose edges the area's own statements refuse as a
    // whole (a cast the source cannot make, a target column too narrow):
    // they go through the area alone, so that they hide no other row.
    std::vector<Column> alone = {};
    std::string aloneRefusal = "";  // how the area stops on them
    SourceRow plain;
    std::function<void(Context&)> migrate;
    const char* errorText;
    // The area's written rows: the source key first, then one column per check.
    std::string written;
    std::vector<Check> checks;
    // The source rows the area writes (its filters, the rows it needs
    // elsewhere); empty: every row.
    std::function<bool(const SourceRow&)> taken = {};
    // Source statements before the rows go in (tables of other layouts).
    std::string sourceFirst = "";
    // What other areas or the person provide once the rows are in.
    std::function<void(Preparation&)> prepare = {};
    // Empty: the area takes every hostile row. Otherwise a piece of the
    // server's message with which the area, by its own statements, stops.
    std::string refusal = "";
};

// ---------------------------------------------------------------- shared pieces

// The product source row as T_PRODUTO and the formulas' additions declare it.
std::vector<Column> productColumns() {
    return {required(smallint("CD_GRUPO")), text("DS_PRODUTO", 50), text("TP_UNIDADE", 20),
            numeric("VL_CUSTO", 15, 4), numeric("PC_LUCRO", 9, 2), numeric("QT_MINIMA", 15, 3),
            numeric("QT_MAXIMA", 15, 3), floating("FT_DILUICAO"), text("DS_PROCEDIMENTO", 2000),
            text("CD_DCB", 15), date("DT_ULT_ALT_PRECO"), integer("CD_PSICOTROPICO"), text("NR_NCM", 8),
            numeric("NR_DENSIDADE", 9, 4), integer("CD_TRIBUTACAO"), text("TP_TRIBUTACAO", 30),
            text("CD_BARRA", 14), integer("QT_DIAS"), numeric("QT_ITEM", 12, 3), numeric("QT_RECIPIENTE", 12, 3),
            text("ID_FORMA_FARMACEUTICA", 2)};
}
SourceRow plainProduct() {
    return {{"CD_GRUPO", Value(1LL)}, {"DS_PRODUTO", Value("ÁCIDO BÓRICO")}, {"TP_UNIDADE", Value("GRAMA")},
            {"VL_CUSTO", Value(10.0)}, {"PC_LUCRO", Value(50.0)}};
}

// Target products with the codes 1 to the number of rows, in group 1, with
// a description and a label the corrections may replace. The group comes
// along unless the caller brings it.
void targetProducts(Preparation& p, bool withGroup = true, int groupType = 0) {
    if (withGroup)
        p.targetSql("INSERT INTO grupo (codigogrupo, descricaogrupo, tipogrupo) VALUES (1, 'GRUPO UM', " +
                    std::to_string(groupType) + ");");
    p.targetSql("INSERT INTO produto (idproduto, codigogrupo, codigoproduto, descricaoproduto, "
                "descricaorotuloproduto, classeterapeutica, valorcustoproduto) "
                "SELECT g, 1, g, 'PRODUTO ' || g, 'ROTULO ' || g, 0, 7 FROM generate_series(1, " +
                std::to_string(p.rows) + ") g;");
}
// One plain source product per code the hostile rows name in `column` of `table`.
void sourceProductsOf(Preparation& p, const std::string& table, const std::string& column) {
    p.sourceSql("INSERT INTO T_PRODUTO (CD_PRODUTO, CD_GRUPO, DS_PRODUTO) SELECT DISTINCT " + column +
                ", 1, 'PRODUTO' FROM " + table);
}

// The target a standard formula meets: the raw-material and semi-finished
// groups, units and the forms by source identifier; `ingredient` is the
// raw material (of group 1) the formulas name.
const long long kIngredient = 100000;
void formulasTarget(Preparation& p) {
    p.targetSql(
        "ALTER TABLE formafarmaceutica ADD COLUMN id_forma_farmaceutica varchar(2);"
        "INSERT INTO formafarmaceutica (codigoforma, descricaoforma, tipoforma, id_forma_farmaceutica) VALUES"
        " (1, 'CREME', 1, 'CR'), (2, 'GEL', 2, 'G'), (3, 'CAPSULA', 0, 'C');"
        "INSERT INTO grupo (codigogrupo, descricaogrupo, tipogrupo) VALUES (1, 'MATERIA PRIMA', 0), "
        "(6, 'SEMI ACABADO', 1);"
        "INSERT INTO unidade (siglaunidade, descricaounidade, tipounidade) VALUES ('g', 'Grama', 0), "
        "('ml', 'Mililitro', 0), ('mg', 'Miligrama', 0);"
        "INSERT INTO produto (idproduto, codigogrupo, codigoproduto, descricaoproduto, calculoproduto) VALUES"
        " (" + std::to_string(kIngredient) + ", 1, " + std::to_string(kIngredient) + ", 'ACIDO', 0);");
    p.options.setText("ed_GrupoMateriaPrima", "1");
    p.options.setText("ed_GrupoBaseExcipiente", "1");
    p.options.setText("ed_GrupoSemiAcabado", "6");
}
// An official or combined formula per source product, as the target keeps it.
const char* const kOfficialWritten =
    "select codigoproduto, descricaoformulapadrao, volumebaseformulapadrao, "
    "(select quantidadeitemformula from data.itemformulapadrao i "
    " where i.codigoformulapadrao = f.codigoformulapadrao) from data.formulapadrao f";

// The target a sale meets: the forms, a raw material (10) and a packaging
// (20) product, the units, client 5 and the source patient 1 of that client.
void salesTarget(Preparation& p, bool withPatient = true) {
    if (withPatient)
        p.sourceSql("INSERT INTO T_PACIENTE VALUES (1, 5, 'MARIA DA SILVA', '1980-02-03', 'F', '12345', "
                    "'111.222.333-44', 'A')");
    p.targetSql(
        "ALTER TABLE formafarmaceutica ADD id_forma_farmaceutica varchar(2);"
        "INSERT INTO formafarmaceutica (codigoforma, descricaoforma, tipoforma, usoforma, id_forma_farmaceutica) "
        "VALUES (2, 'PADRAO', 1, null, null), (10, 'CAPSULA', 0, 'ORAL', 'C'), (11, 'CREME', 1, 'TOPICO', 'CR'),"
        " (13, 'SACHE', 5, null, 'SA');"
        "INSERT INTO grupo (codigogrupo, descricaogrupo, tipogrupo) VALUES (1, 'MATERIA PRIMA', 0), "
        "(30, 'EMBALAGENS', 3);"
        "INSERT INTO produto (idproduto, codigogrupo, codigoproduto, descricaoproduto, custoreferenciaproduto, "
        "fatorreferenciaproduto) VALUES (101, 1, 10, 'ATIVO', 10, 50), (102, 30, 20, 'POTE', 2, 0);"
        "INSERT INTO unidade VALUES ('g', 'Grama', 0), ('ml', 'Mililitro', 0);"
        "INSERT INTO cliente (codigocliente, nomecliente) VALUES (5, 'CLIENTE CINCO'), (2, 'CONSUMIDOR');");
    // Every edge date lies in the range.
    p.options.setText("ed_DataInicial", "01/01/0001");
    p.options.setText("ed_DataFinal", "31/12/9999");
}
// One plain sale per budget number the hostile rows of `table` name.
void salesOf(Preparation& p, const std::string& table) {
    p.sourceSql("INSERT INTO T_ORCAMENTO SELECT DISTINCT CD_EMPRESA, NR_ORCAMENTO, '2024-06-01', '2024-06-02', 5, 1, "
                "100 FROM " + table);
}
// A plain sale with one cream for each row of `table`, numbered by the
// column `column` of the row, with the row's `column` as `as` of the sale or
// of its item.
void salesNamedBy(Preparation& p, const std::string& table, const std::string& column, const std::string& as) {
    const bool ofItem = as == "CD_MEDICO";
    p.sourceSql("INSERT INTO T_ORCAMENTO (CD_EMPRESA, NR_ORCAMENTO, DT_ORCAMENTO, DT_PROMETIDA, CD_CLIENTE, "
                "CD_PACIENTE, VL_ORCAMENTO) SELECT 1, " + column + ", '2024-06-01', '2024-06-02', 5, " +
                (ofItem ? std::string("1") : column) + ", 100 FROM " + table);
    p.sourceSql("INSERT INTO T_ORC_ITEM (CD_EMPRESA, NR_ORCAMENTO, NR_ITEM, CD_MEDICO, ID_FORMA_FARMACEUTICA, "
                "QT_VOLUME, TP_UNIDADE_VOLUME, QT_EMBALAGEM, VL_ITEM) SELECT 1, " + column + ", 1, " +
                (ofItem ? column : std::string("null")) + ", 'CR', 50, 'GRAMA', 1, 10 FROM " + table);
}
// The sale's number in the source beside the target's rows of a sale table.
std::string ofSales(const std::string& columns, const std::string& table) {
    return "select v.numerovendafc, " + columns + " from data." + table +
           " x join data.venda v on v.numerovenda = x.numerovenda";
}

// ---------------------------------------------------------------- the areas

std::vector<Template> makeTemplates() {
    std::vector<Template> t;

    t.push_back({
        .name = "doctors",
        .table = "T_MEDICO",
        .keys = {"CD_MEDICO"},
        .columns = {text("NR_CRM", 15), text("NM_MEDICO", 70), text("DS_ENDERECO", 50), text("NM_BAIRRO", 50),
                    text("NM_CIDADE", 50), text("NM_UF", 2), text("NR_CEP", 10), text("NR_TELEFONE", 25),
                    text("NR_TELEFONE_CELULAR", 20), text("DS_EMAIL", 80), date("DT_ANIVERSARIO"),
                    text("NM_UF_CONSELHO", 2)},
        .plain = {{"NR_CRM", Value("1234")}, {"NM_MEDICO", Value("JOSÉ DA SILVA")}, {"NM_UF", Value("SP")},
                  {"NM_CIDADE", Value("SÃO PAULO")}, {"NM_UF_CONSELHO", Value("SP")}},
        .migrate = MigrarMedicos,
        .errorText = "Erro ao migrar medicos !\r",
        .written = "select codigomedico, nomemedico from data.medico",
        .checks = {{"nomemedico", trimmedCut("NM_MEDICO", 50)}},
    });

    t.push_back({
        .name = "clients",
        .table = "T_CLIENTE",
        .keys = {"CD_CLIENTE"},
        .columns = {text("NM_CLIENTE", 80), text("DS_ENDERECO", 80), text("NR_CEP", 10), text("NR_TELEFONE", 25),
                    text("NR_TELEFONE_CELULAR", 25), text("DS_OBSERVACOES", 200), text("NR_ENDERECO", 10),
                    text("DS_COMPLEMENTO", 40), date("DT_NASCIMENTO"), text("DS_EMAIL", 80), text("NM_BAIRRO", 60),
                    text("NM_CIDADE", 60), text("NM_UF", 2)},
        .plain = {{"NM_CLIENTE", Value("MARIA DAS DORES")}, {"NM_UF", Value("SP")}, {"NM_CIDADE", Value("SANTOS")}},
        .migrate = MigrarClientes,
        .errorText = "Erro ao importar clientes!\r",
        .written = "select codigocliente, nomecliente, datanascimentocliente from data.cliente",
        .checks = {{"nomecliente", trimmedCut("NM_CLIENTE", 50)}, {"datanascimentocliente", dateOf("DT_NASCIMENTO")}},
    });

    // The documents of the clients, one client per row.
    t.push_back({
        .name = "client_documents",
        .table = "T_CLIENTE_PES_FISICA",
        .keys = {"CD_CLIENTE"},
        .columns = {bigint("NR_CPF"), text("NR_RG", 20)},
        .plain = {{"NR_CPF", Value(12345678901LL)}, {"NR_RG", Value("MG-12.345")}},
        .migrate = MigrarClientes,
        .errorText = "Erro ao importar clientes!\r",
        .written = "select codigocliente, nomecliente from data.cliente",
        .checks = {{"nomecliente", constant(Value("CLIENTE"))}},
        .prepare =
            [](Preparation& p) {
                p.sourceSql("INSERT INTO T_CLIENTE (CD_CLIENTE, NM_CLIENTE) SELECT CD_CLIENTE, 'CLIENTE' "
                            "FROM T_CLIENTE_PES_FISICA");
            },
    });

    t.push_back({
        .name = "patients",
        .table = "T_PACIENTE",
        .keys = {"CD_PACIENTE"},
        .columns = {integer("CD_CLIENTE"), text("NM_PACIENTE", 80), date("DT_NASCIMENTO"), text("ID_SEXO", 1),
                    text("NR_RG", 20), text("NR_CPF", 25), text("ID_SITUACAO", 1)},
        .plain = {{"CD_CLIENTE", Value(1LL)}, {"NM_PACIENTE", Value("JOÃO D'ÁVILA")}, {"ID_SITUACAO", Value("A")}},
        .migrate = MigrarPacientes,
        .errorText = "Erro ao importar pacientes!\r",
        .written = "select idpaciente, nome, nomerotulo, datanascimento from data.paciente",
        .checks = {{"nome", trimmedCut("NM_PACIENTE", 60)},
                   {"nomerotulo", [](const SourceRow& r) {
                        return Value(firstLetters(trim(firstLetters(textAt(r, "NM_PACIENTE"), 30)), 30));
                    }},
                   {"datanascimento", dateOf("DT_NASCIMENTO")}},
        // Active patients of clients in the target.
        .taken = [](const SourceRow& r) { return textAt(r, "ID_SITUACAO") == "A" && intAt(r, "CD_CLIENTE") == 1; },
        .prepare = [](Preparation& p) { p.targetSql("INSERT INTO cliente (codigocliente, nomecliente) VALUES (1, 'UM');"); },
    });

    t.push_back({
        .name = "suppliers",
        .table = "T_FORNECEDOR",
        .keys = {"CD_FORNECEDOR"},
        .columns = {text("RS_FORNECEDOR", 50), text("NM_FORNECEDOR", 50), text("NR_CNPJ", 18), text("NR_CPF", 20),
                    text("NR_INSC_ESTADUAL", 15), text("DS_ENDERECO", 50), text("NR_FORNECEDOR", 10),
                    text("DS_OBSERVACAO", 400), text("NR_CEP", 11), text("NR_TELEFONE", 30),
                    text("NR_TELEFONE_CONTATO", 30), text("NM_CONTATO", 40), text("DS_HOMEPAGE", 50),
                    text("DS_EMAIL", 80), text("NM_BAIRRO", 30), text("NM_CIDADE", 30), text("NM_UF", 2)},
        .plain = {{"RS_FORNECEDOR", Value("DROGARIA SÃO JOSÉ LTDA")}, {"NM_UF", Value("MG")}},
        .migrate = MigrarFornecedores,
        .errorText = "ERRO AO MIGRAR FORNECEDOR: ",
        .written = "select codigofornecedor, nomefornecedor, complementofornecedor, emailfornecedor "
                   "from data.fornecedor",
        .checks = {{"nomefornecedor", cut("RS_FORNECEDOR", 50)},
                   {"complementofornecedor", trimmedCut("DS_OBSERVACAO", 20)},
                   {"emailfornecedor", cut("DS_EMAIL", 60)}},
    });

    t.push_back({
        .name = "groups",
        .table = "T_GRUPO",
        .keys = {"CD_GRUPO"},
        .columns = {text("DS_GRUPO", 50)},
        .plain = {},
        .migrate = MigrarGrupos,
        .errorText = "ERRO AO IMPORTAR GRUPOS !\r",
        .written = "select cast(setorfc as integer), descricaogrupo from data.grupo where setorfc is not null",
        .checks = {{"descricaogrupo", cut("DS_GRUPO", 50)}},
    });

    // Group codes at the edges; the description takes the row's number. The
    // code is read as four characters, so a wider one stops the area.
    t.push_back({
        .name = "group_codes",
        .table = "T_GRUPO",
        .keys = {"DS_GRUPO"},
        .columns = {required(smallint("CD_GRUPO"))},
        .plain = {{"CD_GRUPO", Value(1LL)}},
        .migrate = MigrarGrupos,
        .errorText = "ERRO AO IMPORTAR GRUPOS !\r",
        // The column the area adds goes away with the rollback of a failed run.
        .written = "select cast(descricaogrupo as integer), to_jsonb(g) ->> 'setorfc' from data.grupo g "
                   "where to_jsonb(g) ->> 'setorfc' is not null",
        .checks = {{"setorfc", [](const SourceRow& r) { return Value(std::to_string(intAt(r, "CD_GRUPO"))); }}},
        .refusal = "conversion error",
    });

    // The form code and its source identifier both take the row's number.
    t.push_back({
        .name = "pharmaceutical_forms",
        .table = "T_TIPO_FORMA_FARMACEUTICA",
        .keys = {"NR_ORDEM", "ID_FORMA_FARMACEUTICA"},
        .columns = {text("DS_FORMA_FARMACEUTICA", 50), integer("QT_DIAS_VALIDADE"), numeric("VL_MINIMO", 12, 2),
                    text("ID_ATIVO", 1)},
        .plain = {{"DS_FORMA_FARMACEUTICA", Value("CÁPSULA")}, {"ID_ATIVO", Value("S")}},
        .migrate = MigrarFormasFarmaceuticas,
        .errorText = "ERRO AO MIGRAR FORMA FARMACEUTICA: ",
        .written = "select codigoforma, descricaoforma, validadeforma, valorminimoforma from data.formafarmaceutica",
        .checks = {{"descricaoforma", trimmedCut("DS_FORMA_FARMACEUTICA", 50)},
                   {"validadeforma", number("QT_DIAS_VALIDADE", Value(0.0))},
                   {"valorminimoforma", number("VL_MINIMO", Value(0.0))}},
        .taken = [](const SourceRow& r) { return textAt(r, "ID_ATIVO") == "S"; },
    });

    // Bar codes of the finished goods' layout, one product of source group 1
    // (target group 11) per row.
    t.push_back({
        .name = "bar_codes",
        .table = "cadcdbar",
        .keys = {"cod_reduzido"},
        .columns = {required(text("cod_barra", 14))},
        .plain = {{"cod_barra", Value("7891234567890")}},
        .migrate = MigrarCodigosBarras,
        .errorText = "ERRO AO IMPORTAR CODIGO BARRA !\r",
        .written = "select codigoproduto, codigobarra from data.produtocodigobarra",
        .checks = {{"codigobarra", cut("cod_barra", 14)}},
        .prepare =
            [](Preparation& p) {
                p.sourceSql("INSERT INTO cadprodu (cod_reduzido, cod_grupo, nom_produto) SELECT cod_reduzido, 1, "
                            "'ACABADO' FROM cadcdbar");
                p.targetSql("INSERT INTO grupo (codigogrupo, descricaogrupo, tipogrupo) VALUES (11, 'ACABADOS', 2);"
                            "INSERT INTO produto (idproduto, codigogrupo, codigoproduto, descricaoproduto) "
                            "SELECT g, 11, g, 'ACABADO ' || g FROM generate_series(1, " +
                            std::to_string(p.rows) + ") g;");
            },
    });

    // Products of group 1, which the groups migration brought.
    t.push_back({
        .name = "products",
        .table = "T_PRODUTO",
        .keys = {"CD_PRODUTO"},
        .columns = productColumns(),
        .plain = plainProduct(),
        .migrate = MigrarProdutos,
        .errorText = "Erro ao importar produto!\r",
        .written = "select codigoproduto, descricaoproduto, descricaorotuloproduto, valorcustoproduto, "
                   "ultimacompraproduto, fatorcorrecaoproduto, densidadeproduto, observacaoproduto, "
                   "codigobarraproduto from data.produto",
        .checks = {{"descricaoproduto", cut("DS_PRODUTO", 50)},
                   {"descricaorotuloproduto", cut("DS_PRODUTO", 30)},
                   {"valorcustoproduto", number("VL_CUSTO", Value(0.0))},
                   {"ultimacompraproduto", dateOf("DT_ULT_ALT_PRECO")},
                   {"fatorcorrecaoproduto",
                    [](const SourceRow& r) {
                        Value f = at(r, "FT_DILUICAO");
                        return f.isNull() || f.asDouble() == 0 ? Value() : Value(f.asDouble());
                    }},
                   {"densidadeproduto", number("NR_DENSIDADE", Value(0.0))},
                   // The procedure without its outer blanks, none when blank.
                   {"observacaoproduto",
                    [](const SourceRow& r) {
                        const std::string o = trim(textAt(r, "DS_PROCEDIMENTO"));
                        return o.empty() ? Value() : Value(o);
                    }},
                   {"codigobarraproduto",
                    [](const SourceRow& r) {
                        const std::string b = trim(textAt(r, "CD_BARRA"));
                        return b.empty() ? Value() : Value(b);
                    }}},
        .taken = [](const SourceRow& r) { return intAt(r, "CD_GRUPO") == 1; },
        .prepare =
            [](Preparation& p) {
                p.sourceSql("INSERT INTO T_GRUPO VALUES (1, 'GRUPO UM')");
                p.run(MigrarGrupos);
            },
    });

    t.push_back({
        .name = "agreements",
        .table = "CONVENIOS_ORIGEM",
        .keys = {"ORDEM", "cod_empresa"},
        .columns = {text("nom_empresa", 60), text("num_cnpj", 18), text("num_inscest", 20), floating("prc_desconto"),
                    text("bai_empresa", 60), text("cid_empresa", 60), text("end_empresa", 60),
                    text("num_endereco", 10), text("cep_empresa", 9), text("cmp_endereco", 30), text("num_fone", 20),
                    text("est_empresa", 2)},
        // The target keeps the day in a small integer.
        .alone = {integer("dia_vencto")},
        .aloneRefusal = "out of range for type smallint",
        .plain = {{"nom_empresa", Value("FARMÁCIA MODELO")}, {"bai_empresa", Value("CENTRO")},
                  {"cid_empresa", Value("BELO HORIZONTE")}, {"est_empresa", Value("MG")}},
        .migrate = MigrarConvenios,
        .errorText = "Erro ao importar convenios!\r",
        .written = "select codigoconvenio, nomeconvenio, descontoconvenio, diarecebimentoconvenio, "
                   "enderecoconvenio from data.convenio",
        .checks = {{"nomeconvenio", cut("nom_empresa", 50)},
                   {"descontoconvenio", number("prc_desconto", Value(0.0))},
                   {"diarecebimentoconvenio", number("dia_vencto")},
                   {"enderecoconvenio", cut("end_empresa", 50)}},
        .sourceFirst = test::agreementsSource(),
    });

    // The addresses of client 1; the occurrence is the row's number, and the
    // target keeps it as the cell phone's contact.
    t.push_back({
        .name = "delivery_addresses",
        .table = "FC07200",
        .keys = {"OCENDER"},
        .columns = {required(integer("CDCLI")), text("DESCREND", 60), text("ENDER", 255), text("ENDNR", 10),
                    text("ENDCP", 255), text("BAIRR", 50), text("NRCEP", 10), text("ENDRF", 100), text("MUNIC", 50),
                    text("UNFED", 2), text("NRDDD", 4), text("NRTEL", 20), text("RAMAL", 6), text("NRDDD2", 4),
                    text("NRTEL2", 20), text("RAMAL2", 6), text("NRDDDFAX", 4), text("NRFAX", 20),
                    text("RAMALFAX", 6), text("CTATO", 50), integer("CDREG"), text("INDMALADIR", 1),
                    floating("LATITUDE"), floating("LONGITUDE"), text("OBSENTREGA", 200), integer("CDMUNIBGE"),
                    text("HRALT", 8), date("DTALT")},
        .plain = {{"CDCLI", Value(1LL)}, {"ENDER", Value("RUA DA BAHIA")}, {"MUNIC", Value("BELO HORIZONTE")},
                  {"UNFED", Value("MG")}},
        .migrate = MigrarEnderecosEntrega,
        .errorText = "Erro ao importar endereco entrega clientes!\r",
        .written = "select cast(ds_contato_cel as integer), ds_titulo, ds_endereco, nr_endereco, nr_telefone, "
                   "sg_estado from data.cliente_endereco_entrega",
        .checks = {{"ds_titulo",
                    [](const SourceRow& r) {
                        return at(r, "DESCREND").isNull() ? Value("ENTREGA") : cut("DESCREND", 50)(r);
                    }},
                   {"ds_endereco", orNull("ENDER", trimmedCut("ENDER", 100))},
                   {"nr_endereco", orNull("ENDNR", trimmedCut("ENDNR", 7))},
                   {"nr_telefone", orNull("NRTEL", cut("NRTEL", 20))},
                   // A state the state table does not know is "MG".
                   {"sg_estado",
                    [](const SourceRow& r) {
                        const std::string uf = textAt(r, "UNFED");
                        if (uf.empty()) return Value();
                        std::string upper;
                        for (char c : uf) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                        const std::string states = ",AC,AL,AM,AP,BA,CE,DF,ES,GO,MA,MG,MS,MT,PA,PB,PE,PI,PR,RJ,RN,RO,"
                                                   "RR,RS,SC,SE,SP,TO,EX,";
                        return Value(states.find("," + upper + ",") != std::string::npos ? uf : "MG");
                    }}},
        .taken = [](const SourceRow& r) { return intAt(r, "CDCLI") == 1; },
        .prepare =
            [](Preparation& p) {
                p.targetSql("INSERT INTO cliente (codigocliente, nomecliente) VALUES (1, 'UM');");
                p.options.setChecked("cb_enderecoEntregaCliente", true);
                p.options.setText("ed_ClienteInicio", "-2147483648");
                p.options.setText("ed_ClienteFim", "2147483647");
            },
    });

    // Each formula has the raw material 100 among its ingredients.
    t.push_back({
        .name = "standard_formulas",
        .table = "T_FORMULA",
        .keys = {"NR_FORMULA"},
        .columns = {text("DS_FORMULA", 80), text("DS_OBSERVACAO", 200),
                    numeric("QT_RECIPIENTE", 12, 3), integer("CD_PRODUTO"), text("ID_FORMA_FARMACEUTICA", 2),
                    numeric("VL_FORMULA", 12, 2), integer("CD_PRO_RECIPIENTE"), integer("CD_PRO_EMBALAGEM"),
                    numeric("QT_ITEM", 12, 3), text("DS_POSOLOGIA", 200), numeric("QT_PRODUTO", 12, 3)},
        // The unit is read as 10 characters of the 20 the source holds.
        .alone = {text("TP_UNIDADE", 20)},
        .aloneRefusal = "string truncation",
        .plain = {{"DS_FORMULA", Value("CREME HIDRATANTE")}, {"TP_UNIDADE", Value("GRAMA")},
                  {"QT_RECIPIENTE", Value(50.0)}, {"ID_FORMA_FARMACEUTICA", Value("CR")}},
        .migrate = MigrarFormulasPadrao,
        .errorText = "Erro ao importar formula padrao!\r",
        .written = "select codigoformulapadrao, descricaoformulapadrao, volumebaseformulapadrao, siglaunidade "
                   "from data.formulapadrao",
        .checks = {{"descricaoformulapadrao", trimmedCut("DS_FORMULA", 50)},
                   // A cream's base volume: the container's quantity (0 reads as 100)
                   // as the source rounds it to a whole number; NULL reads as 0.
                   {"volumebaseformulapadrao",
                    [](const SourceRow& r) {
                        const Value q = at(r, "QT_RECIPIENTE");
                        if (q.isNull()) return Value(0.0);
                        if (q.asDouble() == 0) return Value(100.0);
                        return Value(std::round(q.asDouble()));
                    }},
                   // A cream keeps the unit the target knows, lower-cased ("GRAMA" is
                   // none of them); a gel (also the form of an unknown identifier)
                   // only grams or millilitres; capsules none.
                   {"siglaunidade",
                    [](const SourceRow& r) {
                        std::string u;
                        for (char c : trim(textAt(r, "TP_UNIDADE")))
                            u += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                        if (u.empty()) u = "g";
                        if (u != "g" && u != "ml" && u != "mg") u = "un";
                        const std::string forma = trim(textAt(r, "ID_FORMA_FARMACEUTICA"));
                        if (forma == "C") return Value();
                        if (forma == "CR") return Value(u);
                        return Value(u == "g" || u == "ml" ? u : "g");
                    }}},
        .prepare =
            [](Preparation& p) {
                formulasTarget(p);
                p.sourceSql("INSERT INTO T_FORMULA_MATERIA_PRIMA (NR_FORMULA, CD_MATERIA_PRIMA, TP_UNIDADE, "
                            "QT_MATERIA_PRIMA, PC_MATERIA_PRIMA, ID_QSP) SELECT NR_FORMULA, " +
                            std::to_string(kIngredient) + ", 'GRAMA', 2.5, 0, 'N' FROM T_FORMULA");
            },
    });

    // The ingredients, one plain cream formula per row.
    t.push_back({
        .name = "standard_formula_items",
        .table = "T_FORMULA_MATERIA_PRIMA",
        .keys = {"NR_FORMULA"},
        .columns = {numeric("QT_MATERIA_PRIMA", 15, 4), numeric("PC_MATERIA_PRIMA", 15, 4),
                    text("ID_QSP", 1), integer("CD_SINONIMO")},
        .alone = {text("TP_UNIDADE", 20)},
        .aloneRefusal = "string truncation",
        .plain = {{"CD_MATERIA_PRIMA", Value(kIngredient)}, {"TP_UNIDADE", Value("GRAMA")},
                  {"QT_MATERIA_PRIMA", Value(2.5)}, {"ID_QSP", Value("N")}},
        .migrate = MigrarFormulasPadrao,
        .errorText = "Erro ao importar formula padrao!\r",
        .written = "select codigoformulapadrao, quantidadeitemformula from data.itemformulapadrao",
        // A cream's items carry the quantity whatever the QSP mark; a
        // quantity of 0 or less gives the percentage.
        .checks = {{"quantidadeitemformula",
                    [](const SourceRow& r) {
                        Value q = at(r, "QT_MATERIA_PRIMA");
                        if (!q.isNull() && q.asDouble() <= 0) return number("PC_MATERIA_PRIMA")(r);
                        return number("QT_MATERIA_PRIMA")(r);
                    }}},
        .prepare =
            [](Preparation& p) {
                formulasTarget(p);
                p.sourceSql("INSERT INTO T_FORMULA (NR_FORMULA, DS_FORMULA, TP_UNIDADE, QT_RECIPIENTE, "
                            "ID_FORMA_FARMACEUTICA) SELECT NR_FORMULA, 'CREME', 'GRAMA', 50, 'CR' "
                            "FROM T_FORMULA_MATERIA_PRIMA");
            },
    });

    // Official formulas: the raw materials of a source product, one product
    // per row, found in the target as products 1 to n.
    t.push_back({
        .name = "official_formulas",
        .table = "T_PRODUTO_FORMULA",
        .keys = {"CD_PRODUTO"},
        .columns = {numeric("PC_MATERIA_PRIMA", 15, 4), text("ID_QSP", 1), integer("CD_SINONIMO")},
        // The unit is read as 10 characters, the ingredient as a 32-bit integer.
        .alone = {text("TP_UNIDADE", 20), required(bigint("CD_MATERIA_PRIMA"))},
        .aloneRefusal = "numeric overflow, or string truncation",
        .plain = {{"CD_MATERIA_PRIMA", Value(kIngredient)}, {"TP_UNIDADE", Value("GRAMA")},
                  {"PC_MATERIA_PRIMA", Value(10.0)}, {"ID_QSP", Value("N")}},
        .migrate = MigrarFormulasPadraoOficinais,
        .errorText = "Erro ao importar formula padrao oficinal!\r",
        .written = kOfficialWritten,
        .checks = {{"descricaoformulapadrao", constant(Value("FORMULA OFICINAL"))},
                   {"volumebaseformulapadrao", constant(Value(100.0))},
                   // A cream's item carries the percentage as its quantity; a
                   // header written before the area stopped has none yet.
                   {"quantidadeitemformula", number("PC_MATERIA_PRIMA"), constant(Value())}},
        .taken = [](const SourceRow& r) { return intAt(r, "CD_MATERIA_PRIMA") == kIngredient; },
        .prepare =
            [](Preparation& p) {
                formulasTarget(p);
                targetProducts(p, false);
                p.sourceSql("INSERT INTO T_PRODUTO (CD_PRODUTO, CD_GRUPO, DS_PRODUTO, TP_UNIDADE, "
                            "ID_FORMA_FARMACEUTICA) SELECT DISTINCT CD_PRODUTO, 1, 'FORMULA OFICINAL', 'GRAMA', 'CR' "
                            "FROM T_PRODUTO_FORMULA");
            },
    });

    // The products that carry an official formula.
    t.push_back({
        .name = "official_formula_products",
        .table = "T_PRODUTO",
        .keys = {"CD_PRODUTO"},
        .columns = [] {
            std::vector<Column> c;
            for (const Column& x : productColumns())
                if (std::string(x.name) != "TP_UNIDADE") c.push_back(x);
            return c;
        }(),
        .alone = {text("TP_UNIDADE", 20)},
        .aloneRefusal = "string truncation",
        .plain = [] {
            SourceRow r = plainProduct();
            r["ID_FORMA_FARMACEUTICA"] = Value("CR");
            return r;
        }(),
        .migrate = MigrarFormulasPadraoOficinais,
        .errorText = "Erro ao importar formula padrao oficinal!\r",
        .written = kOfficialWritten,
        .checks = {{"descricaoformulapadrao", trimmedCut("DS_PRODUTO", 50)},
                   // A formula in capsules counts them instead.
                   {"volumebaseformulapadrao",
                    [](const SourceRow& r) {
                        return trim(textAt(r, "ID_FORMA_FARMACEUTICA")) == "C" ? Value() : Value(100.0);
                    }},
                   {"quantidadeitemformula",
                    [](const SourceRow& r) {
                        // Only a cream (form 1) takes the quantity whatever its QSP mark.
                        return trim(textAt(r, "ID_FORMA_FARMACEUTICA")) == "CR" ? Value(10.0) : Value();
                    }}},
        .prepare =
            [](Preparation& p) {
                formulasTarget(p);
                targetProducts(p, false);
                p.sourceSql("INSERT INTO T_PRODUTO_FORMULA (CD_PRODUTO, CD_MATERIA_PRIMA, TP_UNIDADE, "
                            "PC_MATERIA_PRIMA, ID_QSP) SELECT CD_PRODUTO, " + std::to_string(kIngredient) +
                            ", 'GRAMA', 10, 'X' FROM T_PRODUTO");
            },
    });

    // Combined formulas: the products a source product combines.
    t.push_back({
        .name = "combined_formulas",
        .table = "T_PRODUTO_CONJUGADO",
        .keys = {"CD_PRODUTO"},
        .columns = {text("ID_FORMA_FARMACEUTICA", 2), numeric("PC_PRODUTO", 15, 4), text("ID_QSP", 1)},
        .alone = {text("TP_UNIDADE", 20), required(bigint("CD_PRODUTO_CONJUGADO"))},
        .aloneRefusal = "numeric overflow, or string truncation",
        .plain = {{"CD_PRODUTO_CONJUGADO", Value(kIngredient)}, {"TP_UNIDADE", Value("GRAMA")},
                  {"ID_FORMA_FARMACEUTICA", Value("CR")}, {"PC_PRODUTO", Value(10.0)}, {"ID_QSP", Value("N")}},
        .migrate = MigrarFormulasPadraoConjugadas,
        .errorText = "Erro ao importar formula padrao oficinal!\r",
        .written = kOfficialWritten,
        .checks = {{"descricaoformulapadrao", constant(Value("FORMULA CONJUGADA"))},
                   {"volumebaseformulapadrao",
                    [](const SourceRow& r) {
                        return trim(textAt(r, "ID_FORMA_FARMACEUTICA")) == "C" ? Value() : Value(100.0);
                    }},
                   {"quantidadeitemformula",
                    [](const SourceRow& r) {
                        const std::string forma = trim(textAt(r, "ID_FORMA_FARMACEUTICA"));
                        const std::string qsp = trim(textAt(r, "ID_QSP"));
                        return forma == "CR" || qsp == "N" || qsp == "S" ? number("PC_PRODUTO")(r) : Value();
                    }}},
        // A unitary combination is no formula.
        .taken =
            [](const SourceRow& r) {
                return !at(r, "TP_UNIDADE").isNull() && textAt(r, "TP_UNIDADE") != "UNITARIO" &&
                       intAt(r, "CD_PRODUTO_CONJUGADO") == kIngredient;
            },
        .prepare =
            [](Preparation& p) {
                formulasTarget(p);
                targetProducts(p, false);
                p.sourceSql("INSERT INTO T_PRODUTO (CD_PRODUTO, CD_GRUPO, DS_PRODUTO, TP_UNIDADE) SELECT DISTINCT "
                            "CD_PRODUTO, 1, 'FORMULA CONJUGADA', 'GRAMA' FROM T_PRODUTO_CONJUGADO");
            },
    });

    // Lots of the products 1 to n (the row's number), read from every branch.
    t.push_back({
        .name = "lots",
        .table = "T_PRODUTO_LOTE",
        .keys = {"CD_PRODUTO"},
        .columns = {required(smallint("CD_EMPRESA")), required(text("NR_LOTE", 30)), integer("CD_FORNECEDOR"),
                    date("DT_RECEBIMENTO"), date("DT_FABRICACAO"), date("DT_VALIDADE"),
                    numeric("FT_DILUICAO", 15, 4), numeric("NR_DENSIDADE", 15, 4), numeric("QT_ESTOQUE", 18, 6),
                    numeric("QT_UTR_UI", 18, 4), numeric("QT_UFC", 18, 4), numeric("TP_UNIDADE_UFC", 18, 4),
                    text("ES_DINAMIZACAO", 5), integer("NR_DINAMIZACAO"), text("ID_LOTE_USO", 1)},
        .plain = {{"CD_EMPRESA", Value(1LL)}, {"NR_LOTE", Value("LOTE-Ç'01")}, {"CD_FORNECEDOR", Value(7LL)},
                  {"DT_VALIDADE", Value("2999-12-31")}, {"QT_ESTOQUE", Value(5.0)}, {"QT_UFC", Value(2.0)},
                  {"TP_UNIDADE_UFC", Value(3.0)}},
        .migrate = MigrarLotes,
        .errorText = "Erro ao importar lote!\r",
        .written = "select codigoproduto, lotefornecedor, quantidadelote, datavalidadelote, fatorcorrecaolote, "
                   "fatorufc, codigofornecedor from data.lote",
        .checks = {{"lotefornecedor", cut("NR_LOTE", 20)},
                   {"quantidadelote", number("QT_ESTOQUE")},
                   {"datavalidadelote", dateOf("DT_VALIDADE")},
                   {"fatorcorrecaolote",
                    [](const SourceRow& r) {
                        Value f = at(r, "FT_DILUICAO");
                        return f.isNull() || f.asDouble() == 0 || f.asDouble() == 1 ? Value() : Value(f.asDouble());
                    }},
                   {"fatorufc",
                    [](const SourceRow& r) {
                        const double u = at(r, "QT_UFC").asDouble() * at(r, "TP_UNIDADE_UFC").asDouble();
                        return u > 0 ? Value(u) : Value();
                    }},
                   {"codigofornecedor", constant(Value(7.0))}},
        .taken =
            [](const SourceRow& r) {
                return at(r, "QT_ESTOQUE").asDouble() > 0 && dateAtLeast(r, "DT_VALIDADE", today());
            },
        .prepare =
            [](Preparation& p) {
                targetProducts(p);
                p.targetSql("INSERT INTO fornecedor (codigofornecedor, cnpjfornecedor) VALUES (7, '12345678000199');");
                p.options.setText("ed_FornecedorInterno", "7");
                p.options.setChecked("cb_Quantidade", true);
                p.options.setText("ed_FilialSolenne", "1");
            },
    });

    // The semi-finished and packaging lots of branch 1: the same source
    // rows, written without the null tests of the lots.
    struct LaterLots {
        const char* name;
        void (*migrate)(Context&);
        const char* page;
        int groupType;
    };
    for (const LaterLots& k : {LaterLots{"semi_finished_lots", MigrarLotesSemiAcabado, "S", 1},
                               LaterLots{"packaging_lots", MigrarLotesEmbalagem, "E", 4}}) {
        Template lots = t.back();
        lots.name = k.name;
        lots.migrate = k.migrate;
        lots.checks = {{"lotefornecedor", cut("NR_LOTE", 20)},
                       {"quantidadelote", number("QT_ESTOQUE")},
                       {"datavalidadelote", dateOf("DT_VALIDADE")},
                       // Not there, or 0 or 1: the number 0.
                       {"fatorcorrecaolote",
                        [](const SourceRow& r) {
                            const double f = at(r, "FT_DILUICAO").asDouble();
                            return Value(f == 1 ? 0.0 : f);
                        }},
                       {"fatorufc", constant(Value())},
                       {"codigofornecedor", constant(Value(7.0))}};
        lots.taken = [](const SourceRow& r) {
            return intAt(r, "CD_EMPRESA") == 1 && at(r, "QT_ESTOQUE").asDouble() > 0 &&
                   dateAtLeast(r, "DT_VALIDADE", today());
        };
        const std::string page = k.page;
        const int groupType = k.groupType;
        lots.prepare = [page, groupType](Preparation& p) {
            targetProducts(p, true, groupType);
            p.targetSql("INSERT INTO fornecedor (codigofornecedor, cnpjfornecedor) VALUES (7, '12345678000199');");
            p.options.setText("ed_FilialAlternate" + page, "1");
            p.options.setText("ed_FornecedorInterno" + page, "7");
            p.options.setChecked("cb_Quantidade" + page, true);
        };
        t.push_back(lots);
    }

    t.push_back({
        .name = "homeopathy_lots",
        .table = "FC038A1",
        .keys = {"CDPRO"},
        .columns = {required(integer("CDFIL")), required(text("NRLOT", 20)), date("DTENT"), date("DTVAL"),
                    text("UNIHP", 3), integer("POTENCIA"), text("STLOT", 1)},
        .plain = {{"CDFIL", Value(1LL)}, {"NRLOT", Value("H-Ç'1")}, {"DTVAL", Value("2999-12-31")},
                  {"UNIHP", Value("CH")}, {"POTENCIA", Value(30LL)}, {"STLOT", Value("L")}},
        .migrate = MigrarLotesHomeopatia,
        .errorText = "Erro ao importar lote!\r",
        .written = "select codigoproduto, lotefornecedor, dinamizacaolote, metodolote, loteemuso from data.lote",
        .checks = {{"lotefornecedor", cut("NRLOT", 20)},
                   {"dinamizacaolote", number("POTENCIA")},
                   {"metodolote", orNull("UNIHP", cut("UNIHP", 3))},
                   {"loteemuso",
                    [](const SourceRow& r) { return textAt(r, "STLOT") == "L" ? Value(1.0) : Value(); }}},
        .taken = [](const SourceRow& r) { return intAt(r, "CDFIL") == 1 && dateAtLeast(r, "DTVAL", today()); },
        .prepare =
            [](Preparation& p) {
                targetProducts(p);
                p.options.setText("ed_FilialAlternateH", "1");
                p.options.setText("ed_FornecedorInternoH", "7");
            },
    });

    // The sales of client 5's patient 1 on edge dates, amounts and branches.
    t.push_back({
        .name = "sales",
        .table = "T_ORCAMENTO",
        .keys = {"NR_ORCAMENTO"},
        .columns = {required(integer("CD_EMPRESA")), date("DT_ORCAMENTO"), date("DT_PROMETIDA"), integer("CD_CLIENTE"),
                    integer("CD_PACIENTE"), numeric("VL_ORCAMENTO", 15, 2)},
        .plain = {{"CD_EMPRESA", Value(1LL)}, {"DT_ORCAMENTO", Value("2024-06-01")},
                  {"DT_PROMETIDA", Value("2024-06-02")}, {"CD_CLIENTE", Value(5LL)}, {"CD_PACIENTE", Value(1LL)},
                  {"VL_ORCAMENTO", Value(100.0)}},
        .migrate = MigrarVendas,
        .errorText = "Erro ao importar vendas!\r",
        .written = "select numerovendafc, dataemissaovenda, valortotalvenda, codigocliente, codigofilialfc "
                   "from data.venda",
        .checks = {{"dataemissaovenda", dateOf("DT_ORCAMENTO")},
                   {"valortotalvenda", number("VL_ORCAMENTO")},
                   // A client the target lacks is the default client 2.
                   {"codigocliente",
                    [](const SourceRow& r) { return Value(intAt(r, "CD_CLIENTE") == 5 ? 5.0 : 2.0); }},
                   {"codigofilialfc", number("CD_EMPRESA")}},
        .taken =
            [](const SourceRow& r) {
                return !at(r, "DT_ORCAMENTO").isNull() && !at(r, "DT_PROMETIDA").isNull() &&
                       !at(r, "CD_PACIENTE").isNull();
            },
        .prepare = [](Preparation& p) { salesTarget(p); },
    });

    // Budget numbers at the edges, one branch per row.
    t.push_back({
        .name = "sale_numbers",
        .table = "T_ORCAMENTO",
        .keys = {"CD_EMPRESA"},
        .columns = {required(numeric("NR_ORCAMENTO", 18, 2))},
        .plain = {{"NR_ORCAMENTO", Value(1.0)}, {"DT_ORCAMENTO", Value("2024-06-01")},
                  {"DT_PROMETIDA", Value("2024-06-02")}, {"CD_CLIENTE", Value(5LL)}, {"CD_PACIENTE", Value(1LL)},
                  {"VL_ORCAMENTO", Value(100.0)}},
        .migrate = MigrarVendas,
        .errorText = "Erro ao importar vendas!\r",
        .written = "select codigofilialfc, numerovendafc from data.venda",
        .checks = {{"numerovendafc", number("NR_ORCAMENTO")}},
        // A number that is no whole positive 32-bit number is no sale.
        .taken =
            [](const SourceRow& r) {
                const double n = at(r, "NR_ORCAMENTO").asDouble();
                return n > 0 && n == std::trunc(n) && n <= 2147483647.0;
            },
        .prepare = [](Preparation& p) { salesTarget(p); },
    });

    // The sale's formulas, one plain sale per row.
    t.push_back({
        .name = "sale_formulas",
        .table = "T_ORC_ITEM",
        .keys = {"NR_ORCAMENTO"},
        .columns = {integer("CD_MEDICO"), date("DT_ENTREGA"), text("DS_OBSERVACAO", 200),
                    text("ID_FORMA_FARMACEUTICA", 2), text("ID_RECIPIENTE", 5), integer("QT_RECIPIENTE"),
                    numeric("QT_VOLUME", 18, 5), text("TP_UNIDADE_VOLUME", 10), integer("QT_EMBALAGEM"),
                    text("DS_POSOLOGIA", 200), integer("NR_REGISTRO"), numeric("VL_ITEM", 18, 5),
                    text("DS_ROTULO", 200)},
        .plain = {{"CD_EMPRESA", Value(1LL)}, {"NR_ITEM", Value(1LL)}, {"ID_FORMA_FARMACEUTICA", Value("CR")},
                  {"QT_VOLUME", Value(50.0)}, {"TP_UNIDADE_VOLUME", Value("GRAMA")}, {"QT_EMBALAGEM", Value(1LL)},
                  {"VL_ITEM", Value(45.5)}},
        .migrate = MigrarVendas,
        .errorText = "Erro ao importar vendas!\r",
        .written = ofSales("x.observacaoformula, x.etiquetaformula, x.valorvendaformula, "
                           "x.quantidadevezesformula, (select descricaoposologia from data.posologia p "
                           "where p.codigoposologia = x.codigoposologia), x.codigomedico, "
                           "x.dataprevisaoentregaformula",
                           "formulavenda"),
        .checks = {{"observacaoformula", orNull("DS_OBSERVACAO", cut("DS_OBSERVACAO", 200))},
                   {"etiquetaformula", cut("DS_ROTULO", 200)},
                   {"valorvendaformula", number("VL_ITEM")},
                   {"quantidadevezesformula", number("QT_EMBALAGEM")},
                   {"posologia", [](const SourceRow& r) {
                        std::string p = trim(firstLetters(textAt(r, "DS_POSOLOGIA"), 100));
                        return p.empty() ? Value() : Value(p);
                    }},
                   // A doctor the target lacks is created with the code.
                   {"codigomedico",
                    [](const SourceRow& r) { return intAt(r, "CD_MEDICO") > 0 ? number("CD_MEDICO")(r) : Value(); }},
                   // No date is the date-time value zero.
                   {"dataprevisaoentregaformula",
                    [](const SourceRow& r) {
                        return at(r, "DT_ENTREGA").isNull() ? Value(Date{1899, 12, 30}) : dateOf("DT_ENTREGA")(r);
                    }}},
        .prepare =
            [](Preparation& p) {
                salesTarget(p);
                salesOf(p, "T_ORC_ITEM");
            },
    });

    // The raw materials of a formula, one plain sale with one cream per row.
    t.push_back({
        .name = "sale_formula_items",
        .table = "T_ORC_MATERIA_PRIMA",
        .keys = {"NR_ORCAMENTO"},
        .columns = {integer("CD_PRODUTO"), integer("CD_SINONIMO"), text("TP_UNIDADE_MAN_ORC", 10),
                    numeric("QT_MANIPULADA_ORC", 18, 5), numeric("PC_FORMULA_ORC", 15, 4), text("ID_QSP_ORC", 1),
                    numeric("QT_DOSAGEM", 15, 4), text("TP_UNIDADE_DOS", 10)},
        .plain = {{"CD_EMPRESA", Value(1LL)}, {"NR_ITEM", Value(1LL)}, {"NR_ORDEM_RECEITA", Value(1LL)},
                  {"CD_PRODUTO", Value(10LL)}, {"TP_UNIDADE_MAN_ORC", Value("GRAMA")},
                  {"QT_MANIPULADA_ORC", Value(2.0)}, {"ID_QSP_ORC", Value("N")}},
        .migrate = MigrarVendas,
        .errorText = "Erro ao importar vendas!\r",
        .written = ofSales("x.quantidade, x.codigoproduto", "itemformulavenda"),
        .checks = {{"quantidade",
                    [](const SourceRow& r) {
                        // The quantity, else the percentage, else 1.
                        for (const char* c : {"QT_MANIPULADA_ORC", "PC_FORMULA_ORC"})
                            if (at(r, c).asDouble() != 0) return Value(at(r, c).asDouble());
                        return Value(1.0);
                    }},
                   {"codigoproduto", number("CD_PRODUTO")}},
        .prepare =
            [](Preparation& p) {
                salesTarget(p);
                salesOf(p, "T_ORC_MATERIA_PRIMA");
                p.sourceSql("INSERT INTO T_ORC_ITEM (CD_EMPRESA, NR_ORCAMENTO, NR_ITEM, ID_FORMA_FARMACEUTICA, "
                            "QT_VOLUME, TP_UNIDADE_VOLUME, QT_EMBALAGEM, VL_ITEM) SELECT DISTINCT CD_EMPRESA, "
                            "NR_ORCAMENTO, NR_ITEM, 'CR', 50, 'GRAMA', 1, 10 FROM T_ORC_MATERIA_PRIMA");
            },
    });

    // The patients the sales create, one sale per patient: of client 5, whom
    // the target has, the patient takes the client's documents.
    t.push_back({
        .name = "sale_patients",
        .table = "T_PACIENTE",
        .keys = {"CD_PACIENTE"},
        .columns = {integer("CD_CLIENTE"), text("NM_PACIENTE", 80), date("DT_NASCIMENTO"), text("ID_SEXO", 1),
                    text("NR_RG", 20), text("NR_CPF", 25), text("ID_SITUACAO", 1)},
        .plain = {{"CD_CLIENTE", Value(5LL)}, {"NM_PACIENTE", Value("JOÃO D'ÁVILA")}, {"ID_SITUACAO", Value("A")}},
        .migrate = MigrarVendas,
        .errorText = "Erro ao importar vendas!\r",
        .written = "select idpaciente, nome, nomerotulo, datanascimento, codigocliente from data.paciente",
        .checks = {{"nome", [](const SourceRow& r) { return Value(trim(firstLetters(textAt(r, "NM_PACIENTE"), 60))); }},
                   {"nomerotulo",
                    [](const SourceRow& r) { return Value(trim(firstLetters(textAt(r, "NM_PACIENTE"), 30))); }},
                   // No date is the date-time value zero; the client's has none.
                   {"datanascimento",
                    [](const SourceRow& r) {
                        if (intAt(r, "CD_CLIENTE") == 5) return Value();
                        return at(r, "DT_NASCIMENTO").isNull() ? Value(Date{1899, 12, 30})
                                                               : dateOf("DT_NASCIMENTO")(r);
                    }},
                   {"codigocliente",
                    [](const SourceRow& r) { return intAt(r, "CD_CLIENTE") == 5 ? Value(5.0) : Value(); }}},
        .prepare =
            [](Preparation& p) {
                salesTarget(p, false);
                salesNamedBy(p, "T_PACIENTE", "CD_PACIENTE", "CD_PACIENTE");
            },
    });

    // The doctors the sales create, one sale per doctor.
    t.push_back({
        .name = "sale_doctors",
        .table = "T_MEDICO",
        .keys = {"CD_MEDICO"},
        .columns = {text("NM_MEDICO", 70)},
        .plain = {{"NM_MEDICO", Value("DRA. ANA D'ÁVILA")}},
        .migrate = MigrarVendas,
        .errorText = "Erro ao importar vendas!\r",
        .written = "select codigomedico, nomemedico from data.medico",
        .checks = {{"nomemedico", cut("NM_MEDICO", 50)}},
        .prepare =
            [](Preparation& p) {
                salesTarget(p);
                salesNamedBy(p, "T_MEDICO", "CD_MEDICO", "CD_MEDICO");
            },
    });

    // ------------------------------------------------------------ corrections of products in the target

    t.push_back({
        .name = "label_description",
        .table = "T_PRODUTO",
        .keys = {"CD_PRODUTO"},
        .columns = productColumns(),
        .plain = plainProduct(),
        .migrate = AcertarDescricaoRotulo,
        .errorText = "Erro ao acertar descricao produto!\r",
        .written = "select codigoproduto, descricaorotuloproduto from data.produto",
        // Without a source text the label takes the product's own description.
        .checks = {{"descricaorotuloproduto",
                    [](const SourceRow& r) {
                        if (trim(firstLetters(textAt(r, "DS_PRODUTO"), 30)).empty())
                            return Value("PRODUTO " + std::to_string(intAt(r, "CD_PRODUTO")));
                        return cut("DS_PRODUTO", 30)(r);
                    },
                    numbered("ROTULO ")}},
        .prepare = [](Preparation& p) { targetProducts(p); },
    });

    t.push_back({
        .name = "product_description",
        .table = "T_PRODUTO",
        .keys = {"CD_PRODUTO"},
        .columns = productColumns(),
        .plain = plainProduct(),
        .migrate = AcertarDescricaoProduto,
        .errorText = "Erro ao acertar descricao produto!\r",
        .written = "select codigoproduto, descricaoproduto from data.produto",
        .checks = {{"descricaoproduto",
                    [](const SourceRow& r) {
                        if (trim(firstLetters(textAt(r, "DS_PRODUTO"), 30)).empty())
                            return Value("PRODUTO " + std::to_string(intAt(r, "CD_PRODUTO")));
                        return cut("DS_PRODUTO", 50)(r);
                    },
                    numbered("PRODUTO ")}},
        .prepare = [](Preparation& p) { targetProducts(p); },
    });

    t.push_back({
        .name = "prices",
        .table = "T_PRODUTO",
        .keys = {"CD_PRODUTO"},
        .columns = productColumns(),
        .plain = plainProduct(),
        .migrate = AtualizarPrecos,
        .errorText = "Erro ao importar atualizar preços!\r",
        .written = "select codigoproduto, valorcustoproduto from data.produto",
        .checks = {{"valorcustoproduto", number("VL_CUSTO"), constant(Value(7.0))}},
        .prepare = [](Preparation& p) { targetProducts(p); },
    });

    t.push_back({
        .name = "cost_and_sale_price",
        .table = "T_PRODUTO",
        .keys = {"CD_PRODUTO"},
        .columns = productColumns(),
        .plain = plainProduct(),
        .migrate = AcertarCustoVendaProduto,
        .errorText = "Erro ao acertar custo/venda produto!\r",
        .written = "select codigoproduto, valorcustoproduto from data.produto",
        .checks = {{"valorcustoproduto", number("VL_CUSTO"), constant(Value(7.0))}},
        .prepare = [](Preparation& p) { targetProducts(p); },
    });

    // The minimum stock of branch 8, one product per row.
    t.push_back({
        .name = "minimum_stock",
        .table = "fc03100",
        .keys = {"CDPRO"},
        .columns = {required(integer("CDFIL")), floating("ESTMI")},
        .plain = {{"CDFIL", Value(8LL)}, {"ESTMI", Value(12.5)}},
        .migrate = AcertarEstoqueMinimo,
        .errorText = "",
        .written = "select codigoproduto, estoqueminimoproduto from data.produto",
        .checks = {{"estoqueminimoproduto",
                    [](const SourceRow& r) { return intAt(r, "CDFIL") == 8 ? number("ESTMI")(r) : Value(); },
                    constant(Value())}},
        .prepare =
            [](Preparation& p) {
                targetProducts(p);
                sourceProductsOf(p, "fc03100", "CDPRO");
            },
    });

    // Synonyms of product 1.
    t.push_back({
        .name = "synonyms",
        .table = "T_MATERIA_PRIMA_SINONIMO",
        .keys = {"CD_SINONIMO"},
        .columns = {required(integer("CD_PRODUTO")), text("DS_SINONIMO", 50), numeric("FT_EQUIVALENCIA", 15, 4)},
        .plain = {{"CD_PRODUTO", Value(1LL)}, {"DS_SINONIMO", Value("VITAMINA C")}},
        .migrate = AcertarSinonimos,
        .errorText = "Erro ao acerta sinonimos!\r",
        .written = "select codigosinonimo, descricaosinonimo, descricaorotulosinonimo, fatorequivalenciasinonimo "
                   "from data.sinonimo",
        .checks = {{"descricaosinonimo", orNull("DS_SINONIMO", cut("DS_SINONIMO", 50))},
                   {"descricaorotulosinonimo", orNull("DS_SINONIMO", cut("DS_SINONIMO", 50))},
                   {"fatorequivalenciasinonimo", number("FT_EQUIVALENCIA", Value(1.0))}},
        .taken = [](const SourceRow& r) { return intAt(r, "CD_PRODUTO") == 1; },
        .prepare =
            [](Preparation& p) {
                p.sourceSql("INSERT INTO T_PRODUTO (CD_PRODUTO, CD_GRUPO, DS_PRODUTO) VALUES (1, 1, 'ACIDO')");
                p.targetSql("INSERT INTO produto (idproduto, codigogrupo, codigoproduto) VALUES (1, 1, 1);");
            },
    });

    // Each product 1 to n incompatible with product 2; the target refuses a
    // product incompatible with itself, and the pass goes on without it.
    t.push_back({
        .name = "incompatibilities",
        .table = "FC03300",
        .keys = {"CDPRO"},
        .columns = {required(integer("CDICP")), integer("GRICP")},
        .plain = {{"CDICP", Value(2LL)}, {"GRICP", Value(3LL)}},
        .migrate = MigrarIncompatibilidades,
        .errorText = "",
        .written = "select codigoproduto, codigoprodutoincompatibilidade from data.incompatibilidade",
        .checks = {{"codigoprodutoincompatibilidade", number("CDICP")}},
        .taken =
            [](const SourceRow& r) {
                return intAt(r, "GRICP") == 3 && intAt(r, "CDICP") == 2 && intAt(r, "CDPRO") != 2;
            },
        .prepare =
            [](Preparation& p) {
                targetProducts(p);
                sourceProductsOf(p, "FC03300", "CDPRO");
            },
    });

    return t;
}

const std::vector<Template>& templates() {
    static const std::vector<Template> t = [] {
        std::vector<Template> all;
        for (const Template& x : makeTemplates()) {
            all.push_back(x);
            if (x.alone.empty()) continue;
            Template alone = x;
            alone.name += "_alone";
            alone.columns = x.alone;
            alone.refusal = x.aloneRefusal;
            all.push_back(alone);
        }
        return all;
    }();
    return t;
}

// The columns where a row differs from the plain one, for a failure's message.
std::string hostilePart(const SourceRow& row, const Template& t) {
    std::string out;
    for (const Column& c : t.columns)
        if (!(at(row, c.name) == at(t.plain, c.name))) out += std::string(" ") + c.name + "=" + shown(at(row, c.name));
    return out.empty() ? " (plain)" : out;
}

class HostileRows : public test::MigrationTest<>, public ::testing::WithParamInterface<std::size_t> {
protected:
    HostileRows() : MigrationTest("hostis", 0) {}

    // The suite makes a target per area: each goes when its area is done.
    void TearDown() override {
        MigrationTest::TearDown();
        if (targetSettings.database.empty()) return;
        target.disconnect();
        ConnectionSettings admin = targetSettings;
        admin.database = "postgres";
        TargetConnection server;
        server.connect(admin);
        server.exec("DROP DATABASE IF EXISTS \"" + targetSettings.database + "\"");
    }
};

}  // namespace

TEST_P(HostileRows, EveryRowWrittenAsTheAreaGivesOrRefusedByItsMessage) {
    const Template& t = templates()[GetParam()];
    useTempWorkingDirectory("hostis-verificar");
    // Through the Firebird server when there is one, as a shop's source is read.
    const ConnectionSettings file = test::freshSourceDatabase(t.sourceFirst);
    const ConnectionSettings server = test::overServer(file);
    openWith(server.host.empty() ? file : server);
    ASSERT_FALSE(HasFatalFailure());

    // One row per hostile value of each column; the key counts the rows.
    std::map<std::string, Column> declared;
    for (const Column& c : t.columns) declared.emplace(c.name, c);
    for (const Column& c : t.alone) declared.emplace(c.name, c);
    std::map<long long, SourceRow> rows;
    long long key = 0;
    auto add = [&](SourceRow row) {
        ++key;
        for (const char* k : t.keys) row[k] = Value(key);
        rows[key] = std::move(row);
    };
    add(t.plain);  // the plain row: the area's ordinary path works
    for (const Column& c : t.columns)
        for (const Value& v : corpus(c)) {
            SourceRow row = t.plain;
            row[c.name] = v;
            add(row);
        }
    // A row with every column NULL that may be.
    SourceRow nulls;
    for (const auto& [name, c] : declared)
        if (c.notNull) {
            ASSERT_FALSE(at(t.plain, name).isNull()) << t.name << ": " << name << " needs a plain value";
            nulls[name] = at(t.plain, name);
        }
    for (const auto& [name, v] : t.plain)
        if (!declared.count(name)) nulls[name] = v;  // not among the hostile ones: part of the row's identity
    if (nulls != t.plain) add(nulls);

    for (const auto& [k, row] : rows) {
        std::string names, marks;
        Params params;
        int i = 0;
        for (const auto& [name, v] : row) {
            std::string p = "P" + std::to_string(i++);
            names += (names.empty() ? "" : ", ") + name;
            marks += (marks.empty() ? ":" : ", :") + p;
            // Decimals go as text, so that the source keeps the digits the test knows.
            auto c = declared.find(name);
            if (c != declared.end() && c->second.kind == Kind::Number && c->second.width > 0 && !v.isNull()) {
                char buf[64];
                std::snprintf(buf, sizeof buf, "%.*f", c->second.scale, v.asDouble());
                params.set(p, Value(std::string(buf)));
            } else {
                params.set(p, v);
            }
        }
        source.executeImmediate(std::string("insert into ") + t.table + " (" + names + ") values (" + marks + ")",
                                params);
    }
    if (t.prepare) {
        Preparation p{source, target, ctx, ui, options, key};
        t.prepare(p);
        ASSERT_FALSE(HasFailure()) << "preparing " << t.name;
    }

    // A source statement that fails to open before the area's guarded part
    // is left to the run, which reports it under the area's name.
    std::string leftToTheRun;
    try {
        t.migrate(ctx);
    } catch (const DbError& e) {
        leftToTheRun = e.what();
    }

    // Either the whole area went through, or it stopped by its own message
    // with the server's word after it, or it did not start.
    const std::string stop = !leftToTheRun.empty() ? leftToTheRun : ui.messages.empty() ? "" : ui.messages[0];
    if (t.refusal.empty()) {
        EXPECT_EQ(stop, "") << t.name << ": the area takes every row";
    } else {
        EXPECT_NE(stop.find(t.refusal), std::string::npos) << t.name << ": stopped by \"" << t.refusal << "\"";
    }
    if (!leftToTheRun.empty()) {
        std::cout << "[ " << t.name << " ] left to the run: " << leftToTheRun << "\n";
        EXPECT_TRUE(ui.messages.empty()) << ::testing::PrintToString(ui.messages);
    } else if (!ui.messages.empty()) {
        std::cout << "[ " << t.name << " ] " << ui.messages[0] << "\n";
        ASSERT_EQ(ui.messages.size(), 1u) << ::testing::PrintToString(ui.messages);
        EXPECT_EQ(ui.messages[0].rfind(t.errorText, 0), 0u) << ui.messages[0];
        EXPECT_GT(ui.messages[0].size(), std::string(t.errorText).size());
        EXPECT_TRUE(logHas("Erro ao executar"));
    } else {
        EXPECT_FALSE(logHas("Erro ao executar"));
    }
    ResultSet written = target.query(t.written);
    ASSERT_EQ(written.columns().size(), t.checks.size() + 1) << t.name;
    std::size_t expected = 0;
    for (const auto& [k, row] : rows)
        if (!t.taken || t.taken(row)) ++expected;
    std::cout << "[ " << t.name << " ] " << rows.size() << " source rows, " << expected << " for the area, "
              << written.rowCount() << " written\n";
    if (!leftToTheRun.empty()) {
        EXPECT_EQ(written.rowCount(), 0u) << t.name << ": written before the area started";
    } else if (ui.messages.empty()) {
        EXPECT_EQ(written.rowCount(), expected) << t.name;
    }
    for (std::size_t r = 0; r < written.rowCount(); ++r) {
        long long k = written.row(r).at(0).asInt();
        auto it = rows.find(k);
        ASSERT_NE(it, rows.end()) << t.name << ": a row the source does not hold, key " << k;
        EXPECT_TRUE(!t.taken || t.taken(it->second)) << t.name << ": key " << k << " written, the area passes it over";
        for (std::size_t c = 0; c < t.checks.size(); ++c) {
            const Check& check = t.checks[c];
            const Value& got = written.row(r).at(c + 1);
            std::string why = differs(check.want(it->second), got);
            if (!why.empty() && check.before && !ui.messages.empty() && differs(check.before(it->second), got).empty())
                why.clear();
            EXPECT_EQ(why, "") << t.name << " key " << k << hostilePart(it->second, t) << ", " << check.label;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Areas, HostileRows, ::testing::Range<std::size_t>(0, templates().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& i) {
                             return std::string(templates()[i.param].name);
                         });
