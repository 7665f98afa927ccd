/*
 * Measures a migration run on a generated shop, area by area, and compares it with the least time
 * the same rows could take. A first pass prepares the target and runs the built areas in run-table
 * order, noting time, round trips, memory and table counts. A second pass reads the same source
 * rows without processing and loads the written rows again with COPY; an area's ratio is its own
 * time over the sum of those two. The plans say which selects and tables belong to an area, and
 * the counts taken before it locate its rows in the second pass. The table and the CSV are then
 * made from the collected result.
 */
#include "Bench.h"
#include "Generator.h"

#include "data/MigrationControl.h"
#include "data/SourceConnection.h"
#include "data/TargetConnection.h"
#include "data/Text.h"
#include "harness/ScriptedUI.h"
#include "migration/catalogue/ConsultasOrigem.h"
#include "migration/catalogue/ProdutoOrigem.h"
#include "migration/corrections/ConsultasLoteEstado.h"
#include "migration/corrections/ConsultasOrigem.h"
#include "migration/engine/Context.h"
#include "migration/engine/Engine.h"
#include "migration/engine/MigrationLog.h"
#include "migration/engine/Options.h"
#include "migration/engine/RunTable.h"
#include "migration/formulas/ConsultasOrigem.h"
#include "migration/lots/Lotes.h"
#include "migration/people/ConsultasOrigem.h"
#include "migration/sales/ConsultasOrigem.h"
#include "migration/engine/LeituraOrigem.h"

#include <libpq-fe.h>
#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace rd::bench {

// Rows added and rows rewritten in place count alike, since both cost the area a write.
long long AreaResult::writtenRows() const {
    long long n = 0;
    for (const TableGrowth& g : written) n += g.rows;
    return n;
}

// An area that wrote nothing gives 0 and no division by zero. 30 round trips for 1000 rows give
// 0.03; one statement per row would give about 1.
double AreaResult::roundTripsPerRow() const {
    const long long rows = writtenRows();
    return rows > 0 ? static_cast<double>(targetRoundTrips) / rows : 0;
}

namespace {

using Clock = std::chrono::steady_clock;
// Seconds with their fraction. A steady clock does not jump when the system time is set, so a long
// run cannot get a wrong duration from it.
double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The one built area this shop cannot run.
const char* const kAcabado = "its statement is written for the finished-goods server, not for Firebird";

// The text together with its bound values, so that the second pass opens exactly the select the
// plan describes.
struct SourceStatement {
    std::string sql;
    Params params;
};

// What the bench knows of an area beyond the run table: the selects its
// migration walks (the same texts), and the target tables that are its own.
struct AreaPlan {
    // The order matters where perBlock is set: the blocks are collected from the rows of the first
    // statement.
    std::vector<SourceStatement> statements;
    // Listed in the result even when no row was added, so that an area which should have written
    // and did not is visible.
    std::vector<std::string> ownTables;
    // Tells how to count: an area that empties its table first owns all the rows found afterwards.
    // With 40 rows before and 45 after, it wrote 45; the difference alone would say 5.
    bool clearsOwnTables = false;
    std::string skip;  // non-empty: generated but not run, and why
    // A select the area runs once per block of the first statement's rows,
    // for the block's products (column CDPRO) as a list "(:C0, :C1, ...)".
    std::function<std::string(const std::string&)> perBlock;
    // The target tables whose rows the area rewrites in place rather than
    // adds to, each with the key its rows keep across their versions.
    std::vector<std::pair<std::string, std::string>> rewrites;
    // A pass that reads only the target: the selects it reads its rows with.
    std::vector<std::string> targetReads;
};

// Covers the usual case in one expression; the less common members are set afterwards on the plan
// by those who need them.
AreaPlan area(std::vector<SourceStatement> statements, std::vector<std::string> ownTables, bool clears = false) {
    AreaPlan a;
    a.statements = std::move(statements);
    a.ownTables = std::move(ownTables);
    a.clearsOwnTables = clears;
    return a;
}

// A product correction: the product select, perhaps one select per block of
// it, and the products rewritten.
AreaPlan productPass(std::function<std::string(const std::string&)> perBlock = {}) {
    // Has no table of its own: the pass adds no products, so a count before and after would show
    // nothing. The rows are found by their changed versions instead, with idproduto as the key. An
    // empty perBlock means there is no second select.
    AreaPlan a = area({{ProdutoOrigem::sqlDadosProduto(), {}}}, {});
    a.perBlock = std::move(perBlock);
    a.rewrites = {{"produto", "idproduto"}};
    return a;
}

// A lot-state correction: the target selects it reads, the rows it rewrites.
AreaPlan targetPass(std::vector<std::string> reads, std::vector<std::pair<std::string, std::string>> rewrites) {
    // With no source statements, the second pass skips the source for such an area and times these
    // target selects in their place.
    AreaPlan a;
    a.targetReads = std::move(reads);
    a.rewrites = std::move(rewrites);
    return a;
}

// The three formula areas share both target tables, so an area's rows there are told from the
// others' by the counts taken before and after it.
AreaPlan formulas(const ConsultasFormulas& c) {
    return area({{c.formulas, {}}, {c.ingredientes, {}}, {c.itens, {}}}, {"formulapadrao", "itemformulapadrao"});
}

// Read as the areas read the page's integer edits (32 bits, nothing else in
// the text, else 0), so that the bare read binds what the area binds.
long long integerOrZero(const std::string& value) { return text::parseInt32(value).value_or(0); }

// One entry per area: the source selects its migration walks, taken from
// the area itself, with the parameters the options give them.
std::map<std::string, AreaPlan> plans(const Options& options) {
    // Values are taken from the options at this moment, so branches, customer range and dates must
    // be set before the call. An area added to the run table without an entry here gets an empty
    // plan: it would run, but nothing would be read for comparison.
    std::map<std::string, AreaPlan> p;
    p["cb_Grupo"] = area({{sqlDadosGrupo(), {}}}, {"grupo"});
    p["cb_GrupoAcabado"] = area({{sqlDadosGrupoAcabado(), {}}}, {"grupo"});
    p["cb_Fornecedor"] = area({{sqlDadosFornecedor(), {}}}, {"fornecedor"});
    p["cb_Produto"] = area({{ProdutoOrigem::sqlDadosProduto(), {}}}, {"produto"});
    // Only the reason is set; a plan with one is never run, so its empty lists are not used.
    p["cb_Acabado"].skip = kAcabado;
    p["cb_CodigoBarra"] = area({{sqlDadosCodigoBarra(), {}}}, {"produtocodigobarra"});
    p["cb_Medico"] = area({{sqlDadosEspecialidade(), {}}, {sqlDadosMedico(), {}}, {sqlDadosEspecialidadeMedico(), {}}},
                          {"medico", "especialidade", "especialidademedico"});
    p["cb_Cliente"] = area({{sqlDadosCliente(), {}}, {sqlDadosPaciente(), {}}}, {"cliente", "paciente"});
    p["cb_formafarmaceutica"] = area({{sqlDadosFormaFarmaceutica(), {}}}, {"formafarmaceutica"}, true);
    p["cb_FormulaPadrao"] = formulas(consultasFormulasPadrao());
    p["cb_FormulaPadraoOficinais"] = formulas(consultasFormulasOficinais());
    p["cb_FormulaPadraoConjugada"] = formulas(consultasFormulasConjugadas());
    p["cb_Lote"] = area({{lotes::kDadosLote, lotes::parametrosDadosLote(integerOrZero(options.text("ed_FilialAlternate")))}},
                        {"lote"});
    p["cb_LoteSemiAcabado"] =
        area({{lotes::kDadosLote, lotes::parametrosDadosLote(integerOrZero(options.text("ed_FilialAlternateS")))}}, {"lote"});
    p["cb_LoteEmbalagem"] =
        area({{lotes::kDadosLote, lotes::parametrosDadosLote(integerOrZero(options.text("ed_FilialAlternateE")))}}, {"lote"});
    p["cb_LoteHomeopatia"] = area({{lotes::sqlDadosLoteHomeopatia(),
                                    lotes::parametrosDadosLoteHomeopatia(integerOrZero(options.text("ed_FilialAlternateH")))}},
                                  {"lote"});
    p["cb_Convenio"] = area({{sqlDadosConvenio(), {}}}, {"convenio"});
    // The two ends of the customer range, as numbers. A text that does not parse as a 32-bit
    // integer gives 0 here.
    Params faixa{{"CODIGOINICIO", Value(integerOrZero(options.text("ed_ClienteInicio")))},
                 {"CODIGOFIM", Value(integerOrZero(options.text("ed_ClienteFim")))}};
    p["cb_enderecoEntregaCliente"] = area({{sqlDadosClienteEndereco(), faixa}}, {"cliente_endereco_entrega"});
    const ConsultasVendas v = consultasVendas();
    // The edits hold text, while the selects compare dates, so the conversion is made once and the
    // four sales selects share the result.
    const Params datas{{"vmd_DataInicial", Value(options.text("ed_DataInicial")).asDate()},
                       {"vmd_DataFinal", Value(options.text("ed_DataFinal")).asDate()}};
    // Only the sales' own tables are named. Patients, doctors, branches and products that the
    // sales add as well appear in the result when their counts grow.
    p["cb_venda"] = area({{v.filiais, datas}, {v.vendas, datas}, {v.formulas, datas}, {v.materiasPrimas, datas}},
                         {"venda", "formulavenda", "itemformulavenda", "embalagemformula"});
    p["cb_atualizapreco"] = productPass();
    p["cb_descricaorotulo"] = productPass();
    p["cb_DescricaoProduto"] = productPass();
    p["cb_CustoVendaProduto"] = productPass();
    // The function is stored, not called: it is given the placeholder list later, once for each
    // block of products.
    p["cb_estoqueminimo"] = productPass(sqlEstoqueMinimoDe);
    // Walks the product select like the corrections above, but adds rows to another table and
    // leaves the products alone, so it is planned by its own table and not as a rewrite.
    p["cb_incompatibilidade"] = area({{ProdutoOrigem::sqlDadosProduto(), {}}}, {"incompatibilidade"});
    p["cb_incompatibilidade"].perBlock = sqlIncompatibilidadesDe;
    p["cb_AcertaSinonimo"] = area({{ProdutoOrigem::sqlDadosProduto(), {}}}, {"sinonimo"});
    p["cb_AcertaSinonimo"].perBlock = sqlSinonimosDe;
    {
        using namespace lote_estado;
        // Inside this block the name hides the namespace lotes used above. It is kept once because
        // both lot-state corrections rewrite the same table.
        const std::pair<std::string, std::string> lotes{"lote", "loteinterno"};
        // A key of several columns is written as one comma-separated text, because it goes
        // unchanged into a select list and into USING (...).
        p["cb_DefineLoteOrdem"] = targetPass(
            {kSqlOrdens, kSqlItensOrdens, kSqlLotesEscolha, kSqlUnidadeEstoqueProdutos, kSqlTiposUnidade,
             kSqlConversoesUnidade},
            {{"ordemproducao", "anoordemproducao, numeroordemproducao"},
             {"itemordemproducao", "anoordemproducao, numeroordemproducao, itemordemproducao"},
             lotes});
        p["cb_LoteUso"] = targetPass({kSqlProdutosFiliaisLote, kSqlLotesEmUso}, {lotes});
    }
    return p;
}

// The options a technician sets on the formula and lot pages for this shop:
// quantities copied, controlled products imported, the shop's branch 1 read
// and written on every lot page.
void setLotPages(Options& options) {
    // The empty suffix is the ordinary lots' page. Its source branch is not set here and keeps the
    // default text, which is why the last line of the loop tests for a non-empty suffix.
    for (const char* s : {"", "H", "S", "E"}) {
        options.setChecked(std::string("cb_Quantidade") + s, true);
        options.setText(std::string("ed_FilialSolenne") + s, "1");
        if (*s) options.setText(std::string("ed_FilialAlternate") + s, "1");
    }
    options.setChecked("chkControlados", true);
}

// Between the formulas and the lots the technician classifies, in the
// target, the shop's semi-finished and packaging groups: the lots of those
// kinds look their products up by group type.
void classifyGroups(TargetConnection& target) {
    // The group is found by the source's code, kept as text in setorfc, because the target numbers
    // its groups itself. The groups' area must therefore have run: before it there is nothing to
    // match.
    const char* sql = "update data.grupo set tipogrupo = :tipo where setorfc = :setor";
    target.execute(sql, {{"tipo", Value(1)}, {"setor", Value(std::to_string(kGrupoSemiAcabado))}});
    target.execute(sql, {{"tipo", Value(4)}, {"setor", Value(std::to_string(kGrupoEmbalagem))}});
}

// Before the sales, the group whose products the sale formulas carry as
// packaging; the lots are in by then and read no type 3.
void classifySalePackaging(TargetConnection& target) {
    // Kept apart from the other classification because it has to wait until the lots are in.
    target.execute("update data.grupo set tipogrupo = 3 where setorfc = :setor",
                   {{"setor", Value(std::to_string(kGrupoVendaEmbalagem))}});
}

// The group the group-filtered product corrections are given: the target
// code of the source's raw-material group.
std::string rawMaterialGroup(TargetConnection& target) {
    // Looks from the source's code to the target's. "0" stands for a group that is not there, so
    // that the edit still holds a number.
    ResultSet rs = target.query("select codigogrupo from data.grupo where setorfc = :setor",
                                {{"setor", Value(std::to_string(kGrupoMateriaPrima))}});
    return rs.empty() ? "0" : rs.first().at(0).asText();
}

// One routine without a function makes the whole row unbuilt, so an area is measured complete or
// not at all.
bool built(const RunRow& row) {
    for (const RoutineRef& r : row.routines)
        if (!r.fn) return false;
    return true;
}

// The target system's tables: the tool's own control tables are no rows an
// area writes.
std::vector<std::string> dataTables(TargetConnection& t) {
    // relkind 'r' keeps ordinary tables and leaves out views, sequences and indexes. The names
    // come from the catalogue, so a table an area creates during the run is counted from then on.
    std::vector<std::string> names;
    ResultSet rs = t.query(
        "select c.relname from pg_class c join pg_namespace n on n.oid = c.relnamespace "
        "where n.nspname = 'data' and c.relkind = 'r' and c.relname not like 'controlemigracao%' order by c.relname");
    for (std::size_t i = 0; i < rs.rowCount(); ++i) names.push_back(rs.row(i).at(0).asText());
    return names;
}

// Counts each table in full, which is slow on a large target. The callers therefore keep it
// outside the timed stretch and outside the statistics.
std::map<std::string, long long> tableCounts(TargetConnection& t) {
    std::map<std::string, long long> counts;
    for (const std::string& name : dataTables(t))
        counts[name] = t.query("select count(*) from data.\"" + name + "\"").first().at(0).asInt();
    return counts;
}

// A plain libpq connection for the COPY measurement.
class Pg {
public:
    // The two arrays are matched by position and end with a null pointer, as libpq expects. The
    // port is a named string because its text must outlive the call. Raising the message level to
    // warning keeps notices, such as that of DROP TABLE IF EXISTS on a missing table, off the
    // console.
    explicit Pg(const ConnectionSettings& s) {
        const char* keys[] = {"host", "port", "dbname", "user", "password", "client_encoding", "options", nullptr};
        std::string port = std::to_string(s.port);
        const char* values[] = {s.host.c_str(), port.c_str(), s.database.c_str(), s.user.c_str(), s.password.c_str(), "UTF8",
                                "-c client_min_messages=warning", nullptr};
        conn_ = PQconnectdbParams(keys, values, 0);
        if (PQstatus(conn_) != CONNECTION_OK) throw std::runtime_error(std::string("COPY connection: ") + PQerrorMessage(conn_));
    }
    ~Pg() { PQfinish(conn_); }
    // The error text is copied before PQclear, which frees the memory it lies in. Rows that a
    // select returns are accepted but thrown away.
    void exec(const std::string& sql) {
        PGresult* r = PQexec(conn_, sql.c_str());
        bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        std::string err = PQresultErrorMessage(r);
        PQclear(r);
        if (!ok) throw std::runtime_error(sql + ": " + err);
    }
    // Gathers the whole output in memory, so that reading the rows and loading them again can be
    // timed apart.
    std::string copyOut(const std::string& sql) {
        start(sql, PGRES_COPY_OUT);
        std::string data;
        char* buf = nullptr;
        int n;
        // The call waits for data and gives one row at a time in a buffer of its own, to be freed
        // here. A result that is not positive ends the loop, and finish then reads the command's
        // final status.
        while ((n = PQgetCopyData(conn_, &buf, 0)) > 0) {
            data.append(buf, n);
            PQfreemem(buf);
        }
        finish(sql);
        return data;
    }
    // Sent in pieces of 1 MiB, since the length is passed as an int. A piece may end in the middle
    // of a row, because the server joins the stream again; with empty data no piece is sent and
    // the COPY loads no rows.
    void copyIn(const std::string& sql, const std::string& data) {
        start(sql, PGRES_COPY_IN);
        const std::size_t chunk = 1 << 20;
        for (std::size_t i = 0; i < data.size(); i += chunk)
            if (PQputCopyData(conn_, data.data() + i, static_cast<int>(std::min(chunk, data.size() - i))) != 1)
                throw std::runtime_error(std::string("COPY: ") + PQerrorMessage(conn_));
        // The null argument ends the data normally; a text there would make the server cancel the
        // COPY. Success here only means the end was sent, so the outcome still has to be read.
        if (PQputCopyEnd(conn_, nullptr) != 1) throw std::runtime_error(std::string("COPY: ") + PQerrorMessage(conn_));
        finish(sql);
    }

private:
    // After the expected status the connection is in COPY mode and accepts nothing but COPY data
    // until the transfer ends; finish must follow before another command.
    void start(const std::string& sql, ExecStatusType expected) {
        PGresult* r = PQexec(conn_, sql.c_str());
        bool ok = PQresultStatus(r) == expected;
        std::string err = PQresultErrorMessage(r);
        PQclear(r);
        if (!ok) throw std::runtime_error(sql + ": " + err);
    }
    // Results must be read until there are none left, or the connection refuses the next command.
    // An error is therefore kept and thrown after the loop, not inside it.
    void finish(const std::string& sql) {
        PGresult* r;
        std::string err;
        while ((r = PQgetResult(conn_)) != nullptr) {
            if (PQresultStatus(r) != PGRES_COMMAND_OK) err = PQresultErrorMessage(r);
            PQclear(r);
        }
        if (!err.empty()) throw std::runtime_error(sql + ": " + err);
    }
    PGconn* conn_;
};

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// The rows of a table an area rewrote in place are named "<table> (rewritten)".
const std::string kRewritten = " (rewritten)";
// The one place that forms this name: the table is created under it in the first pass and found by
// it in the second. For cb_LoteUso and lote it gives "cb_LoteUso_lote_rewritten".
std::string rewrittenCopy(const std::string& option, const std::string& table) { return option + "_" + table + "_rewritten"; }

// COPY text of one value.
std::string copyText(double v) {
    // to_chars writes the shortest text that reads back as the same number and uses a point
    // whatever the locale, which the server's input needs. 32 characters are enough for any double
    // in this form.
    char buf[32];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}
std::string copyText(const std::optional<Date>& d) {
    // The mark for null in COPY's text format; an empty text would be refused as a date.
    if (!d) return "\\N";
    char buf[16];
    // Year first, which the server reads the same way whatever its date style.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d->year, d->month, d->day);
    return buf;
}

// Before the lot-state corrections: the shop's production orders, made in
// the target system, whose items find their product's group there and, when
// already weighed, carry the product's first lot of the order's branch.
void putProductionOrders(const ConnectionSettings& targetDb, const Shop& shop) {
    // A shop without orders leaves the target as it is and opens no second connection.
    if (shop.ordens.empty()) return;
    Pg pg(targetDb);
    // One line per row with tabs between the fields, in the order of the columns named in the
    // COPY. The orders go in first, because the items are joined to them.
    std::string orders, items;
    for (const OrdemProducao& o : shop.ordens)
        orders += std::to_string(o.ano) + "\t" + std::to_string(o.numero) + "\t" + std::to_string(o.filial) + "\t" +
                  copyText(o.validade) + "\n";
    pg.copyIn("COPY data.ordemproducao (anoordemproducao, numeroordemproducao, codigofilial, validadeordemproducao) FROM STDIN",
              orders);
    for (const ItemOrdemProducao& i : shop.itensOrdem)
        items += std::to_string(i.ano) + "\t" + std::to_string(i.numero) + "\t" + std::to_string(i.item) + "\t" +
                 std::to_string(i.produto) + "\t" + copyText(i.quantidade) + "\t" + copyText(i.fatorCorrecao) + "\t" +
                 (i.pesado ? "t" : "f") + "\n";
    // The items know their product but not its group, so they pass through a helper table and are
    // completed by a join. A table left from an interrupted run would make the CREATE fail. The
    // schema must exist already; runBench creates it.
    pg.exec("DROP TABLE IF EXISTS bench_copy.itens_ordem");
    pg.exec("CREATE TABLE bench_copy.itens_ordem (ano integer, numero integer, item integer, produto bigint,"
            " quantidade double precision, fator double precision, pesado boolean)");
    pg.copyIn("COPY bench_copy.itens_ordem FROM STDIN", items);
    // An item whose order or product is not in the target falls out of the joins. For a weighed
    // item of quantity 10 and factor 2, 10 is committed and weighed, and the quantity without
    // factor is 5. One not yet weighed has 0 committed and nulls for the lot, the weight and the
    // quantity without factor. A weighed item whose branch has no lot of the product also gets a
    // null lot.
    pg.exec(
        "INSERT INTO data.itemordemproducao (anoordemproducao, numeroordemproducao, itemordemproducao, codigogrupo,"
        " codigoproduto, loteinterno, quantidadeunidadeestoque, quantidadecomprometidalote,"
        " quantidadesemfatoritemordem, quantidadepesadaitemordem, fatorcorrecaoitemordem)"
        " SELECT s.ano, s.numero, s.item, p.codigogrupo, p.codigoproduto,"
        " CASE WHEN s.pesado THEN (SELECT min(l.loteinterno) FROM data.lote l WHERE l.codigogrupo = p.codigogrupo"
        " AND l.codigoproduto = p.codigoproduto AND l.codigofilial = o.codigofilial) END,"
        " s.quantidade, CASE WHEN s.pesado THEN s.quantidade ELSE 0 END,"
        " CASE WHEN s.pesado THEN s.quantidade / s.fator END, CASE WHEN s.pesado THEN s.quantidade END, s.fator"
        " FROM bench_copy.itens_ordem s"
        " JOIN data.ordemproducao o ON o.anoordemproducao = s.ano AND o.numeroordemproducao = s.numero"
        " JOIN data.produto p ON p.codigoproduto = s.produto");
    pg.exec("DROP TABLE bench_copy.itens_ordem");
}

// The generator may have run in this process: the migrations' own peak is
// measured from a reset of the kernel's high-water mark (0 where there is none).
void resetPeakRss() {
    // Writing 5 to this file sets the high-water mark back to the memory in use now. If the file
    // cannot be opened nothing happens, and the peak goes on counting from earlier.
    std::ofstream clear("/proc/self/clear_refs");
    if (clear) clear << "5";
}
// The field is matched at the start of its line, colon included. stol skips the blanks before the
// number and stops at the unit after it. 0 means the field or the file is not there.
long statusKb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
    return 0;
}
// The highest value since the last reset, while rssKb gives the value at this moment; an area's
// growth is read from the two together.
long peakRssSinceReset() { return statusKb("VmHWM:"); }
long rssKb() { return statusKb("VmRSS:"); }

}  // namespace

// Answers the questions an area asks while it runs. A question for a group code gets the
// raw-material group from the page, and this is tested first, so it wins even if the prompt also
// holds a list. The answer is queued before the base class is called, which then handles the
// question as it does a scripted one. A prompt of neither kind queues an empty answer.
std::optional<std::string> Technician::input(const std::string& caption, const std::string& prompt,
                                             const std::string& value) {
    std::optional<std::string> answer;
    const std::size_t list = prompt.find("\r\n");
    if (prompt.find("Informe um código de grupo") != std::string::npos) {
        answer = options_.text("ed_GrupoMateriaPrima");
    } else if (list != std::string::npos) {
        // Takes the first word of the first line after the prompt's first line break and accepts
        // it if it is all digits. From "Escolha:\r\n12 BASE" the answer is 12; from a line
        // beginning with a word there is none.
        std::string first = prompt.substr(list + 2);
        first = first.substr(0, first.find(' '));
        if (!first.empty() && first.find_first_not_of("0123456789") == std::string::npos) answer = first;
    }
    inputAnswers.push_back(answer);
    return ScriptedUI::input(caption, prompt, value);
}

void Technician::progressChanged(const ProgressState& state) {
    // The callback is optional; calling an unset std::function would throw.
    if (onProgress) onProgress(state);
}

// Sets the pages as one run of the whole shop needs them. The checks do not decide what runBench
// runs, as it walks the run table itself; they are for code that reads the options.
Options pagesForTheShop() {
    Options options = Options::defaults();
    for (const RunRow& row : runTable())
        if (built(row) && std::string(row.option) != "cb_Grupo" && std::string(row.option) != "cb_Acabado")
            options.setChecked(row.option, true);
    // An upper end meant to take in the whole shop. It still fits in 32 bits; a longer number
    // would be read as 0 and the range would be empty.
    options.setText("ed_ClienteFim", "999999999");
    options.setText("ed_DataInicial", "01/01/2020");
    options.setText("ed_DataFinal", "31/12/2024");
    // Written with a decimal comma, as on the page.
    options.setText("ed_Dolar", "5,12");
    options.setText("ed_Paralelo", "5,30");
    setLotPages(options);
    return options;
}

// Asks the target for its group codes, so the groups must be in: the column searched by the last
// line is added by the groups' area.
void fillGroupEdits(Options& options, Engine& engine, TargetConnection& target) {
    engine.cb_ProdutoClick(options);
    engine.cb_FormulaPadraoClick(options);
    options.setText("Ed_CodigoGrupoDescricaoProduto", rawMaterialGroup(target));
}

// For a target that already holds the groups. runBench cannot use it, since it starts before them
// and fills the group edits half-way.
Options optionsForEveryArea(Engine& engine, TargetConnection& target) {
    Options options = pagesForTheShop();
    fillGroupEdits(options, engine, target);
    return options;
}

// Steps a person would take in the target between two areas. The caller runs them before it counts
// and before it starts the clock, so they are not charged to the area.
void beforeArea(const std::string& option, TargetConnection& target) {
    if (option == "cb_Lote") classifyGroups(target);
    if (option == "cb_venda") classifySalePackaging(target);
}

// Pairs each area's tables with the name under which their figures are kept; an area with several
// tables has one name for each. The texts with "(rewritten)" must agree with the suffix runBench
// adds. Built on the first call and then shared, so the reference stays valid until the program
// ends.
const std::map<std::string, std::vector<Written>>& writtenByArea() {
    static const std::map<std::string, std::vector<Written>> written = {
        {"cb_Grupo", {{"grupo", "cb_Grupo"}}},
        {"cb_GrupoAcabado", {{"grupo", "cb_GrupoAcabado"}}},
        {"cb_Fornecedor", {{"fornecedor", "cb_Fornecedor"}}},
        {"cb_Produto", {{"produto", "cb_Produto"}}},
        {"cb_CodigoBarra", {{"produtocodigobarra", "cb_CodigoBarra"}}},
        {"cb_Medico", {{"medico", "cb_Medico"}}},
        {"cb_Cliente", {{"cliente", "cb_Cliente"}, {"paciente", "cb_Cliente/pacientes"}}},
        {"cb_formafarmaceutica", {{"formafarmaceutica", "cb_formafarmaceutica"}}},
        {"cb_FormulaPadrao", {{"formulapadrao", "cb_FormulaPadrao"}, {"itemformulapadrao", "cb_FormulaPadrao/itens"}}},
        {"cb_FormulaPadraoOficinais",
         {{"formulapadrao", "cb_FormulaPadraoOficinais"}, {"itemformulapadrao", "cb_FormulaPadraoOficinais/itens"}}},
        {"cb_FormulaPadraoConjugada",
         {{"formulapadrao", "cb_FormulaPadraoConjugada"}, {"itemformulapadrao", "cb_FormulaPadraoConjugada/itens"}}},
        {"cb_Lote", {{"lote", "cb_Lote"}, {"filial", "cb_Lote/filial"}}},
        {"cb_LoteSemiAcabado", {{"lote", "cb_LoteSemiAcabado"}}},
        {"cb_LoteEmbalagem", {{"lote", "cb_LoteEmbalagem"}}},
        {"cb_LoteHomeopatia", {{"lote", "cb_LoteHomeopatia"}}},
        {"cb_Convenio", {{"convenio", "cb_Convenio"}}},
        {"cb_enderecoEntregaCliente", {{"cliente_endereco_entrega", "cb_enderecoEntregaCliente"}}},
        {"cb_venda",
         {{"venda", "cb_venda"},
          {"formulavenda", "cb_venda/formulas"},
          {"itemformulavenda", "cb_venda/itens"},
          {"embalagemformula", "cb_venda/embalagens"},
          {"paciente", "cb_venda/pacientes"},
          {"medico", "cb_venda/medicos"},
          {"filial", "cb_venda/filiais"},
          {"produto", "cb_venda/produtos"}}},
        {"cb_atualizapreco", {{"produto (rewritten)", "cb_atualizapreco"}}},
        {"cb_descricaorotulo", {{"produto (rewritten)", "cb_descricaorotulo"}}},
        {"cb_DescricaoProduto", {{"produto (rewritten)", "cb_DescricaoProduto"}}},
        {"cb_CustoVendaProduto", {{"produto (rewritten)", "cb_CustoVendaProduto"}}},
        {"cb_estoqueminimo", {{"produto (rewritten)", "cb_estoqueminimo"}}},
        {"cb_incompatibilidade", {{"incompatibilidade", "cb_incompatibilidade"}}},
        {"cb_AcertaSinonimo", {{"sinonimo", "cb_AcertaSinonimo"}}},
        // The lot-state corrections are the bench's own: a
        // run needs the production orders the bench puts in the target first.
    };
    return written;
}

// A rewritten row has a new version.
void snapshotVersions(TargetConnection& target, const std::string& table, const std::string& key) {
    // xmin is the transaction that wrote a row's current version, and an UPDATE changes it. The
    // snapshot is named after the table alone and replaced at the next call, so it must be taken
    // right before the area and used before another area rewrites the same table.
    target.execute("CREATE SCHEMA IF NOT EXISTS bench_copy");
    target.execute("DROP TABLE IF EXISTS bench_copy.\"versions_" + table + "\"");
    target.execute("CREATE TABLE bench_copy.\"versions_" + table + "\" AS SELECT " + key +
                   ", xmin::text AS version FROM data.\"" + table + "\"");
}
long long keepRewritten(TargetConnection& target, const std::string& table, const std::string& copyName,
                        const std::string& key) {
    // The join on the key leaves out rows the area added, which have no earlier version, and rows
    // it deleted. What remains are rows whose version changed, including those written again with
    // equal values. t.* keeps the columns in the table's order, which the later COPY into a table
    // of the same shape needs.
    target.execute("DROP TABLE IF EXISTS bench_copy.\"" + copyName + "\"");
    target.execute("CREATE TABLE bench_copy.\"" + copyName + "\" AS SELECT t.* FROM data.\"" + table +
                   "\" t JOIN bench_copy.\"versions_" + table + "\" v USING (" + key +
                   ") WHERE t.xmin::text <> v.version");
    return target.query("SELECT count(*) FROM bench_copy.\"" + copyName + "\"").first().at(0).asInt();
}

// The whole measurement, in two passes over the run table's areas. The first must finish before
// the second starts, so that reading and copying for comparison do not disturb the migration. The
// target has to be fresh, because the one scripted answer is for its first preparation.
BenchResult runBench(const ConnectionSettings& sourceDb, const ConnectionSettings& targetDb, const std::string& workDir,
                     const Shop& shop) {
    BenchResult result;
    // The run takes place in workDir, where files written by a relative path then end up; the
    // caller's directory is put back at the end.
    const fs::path previous = fs::current_path();
    fs::create_directories(workDir);
    fs::current_path(workDir);

    SourceConnection source;
    TargetConnection target;
    source.connect(sourceDb);
    target.connect(targetDb);
    MigrationLog log((fs::path(workDir) / MigrationLog::fileName()).string());
    Options options = pagesForTheShop();
    Technician ui(options);
    ui.answers = {true};  // the first clean-up of a fresh target
    if (!MigrationControl(target, ui).PrepararBancoDestino()) throw std::runtime_error("the target preparation failed");
    // Leaves no scripted answer over that a question in a later area could take by mistake.
    ui.answers.clear();
    // Holds the bench's helper tables. Being outside the data schema, they are not among the
    // tables counted for an area.
    target.execute("CREATE SCHEMA IF NOT EXISTS bench_copy");
    Context ctx{target, source, ui, log, options};
    Engine engine(target, source, ui, log);
    // Made after the pages are filled, since the plans copy the branches, dates and customer range
    // out of the options.
    std::map<std::string, AreaPlan> plan = plans(options);
    // By option and then by table. The counts before an area are used twice: for its growth here,
    // and in the second pass to skip the rows that were there already.
    std::map<std::string, std::map<std::string, long long>> before, after;

    log.IniciarLog();
    resetPeakRss();
    // Each area's own peak is measured from a reset at its start; the run's
    // is the highest of them and of what the bench does between them.
    long peakKb = 0;
    const auto runStarted = Clock::now();
    for (const RunRow& row : runTable()) {
        AreaResult a;
        a.option = row.option;
        a.caption = row.caption;
        const AreaPlan& p = plan[row.option];
        if (!built(row)) {
            a.note = "not built";
        } else if (!p.skip.empty()) {
            a.note = p.skip;
        } else {
            // The order of the next steps matters. What the bench itself changes comes first, then
            // the row versions, then the counts, so that the production orders and the group types
            // are not taken for the area's work.
            beforeArea(row.option, target);
            if (std::string(row.option) == "cb_DefineLoteOrdem") putProductionOrders(targetDb, shop);
            for (const auto& [table, key] : p.rewrites) snapshotVersions(target, table, key);
            before[a.option] = tableCounts(target);
            const auto stats0 = target.stats();
            const SourceConnection::Stats src0 = source.stats();
            const std::size_t messages0 = ui.messages.size();
            // The peak reached since the last reset has to be saved first, because the reset below
            // would lose it.
            peakKb = std::max(peakKb, peakRssSinceReset());
            a.startRssKb = rssKb();
            resetPeakRss();
            const auto t0 = Clock::now();
            for (const RoutineRef& r : row.routines) {
                // Called before each routine and not once per row, so a row with two routines
                // begins twice.
                ctx.novaArea();
                r.fn(ctx);
            }
            a.seconds = since(t0);
            a.peakRssKb = peakRssSinceReset();
            a.ran = true;
            // Read before the tables are counted again, as those queries go through the same
            // connection and would be added to the area's figures.
            a.targetRoundTrips = target.stats().roundTrips - stats0.roundTrips;
            a.targetStatements = target.stats().statements - stats0.statements;
            a.sourceStatements = source.stats().statements - src0.statements;
            a.sourceFetches = source.stats().fetches - src0.fetches;
            // Only the first message the area showed is kept, as a hint for the report.
            if (ui.messages.size() > messages0) a.note = ui.messages[messages0];
            after[a.option] = tableCounts(target);
            for (const auto& [table, n] : after[a.option]) {
                bool own = std::find(p.ownTables.begin(), p.ownTables.end(), table) != p.ownTables.end();
                // With 100 rows before and 130 after, the area wrote 30. For a table the area
                // empties first, the count afterwards is taken as it stands.
                long long grown = own && p.clearsOwnTables ? n : n - before[a.option][table];
                // A table that is not the area's own is listed only if it grew. One that shrank
                // would give a negative number, so an own table is shown with 0 then.
                if (grown > 0 || own) a.written.push_back({table, std::max(0LL, grown)});
            }
            // Done before the next area, which may rewrite the same rows and would hide this one's
            // versions. The third value marks the entry, so the second pass reads the kept copy
            // and not the live table.
            for (const auto& [table, key] : p.rewrites)
                a.written.push_back(
                    {table + kRewritten, keepRewritten(target, table, rewrittenCopy(a.option, table), key), true});
            // The group edits are filled once the groups are in, as the
            // window does when the boxes are checked after the groups' run.
            if (a.option == "cb_Grupo") fillGroupEdits(options, engine, target);
        }
        // Also for areas that did not run: their line in the report gives the reason.
        result.areas.push_back(a);
    }
    result.migrationSeconds = since(runStarted);
    log.FinalizarLog();
    // Takes in the stretch after the last area's reset, which has not been added to the maximum
    // yet.
    result.peakRssKb = std::max(peakKb, peakRssSinceReset());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    result.processPeakRssKb = usage.ru_maxrss;

    // The limits: the same source rows read bare, the written rows copied.
    Pg pg(targetDb);
    pg.exec("CREATE SCHEMA IF NOT EXISTS bench_copy");
    // Lets the selects of the target passes name their tables without a schema. Sort of the
    // opposite holds for the bench's own tables, which are written with theirs.
    pg.exec("SET search_path = data");
    for (AreaResult& a : result.areas) {
        if (!a.ran) continue;
        const AreaPlan& p = plan[a.option];
        // A connection of its own for each area, opened before the clock starts, so connecting is
        // not part of the read time.
        SourceConnection reader;
        reader.connect(sourceDb);
        const auto t0 = Clock::now();
        // Reads a cursor to its end and asks for each column of each row, so that fetching the
        // values is included in the time. The row is counted first and then handed on, if there is
        // someone to take it.
        auto readAll = [&](SourceCursor& cursor, const std::function<void(const Row&)>& each) {
            const std::size_t columns = cursor.columns().size();
            while (cursor.next()) {
                Row r = cursor.row();
                for (std::size_t i = 0; i < columns; ++i) (void)r.at(i);
                ++a.sourceRows;
                if (each) each(r);
            }
        };
        for (std::size_t s = 0; s < p.statements.size(); ++s) {
            const SourceStatement& st = p.statements[s];
            SourceCursor cursor = reader.open(st.sql, st.params);
            std::vector<Value> block;
            // Runs the per-block select for the products gathered so far and empties the block.
            // Three products give "(:C0, :C1, :C2)" with the values bound in that order. An empty
            // block returns at once, which also protects plans that have no such select, since
            // nothing is ever put in their block.
            auto perBlock = [&] {
                if (block.empty()) return;
                std::string list;
                for (std::size_t i = 0; i < block.size(); ++i) list += (i ? ", :C" : "(:C") + std::to_string(i);
                SourceCursor c = reader.open(p.perBlock(list + ")"), Params::positional(block));
                // These rows count as source rows too. The outer cursor is still open meanwhile,
                // so the connection has two cursors at this point.
                readAll(c, {});
                block.clear();
            };
            std::function<void(const Row&)> each;
            if (s == 0 && p.perBlock)
                each = [&](const Row& r) {
                    // A null code could match no product, so it takes no place in the list.
                    if (!r["CDPRO"].isNull()) block.push_back(r["CDPRO"]);
                    // Blocks have the size the migration uses, so that the bare read sends lists
                    // of the same length.
                    if (block.size() == kBlocoOrigem) perBlock();
                };
            readAll(cursor, each);
            // The last block is seldom full. With blocks of 100 and 250 products, the loop sends
            // two and this call sends the remaining 50.
            perBlock();
        }
        for (const std::string& sql : p.targetReads) {
            // In COPY's text format a line break inside a value is written as an escape, so the
            // number of line feeds is the number of rows. They are added to the source rows
            // because they are the area's input.
            const std::string rows = pg.copyOut("COPY (" + sql + ") TO STDOUT");
            a.sourceRows += std::count(rows.begin(), rows.end(), '\n');
        }
        a.readSeconds = since(t0);
        for (const TableGrowth& g : a.written) {
            // There is nothing to load, and the area's copy time stays as it was.
            if (g.rows == 0) continue;
            // The same rule as for the growth: if the area emptied the table first, its rows begin
            // at the first one and none are skipped.
            const bool whole = p.clearsOwnTables &&
                               std::find(p.ownTables.begin(), p.ownTables.end(), g.table) != p.ownTables.end();
            long long skip = whole ? 0 : before[a.option][g.table];
            // Rows come back in the order they were stored; the area's are the last ones.
            const std::string table = g.rewritten ? g.table.substr(0, g.table.size() - kRewritten.size()) : g.table;
            // With 10 rows before the area and 5 written by it, OFFSET 10 LIMIT 5 picks its rows;
            // the limit leaves out what later areas added behind them. Rewritten rows lie anywhere
            // in their table, so they are read from the copy kept in the first pass.
            const std::string from = g.rewritten ? "bench_copy." + quoted(rewrittenCopy(a.option, table))
                                                 : "data." + quoted(g.table) + " OFFSET " + std::to_string(skip) +
                                                       " LIMIT " + std::to_string(g.rows);
            std::string rows = pg.copyOut("COPY (SELECT * FROM " + from + ") TO STDOUT");
            const std::string like = "data." + quoted(table);
            std::string copy = "bench_copy." + quoted(a.option + "_" + table + (g.rewritten ? "_rewritten" : "") + "_copy");
            pg.exec("DROP TABLE IF EXISTS " + copy);
            // LIKE without options takes over the columns and their NOT NULL rules but no indexes
            // or keys, so the load measures little more than writing the rows.
            pg.exec("CREATE TABLE " + copy + " (LIKE " + like + ")");
            const auto c0 = Clock::now();
            // The only step inside the clock: fetching the rows and creating the table are not
            // part of the limit.
            pg.copyIn("COPY " + copy + " FROM STDIN", rows);
            a.copySeconds += since(c0);
            a.copiedRows += g.rows;
        }
    }
    fs::current_path(previous);
    return result;
}

namespace {

// A fixed number of decimals with a comma, as the printed report shows them: 3.14159 with two
// decimals gives "3,14".
std::string num(double v, int decimals) {
    std::ostringstream s;
    s << std::fixed << std::setprecision(decimals) << v;
    std::string t = s.str();
    for (char& c : t)
        if (c == '.') c = ',';
    return t;
}

// A message may have several lines, which would break the table and the CSV. "\r\n" becomes two
// blanks.
std::string oneLine(std::string s) {
    for (char& c : s)
        if (c == '\r' || c == '\n') c = ' ';
    return s;
}

// A dash stands for a rate that cannot be worked out because no time was measured.
std::string rate(long long rows, double seconds) { return seconds > 0 ? num(rows / seconds, 0) : "-"; }

}  // namespace

// One line per area, then the totals. setw holds for the next item only, so the widths of the
// heading and of the rows are given separately and must be changed together.
void printTable(std::ostream& out, const BenchResult& r) {
    out << std::left << std::setw(26) << "area" << std::right << std::setw(10) << "source" << std::setw(10) << "written"
        << std::setw(9) << "seconds" << std::setw(10) << "rows/s" << std::setw(10) << "tgt RT" << std::setw(8)
        << "RT/row" << std::setw(9) << "src st" << std::setw(10) << "src fetch" << std::setw(8) << "read s" << std::setw(8) << "copy s"
        << std::setw(8) << "ratio" << "\n";
    for (const AreaResult& a : r.areas) {
        out << std::left << std::setw(26) << a.option << std::right;
        if (!a.ran) {
            out << "  (" << a.note << ")\n";
            continue;
        }
        // The least time for the same rows: reading them and loading them, nothing else. An area
        // that took 12 s against a limit of 4 s shows the ratio 3,0.
        const double limit = a.readSeconds + a.copySeconds;
        // The rate is taken from the larger of the two row counts, so an area that reads much and
        // writes little is judged by what it read, and the other way round.
        out << std::setw(10) << a.sourceRows << std::setw(10) << a.writtenRows() << std::setw(9) << num(a.seconds, 2)
            << std::setw(10) << rate(std::max(a.sourceRows, a.writtenRows()), a.seconds) << std::setw(10)
            << a.targetRoundTrips << std::setw(8) << (a.writtenRows() > 0 ? num(a.roundTripsPerRow(), 3) : "-")
            << std::setw(9) << a.sourceStatements << std::setw(10) << a.sourceFetches << std::setw(8)
            << num(a.readSeconds, 2) << std::setw(8) << num(a.copySeconds, 2) << std::setw(8)
            << (limit > 0 ? num(a.seconds / limit, 1) : "-") << "\n";
        if (!a.note.empty()) out << "    shown: " << oneLine(a.note) << "\n";
    }
    // Sums over the areas that ran; the others have no times to add.
    double migrated = 0, limits = 0;
    long long trips = 0, written = 0;
    for (const AreaResult& a : r.areas)
        if (a.ran) {
            migrated += a.seconds;
            limits += a.readSeconds + a.copySeconds;
            trips += a.targetRoundTrips;
            written += a.writtenRows();
        }
    // The overall ratio is that of the sums and not the mean of the ratios, so long areas weigh
    // more: 10 s against 2 and 1 s against 1 give 11 / 3, or 3,7. Memory is divided as whole
    // numbers, so the megabytes are rounded down.
    out << "total: migration " << num(migrated, 2) << " s, read + COPY " << num(limits, 2) << " s, ratio "
        << (limits > 0 ? num(migrated / limits, 1) : "-") << "; " << written << " rows written in " << trips
        << " target round trips (" << (written > 0 ? num(static_cast<double>(trips) / written, 3) : "-")
        << " per row); peak resident memory " << r.peakRssKb / 1024 << " MB (the process's, generator included, "
        << r.processPeakRssKb / 1024 << " MB)\n";
    // Stays null when no area ran, and the line is then left out. Between equal peaks the earlier
    // area is kept.
    const AreaResult* highest = nullptr;
    for (const AreaResult& a : r.areas)
        if (a.ran && (!highest || a.peakRssKb > highest->peakRssKb)) highest = &a;
    if (highest)
        out << "highest area peak: " << highest->option << ", from " << highest->startRssKb / 1024 << " to "
            << highest->peakRssKb / 1024 << " MB\n";
}

// The same figures for further processing, without the table's rounding. Numbers go out directly
// and not through num, because its decimal comma would split a field in two.
void writeCsv(const std::string& path, const BenchResult& r) {
    std::ofstream out(path);
    if (!out) throw std::runtime_error("cannot write " + path);
    out << "area,ran,source_rows,written_rows,seconds,rows_per_second,target_round_trips,target_statements,"
           "round_trips_per_written_row,source_statements,source_fetches,read_seconds,copy_seconds,ratio,"
           "start_rss_kb,peak_rss_kb,note\n";
    for (const AreaResult& a : r.areas) {
        const double limit = a.readSeconds + a.copySeconds;
        std::string note = oneLine(a.note);
        // The note is the one field in double quotes, so a double quote inside it becomes a single
        // one and cannot end the field early.
        for (char& c : note)
            if (c == '"' || c == '\n') c = '\'';
        // Fields follow the order of the heading above, and a new one must be added at the same
        // position in both. Areas that did not run are written as well, with 0 in the second field
        // and the reason in the note.
        out << a.option << "," << (a.ran ? 1 : 0) << "," << a.sourceRows << "," << a.writtenRows() << "," << a.seconds
            << "," << (a.seconds > 0 ? std::max(a.sourceRows, a.writtenRows()) / a.seconds : 0) << ","
            << a.targetRoundTrips << "," << a.targetStatements << "," << a.roundTripsPerRow() << "," << a.sourceStatements << "," << a.sourceFetches
            << "," << a.readSeconds << "," << a.copySeconds << "," << (limit > 0 ? a.seconds / limit : 0) << ","
            << a.startRssKb << "," << a.peakRssKb << ",\""
            << note << "\"\n";
    }
    // Two closing lines with a name and a value each. They do not have the columns of the heading,
    // so a program that reads the file must treat them apart.
    out << "peak_rss_kb," << r.peakRssKb << "\n";
    out << "process_peak_rss_kb," << r.processPeakRssKb << "\n";
}

}  // namespace rd::bench
