/*
 * Prepares the target database for the migration and keeps track of which functionalities, known
 * by number, have been imported. PrepararBancoDestino runs first: it sets the search path, creates
 * the view DadosBanco, seeds the units and, through CriarControleMigracao, the control tables that
 * the other methods query. ValidarFuncionalidade then decides whether a code may run, clearing its
 * old data when the person agrees to repeat it, and MarcarImportado records the result. The static
 * tables below drive the seeds, the dependency checks and the clean-up statements.
 */
#include "MigrationControl.h"

#include "ConnectionFailure.h"
#include "DbError.h"
#include "Interrupt.h"
#include "TargetConnection.h"
#include "UserInterface.h"

#include <stdexcept>
#include <vector>

namespace rd {
namespace {

struct Unit {
    const char* sigla;
    const char* descricao;
    int tipo;
};
const Unit kUnits[] = {{"un", "Unidade", 0}, {"%", "Porcentagem", 0}, {"ovl", "Porcentagem", 0}, {"cap", "Porcentagem", 0}};

struct ControlRow {
    int codigo;
    int sequencia;
    const char* descricao;
};
// CODIGO is the primary key and the number used throughout; SEQUENCIA is a separate column and may
// differ, as for GRUPO with code 2 and sequence 1. Codes must stay unique, or the seeding breaks
// the primary key.
const ControlRow kControlRows[] = {
    {1, 13, "ATUALIZAR PRECO"}, {2, 1, "GRUPO"}, {3, 3, "PRODUTO"}, {4, 4, "MEDICO"}, {5, 5, "CLIENTE"},
    {6, 6, "FORMULA PADRAO"}, {7, 7, "LOTE"}, {8, 8, "LOTE HOMEOPATIA"}, {9, 9, "LOTE SEMI ACABADO"},
    {10, 10, "LOTE EMBALAGEM"}, {11, 11, "VENDA"}, {12, 2, "FORNECEDOR"}, {13, 12, "CONVENIO"},
    {14, 14, "DESCRICAO ROTULO"}, {15, 15, "ESTOQUE MINIMO"}, {16, 16, "INCOMPATIBILIDADE"},
    {17, 17, "ENDERECO ENTREGA CLIENTE"}, {18, 18, "ACERTA SINONIMOS"}, {19, 18, "DEFINIR LOTE EM ORDEM"},
    {20, 20, "LOTE EM USO"},
};

// Pairs of a code and a code it depends on: {3, 2} and {3, 12} make PRODUTO wait for GRUPO and
// FORNECEDOR. Pairs such as {2, 2} name the code itself and are left out by the query in
// ValidarDependencias. Both numbers must exist in kControlRows because of the foreign keys.
const int kDependencies[][2] = {
    {1, 3}, {2, 2}, {3, 2}, {3, 12}, {4, 4}, {5, 5}, {6, 3}, {7, 3}, {7, 12}, {8, 3}, {8, 7}, {8, 12}, {9, 3},
    {9, 7}, {9, 12}, {10, 3}, {10, 7}, {10, 12}, {11, 2}, {11, 3}, {11, 4}, {11, 5}, {11, 6}, {11, 12}, {11, 7},
    {12, 12}, {13, 13}, {14, 3}, {15, 3}, {16, 3}, {17, 5}, {18, 3}, {19, 12}, {19, 7}, {19, 3}, {20, 12},
    {20, 3}, {20, 7},
};

// The first clean-up: codes in the order they are cleared.
const int kFirstCleanup[] = {12, 3, 4, 5, 11, 6, 7};

// One row per relation and attribute, which lets CriarControleMigracao look for a table by name.
// OR REPLACE allows the statement to run at each preparation.
const char* const kViewText =
    "   CREATE OR REPLACE VIEW DadosBanco AS\n"
    "   SELECT \n"
    "   TRIM(c.relname) AS NomeTabela, \n"
    "   TRIM(a.attname) AS NomeColuna  \n"
    "   FROM pg_class c  \n"
    "   LEFT JOIN pg_attribute a ON c.oid = a.attrelid \n";

const char* const kCleanupQuestion =
    "É necessário limpar alguns dados da base para posteriormente efetuar a migração de dados! \r"
    "Os dados a serem removidos estão vinculados as seguintes funcionalidades: \r"
    "\r"
    "Grupos\r"
    "Fornecedores \r"
    "Produtos \r"
    "Médicos \r"
    "Clientes \r"
    "Vendas \r"
    "Fórmula Padrão \r"
    "Lotes";

// The units this tool wrote, so that a run again recognises them; see
// Reconhecimento. A row holds one unit, or a block of units as two lists of
// keys separated by the character 31. A row with no source key marks a run of an area that
// writes units of several rows, COMPLETO once that run finished. Indexed by
// the area alone: every question names it, and a short key costs the writes least.
const char* const kRecordTableText =
    "CREATE TABLE IF NOT EXISTS CONTROLEMIGRACAOREGISTRO (ID bigserial NOT NULL, "
    "ORIGEM character varying(200) NOT NULL, AREA character varying(60) NOT NULL, "
    "TABELA character varying(60) NOT NULL, CHAVEORIGEM text NOT NULL, "
    "CHAVEDESTINO text NOT NULL, COMPLETO boolean NOT NULL DEFAULT true, "
    "QUANDO timestamp without time zone NOT NULL DEFAULT localtimestamp); "
    "CREATE INDEX IF NOT EXISTS IDX_CONTROLEMIGRACAOREGISTRO ON CONTROLEMIGRACAOREGISTRO (AREA)";

// What to empty for one code. Tables are cleared in the order listed, so one that refers to
// another has to stand before it; the sequences restart afterwards.
struct Cleanup {
    int codigo;
    std::vector<const char*> tables;
    std::vector<const char*> sequences;
};

// EMBALAGEMFORMULA holds the packaging of sale formulas; it goes whenever
// formulavenda goes, or restarted sale numbers would meet stale packaging rows.
const std::vector<Cleanup>& cleanups() {
    static const std::vector<Cleanup> table = {
        {2, {"ITEMFORMULAPADRAO", "FORMULAPADRAO", "EXCIPIENTE", "SINONIMO", "PRODUTO", "GRUPO"},
         {"PROXIMA_FORMULAPADRAO", "PROXIMO_PRODUTO", "PROXIMO_GRUPO"}},
        {3, {"ITEMFORMULAPADRAO", "FORMULAPADRAO", "EXCIPIENTE", "SINONIMO", "PRODUTO"},
         {"PROXIMA_FORMULAPADRAO", "PROXIMO_PRODUTO"}},
        {4, {"itemFormulaVenda", "EMBALAGEMFORMULA", "formulavenda", "especialidadeMedico", "especialidade", "MEDICO"},
         {"PROXIMO_MEDICO"}},
        {5, {"itemFormulaVenda", "EMBALAGEMFORMULA", "formulavenda", "venda", "paciente", "CLIENTE_ENDERECO_ENTREGA", "CLIENTE"},
         {"PROXIMA_VENDA", "PROXIMO_CLIENTE"}},
        {6, {"ITEMFORMULAPADRAO", "FORMULAPADRAO"}, {"PROXIMA_FORMULAPADRAO"}},
        {7, {"LOTE"}, {"PROXIMO_LOTE"}},
        {11, {"itemFormulaVenda", "EMBALAGEMFORMULA", "formulavenda", "venda", "POSOLOGIA"},
         {"PROXIMO_POSOLOGIA", "PROXIMA_VENDA"}},
        {12, {"LOTE", "FORNECEDORPRODUTO", "FORNECEDOR"}, {"PROXIMO_LOTE", "PROXIMO_FORNECEDOR"}},
    };
    return table;
}

std::string createControlText() {
    std::string sql =
        "CREATE TABLE CONTROLEMIGRACAO (CODIGO integer NOT NULL, SEQUENCIA integer, "
        "DESCRICAO character varying(70), IMPORTADO boolean DEFAULT false, RE_IMPORTA boolean, "
        "DT_MIGRACAO timestamp without time zone, CONSTRAINT PK_DADO PRIMARY KEY (CODIGO)); ";
    // The row {2, 1, "GRUPO"} becomes VALUES(2, 1, 'GRUPO', TRUE). Descriptions are placed between
    // quotes as they stand, so they must not contain an apostrophe. IMPORTADO is not named and
    // starts as false.
    for (const ControlRow& r : kControlRows)
        sql += "INSERT INTO CONTROLEMIGRACAO(CODIGO, SEQUENCIA, DESCRICAO, RE_IMPORTA) VALUES(" +
               std::to_string(r.codigo) + ", " + std::to_string(r.sequencia) + ", '" + r.descricao + "', TRUE); ";
    return sql;
}

std::string createDependencyText() {
    // Both foreign keys point to CONTROLEMIGRACAO, so this text can run only after the one of
    // createControlText, which creates that table and the codes referred to.
    std::string sql =
        "CREATE TABLE CONTROLEMIGRACAODEPENDENCIA (CODIGOMIGRACAO integer, CODIGODEPENDENCIA integer NOT NULL, "
        "CONSTRAINT FK_CONTROLEMIGRACAO FOREIGN KEY (CODIGOMIGRACAO) REFERENCES CONTROLEMIGRACAO (codigo) "
        "MATCH SIMPLE ON UPDATE NO ACTION ON DELETE NO ACTION, "
        "CONSTRAINT FK_CONTROLEDEPENDENCIA FOREIGN KEY (CODIGODEPENDENCIA) REFERENCES CONTROLEMIGRACAO (codigo) "
        "MATCH SIMPLE ON UPDATE NO ACTION ON DELETE NO ACTION); ";
    for (const auto& d : kDependencies)
        sql += "INSERT INTO CONTROLEMIGRACAODEPENDENCIA( CODIGOMIGRACAO, CODIGODEPENDENCIA) VALUES(" +
               std::to_string(d[0]) + "," + std::to_string(d[1]) + "); ";
    return sql;
}

// Removed rows take their records along: a code the restarted sequence
// gives again belongs to another source row.
void forgetRecords(TargetConnection& target, int codigo) {
    // to_regclass gives null for a table that does not exist, where a direct DELETE would fail and
    // abort the transaction.
    if (!target.query("select to_regclass('controlemigracaoregistro') is not null as EXISTE").first().at(0).asBool())
        return;
    for (const Cleanup& c : cleanups()) {
        if (c.codigo != codigo) continue;
        // The clean-up lists mix upper and lower case, as in "itemFormulaVenda" and "LOTE", so the
        // names are compared in upper case.
        for (const char* t : c.tables)
            target.execute("DELETE FROM CONTROLEMIGRACAOREGISTRO WHERE upper(TABELA) = upper(:TABELA)", {{"TABELA", t}});
    }
}

// Runs the clean-up of one code inside the open transaction; the banner
// closes whatever happens.
void clean(TargetConnection& target, UserInterface& ui, int codigo) {
    ui.MostrarAviso("Removendo dados...");
    try {
        // No commit happens here: the caller commits or rolls back, which lets
        // CriarControleMigracao put several clean-ups into one unit of work.
        target.startTransaction();
        target.exec(MigrationControl::cleanupText(codigo));
        // In the same transaction as the deletes, so that rows and their records vanish together
        // or stay together.
        forgetRecords(target, codigo);
    } catch (...) {
        ui.FecharAviso();
        throw;
    }
    ui.FecharAviso();
}

}  // namespace

// Hands out the seeded pairs unchanged, those of a code with itself included.
std::vector<std::pair<int, int>> MigrationControl::dependenciasIniciais() {
    std::vector<std::pair<int, int>> rows;
    for (const auto& d : kDependencies) rows.emplace_back(d[0], d[1]);
    return rows;
}

// Code 7, for example, gives "DELETE FROM LOTE;ALTER SEQUENCE PROXIMO_LOTE RESTART WITH 1;".
std::string MigrationControl::cleanupText(int codigo) {
    for (const Cleanup& c : cleanups()) {
        if (c.codigo != codigo) continue;
        std::string sql;
        for (const char* t : c.tables) sql += std::string("DELETE FROM ") + t + ";";
        for (const char* s : c.sequences) sql += std::string("ALTER SEQUENCE ") + s + " RESTART WITH 1;";
        return sql;
    }
    // A code without a clean-up entry, such as 13, still yields a valid statement that changes
    // nothing, so clean() needs no special case.
    return "SELECT 1";
}

bool MigrationControl::PrepararBancoDestino() {
    // Has to come first: the statements that follow name their tables without a schema.
    ExecutarComando("set search_path = data");
    ExecutarComando(kViewText);
    for (const Unit& u : kUnits) {
        // The lookup before the insert lets the preparation run repeatedly without adding a unit
        // twice.
        ResultSet rs = target_.query("select * from unidade where siglaUnidade = :SIGLA ", {{"SIGLA", u.sigla}});
        if (rs.empty())
            target_.execute(
                "insert into unidade (descricaoUnidade, siglaUnidade, tipoUnidade) values (:DESCRICAO, :SIGLA, :TIPO)",
                {{"DESCRICAO", u.descricao}, {"SIGLA", u.sigla}, {"TIPO", u.tipo}});
    }
    // False means that the person declined the clean-up; errors come as exceptions instead.
    if (!CriarControleMigracao()) return false;
    // Needed also when the control tables were already there, since CriarControleMigracao then
    // returns before creating this table; IF NOT EXISTS makes the second run harmless otherwise.
    ExecutarComando(kRecordTableText);
    return true;
}

bool MigrationControl::CriarControleMigracao() {
    // PostgreSQL folds unquoted names to lower case, hence the spelling here although the table is
    // created in capitals. The control table's presence is the sign that the first clean-up was
    // done.
    ResultSet rs = target_.query(" select 1 T from dadosbanco where nometabela = 'controlemigracao' limit 1 ");
    if (!rs.empty()) return true;
    // Nothing is created or deleted before the person agrees; then tables,
    // seeds and clean-up land together or not at all, so a clean-up that
    // fails half-way is tried again on the next press.
    if (!ConfirmarLimpeza()) return false;
    try {
        target_.startTransaction();
        // The order matters: the dependency table refers to the control table, and the record
        // table exists before clean() looks for it.
        target_.exec(createControlText());
        target_.exec(createDependencyText());
        target_.exec(kRecordTableText);
        for (int codigo : kFirstCleanup) clean(target_, ui_, codigo);
        target_.commit();
    } catch (...) {
        // PostgreSQL undoes CREATE TABLE as well, so the check at the top finds no control table
        // next time and the question is asked again.
        target_.rollback();
        throw;
    }
    return true;
}

// A no travels up through CriarControleMigracao and PrepararBancoDestino as false, before a
// control table has been created.
bool MigrationControl::ConfirmarLimpeza() { return ui_.askYesNo(kCleanupQuestion, UserInterface::Preset::No); }

void MigrationControl::LimparDadosDestino(int codigo) {
    // Commits what clean() leaves open; after a failure the old data is back in place and the
    // caller gets the exception.
    try {
        clean(target_, ui_, codigo);
        target_.commit();
    } catch (...) {
        target_.rollback();
        throw;
    }
}

bool MigrationControl::ValidarFuncionalidade(int codigo, const std::string& nome, bool validaDependencia) {
    ui_.MostrarAviso("Validando Importação...");
    bool result = true;
    try {
        // Without this flag neither the dependencies nor an earlier import are looked at, and the
        // answer is true.
        if (validaDependencia) {
            if (!ValidarDependencias(codigo)) {
                result = false;
            } else if (FuncionalidadeImportada(codigo)) {
                // The progress display comes back only after a yes and a finished clean-up; in the
                // other cases it stays hidden, as no import follows.
                ui_.EsconderProgresso();
                if (PermiteReimportar(codigo)) {
                    if (ui_.askYesNo("Funcionalidade '" + nome + "' já foi importada. Deseja refazer o processo?")) {
                        // The old data is deleted and committed before this method returns true,
                        // so an import that fails later does not bring it back.
                        LimparDadosDestino(codigo);
                        ui_.MostrarProgresso();
                    } else {
                        result = false;
                    }
                } else {
                    ui_.message("Funcionalidade '" + nome + "' já foi importada!");
                    result = false;
                }
            }
        }
    } catch (...) {
        // An exception skips the normal close below, so the banner is closed here before it goes
        // on.
        ui_.FecharAviso();
        throw;
    }
    ui_.FecharAviso();
    return result;
}

// Stops at the first dependency not yet imported and tells the person once. Code 8, as seeded,
// needs 3, 7 and 12, checked in that order; only direct dependencies are looked at.
bool MigrationControl::ValidarDependencias(int codigo) {
    ResultSet rs = target_.query(
        "select * from CONTROLEMIGRACAODEPENDENCIA \n"
        "WHERE codigoMigracao = :CODIGO and codigoDependencia <> codigoMigracao Order by 2",
        {{"CODIGO", codigo}});
    for (Row row : rs) {
        if (!FuncionalidadeImportada(static_cast<int>(row["codigodependencia"].asInt()))) {
            ui_.message("A funcionalidade não pode ser migrada pois depende de outras funcionalidades ainda não processadas");
            return false;
        }
    }
    return true;
}

bool MigrationControl::FuncionalidadeImportada(int codigo) {
    ResultSet rs = target_.query(" SELECT IMPORTADO FROM CONTROLEMIGRACAO WHERE CODIGO = :CODIGO", {{"CODIGO", codigo}});
    // A code without a control row counts as not imported.
    return !rs.empty() && rs.first()["IMPORTADO"].asBool();
}

bool MigrationControl::PermiteReimportar(int codigo) {
    ResultSet rs = target_.query(" SELECT RE_IMPORTA FROM CONTROLEMIGRACAO WHERE CODIGO = :CODIGO", {{"CODIGO", codigo}});
    return !rs.empty() && rs.first()["RE_IMPORTA"].asBool();
}

// The commit ends the transaction in progress, so writes still open on this connection become
// permanent together with the flag.
void MigrationControl::MarcarImportado(int codigo) {
    target_.execute(" UPDATE CONTROLEMIGRACAO SET IMPORTADO = TRUE WHERE CODIGO = :CODIGO", {{"CODIGO", codigo}});
    target_.commit();
}

// Runs one text in its own transaction and shows a failure to the person instead of throwing it.
// Callers get no result back: after a failed command PrepararBancoDestino simply goes on to its
// next step.
void MigrationControl::ExecutarComando(const std::string& sql) {
    try {
        target_.startTransaction();
        target_.exec(sql);
        target_.commit();
    } catch (const std::exception& e) {
        // Interrupted is not a std::exception, so it leaves this handler and ends the run, and the
        // cancelled statement is not reported as an error.
        if (interrupt::pending()) interrupt::throwIfRequested();  // cancelled by a stop
        try {
            target_.rollback();
        } catch (const std::exception&) {
            // The statement's failure is the one reported.
        }
        ui_.message(std::string("ERRO AO EXECUTAR QUERY!\r") + textoDaFalha(e));
    }
}

}  // namespace rd
