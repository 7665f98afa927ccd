// Stopped anywhere, then run again: the target equals that of one clean run.
// Over a small generated shop, each area is stopped at a few rows by a
// signal, by a row the target refuses (mended afterwards) and by the target
// server stopping, then run again with the same options; a second run over
// the unchanged shop writes nothing, and one after the shop gained rows adds
// exactly those.
#include "harness/OwnServers.h"

#include "Bench.h"
#include "Generator.h"
#include "data/Interrupt.h"
#include "data/MigrationControl.h"
#include "data/SourceConnection.h"
#include "data/TargetConnection.h"
#include "harness/TestServers.h"
#include "migration/engine/Context.h"
#include "migration/engine/Engine.h"
#include "migration/engine/IdentidadeOrigem.h"
#include "migration/engine/MigrationLog.h"
#include "migration/engine/Options.h"
#include "migration/engine/Reconhecimento.h"
#include "migration/engine/RunTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace rd;

namespace {

ConnectionSettings generated(const std::string& hint, std::uint64_t seed) {
    std::string user = test::environment("REDODERIVI_TEST_FBUSER");
    ConnectionSettings file{"embedded", 0, test::tempDir(hint) + "/loja.fdb", user.empty() ? "SYSDBA" : user,
                            test::environment("REDODERIVI_TEST_FBPASSWORD")};
    bench::generateShop(file, {0.01, seed}, RD_BENCH_FIXTURES);
    ConnectionSettings server = test::overServer(file);
    return server.host.empty() ? file : server;
}

// Keys the target draws from its sequences, which a refused or lost row
// spends: not part of what a row is.
const char* const kSorteadas = "'loteinterno', 'idproduto', 'codigometodo'";

// Every table of the target system, each row as its JSON text (drawn keys
// left out), sorted: the target as a clean run and a run again both leave it.
using Canonico = std::map<std::string, std::vector<std::string>>;

Canonico canonico(TargetConnection& t) {
    Canonico c;
    const ResultSet tabelas = t.query(
        "select table_name from information_schema.tables where table_schema = 'data' and table_type = 'BASE TABLE' "
        "and table_name not like 'controlemigracao%' and table_name not like 'rd\\_%' order by 1");
    for (const Row r : tabelas) {
        const std::string tabela = r.at(0).asText();
        std::vector<std::string>& linhas = c[tabela];
        for (const Row l : t.query("select (to_jsonb(t) - array[" + std::string(kSorteadas) + "])::text from data." +
                                   tabela + " t"))
            linhas.push_back(l.at(0).asText());
        std::sort(linhas.begin(), linhas.end());
    }
    return c;
}

// A table's rows that one side has and the other lacks, for the failure text.
std::string diferenca(const Canonico& a, const Canonico& b) {
    std::string out;
    for (const auto& [tabela, linhas] : a) {
        const auto it = b.find(tabela);
        const std::vector<std::string> outras = it == b.end() ? std::vector<std::string>{} : it->second;
        if (linhas == outras) continue;
        std::vector<std::string> so, soOutra;
        std::set_difference(linhas.begin(), linhas.end(), outras.begin(), outras.end(), std::back_inserter(so));
        std::set_difference(outras.begin(), outras.end(), linhas.begin(), linhas.end(), std::back_inserter(soOutra));
        out += tabela + ": " + std::to_string(linhas.size()) + " rows against " + std::to_string(outras.size()) + "\n";
        if (!so.empty()) out += "  clean only: " + so.front() + "\n";
        if (!soOutra.empty()) out += "  again only: " + soOutra.front() + "\n";
    }
    return out;
}

// The sequences the target system numbers from, each with the code it gives.
struct Sequencia {
    const char* nome;
    const char* tabela;
    const char* coluna;
};
const Sequencia kSequencias[] = {
    {"proximo_lote", "lote", "loteinterno"},           {"proxima_venda", "venda", "numerovenda"},
    {"proximo_fornecedor", "fornecedor", "codigofornecedor"}, {"proxima_formulapadrao", "formulapadrao", "codigoformulapadrao"},
    {"proximo_medico", "medico", "codigomedico"},      {"proximo_paciente", "paciente", "idpaciente"},
    {"proximo_posologia", "posologia", "codigoposologia"},
};

// The sequences whose next value is above the highest stored code.
std::vector<std::string> sequenciasAcima(TargetConnection& t) {
    std::vector<std::string> acima;
    for (const Sequencia& s : kSequencias) {
        const ResultSet rs = t.query(std::string("select (select case when is_called then last_value + 1 else last_value end "
                                                 "from data.") +
                                     s.nome + ") > (select coalesce(max(" + s.coluna + "), 0) from data." + s.tabela +
                                     ")");
        if (rs.first().at(0).asBool()) acima.push_back(s.nome);
    }
    return acima;
}

// One area of the shop's run, as the clean run left the target before and after it.
struct Area {
    const RunRow* row;
    std::string tabela;      // its first table, where a refusal is set
    std::string antes;       // database holding the target just before it
    long long passos = 0;    // the highest progress it showed
    long long escritas = 0;  // rows its first table took (written or rewritten)
    // The further tables of a unit of several rows, with the rows each took.
    std::vector<std::pair<std::string, long long>> partes;
    Canonico depois;
    std::vector<std::string> acima;
};

// As a run leaves its session: the target system's schema first.
void conectar(TargetConnection& t, const ConnectionSettings& s) {
    t.connect(s);
    t.exec("set search_path = data");
}

// The rows of a sale and of a standard formula after its first: a refusal
// there leaves a unit half written unless the next run takes it apart.


const std::map<std::string, std::vector<const char*>> kPartes = {
    {"cb_venda", {"formulavenda", "itemformulavenda", "embalagemformula"}},
    {"cb_FormulaPadrao", {"itemformulapadrao"}},
    {"cb_FormulaPadraoOficinais", {"itemformulapadrao"}},
    {"cb_FormulaPadraoConjugada", {"itemformulapadrao"}},
};

long long linhas(TargetConnection& t, const std::string& tabela) {
    return t.query("select count(*) from data." + tabela).first().at(0).asInt();
}

enum class Causa { Sinal, Recusa, Servidor };
const char* nome(Causa c) { return c == Causa::Sinal ? "signal" : c == Causa::Recusa ? "refusal" : "server stopped"; }

class Rerun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        fonte_ = new ConnectionSettings(generated("rerun-loja", 7));
        cluster_ = new test::OwnCluster("rerun");
        ConnectionSettings limpo = cluster_->targetDatabase("rr_limpo");
        options_ = new Options(bench::pagesForTheShop());
        areas_ = new std::vector<Area>();

        SourceConnection source;
        source.connect(*fonte_);
        auto target = std::make_unique<TargetConnection>();
        target->connect(limpo);
        MigrationLog log(test::tempDir("rerun-log") + "/InfoMigracao.log");
        bench::Technician ui(*options_);
        ui.answers = {true};
        ASSERT_TRUE(MigrationControl(*target, ui).PrepararBancoDestino());
        ui.answers.clear();
        // An area's refusals come from a trigger the tests set on its table.
        target->exec("create sequence data.rd_contagem; create table data.rd_armadilha (tabela text, linha bigint)");

        const auto& escritas = bench::writtenByArea();
        int n = 0;
        for (const RunRow& row : runTable()) {
            const auto w = escritas.find(row.option);
            if (w == escritas.end()) continue;
            Area a;
            a.row = &row;
            a.tabela = w->second.front().table.substr(0, w->second.front().table.find(' '));
            bench::beforeArea(row.option, *target);
            // The state before the area, kept as a database to start each case from.
            a.antes = "rr_antes_" + std::to_string(++n);
            target->disconnect();
            {
                TargetConnection admin;
                admin.connect(cluster_->server());
                admin.exec("CREATE DATABASE " + a.antes + " TEMPLATE rr_limpo");
            }
            target = std::make_unique<TargetConnection>();
            conectar(*target, limpo);
            contarEscritas(*target, a.tabela);
            const auto parte = kPartes.find(row.option);
            std::map<std::string, long long> antes;
            if (parte != kPartes.end())
                for (const char* t : parte->second) antes[t] = linhas(*target, t);
            ui.onProgress = [&a](const ProgressState& s) { a.passos = std::max(a.passos, s.current); };
            Context ctx{*target, source, ui, log, *options_};
            for (const RoutineRef& r : row.routines) {
                ctx.novaArea();
                r.fn(ctx);
            }
            ui.onProgress = nullptr;
            ASSERT_TRUE(ui.messages.empty()) << row.option << ": " << ui.messages.front();
            a.escritas = target->query("select nextval('data.rd_contagem') - 1").first().at(0).asInt();
            for (const auto& [t, n] : antes) a.partes.emplace_back(t, linhas(*target, t) - n);
            target->exec("drop trigger rd_conta on data." + a.tabela);
            a.depois = canonico(*target);
            a.acima = sequenciasAcima(*target);
            if (std::string(row.option) == "cb_Grupo") {
                Engine engine(*target, source, ui, log);
                bench::fillGroupEdits(*options_, engine, *target);
            }
            areas_->push_back(std::move(a));
        }
        target->disconnect();
    }

    static void TearDownTestSuite() {
        delete areas_;
        delete options_;
        delete cluster_;
        delete fonte_;
    }

    // Counts the rows the table takes from now on in rd_contagem, refusing
    // the `recusa`-th when it is not 0.
    static void contarEscritas(TargetConnection& t, const std::string& tabela, long long recusa = 0) {
        t.exec("select setval('data.rd_contagem', 1, false)");
        t.exec("create or replace function data.rd_conta() returns trigger language plpgsql as $$\n"
               "begin\n"
               "  if nextval('data.rd_contagem') = " +
               std::to_string(recusa) +
               " then raise exception 'linha recusada pelo teste'; end if;\n"
               "  return new;\n"
               "end $$");
        t.exec("create trigger rd_conta before insert or update on data." + tabela +
               " for each row execute function data.rd_conta()");
    }

    // A database of its own holding the target as it was before `area`.
    ConnectionSettings copia(const std::string& modelo) {
        TargetConnection admin;
        admin.connect(cluster_->server());
        admin.exec("DROP DATABASE IF EXISTS rr_caso");
        admin.exec("CREATE DATABASE rr_caso TEMPLATE " + modelo);
        ConnectionSettings s = cluster_->server();
        s.database = "rr_caso";
        return s;
    }

    static void rodar(Context& ctx, const RunRow& row) {
        for (const RoutineRef& r : row.routines) {
            ctx.novaArea();
            r.fn(ctx);
        }
    }

    // The area stopped at its `onde`-th row by `causa`, then run again.
    // A refusal is set on `tabela`, the area's first table unless given.
    void pararEDeNovo(const Area& a, Causa causa, long long onde, std::string tabela = "") {
        if (tabela.empty()) tabela = a.tabela;
        const std::string caso = std::string(a.row->option) + " stopped by " + nome(causa) + " at row " +
                                 std::to_string(onde) + (causa == Causa::Recusa ? " of " + tabela : "");
        SCOPED_TRACE(caso);
        std::printf("case: %s\n", caso.c_str());
        std::fflush(stdout);
        SourceConnection source;
        source.connect(*fonte_);
        TargetConnection target;
        conectar(target, copia(a.antes));
        MigrationLog log(test::tempDir("rerun-caso") + "/InfoMigracao.log");
        bench::Technician ui(*options_);
        bool parou = false;
        if (causa == Causa::Recusa) contarEscritas(target, tabela, onde);
        else
            ui.onProgress = [&](const ProgressState& s) {
                if (parou || s.current != onde) return;
                parou = true;
                if (causa == Causa::Sinal) interrupt::request(SIGTERM);
                else cluster_->stop();
            };
        {
            Context ctx{target, source, ui, log, *options_};
            interrupt::clear();
            try {
                rodar(ctx, *a.row);
            } catch (const interrupt::Interrupted&) {
            } catch (const std::exception& e) {
                // As the run does for a failure outside an area's guard.
                ui.messages.push_back(e.what());
            }
            interrupt::clear();
        }
        ui.onProgress = nullptr;
        cluster_->start();
        // Mended: the table takes every row again.
        if (causa == Causa::Recusa) {
            // Refused (an area that leaves a refused row out says nothing).
            EXPECT_GE(target.query("select nextval('data.rd_contagem') - 1").first().at(0).asInt(), onde);
            target.exec("drop trigger rd_conta on data." + tabela);
        }
        ui.messages.clear();
        {
            Context ctx{target, source, ui, log, *options_};
            rodar(ctx, *a.row);
        }
        EXPECT_TRUE(ui.messages.empty()) << ui.messages.front();
        const Canonico depois = canonico(target);
        EXPECT_TRUE(depois == a.depois) << diferenca(a.depois, depois);
        const std::vector<std::string> acima = sequenciasAcima(target);
        for (const std::string& s : a.acima)
            EXPECT_NE(std::find(acima.begin(), acima.end(), s), acima.end()) << s << " is not above the highest code";
        target.disconnect();
    }

    static ConnectionSettings* fonte_;
    static test::OwnCluster* cluster_;
    static Options* options_;
    static std::vector<Area>* areas_;
};

ConnectionSettings* Rerun::fonte_ = nullptr;
test::OwnCluster* Rerun::cluster_ = nullptr;
Options* Rerun::options_ = nullptr;
std::vector<Area>* Rerun::areas_ = nullptr;

// The rows to stop at: the first, one inside the first block, the last of
// the first source block, and the last.
std::vector<long long> pontos(long long n) {
    std::vector<long long> p;
    if (n <= 0) return p;
    for (long long k : {1LL, std::min(7LL, n), std::min(500LL, n), n})
        if (k > 0 && std::find(p.begin(), p.end(), k) == p.end()) p.push_back(k);
    return p;
}

}  // namespace

TEST_F(Rerun, EveryAreaStoppedAnywhereThenRunAgainEqualsOneCleanRun) {
    ASSERT_FALSE(areas_->empty());
    for (const Area& a : *areas_) {
        for (long long k : pontos(a.passos)) pararEDeNovo(a, Causa::Sinal, k);
        for (long long k : pontos(a.escritas)) pararEDeNovo(a, Causa::Recusa, k);
        for (const auto& [tabela, n] : a.partes)
            for (long long k : {std::min(7LL, n), n})
                if (k > 0) pararEDeNovo(a, Causa::Recusa, k, tabela);
        if (a.passos > 1) pararEDeNovo(a, Causa::Servidor, (a.passos + 1) / 2);
    }
}

// Every area again over the unchanged shop: found, nothing written.
TEST_F(Rerun, ASecondRunOverTheUnchangedShopWritesNothing) {
    SourceConnection source;
    source.connect(*fonte_);
    TargetConnection target;
    conectar(target, copia("rr_limpo"));
    MigrationLog log(test::tempDir("rerun-segunda") + "/InfoMigracao.log");
    bench::Technician ui(*options_);
    const Canonico antes = canonico(target);
    Context ctx{target, source, ui, log, *options_};
    for (const Area& a : *areas_) {
        bench::beforeArea(a.row->option, target);
        ctx.registro.abrirArea(a.row->caption, log.lines().size());
        rodar(ctx, *a.row);
        ctx.registro.fecharArea(log.lines());
        const RegistroArea& r = ctx.registro.areas().back();
        // Of the areas that count what they write (the corrections rewrite
        // rows in place, with what they hold already).
        // The forms are replaced as a whole, in one transaction.
        if ((a.tabela != "produto" || std::string(a.row->option) == "cb_Produto") &&
            a.tabela != "formafarmaceutica") {
            EXPECT_EQ(r.gravadas, 0) << a.row->option << ": " << r.textoLog;
        }
    }
    EXPECT_TRUE(ui.messages.empty()) << ::testing::PrintToString(ui.messages);
    const Canonico depois = canonico(target);
    EXPECT_TRUE(depois == antes) << diferenca(antes, depois);
    // The areas that write rows of their own count them as already there.
    long long ja = 0;
    for (const RegistroArea& r : ctx.registro.areas())
        for (const auto& [motivo, n] : r.ignoradas)
            if (motivo == Reconhecimento::motivo()) ja += n;
    EXPECT_GT(ja, 0);
}

// The go-live catch-up: the same shop (a restore of it, made again from the
// same rows) has since taken 10 sales, 3 clients and 2 lots; a run brings
// exactly those (each lot as every kind of lot of its product writes it). Another shop's database, begun from the same empty file,
// is not taken for this one's.
TEST_F(Rerun, ACatchUpAddsExactlyTheNewRowsAndAnotherShopIsAnotherSource) {
    const ConnectionSettings copiaLoja = generated("rerun-copia", 7);
    const ConnectionSettings outraLoja = generated("rerun-outra", 8);
    {
        SourceConnection a, b, c;
        a.connect(*fonte_);
        b.connect(copiaLoja);
        c.connect(outraLoja);
        const IdentidadeOrigem esta = IdentidadeOrigem::ler(a);
        EXPECT_TRUE(esta.mesmaOrigem(IdentidadeOrigem::ler(b))) << esta.texto();
        EXPECT_FALSE(esta.mesmaOrigem(IdentidadeOrigem::ler(c))) << esta.texto();
    }

    // What the shop added since: ten budgets like its latest ones, each with
    // its formulas and raw materials; three clients; two lots of products
    // whose lots are in.
    SourceConnection source;
    source.connect(copiaLoja);
    const char* const kNovas =
        "(select first 10 CD_EMPRESA, NR_ORCAMENTO from T_ORCAMENTO where DT_PROMETIDA is not null and CD_PACIENTE is "
        "not null and NR_ORCAMENTO > 0 and NR_ORCAMENTO < 1000000 and DT_ORCAMENTO between '2020-01-01' and '2024-12-31' order by NR_ORCAMENTO desc)";
    source.executeImmediate(
        "insert into T_ORC_MATERIA_PRIMA select m.CD_EMPRESA, m.NR_ORCAMENTO + 1000000, m.NR_ITEM, m.NR_ORDEM_RECEITA, "
        "m.CD_PRODUTO, m.CD_SINONIMO, m.TP_UNIDADE_MAN_ORC, m.QT_MANIPULADA_ORC, m.PC_FORMULA_ORC, m.ID_QSP_ORC, "
        "m.QT_DOSAGEM, m.TP_UNIDADE_DOS from T_ORC_MATERIA_PRIMA m join " + std::string(kNovas) +
        " n on n.CD_EMPRESA = m.CD_EMPRESA and n.NR_ORCAMENTO = m.NR_ORCAMENTO");
    source.executeImmediate(
        "insert into T_ORC_ITEM select i.CD_EMPRESA, i.NR_ORCAMENTO + 1000000, i.NR_ITEM, i.CD_MEDICO, i.DT_ENTREGA, "
        "i.DS_OBSERVACAO, i.ID_FORMA_FARMACEUTICA, i.ID_RECIPIENTE, i.QT_RECIPIENTE, i.QT_VOLUME, i.TP_UNIDADE_VOLUME, "
        "i.QT_EMBALAGEM, i.DS_POSOLOGIA, i.NR_REGISTRO, i.VL_ITEM, i.DS_ROTULO from T_ORC_ITEM i join " +
        std::string(kNovas) + " n on n.CD_EMPRESA = i.CD_EMPRESA and n.NR_ORCAMENTO = i.NR_ORCAMENTO");
    source.executeImmediate(
        "insert into T_ORCAMENTO select v.CD_EMPRESA, v.NR_ORCAMENTO + 1000000, v.DT_ORCAMENTO, v.DT_PROMETIDA, "
        "v.CD_CLIENTE, v.CD_PACIENTE, v.VL_ORCAMENTO from T_ORCAMENTO v join " + std::string(kNovas) +
        " n on n.CD_EMPRESA = v.CD_EMPRESA and n.NR_ORCAMENTO = v.NR_ORCAMENTO");
    source.executeImmediate(
        "insert into T_CLIENTE (CD_CLIENTE, NM_CLIENTE, DS_ENDERECO, NR_CEP, NM_BAIRRO, NM_CIDADE, NM_UF) "
        "select first 3 CD_CLIENTE + 5000000, 'NOVO ' || coalesce(NM_CLIENTE, ''), DS_ENDERECO, NR_CEP, NM_BAIRRO, "
        "NM_CIDADE, NM_UF from T_CLIENTE order by CD_CLIENTE");

    TargetConnection target;
    conectar(target, copia("rr_limpo"));
    // Each kind of lot whose products a lot is of writes it, as a clean run does.
    int lotesNovos = 0;
    long long linhasLotesNovos = 0;
    for (const Row l : target.query("select codigoproduto, lotefornecedor from data.lote order by loteinterno limit 50")) {
        const Params p{{"P", l.at(0)}, {"L", l.at(1)}};
        const char* const kDoLote = " from T_PRODUTO_LOTE where CD_PRODUTO = :P and substring(NR_LOTE from 1 for 20) = :L "
                                    "and QT_ESTOQUE > 0 and DT_VALIDADE >= current_date";
        if (lotesNovos == 2 || source.query(std::string("select count(*)") + kDoLote, p).first().at(0).asInt() != 1)
            continue;
        source.executeImmediate(
            "insert into T_PRODUTO_LOTE select CD_EMPRESA, CD_PRODUTO, 'N' || substring(NR_LOTE from 1 for 19), "
            "CD_FORNECEDOR, DT_RECEBIMENTO, DT_FABRICACAO, DT_VALIDADE, FT_DILUICAO, NR_DENSIDADE, QT_ESTOQUE, QT_UTR_UI, "
            "QT_UFC, TP_UNIDADE_UFC, ES_DINAMIZACAO, NR_DINAMIZACAO, ID_LOTE_USO" + std::string(kDoLote),
            p);
        ++lotesNovos;
        linhasLotesNovos += target.query("select count(*) from data.lote where codigoproduto = :P and lotefornecedor = :L", p)
                                .first()
                                .at(0)
                                .asInt();
    }
    ASSERT_EQ(lotesNovos, 2);
    source.disconnect();
    source.connect(copiaLoja);

    auto contagens = [&] {
        std::map<std::string, long long> c;
        for (const char* t : {"venda", "cliente", "lote", "fornecedor", "produto", "formulapadrao", "medico"})
            c[t] = target.query(std::string("select count(*) from data.") + t).first().at(0).asInt();
        return c;
    };
    std::map<std::string, long long> esperadas = contagens();
    esperadas["venda"] += 10;
    esperadas["cliente"] += 3;
    esperadas["lote"] += linhasLotesNovos;
    MigrationLog log(test::tempDir("rerun-novas") + "/InfoMigracao.log");
    bench::Technician ui(*options_);
    {
        Context ctx{target, source, ui, log, *options_};
        for (const Area& a : *areas_) {
            bench::beforeArea(a.row->option, target);
            rodar(ctx, *a.row);
        }
    }
    EXPECT_TRUE(ui.messages.empty()) << ::testing::PrintToString(ui.messages);
    EXPECT_EQ(contagens(), esperadas);
    EXPECT_EQ(target.query("select count(*) from data.venda where numerovendafc > 1000000").first().at(0).asInt(), 10);
    EXPECT_EQ(target.query("select count(distinct (codigofilialfc, numerovendafc)) from data.venda").first().at(0).asInt(),
              esperadas["venda"]);

    // Another shop: its product 101 is refused by the target's key as
    // before; its sales, whatever their branch and number, are added.
    SourceConnection outra;
    outra.connect(outraLoja);
    ui.messages.clear();
    Context ctx{target, outra, ui, log, *options_};
    const RunRow* produtos = findRunRow("cb_Produto");
    // And again on a run again: the first shop's row is never taken for this one's.
    for (int vez = 0; vez < 2; ++vez) {
        ctx.registro.abrirArea("Produto", log.lines().size());
        rodar(ctx, *produtos);
        ctx.registro.fecharArea(log.lines());
        ASSERT_FALSE(ui.messages.empty()) << vez;
        EXPECT_NE(ui.messages.front().find("duplicate key value violates unique constraint"), std::string::npos)
            << ui.messages.front();
        ui.messages.clear();
    }
    ctx.registro.abrirArea("Venda", log.lines().size());
    rodar(ctx, *findRunRow("cb_venda"));
    ctx.registro.fecharArea(log.lines());
    EXPECT_TRUE(ui.messages.empty()) << ::testing::PrintToString(ui.messages);
    const RegistroArea& vendasOutra = ctx.registro.areas().back();
    EXPECT_GT(vendasOutra.gravadas, 0);
    for (const auto& [motivo, n] : vendasOutra.ignoradas) EXPECT_NE(motivo, Reconhecimento::motivo());
    EXPECT_EQ(target.query("select count(*) from data.venda").first().at(0).asInt(),
              esperadas["venda"] + vendasOutra.gravadas);
}
