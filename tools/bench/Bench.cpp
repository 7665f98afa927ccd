#include "Bench.h"

#include "data/MigrationControl.h"
#include "data/SourceConnection.h"
#include "data/TargetConnection.h"
#include "harness/ScriptedUI.h"
#include "migration/catalogue/ProdutoOrigem.h"
#include "migration/engine/Context.h"
#include "migration/engine/Engine.h"
#include "migration/engine/MigrationLog.h"
#include "migration/engine/Options.h"
#include "migration/engine/RunTable.h"

#include <libpq-fe.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <ostream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace rd::bench {

long long AreaResult::writtenRows() const {
    long long n = 0;
    for (const TableGrowth& g : written) n += g.rows;
    return n;
}

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The counters of the source connection, where this build's connection keeps them.
template <class Connection>
std::pair<long long, long long> sourceCounters(const Connection& c) {
    if constexpr (requires { c.stats().statements; c.stats().fetches; })
        return {static_cast<long long>(c.stats().statements), static_cast<long long>(c.stats().fetches)};
    else
        return {-1, -1};
}

struct SourceStatement {
    std::string sql;
    Params params;
};

// What the bench knows of an area beyond the run table: the selects its
// migration walks (the same texts), and the target tables that are its own.
struct AreaPlan {
    std::vector<SourceStatement> statements;
    std::vector<std::string> ownTables;
    bool clearsOwnTables = false;
    std::string skip;  // non-empty: generated but not run, and why
};

const char* const kLista = "(1,2,3,6,8,14,18,19,20,21,22,23,25,28,29,31,33,34,35,36,38,40,41,42,44,45,47)";

AreaPlan area(std::vector<SourceStatement> statements, std::vector<std::string> ownTables, bool clears = false) {
    AreaPlan a;
    a.statements = std::move(statements);
    a.ownTables = std::move(ownTables);
    a.clearsOwnTables = clears;
    return a;
}

std::map<std::string, AreaPlan> plans(const Options& options) {
    std::map<std::string, AreaPlan> p;
    p["cb_Grupo"] = area({{"select cast(CD_GRUPO as integer) as CODIGOGRUPO, cast(DS_GRUPO as varchar(50)) as DESCRICAOGRUPO, "
                       "0 as TIPOGRUPO, 0 as COMISSAOGRUPO, 0 as PERCENTUALDESCONTOGRUPO, "
                       "cast(cast(CD_GRUPO as integer) as varchar(4)) as SETORFC from T_GRUPO order by CD_GRUPO", {}}},
                     {"grupo"});
    p["cb_GrupoAcabado"] = area({{std::string("select cast(tmp.tip_grupo as varchar(1)) as SETORFC, tmp.cod_grupo as CODIGOGRUPO, "
                                          "cast(tmp.nom_grupo as varchar(50)) as DESCRICAOGRUPO, 2 as TIPOGRUPO, 0 as PERCENTUALDESCONTOGRUPO, "
                                          "0 as COMISSAOGRUPO from (select distinct cast('A' as varchar(1)) as tip_grupo, "
                                          "(gr.cod_grupo + 10) as cod_grupo, gr.nom_grupo from cadgrpro gr where gr.cod_grupo in ") +
                                  kLista + ") tmp order by tmp.cod_grupo", {}}},
                            {"grupo"});
    p["cb_Fornecedor"] = area({{"select CD_FORNECEDOR as FORN_ID, RS_FORNECEDOR as FORN_RAZAO, NM_FORNECEDOR as FORN_FANTASIA, "
                            "NR_CNPJ as FORN_CNPJ, NR_CPF as CPFFORNECEDOR, NR_INSC_ESTADUAL as FORN_IE, DS_ENDERECO as FORN_ENDERECO, "
                            "NR_FORNECEDOR as FORN_NUMEROENDERECO, DS_OBSERVACAO as FORN_OBS, "
                            "substring(cast(NR_CEP as integer) from 1 for 8) as FORN_CEP, cast(null as varchar(4)) as FORN_DDD, "
                            "NR_TELEFONE as FORN_FONE1, NR_TELEFONE_CONTATO as FORN_FONE2, NM_CONTATO as FORN_CONTATO, "
                            "DS_HOMEPAGE as HOMEPAGE, DS_EMAIL as FORN_EMAIL, NM_BAIRRO as BAIRRO, NM_CIDADE as CIDADE, NM_UF as UF "
                            "from T_FORNECEDOR order by CD_FORNECEDOR", {}}},
                          {"fornecedor"});
    p["cb_Produto"] = area({{ProdutoOrigem::sqlDadosProduto(), {}}}, {"produto"});
    p["cb_Acabado"].skip = "its statement is written for the finished-goods server, not for Firebird";
    p["cb_DefineLoteOrdem"].skip = "rewrites target rows only; the generated shop has no production orders yet";
    p["cb_LoteUso"].skip = "rewrites target rows only: no source read or COPY to compare with";
    p["cb_CodigoBarra"] = area({{std::string("select cast((pr.cod_grupo + 10) as numeric) as codigogrupo, "
                                         "cast(cb.cod_reduzido as numeric) as codigoproduto, cast(cb.cod_barra as varchar(14)) as codigobarra "
                                         "from cadcdbar cb, cadprodu pr where pr.cod_reduzido = cb.cod_reduzido and pr.cod_grupo in ") + kLista, {}}},
                           {"produtocodigobarra"});
    p["cb_Medico"] = area({{"select cast(CD_ESPECIALIZACAO as integer) as GEN_ID, DS_ESPECIALIZACAO as GEN_DESC "
                        "from T_ESPECIALIZACAO order by CD_ESPECIALIZACAO", {}},
                       {"select cast(CD_MEDICO as integer) as cod_medico, cast(substring(NR_CRM from 1 for 10) as varchar(10)) as num_crm, "
                        "cast(substring(NM_MEDICO from 1 for 50) as varchar(50)) as nom_medico, cast(DS_ENDERECO as varchar(50)) as end_medico, "
                        "cast(NM_BAIRRO as varchar(50)) as BAIRRO, cast(NM_CIDADE as varchar(50)) as CIDADE, cast(NM_UF as varchar(2)) as UF, "
                        "cast(substring(NR_CEP from 1 for 8) as varchar(8)) as CEP, cast(substring(NR_TELEFONE from 1 for 20) as varchar(20)) as FONE1, "
                        "cast(NR_TELEFONE_CELULAR as varchar(20)) as FONE2, cast(substring(DS_EMAIL from 1 for 60) as varchar(60)) as EMAIL, "
                        "cast(DT_ANIVERSARIO as varchar(30)) as DATANASC, cast(NM_UF_CONSELHO as varchar(2)) as est_crm "
                        "from T_MEDICO order by CD_MEDICO", {}},
                       // Walked per doctor by the migration; here in one pass.
                       {"select cast(CD_MEDICO as integer) as cod_medico, cast(CD_ESPECIALIZACAO as integer) as cod_especialid "
                        "from T_MEDICO_ESPECIALIZACAO where CD_ESPECIALIZACAO IS NOT NULL", {}}},
                      {"medico", "especialidade", "especialidademedico"});
    p["cb_Cliente"] = area({{"select c.CD_CLIENTE as CLI_ID, c.NM_CLIENTE as CLI_RAZAO, coalesce(c1.NR_CPF, c2.NR_CNPJ) as CLI_CPF_CNPJ, "
                         "cast(c1.NR_RG as varchar(20)) as CLI_RG_IE, c.DS_ENDERECO as CLI_ENDERECO, "
                         "substring(cast(c.NR_CEP as integer) from 1 for 8) as CLI_CEP, c.NR_TELEFONE as CLI_FONE1, "
                         "c.NR_TELEFONE_CELULAR as CLI_FONE2, c.DS_OBSERVACOES as CLI_OBS, "
                         "cast(substring(c.NR_ENDERECO from 1 for 7) as varchar(7)) as CLI_NUMERO, c.DS_COMPLEMENTO as CLI_COMPLEMENTO, "
                         "c.DT_NASCIMENTO as DT_NASCIMENTO, c.DS_EMAIL as DS_EMAIL, c.NM_BAIRRO as BAIRRO, c.NM_CIDADE as CIDADE, c.NM_UF as UF "
                         "from T_CLIENTE c left join T_CLIENTE_PES_FISICA c1 on (c.CD_CLIENTE = c1.CD_CLIENTE) "
                         "left join T_CLIENTE_PES_JURIDICA c2 on (c.CD_CLIENTE = c2.CD_CLIENTE) order by c.CD_CLIENTE", {}},
                        {"select CD_PACIENTE as IDPACIENTE, CD_CLIENTE as CODIGOCLIENTE, substring(NM_PACIENTE from 1 for 60) as NOME, "
                         "substring(NM_PACIENTE from 1 for 30) as NOMEROTULO, DT_NASCIMENTO as DATANASCIMENTO, "
                         "case when (ID_SEXO = 'M') then 0 when (ID_SEXO = 'F') then 1 else null end as GENERO, "
                         "NR_RG as RG, NR_CPF as CPFCNPJ from T_PACIENTE where ID_SITUACAO = 'A' order by CD_CLIENTE", {}}},
                       {"cliente", "paciente"});
    p["cb_formafarmaceutica"] = area({{"select cast(f1.NR_ORDEM as integer) as CODIGOFORMA, "
                                   "cast(f1.DS_FORMA_FARMACEUTICA as varchar(50)) as DESCRICAOFORMA, "
                                   "cast(f1.QT_DIAS_VALIDADE as integer) as VALIDADEFORMA, cast(f1.VL_MINIMO as numeric(12,2)) as VALORMINIMOFORMA, "
                                   "f1.ID_FORMA_FARMACEUTICA as ID_FORMA_FARMACEUTICA from T_TIPO_FORMA_FARMACEUTICA f1 "
                                   "where ID_ATIVO = 'S' order by f1.NR_ORDEM", {}}},
                                 {"formafarmaceutica"}, true);
    p["cb_Convenio"] = area({{"select * from public.cadconve", {}}}, {"convenio"});
    Params faixa{{"CODIGOINICIO", Value(std::stoll(options.text("ed_ClienteInicio")))},
                 {"CODIGOFIM", Value(std::stoll(options.text("ed_ClienteFim")))}};
    p["cb_enderecoEntregaCliente"] = area({{"select CDCLI, OCENDER, DESCREND, ENDER, ENDNR, ENDCP, BAIRR, NRCEP, ENDRF, MUNIC, UNFED, "
                                        "NRDDD, NRTEL, RAMAL, NRDDD2, NRTEL2, RAMAL2, NRDDDFAX, NRFAX, RAMALFAX, CTATO, "
                                        "CDREG, INDMALADIR, LATITUDE, LONGITUDE, OBSENTREGA, CDMUNIBGE, HRALT, DTALT "
                                        "from FC07200 where CDCLI between :CODIGOINICIO and :CODIGOFIM order by CDCLI, OCENDER", faixa}},
                                      {"cliente_endereco_entrega"});
    return p;
}

std::vector<std::string> dataTables(TargetConnection& t) {
    std::vector<std::string> names;
    ResultSet rs = t.query(
        "select c.relname from pg_class c join pg_namespace n on n.oid = c.relnamespace "
        "where n.nspname = 'data' and c.relkind = 'r' order by c.relname");
    for (std::size_t i = 0; i < rs.rowCount(); ++i) names.push_back(rs.row(i).at(0).asText());
    return names;
}

std::map<std::string, long long> tableCounts(TargetConnection& t) {
    std::map<std::string, long long> counts;
    for (const std::string& name : dataTables(t))
        counts[name] = t.query("select count(*) from data.\"" + name + "\"").first().at(0).asInt();
    return counts;
}

// A plain libpq connection for the COPY measurement.
class Pg {
public:
    explicit Pg(const ConnectionSettings& s) {
        const char* keys[] = {"host", "port", "dbname", "user", "password", "client_encoding", "options", nullptr};
        std::string port = std::to_string(s.port);
        const char* values[] = {s.host.c_str(), port.c_str(), s.database.c_str(), s.user.c_str(), s.password.c_str(), "UTF8",
                                "-c client_min_messages=warning", nullptr};
        conn_ = PQconnectdbParams(keys, values, 0);
        if (PQstatus(conn_) != CONNECTION_OK) throw std::runtime_error(std::string("COPY connection: ") + PQerrorMessage(conn_));
    }
    ~Pg() { PQfinish(conn_); }
    void exec(const std::string& sql) {
        PGresult* r = PQexec(conn_, sql.c_str());
        bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        std::string err = PQresultErrorMessage(r);
        PQclear(r);
        if (!ok) throw std::runtime_error(sql + ": " + err);
    }
    std::string copyOut(const std::string& sql) {
        start(sql, PGRES_COPY_OUT);
        std::string data;
        char* buf = nullptr;
        int n;
        while ((n = PQgetCopyData(conn_, &buf, 0)) > 0) {
            data.append(buf, n);
            PQfreemem(buf);
        }
        finish(sql);
        return data;
    }
    void copyIn(const std::string& sql, const std::string& data) {
        start(sql, PGRES_COPY_IN);
        const std::size_t chunk = 1 << 20;
        for (std::size_t i = 0; i < data.size(); i += chunk)
            if (PQputCopyData(conn_, data.data() + i, static_cast<int>(std::min(chunk, data.size() - i))) != 1)
                throw std::runtime_error(std::string("COPY: ") + PQerrorMessage(conn_));
        if (PQputCopyEnd(conn_, nullptr) != 1) throw std::runtime_error(std::string("COPY: ") + PQerrorMessage(conn_));
        finish(sql);
    }

private:
    void start(const std::string& sql, ExecStatusType expected) {
        PGresult* r = PQexec(conn_, sql.c_str());
        bool ok = PQresultStatus(r) == expected;
        std::string err = PQresultErrorMessage(r);
        PQclear(r);
        if (!ok) throw std::runtime_error(sql + ": " + err);
    }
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

}  // namespace

BenchResult runBench(const ConnectionSettings& sourceDb, const ConnectionSettings& targetDb, const std::string& workDir) {
    BenchResult result;
    const fs::path previous = fs::current_path();
    fs::create_directories(workDir);
    fs::current_path(workDir);

    SourceConnection source;
    TargetConnection target;
    source.connect(sourceDb);
    target.connect(targetDb);
    test::ScriptedUI ui;
    ui.answers = {true};  // the first clean-up of a fresh target
    if (!MigrationControl(target, ui).PrepararBancoDestino()) throw std::runtime_error("the target preparation failed");
    ui.answers.clear();

    MigrationLog log((fs::path(workDir) / MigrationLog::fileName()).string());
    Options options = Options::defaults();
    // Every generated client is inside the delivery addresses' range.
    options.setText("ed_ClienteFim", "999999999");
    Context ctx{target, source, ui, log, options};
    Engine engine(target, source, ui, log);
    std::map<std::string, AreaPlan> plan = plans(options);
    std::map<std::string, std::map<std::string, long long>> before, after;

    log.IniciarLog();
    const auto runStarted = Clock::now();
    for (const RunRow& row : runTable()) {
        AreaResult a;
        a.option = row.option;
        a.caption = row.caption;
        bool built = true;
        for (const RoutineRef& r : row.routines) built = built && r.fn;
        const AreaPlan& p = plan[row.option];
        if (!built) {
            a.note = "not built";
        } else if (!p.skip.empty()) {
            a.note = p.skip;
        } else {
            if (std::string(row.option) == "cb_Produto") engine.cb_ProdutoClick(options);
            before[a.option] = tableCounts(target);
            const auto stats0 = target.stats();
            const auto src0 = sourceCounters(source);
            const std::size_t messages0 = ui.messages.size();
            const auto t0 = Clock::now();
            for (const RoutineRef& r : row.routines) {
                ctx.novaArea();
                r.fn(ctx);
            }
            a.seconds = since(t0);
            a.ran = true;
            a.targetRoundTrips = target.stats().roundTrips - stats0.roundTrips;
            a.targetStatements = target.stats().statements - stats0.statements;
            const auto src1 = sourceCounters(source);
            if (src1.first >= 0) {
                a.sourceStatements = src1.first - src0.first;
                a.sourceFetches = src1.second - src0.second;
            }
            if (ui.messages.size() > messages0) a.note = ui.messages[messages0];
            after[a.option] = tableCounts(target);
            for (const auto& [table, n] : after[a.option]) {
                bool own = std::find(p.ownTables.begin(), p.ownTables.end(), table) != p.ownTables.end();
                long long grown = own && p.clearsOwnTables ? n : n - before[a.option][table];
                if (grown > 0 || own) a.written.push_back({table, std::max(0LL, grown)});
            }
        }
        result.areas.push_back(a);
    }
    result.migrationSeconds = since(runStarted);
    log.FinalizarLog();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    result.peakRssKb = usage.ru_maxrss;

    // The limits: the same source rows read bare, the written rows copied.
    Pg pg(targetDb);
    pg.exec("CREATE SCHEMA IF NOT EXISTS bench_copy");
    for (AreaResult& a : result.areas) {
        if (!a.ran) continue;
        const AreaPlan& p = plan[a.option];
        SourceConnection reader;
        reader.connect(sourceDb);
        const auto t0 = Clock::now();
        for (const SourceStatement& st : p.statements) {
            SourceCursor cursor = reader.open(st.sql, st.params);
            const std::size_t columns = cursor.columns().size();
            while (cursor.next()) {
                Row r = cursor.row();
                for (std::size_t i = 0; i < columns; ++i) (void)r.at(i);
                ++a.sourceRows;
            }
        }
        a.readSeconds = since(t0);
        for (const TableGrowth& g : a.written) {
            if (g.rows == 0) continue;
            const bool whole = p.clearsOwnTables &&
                               std::find(p.ownTables.begin(), p.ownTables.end(), g.table) != p.ownTables.end();
            long long skip = whole ? 0 : before[a.option][g.table];
            // Rows come back in the order they were stored; the area's are the last ones.
            std::string rows = pg.copyOut("COPY (SELECT * FROM data." + quoted(g.table) + " OFFSET " +
                                          std::to_string(skip) + " LIMIT " + std::to_string(g.rows) + ") TO STDOUT");
            std::string copy = "bench_copy." + quoted(a.option + "_" + g.table);
            pg.exec("DROP TABLE IF EXISTS " + copy);
            pg.exec("CREATE TABLE " + copy + " (LIKE data." + quoted(g.table) + ")");
            const auto c0 = Clock::now();
            pg.copyIn("COPY " + copy + " FROM STDIN", rows);
            a.copySeconds += since(c0);
            a.copiedRows += g.rows;
        }
    }
    fs::current_path(previous);
    return result;
}

namespace {

std::string num(double v, int decimals) {
    std::ostringstream s;
    s << std::fixed << std::setprecision(decimals) << v;
    std::string t = s.str();
    for (char& c : t)
        if (c == '.') c = ',';
    return t;
}

std::string oneLine(std::string s) {
    for (char& c : s)
        if (c == '\r' || c == '\n') c = ' ';
    return s;
}

std::string rate(long long rows, double seconds) { return seconds > 0 ? num(rows / seconds, 0) : "-"; }

}  // namespace

void printTable(std::ostream& out, const BenchResult& r) {
    out << std::left << std::setw(26) << "area" << std::right << std::setw(10) << "source" << std::setw(10) << "written"
        << std::setw(9) << "seconds" << std::setw(10) << "rows/s" << std::setw(10) << "tgt RT" << std::setw(9)
        << "src st" << std::setw(10) << "src fetch" << std::setw(8) << "read s" << std::setw(8) << "copy s"
        << std::setw(8) << "ratio" << "\n";
    for (const AreaResult& a : r.areas) {
        out << std::left << std::setw(26) << a.option << std::right;
        if (!a.ran) {
            out << "  (" << a.note << ")\n";
            continue;
        }
        const double limit = a.readSeconds + a.copySeconds;
        out << std::setw(10) << a.sourceRows << std::setw(10) << a.writtenRows() << std::setw(9) << num(a.seconds, 2)
            << std::setw(10) << rate(std::max(a.sourceRows, a.writtenRows()), a.seconds) << std::setw(10)
            << a.targetRoundTrips << std::setw(9) << (a.sourceStatements < 0 ? "-" : std::to_string(a.sourceStatements))
            << std::setw(10) << (a.sourceFetches < 0 ? "-" : std::to_string(a.sourceFetches)) << std::setw(8)
            << num(a.readSeconds, 2) << std::setw(8) << num(a.copySeconds, 2) << std::setw(8)
            << (limit > 0 ? num(a.seconds / limit, 1) : "-") << "\n";
        if (!a.note.empty()) out << "    shown: " << oneLine(a.note) << "\n";
    }
    double migrated = 0, limits = 0;
    for (const AreaResult& a : r.areas)
        if (a.ran) {
            migrated += a.seconds;
            limits += a.readSeconds + a.copySeconds;
        }
    out << "total: migration " << num(migrated, 2) << " s, read + COPY " << num(limits, 2) << " s, ratio "
        << (limits > 0 ? num(migrated / limits, 1) : "-") << "; peak resident memory " << r.peakRssKb / 1024 << " MB\n";
}

void writeCsv(const std::string& path, const BenchResult& r) {
    std::ofstream out(path);
    if (!out) throw std::runtime_error("cannot write " + path);
    out << "area,ran,source_rows,written_rows,seconds,rows_per_second,target_round_trips,target_statements,"
           "source_statements,source_fetches,read_seconds,copy_seconds,ratio,note\n";
    for (const AreaResult& a : r.areas) {
        const double limit = a.readSeconds + a.copySeconds;
        std::string note = oneLine(a.note);
        for (char& c : note)
            if (c == '"' || c == '\n') c = '\'';
        out << a.option << "," << (a.ran ? 1 : 0) << "," << a.sourceRows << "," << a.writtenRows() << "," << a.seconds
            << "," << (a.seconds > 0 ? std::max(a.sourceRows, a.writtenRows()) / a.seconds : 0) << ","
            << a.targetRoundTrips << "," << a.targetStatements << "," << a.sourceStatements << "," << a.sourceFetches
            << "," << a.readSeconds << "," << a.copySeconds << "," << (limit > 0 ? a.seconds / limit : 0) << ",\""
            << note << "\"\n";
    }
    out << "peak_rss_kb," << r.peakRssKb << "\n";
}

}  // namespace rd::bench
