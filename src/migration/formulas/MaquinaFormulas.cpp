/*
 * Migrates one variant of standard formulas in two walks over the source: headers first, then
 * items. A header is written only when at least one of its ingredients is a raw material in the
 * target. The header walk also leaves what the item walk needs: the product cache, the formulas
 * already migrated and the new code given to each official formula. Target lookups are answered
 * from memory, and writes are committed in batches. MigrarFormulas checks the groups beforehand,
 * closes the transaction on failure and moves the sequence past the highest code.
 */
#include "migration/formulas/MaquinaFormulas.h"

#include "migration/catalogue/BuscasProduto.h"
#include "migration/engine/ColumnMap.h"
#include "migration/engine/Guarded.h"
#include "migration/engine/LeituraOrigem.h"
#include "migration/engine/MigrationLog.h"
#include "migration/engine/Options.h"
#include "migration/engine/Reconhecimento.h"
#include "migration/engine/TextosNormalizados.h"
#include "migration/engine/Steps.h"
#include "migration/engine/ValueRules.h"
#include "data/DbError.h"
#include "data/Interrupt.h"
#include "data/MigrationControl.h"
#include "data/SourceConnection.h"
#include "data/TargetConnection.h"
#include "data/Text.h"
#include "data/UserInterface.h"

#include <climits>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace rd {
namespace {

// Value of the batch counter B at which a commit is made; B grows with rows written, not rows
// read.
constexpr int kLote = 1000;
// Rows fetched from the source at a time.
constexpr std::size_t kBloco = 500;

// Cancel in a group dialog: without the group the formulas cannot go on.
const char* const kGrupoNaoInformado = "Grupo não informado: migração cancelada.";

// ---------------------------------------------------------------- groups

const char* const kGrupoTipo0 = "select codigogrupo, descricaogrupo from grupo where codigogrupo =:vmi_cdpro and tipogrupo = 0";
// Each check has a list select with the same tipogrupo, so the dialog offers just the groups that
// the check will accept.
const char* const kGrupoTipo1 = "select codigogrupo, descricaogrupo from grupo where codigogrupo =:vmi_cdpro and tipogrupo = 1";
const char* const kGruposTipo0 = "select codigogrupo, descricaogrupo from grupo where tipogrupo = 0 order by codigogrupo";
const char* const kGruposTipo1 = "select codigogrupo, descricaogrupo from grupo where tipogrupo = 1 order by codigogrupo";

// A text that is no integer, or a check the server refuses, fails the check.
bool grupoConfere(Context& ctx, const char* sql, const std::string& texto) {
    // The text is parsed first, so what reaches the server is always an integer.
    const std::optional<int> codigo = text::parseInt32(texto);
    if (!codigo) return false;
    try {
        return !ctx.target.query(sql, {{"vmi_cdpro", Value(*codigo)}}).empty();
    } catch (const std::exception&) {
        return false;
    }
}

// Gives one "code description" line per group, in code order, for the dialog's prompt.
std::string listaGrupos(Context& ctx, const char* sql) {
    std::string lista;
    for (const Row& g : ctx.target.query(sql))
        lista += g["codigogrupo"].asText() + " " + g["descricaogrupo"].asText() + "\r\n";
    return lista;
}

// False when the person cancels.
bool conferirGrupo(Context& ctx, const std::string& edit, const char* check, const char* lista,
                   const std::string& aviso) {
    // A valid option passes without a dialog, and the list is read only when one is needed.
    if (grupoConfere(ctx, check, ctx.options.text(edit))) return true;
    const std::string prompt = aviso + "\r\n" + listaGrupos(ctx, lista);
    // Asks until an answer passes the same check as the option did; cancelling is the only other
    // way out.
    for (;;) {
        const std::optional<std::string> resposta = ctx.ui.input("Grupo", prompt, "");
        if (!resposta) return false;
        if (grupoConfere(ctx, check, *resposta)) return true;
    }
}

// The checks run in this order and stop at the first cancel, so no further dialog follows it.
bool conferirGrupos(Context& ctx) {
    return conferirGrupo(ctx, "ed_GrupoMateriaPrima", kGrupoTipo0, kGruposTipo0,
                         "Referência para o grupo de matéria prima não localizado!") &&
           conferirGrupo(ctx, "ed_GrupoBaseExcipiente", kGrupoTipo0, kGruposTipo0,
                         "Referência para o grupo de Base/Excipiente não localizado!") &&
           conferirGrupo(ctx, "ed_GrupoSemiAcabado", kGrupoTipo1, kGruposTipo1,
                         "Referência para o grupo de semi-acabados não localizado!");
}

// ---------------------------------------------------------------- target lookups, from memory

struct ProdutoAlvo {
    long long grupo = 0;
    long long codigo = 0;
};

// The products as this run left them: nothing else writes them meanwhile.
// "The first row" of a lookup is the one of the lowest group.
class Produtos {
public:
    // Reads the whole product table once. The order by group first is what makes the lowest group
    // win in the maps below.
    explicit Produtos(Context& ctx) {
        const ResultSet todos = ctx.target.query(
            "select p.codigoproduto, p.codigogrupo, g.tipogrupo, p.descricaoproduto "
            "from produto p left join grupo g on g.codigogrupo = p.codigogrupo "
            "order by p.codigogrupo, p.codigoproduto");
        for (const Row& p : todos) {
            const ProdutoAlvo produto{p["codigogrupo"].asInt(), p["codigoproduto"].asInt()};
            // try_emplace keeps the first entry: product 10 in groups 1 and 3 is remembered under
            // group 1.
            porCodigo_.try_emplace(produto.codigo, produto);
            // Holds a code if any of its groups is of type 0, not only the lowest one that
            // porCodigo returns. A product whose group is missing from grupo has a NULL type and
            // is not counted.
            if (!p["tipogrupo"].isNull() && p["tipogrupo"].asInt() == 0) materiasPrimas_.insert(produto.codigo);
            // Descriptions match exactly, including case, and a repeated one stands for its first
            // product in group and code order.
            if (!p["descricaoproduto"].isNull()) porDescricao_.try_emplace(p["descricaoproduto"].asText(), produto);
        }
    }

    const ProdutoAlvo* porCodigo(long long codigo) const { return achar(porCodigo_, codigo); }
    const ProdutoAlvo* porDescricao(const std::string& descricao) const { return achar(porDescricao_, descricao); }
    // A product of that code in a group of type 0.
    bool materiaPrima(long long codigo) const { return materiasPrimas_.count(codigo) != 0; }

private:
    // The pointer leads into the map and stays valid as long as the object, since the maps are
    // filled only by the constructor. Not found gives nullptr.
    template <typename Mapa, typename Chave>
    static const ProdutoAlvo* achar(const Mapa& mapa, const Chave& chave) {
        auto it = mapa.find(chave);
        return it == mapa.end() ? nullptr : &it->second;
    }
    std::unordered_map<long long, ProdutoAlvo> porCodigo_;
    std::unordered_map<std::string, ProdutoAlvo> porDescricao_;
    std::unordered_set<long long> materiasPrimas_;
};

// The pharmaceutical forms, read when the first header needs them, so that
// a source whose formulas are all skipped never asks for them.
class Formas {
public:
    long long codigoPorId(Context& ctx, const std::string& id) {
        carregar(ctx);
        auto it = porId_.find(id);
        // An id without a form falls back to form code 2.
        return it == porId_.end() ? 2 : it->second;
    }
    // BuscarTipoForma.
    long long tipo(Context& ctx, long long codigoForma) {
        carregar(ctx);
        auto it = tipos_.find(codigoForma);
        // A code without a form gives type 0, which counts as a known type in Cabecalho, so the
        // header is still written with its form code.
        return it == tipos_.end() ? 0 : it->second;
    }

private:
    void carregar(Context& ctx) {
        if (carregadas_) return;
        for (const Row& f : ctx.target.query(
                 "select id_forma_farmaceutica, codigoforma, tipoforma from formafarmaceutica order by codigoforma")) {
            // Rows come by codigoforma, so an id shared by two forms resolves to the lower code.
            tipos_.try_emplace(f["codigoforma"].asInt(), f["tipoforma"].asInt());
            if (!f["id_forma_farmaceutica"].isNull())
                porId_.try_emplace(f["id_forma_farmaceutica"].asText(), f["codigoforma"].asInt());
        }
        // Set only after the whole read, so a query that failed is run again at the next call.
        carregadas_ = true;
    }
    bool carregadas_ = false;
    std::unordered_map<std::string, long long> porId_;
    std::unordered_map<long long, long long> tipos_;
};

// ---------------------------------------------------------------- source ingredients beside the headers

// The ingredient codes of the header being walked, read from a second cursor
// ordered like the headers. Several headers of one code (the combined
// formulas) share the codes read for the first of them. Should the stream
// fail (a code its cast cannot hold, say), the codes are asked formula by
// formula from there on, so that the failure comes with the formula it
// belongs to.
class IngredientesPorFormula {
public:
    // If the stream cannot be opened, cursor_ stays empty and de() asks formula by formula from
    // the start.
    IngredientesPorFormula(Context& ctx, const VarianteFormulas& v) : ctx_(ctx), v_(v) {
        try {
            cursor_.emplace(ctx.source.open(v.ingredientesFormulas));
        } catch (const DbError&) {
        }
    }

    // Gives the codes of one formula; formulas must be asked for in ascending order, and the
    // reference is good only until the next call. With stream rows for formulas 1, 1 and 3, asking
    // for 1, 2 and 3 gives two codes, none and one. Formulas that are never asked for are skipped
    // on the way.
    const std::vector<long long>& de(long long formula) {
        if (lidos_ && formula == atual_) return codigos_;
        // The codes of an earlier formula are gone by now: it would pass
        // for one without ingredients.
        if (lidos_ && formula < atual_)
            throw std::runtime_error("A leitura da origem perdeu o passo: a fórmula " + std::to_string(formula) +
                                     " veio depois da fórmula " + std::to_string(atual_) + ", fora da ordem.");
        codigos_.clear();
        atual_ = formula;
        lidos_ = true;
        if (cursor_) {
            try {
                // The first row is fetched here rather than in the constructor, so that a failure
                // in it also leads to the fallback.
                if (!iniciado_) {
                    iniciado_ = true;
                    avancar();
                }
                while (temLinha_ && chave_ < formula) avancar();
                // Stops on the first row of a later formula, which stays in chave_ and codigo_ for
                // the next call.
                while (temLinha_ && chave_ == formula) {
                    if (codigo_) codigos_.push_back(*codigo_);
                    avancar();
                }
                return codigos_;
            } catch (const DbError&) {
                // The stream is given up for the rest of the run. Codes already gathered are
                // cleared, or the query below would add them a second time. The error for rows out
                // of order is no DbError and goes through to the caller.
                cursor_.reset();
                codigos_.clear();
            }
        }
        for (const Row& r : ctx_.source.query(v_.ingredientesDeUma, {{"VMI_PARCDFRM", Value(formula)}}))
            if (!r["CDPRIN"].isNull()) codigos_.push_back(r["CDPRIN"].asInt());
        return codigos_;
    }

private:
    // Moves to the next row and keeps its formula and ingredient code; at the end of the stream
    // only temLinha_ changes.
    void avancar() {
        temLinha_ = cursor_->next();
        if (!temLinha_) return;
        const Row r = cursor_->row();
        const long long anterior = chave_;
        // LLONG_MIN lies below any real formula number, so the skipping loop in de() passes such
        // rows over.
        chave_ = r["CDFRM"].isNull() ? LLONG_MIN : r["CDFRM"].asInt();
        // Ingredients without a formula are the source's own and are passed
        // over; ingredients out of order would be passed over with them.
        if (lido_ && chave_ < anterior)
            throw std::runtime_error("A leitura da origem perdeu o passo: ingredientes da fórmula " +
                                     std::to_string(chave_) + " vieram depois dos da fórmula " +
                                     std::to_string(anterior) + ", fora da ordem.");
        // Marks that a previous key exists; the first row has nothing to be compared with.
        lido_ = true;
        // A NULL code can be no product.
        codigo_ = r["CDPRIN"].isNull() ? std::nullopt : std::optional<long long>(r["CDPRIN"].asInt());
    }

    // Both references must outlive this object, since the fallback query still uses them.
    Context& ctx_;
    const VarianteFormulas& v_;
    std::optional<SourceCursor> cursor_;
    bool iniciado_ = false;
    bool temLinha_ = false;
    bool lido_ = false;
    long long chave_ = 0;
    std::optional<long long> codigo_;
    bool lidos_ = false;
    long long atual_ = 0;
    std::vector<long long> codigos_;
};

// ---------------------------------------------------------------- units

// The ingredient unit table; `u` as the caller prepared it.
std::string unidadeDaTabela(const std::string& u, bool comGts) {
    static const std::map<std::string, std::string> tabela = {
        {"CH", "ml"},    {"GRAMA", "g"},        {"KILO", "kg"},     {"LITRO", "l"},
        {"MICROGRAMA", "mcg"}, {"MILIGRAMA", "mg"}, {"MILILITRO", "ml"}, {"UFC", "ufc"},
        {"UI", "ui"},    {"UNITARIO", "un"},
    };
    // Without the flag GTS is in no entry of the table and comes out as "ml", like any other
    // unknown unit.
    if (comGts && u == "GTS") return "gt";
    auto it = tabela.find(u);
    return it == tabela.end() ? "ml" : it->second;
}

// ---------------------------------------------------------------- rows

struct Cabecalho {
    // The source number for standard formulas, a newly counted code for official ones.
    Value codigo;
    Value grupo, produto;
    Value descricao;
    Value volume;  // VOLUME as read for the variant
    long long tipoForma = 0;
    long long codigoForma = 0;
    std::string unidade;
    bool desmembrar = false;

    bool tipoEntre(std::initializer_list<long long> tipos) const {
        for (long long t : tipos)
            if (tipoForma == t) return true;
        return false;
    }
    bool tipoConhecido() const { return tipoForma >= 0 && tipoForma <= 7; }
    // This set and the next split the types 0 to 7 between them. They decide which of two columns
    // receives the volume: type 5 fills CAPSULASBASEFORMULAPADRAO, type 3 fills
    // VOLUMEBASEFORMULAPADRAO, and a type such as 9 fills neither.
    bool porCapsulas() const { return tipoEntre({0, 5, 6}); }
    bool porVolume() const { return tipoEntre({1, 2, 3, 4, 7}); }
};

// The insert, its parameters and the table description for the pre-flight check all come from this
// map, so a column changed here changes in all three.
const ColumnMap<Cabecalho> kCabecalho("FORMULAPADRAO", {
    {"CODIGOFORMULAPADRAO", [](const Cabecalho& c) { return c.codigo; }},
    {"CODIGOGRUPO", [](const Cabecalho& c) { return c.grupo; }},
    {"CODIGOPRODUTO", [](const Cabecalho& c) { return c.produto; }},
    {"DESCRICAOFORMULAPADRAO", 50, [](const Cabecalho& c) { return c.descricao; }},
    {"VOLUMEBASEFORMULAPADRAO", [](const Cabecalho& c) { return c.porVolume() ? c.volume : Value(); }},
    {"CAPSULASBASEFORMULAPADRAO", [](const Cabecalho& c) { return c.porCapsulas() ? c.volume : Value(); }},
    {"VALIDADEFORMULAPADRAO"},
    {"CODIGOPOSOLOGIA"},
    {"SIGLAUNIDADE", 10,
     [](const Cabecalho& c) {
         if (c.tipoForma == 1) return Value(c.unidade);
         // These types accept only "g" and "ml": "kg" is written as "g". Types 0, 5 and 6 reach
         // the last return and get no unit.
         if (c.tipoEntre({2, 3, 4, 7})) return Value(c.unidade == "g" || c.unidade == "ml" ? c.unidade : "g");
         return Value();
     }},
    {"OBSERVACAOFORMULAPADRAO"},
    // Left unset for an unknown form type: the server refuses the row.
    {"CODIGOFORMA", [](const Cabecalho& c) { return c.tipoConhecido() ? Value(c.codigoForma) : Value(); }},
    {"QTDEEMBALAGEMFORMULAPADRAO"},
    {"CODIGOGRUPOEMBALAGEM"},
    {"CODIGOPRODUTOEMBALAGEM"},
    {"CODIGOGRUPOCAPSULA"},
    {"CODIGOPRODUTOCAPSULA"},
    {"TIPOFORMULAPADRAO",
     [](const Cabecalho& c) { return c.porCapsulas() ? Value(2) : c.porVolume() ? Value(0) : Value(); }},
    {"DESMEMBRARFORMULA", [](const Cabecalho& c) { return Value(c.desmembrar ? 1 : 0); }},
});

// One row of ITEMFORMULAPADRAO. Quantity and unit stay unset unless itens() finds a case that
// fills them.
struct Item {
    long long formula = 0;
    long long grupo = 0;
    long long produto = 0;
    long long fase = 0;
    Value quantidade;
    Value unidade;
    int calculo = 0;
    long long sequencia = 0;
};

const ColumnMap<Item> kItem("ITEMFORMULAPADRAO", {
    {"CODIGOFORMULAPADRAO", [](const Item& i) { return Value(i.formula); }},
    {"CODIGOGRUPO", [](const Item& i) { return Value(i.grupo); }},
    {"CODIGOPRODUTO", [](const Item& i) { return Value(i.produto); }},
    {"FASEITEMFORMULA", [](const Item& i) { return Value(i.fase); }},
    {"QUANTIDADEITEMFORMULA", [](const Item& i) { return i.quantidade; }},
    {"QUANTIDADECALCULADAITEMFORMULA"},
    {"SIGLAUNIDADE", 10, [](const Item& i) { return i.unidade; }},
    {"CALCULOITEMFORMULA", [](const Item& i) { return Value(i.calculo); }},
    {"CODIGOSINONIMO"},
    {"SEQUENCIAITEM", [](const Item& i) { return Value(i.sequencia); }},
});

// Sent when a header found its product by description instead of by code. It touches no column the
// product cache holds, so the cache stays true.
const char* const kMarcaProduto =
    "update produto set calculoproduto=2\n"
    "where codigogrupo=:codigogrupo\n"
    "and codigoproduto=:codigoproduto";

// ---------------------------------------------------------------- the machine

class Maquina {
public:
    // The variant is held by reference and must outlive the machine.
    Maquina(Context& ctx, const VarianteFormulas& v)
        : ctx_(ctx), v_(v), ja_(ctx, v.area, "FORMULAPADRAO", "CODIGOFORMULAPADRAO::text") {
        // A formula is whole with its items, which a later walk writes; what
        // an interrupted run left of the formulas it opened goes, and they
        // are written again.
        ja_.unidadesDeVariasLinhas(
            [&ctx](const std::vector<std::string>& codigos) {
                const Params p{{"CODIGOS", TextosNormalizados::arrayLiteral(codigos)}};
                // Items go before their formulas, so that no item is left pointing at a formula
                // already deleted.
                for (const char* tabela : {"ITEMFORMULAPADRAO", "FORMULAPADRAO"})
                    ctx.target.execute(std::string("delete from ") + tabela +
                                           " where CODIGOFORMULAPADRAO = any(cast(:CODIGOS as integer[]))",
                                       p);
            },
            false);
    }

    // Steps 2 to 7.
    void cabecalhos();
    // Must follow cabecalhos(), which fills the product cache, the set of recognised formulas and
    // the new codes.
    void itens();

    // Source headers passed so far, whether written, skipped or recognised.
    long long walked() const { return J_; }
    const std::string& encontrados() const { return encontrados_; }
    // Turns true once the source headers are open; the repair step leaves the sequence alone
    // before that.
    bool cabecalhosIniciados = false;
    bool itensIniciados = false;
    // Rows counted towards the next batch commit; both walks start it again at 1.
    int B = 0;

private:
    std::string unidadeFormula(const Value& univol);
    Cabecalho cabecalho(const Row& r);
    long long grupoDoItem(long long cdprin);
    bool validarProdutoItem(long long produto, const std::string& unidade, long long codigoForma);
    bool itemFormulaExiste(long long formula, long long produto) const;

    Context& ctx_;
    const VarianteFormulas& v_;
    std::optional<Produtos> produtos_;
    Unidades unidades_;
    Formas formas_;
    long long J_ = 0;
    std::string encontrados_;
    long long codigoNovo_ = 0;
    // The header each source product received in this migration.
    std::unordered_map<long long, long long> formulaDoProduto_;
    // Formula, group and product of each item in the target, both those found there and those
    // written by this run.
    std::set<std::tuple<long long, long long, long long>> itensGravados_;
    Reconhecimento ja_;
    // Source formulas an earlier run migrated whole: their items are there.
    std::unordered_set<long long> reconhecidas_;
};

// Official units go through the table, so "GRAMA" becomes "g" and NULL becomes "ml". Standard
// units are only trimmed and lowered, with "g" for an empty one. Either way a unit the target does
// not have ends as "un".
std::string Maquina::unidadeFormula(const Value& univol) {
    std::string u;
    if (v_.oficinal)
        u = univol.isNull() ? "ml" : unidadeDaTabela(text::upper(text::trim(univol.asText())), true);
    else
        u = text::trim(text::lower(text::trim(univol.asText())));
    if (u.empty() && !v_.oficinal) u = "g";
    return unidades_.existe(ctx_, u) ? u : "un";
}

// Builds the target header from a source row. Call it only for a header that will be written: it
// uses up a code in the official variant and may update a product.
Cabecalho Maquina::cabecalho(const Row& r) {
    Cabecalho c;
    // With a highest code of 120 in the target, the first official header gets 121 and the next
    // 122.
    c.codigo = v_.oficinal ? Value(++codigoNovo_) : r["CDFRM"];
    c.descricao = rules::trimmed(r["DESCRFRM"], 50);
    c.desmembrar = r["DESMEMBRAR"].asText() == "S";
    c.unidade = unidadeFormula(r["UNIVOL"]);
    c.codigoForma = formas_.codigoPorId(ctx_, text::trim(r["TPFORMAFARMA"].asText()));
    c.tipoForma = formas_.tipo(ctx_, c.codigoForma);
    // Standard formulas take the volume as a whole number, official ones as a double.
    c.volume = v_.oficinal ? Value(r["VOLUME"].asDouble()) : Value(r["VOLUME"].asInt());

    const ProdutoAlvo* p = produtos_->porCodigo(r["CDSAC"].asInt());
    // The NULL test is needed beside the pointer, as the lookup has already run with whatever
    // number a NULL code reads as. Such a row goes on to the search by description.
    if (!r["CDSAC"].isNull() && p) {
        c.grupo = p->grupo;
        c.produto = p->codigo;
    } else if ((p = produtos_->porDescricao(c.descricao.asText()))) {
        // Done before the caller opens the header's unit, so the product update is no part of that
        // unit. If neither search succeeds, group and product stay unset.
        ctx_.target.send(kMarcaProduto, {{"codigogrupo", Value(p->grupo)}, {"codigoproduto", Value(p->codigo)}});
        CommitWork(ctx_);
        c.grupo = p->grupo;
        c.produto = p->codigo;
    }
    return c;
}

// Walks the headers and writes those with a raw material. Headers and ingredients are two cursors
// read in step, both ordered by CDFRM.
void Maquina::cabecalhos() {
    ja_.carregar();
    // Read once and then counted up in memory, so nothing else may hand out formula codes during
    // the walk.
    if (v_.oficinal) codigoNovo_ = BuscarMaiorCodigo(ctx_, "FORMULAPADRAO", "CODIGOFORMULAPADRAO");
    // Optionals let both cursors be opened inside the block, while the notice exists, and outlive
    // it.
    std::optional<SourceCursor> lidas;
    std::optional<IngredientesPorFormula> porFormula;
    {
        const AvisoCarregando aviso(ctx_);
        lidas.emplace(ctx_.source.open(v_.dadosFormula));
        porFormula.emplace(ctx_, v_);
        encontrados_ = std::to_string(lidas->count());
    }
    SourceCursor& origem = *lidas;
    IngredientesPorFormula& ingredientes = *porFormula;
    cabecalhosIniciados = true;
    B = 1;
    J_ = 0;
    ctx_.ui.IniciarProgresso(v_.tituloProgresso, encontrados_);
    ctx_.target.startTransaction();
    // Loaded before the first header, as both the raw material test and cabecalho() rely on it.
    produtos_.emplace(ctx_);

    for (ResultSet bloco = origem.fetch(kBloco); !bloco.empty(); bloco = origem.fetch(kBloco)) {
        for (const Row& r : bloco) {
            ctx_.ui.processEvents();
            const long long cdfrm = r["CDFRM"].asInt();
            bool materiaPrima = false;
            // Several combined headers may share one code.
            const std::string chave = ja_.ocorrencia(r["CDFRM"].asText());
            const bool reconhecida = ja_.reconhecida(chave);
            // A recognised formula does not ask for its ingredients; the stream skips them when a
            // later formula asks. Its source code is kept so that itens() passes over its items as
            // well.
            if (reconhecida) reconhecidas_.insert(cdfrm);
            else
                for (long long codigo : ingredientes.de(cdfrm))
                    if (produtos_->materiaPrima(codigo)) {
                        materiaPrima = true;
                        break;
                    }
            if (materiaPrima) {
                ++B;
                const Cabecalho c = cabecalho(r);
                // The header and its record, written with the headers around them in blocks.
                ctx_.target.beginUnit();
                ja_.iniciarUnidade(chave, c.codigo.asText());
                ctx_.target.sendRow(kCabecalho.insert(), kCabecalho.params(c));
                ctx_.target.endUnit();
                // Keeps the first header written for a source code, so when several share one, the
                // items go to that first one.
                if (v_.oficinal) formulaDoProduto_.try_emplace(cdfrm, c.codigo.asInt());
                ctx_.registro.gravada();
            } else if (!reconhecida) {
                ctx_.registro.ignorada("fórmula sem matéria-prima entre os ingredientes");
            }
            ++J_;
            ctx_.ui.AvancarProgresso(J_);
            // B starts at 1, so the first batch closes after 999 written headers and each later
            // one after 1000. Skipped headers do not count.
            if (B == kLote) {
                CommitWork(ctx_);
                B = 0;
            }
        }
    }
    ctx_.target.commit();
    if (B > 0) CommitWork(ctx_);
}

// Gives the group an item is written under. itens() has already checked that the product is a
// known raw material, so the question comes up only when its remembered group or code is 0.
long long Maquina::grupoDoItem(long long cdprin) {
    const ProdutoAlvo* p = produtos_->porCodigo(cdprin);
    if (p && p->grupo != 0 && p->codigo != 0) return p->grupo;
    // The person answers only once what was sent before has been accepted.
    ctx_.target.sync();
    const std::string codigo = std::to_string(cdprin);
    const std::string prompt = "Referência para o grupo do produto " + codigo + " não localizado no solenne!\r\n" +
                               "Informe um código de grupo para o produto " + codigo + " para continuar. Ex.(1, 9, 15)";
    for (;;) {
        const std::optional<std::string> resposta = ctx_.ui.input("Grupo", prompt, "");
        // A cancel ends the migration here, through the failure path of MigrarFormulas.
        if (!resposta) throw std::runtime_error(kGrupoNaoInformado);
        const std::optional<long long> grupo = text::parseInteger(*resposta);
        // Text that is no integer, and -1, bring the question back; any other number is taken as
        // the group.
        if (grupo && *grupo != -1) return *grupo;
    }
}

// A raw material is enough for every form but code 4, which also needs a unit that exists in the
// target and is not "un". A raw material in "UN" is thus refused for form 4 and accepted for form
// 2.
bool Maquina::validarProdutoItem(long long produto, const std::string& unidade, long long codigoForma) {
    if (!produtos_->materiaPrima(produto)) return false;
    if (codigoForma != 4) return true;
    return unidades_.existe(ctx_, unidade) && unidade != "un";
}

// Looks under the product's remembered group, so an unknown product, or one with group or code 0,
// counts as not yet in the formula.
bool Maquina::itemFormulaExiste(long long formula, long long produto) const {
    const ProdutoAlvo* p = produtos_->porCodigo(produto);
    if (!p || p->grupo == 0 || p->codigo == 0) return false;
    return itensGravados_.count({formula, p->grupo, p->codigo}) != 0;
}

// Walks the source items and writes those whose formula is in the target and whose product passes
// the checks. The rest are only counted, under the reason they were passed over.
void Maquina::itens() {
    B = 1;
    SourceCursor origem = ctx_.source.open(v_.dadosItens);
    itensIniciados = true;
    ctx_.ui.processEvents();
    long long S = 0;
    long long K = 0;
    ctx_.target.startTransaction();
    ctx_.ui.IniciarProgresso("Importar Itens Formula Padrao", std::to_string(origem.count()));

    // The formulas and items as the header phase left them; kept true below.
    std::unordered_map<long long, long long> formaDaFormula;
    for (const Row& f : ctx_.target.query("select codigoformulapadrao, codigoforma from formulapadrao"))
        formaDaFormula.try_emplace(f["codigoformulapadrao"].asInt(), f["codigoforma"].asInt());
    // Items already in the target count as written, so they are not inserted again.
    for (const Row& i : ctx_.target.query("select codigoformulapadrao, codigogrupo, codigoproduto from itemformulapadrao"))
        itensGravados_.insert({i["codigoformulapadrao"].asInt(), i["codigogrupo"].asInt(), i["codigoproduto"].asInt()});

    for (ResultSet bloco = origem.fetch(kBloco); !bloco.empty(); bloco = origem.fetch(kBloco)) {
        for (const Row& r : bloco) {
            const long long cdfrm = r["CDFRM"].asInt();
            if (reconhecidas_.count(cdfrm)) {
                ctx_.registro.outra("itens ignorados: fórmula já está no destino");
                ++K;
                ctx_.ui.AvancarProgresso(K);
                continue;
            }
            std::optional<long long> formula;
            // A standard formula has the same number on both sides. An official one is looked up
            // by its source product, and finds nothing when its header was not written.
            if (!v_.oficinal) {
                formula = cdfrm;
            } else if (auto it = formulaDoProduto_.find(cdfrm); it != formulaDoProduto_.end()) {
                formula = it->second;
            }
            long long codigoForma = 0;
            bool existe = false;
            if (formula) {
                auto f = formaDaFormula.find(*formula);
                existe = f != formaDaFormula.end();
                if (existe) codigoForma = f->second;
            }
            // Counts the rows of all formulas not recognised, including those ignored further
            // down. If the second of three rows is ignored, the others get 1 and 3, and the next
            // formula goes on from 4.
            ++S;

            const long long cdprin = r["CDPRIN"].asInt();
            const bool componente = text::trim(r["TPCMP"].asText()) == "C";
            const bool P = validarProdutoItem(cdprin, text::lower(text::trim(r["UNIDA"].asText())), codigoForma);
            // The tests before the call matter: existe is true only when formula holds a value, so
            // it can be dereferenced.
            const bool X = componente && existe && itemFormulaExiste(*formula, cdprin);

            if (existe && P && !X && componente) {
                ctx_.ui.processEvents();
                ++B;
                Item item;
                item.formula = *formula;
                item.sequencia = S;
                item.fase = r["FASE"].asInt();
                item.grupo = grupoDoItem(cdprin);
                item.produto = cdprin;

                const std::string qsp = text::trim(r["INDQSP"].asText());
                // Form code 1 takes the quantity whatever INDQSP says, and is the only one whose
                // items carry a unit.
                if (codigoForma == 1) {
                    const Value& unida = r["UNIDA"];
                    const std::string u = unida.isNull() ? "ml" : unidadeDaTabela(text::upper(unida.asText()), !v_.oficinal);
                    item.quantidade = r["QUANT"];
                    item.unidade = unidades_.existe(ctx_, u) ? u : "un";
                    item.calculo = 1;
                } else if (qsp == "N" || qsp == "S") {
                    item.quantidade = r["QUANT"];
                    item.calculo = qsp == "S" ? 2 : 0;
                }
                ctx_.target.sendRowAlone(kItem.insert(), kItem.params(item));
                // Recorded at once, so the same product coming again in the same formula is found
                // by itemFormulaExiste and ignored.
                itensGravados_.insert({item.formula, item.grupo, item.produto});
                ctx_.registro.outra("itens gravados");
            } else {
                // The area's rows are the formulas; its items are figures beside them.
                ctx_.registro.outra(!componente ? "itens ignorados: não é componente"
                                    : !existe   ? "itens ignorados: fórmula não gravada"
                                    : !P        ? "itens ignorados: produto não é matéria-prima ou unidade inválida"
                                                : "itens ignorados: já existe na fórmula");
            }
            ++K;
            ctx_.ui.AvancarProgresso(K);
            // Same batch rule as for the headers, counting only items written.
            if (B == kLote) {
                CommitWork(ctx_);
                B = 0;
            }
        }
    }
    // Called only after the last item, since a formula is whole only with its items, and before
    // the commit that closes the walk.
    ja_.concluir();
    ctx_.target.commit();
    ctx_.ui.FinalizarProgresso();
}

// A stop at a row undoes what is still open, as in every area; so does a
// refusal, which leaves the explicit transaction aborted, so that the
// statements after the failure are not refused too. Any other failure, the
// source's included, keeps what was written before it.
void encerrarTransacao(Context& ctx) {
    // Works only when called from inside a catch block, where a current exception exists to be
    // examined.
    const std::exception_ptr falha = std::current_exception();
    bool desfazer = false;
    try {
        // Waits for the statements already sent, so that a refusal still on its way shows up
        // before the choice between commit and rollback. An error raised here lands in the general
        // catch, and transactionAborted() then decides.
        ctx.target.sync();
        std::rethrow_exception(falha);
    } catch (const interrupt::Interrupted&) {
        desfazer = true;
    } catch (...) {
    }
    try {
        if (desfazer || ctx.target.transactionAborted())
            ctx.target.rollback();
        else
            ctx.target.commit();
    } catch (const std::exception&) {
        // The failure itself is what the person needs to see.
    }
}

// Reads the highest code from the target at the moment of the call, so it belongs after the writes
// it has to take into account.
long long restartValue(Context& ctx, const VarianteFormulas& v, long long walked) {
    return ProximoCodigo(BuscarMaiorCodigo(ctx, v.tabelaMaior, v.colunaMaior), walked);
}

}  // namespace

void MigrarFormulas(Context& ctx, const VarianteFormulas& v) {
    // Asked before the guarded run begins; a cancel is only noted here and raised inside it, so
    // that it is reported like any other failure.
    const bool grupos = conferirGrupos(ctx);

    // Lives outside the guarded body because the repair step and the closing commit read its flags
    // afterwards.
    Maquina maquina(ctx, v);
    runGuardedWithRepair(
        ctx, v.nomeLog, v.textoErro,
        [&] {
            if (!grupos) throw std::runtime_error(kGrupoNaoInformado);
            try {
                maquina.cabecalhos();
                maquina.itens();
                // Both walks have committed by now, so the highest code includes each header just
                // written.
                ReiniciarSequencia(ctx, v.sequencia, restartValue(ctx, v, maquina.walked()));
                ctx.log.GravarLog(v.nomeLog, "Formulas Encontrados: " + maquina.encontrados() +
                                                 " | Gravados: " + std::to_string(maquina.walked()));
                MigrationControl(ctx.target, ctx.ui).MarcarImportado(6);
            } catch (...) {
                // Closes the transaction while the exception is still being handled, then passes
                // it on to the guard for reporting.
                encerrarTransacao(ctx);
                throw;
            }
        },
        false,
        // Headers written before a failure or a stop would collide with the
        // target system's next formula. How far the walk got before a
        // refusal surfaced is no measure of what was written, so only the
        // highest code counts.
        [&] {
            if (maquina.cabecalhosIniciados) ReiniciarSequencia(ctx, v.sequencia, restartValue(ctx, v, 0));
        });
    if (maquina.itensIniciados && maquina.B > 0) CommitWork(ctx);
}

}  // namespace rd

namespace rd {

// The columns this area writes, as the pre-flight check holds the target to them.
requisitos::Tabela tabelaFormulaPadrao() { return kCabecalho.tabela(); }
// Taken from the map that also builds the insert, so a column added to the items is checked
// beforehand too.
requisitos::Tabela tabelaItemFormulaPadrao() { return kItem.tabela(); }

}  // namespace rd
