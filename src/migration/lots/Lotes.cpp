#include "migration/lots/Lotes.h"

#include "migration/engine/Guarded.h"
#include "migration/engine/MigrationLog.h"
#include "migration/engine/Options.h"
#include "migration/engine/Reconhecimento.h"
#include "migration/engine/Steps.h"
#include "data/DbError.h"
#include "data/MigrationControl.h"
#include "data/SourceConnection.h"
#include "data/TargetConnection.h"
#include "data/Text.h"
#include "data/UserInterface.h"

#include <exception>
#include <optional>
#include <unordered_map>
#include <vector>

namespace rd::lotes {
namespace {

const char* const kBuscaProduto =
    "/* qu_BuscaProduto */\n"
    "select p.codigogrupo, p.codigoproduto, p.descricaoproduto,\n"
    "  coalesce(p.classeterapeutica, 0) as classeterapeutica\n"
    "from produto p\n"
    "join grupo g on g.codigogrupo = p.codigogrupo\n"
    "where (g.tipogrupo = :vmi_partipogrupo or :vmi_partipogrupo = -1)";

// The products of the kind's groups, read once when the first lot asks;
// the lots write no product. Of two products with one code the first the
// server gives is the one, as for the lookup per row.
class Produtos {
public:
    explicit Produtos(int tipoGrupo) : tipoGrupo_(tipoGrupo) {}

    const Produto* buscar(Context& ctx, const Value& codigo) {
        if (codigo.isNull()) return nullptr;
        if (!carregados_) {
            for (Row r : ctx.target.query(kBuscaProduto, {{"vmi_partipogrupo", tipoGrupo_}}))
                produtos_.emplace(r["codigoproduto"].asInt(),
                                  Produto{r["codigogrupo"].asInt(), r["codigoproduto"].asInt(),
                                          r["classeterapeutica"].asInt()});
            carregados_ = true;
        }
        auto it = produtos_.find(codigo.asInt());
        return it == produtos_.end() ? nullptr : &it->second;
    }

private:
    int tipoGrupo_;
    bool carregados_ = false;
    std::unordered_map<long long, Produto> produtos_;
};

// The page's edits hold integers of 32 bits; any other text, a longer number
// included, counts as 0.
long long inteiroOuZero(const std::string& texto) { return text::parseInt32(texto).value_or(0); }

// The supplier edit is converted strictly, as a text that is no integer is.
long long inteiroEstrito(const std::string& texto) {
    if (const std::optional<int> n = text::parseInt32(texto)) return *n;
    throw ConversionError("'" + texto + "' não é um valor inteiro válido");
}

Pagina lerPagina(const Options& o, const std::string& s) {
    return Pagina{
        .filialSolenne = inteiroOuZero(o.text("ed_FilialSolenne" + s)),
        .filialOrigem = inteiroOuZero(o.text("ed_FilialAlternate" + s)),
        .fornecedorInterno = o.text("ed_FornecedorInterno" + s),
        .quantidade = o.checked("cb_Quantidade" + s),
        .controlados = o.checked("chkControlados"),
    };
}

bool pulaControlado(const Especie& e, const Pagina& p, const Produto& produto) {
    const bool controlado = produto.classeTerapeutica == 1 || produto.classeTerapeutica == 2;
    switch (e.controlados) {
    case Controlados::ConformeOpcao: return controlado && !p.controlados;
    case Controlados::SemprePulados: return controlado;
    case Controlados::Importados: return false;
    }
    return false;
}

// The lots' batches of "commit work": the first ends after the 1000th
// written lot, each later one after 999 more.
class Lotes1000 {
public:
    explicit Lotes1000(Context& ctx) : ctx_(ctx) {}
    void gravado() {
        if (contador_ == 1000) {
            CommitWork(ctx_);
            contador_ = 1;
        }
        ++contador_;
    }

private:
    Context& ctx_;
    int contador_ = 1;
};

std::string chaveLote(const Row& r) {
    return r["cdfil"].asText() + "|" + r["cdpro"].asText() + "|" + r["nrlot"].asText();
}

// The internal numbers of a block's lots, in the order the sequence gives them.
const char* const kNumerosLote = "select nextval('proximo_lote') as LOTEINTERNO from generate_series(1, :N) order by 1";

// Rows fetched from the source at a time.
constexpr std::size_t kBloco = 500;

}  // namespace

// A NULL date reads as the date-time value zero, which the target system shows as no date.
Value dataOuZero(const Value& v) { return Value(v.asDateTime()); }
Value textoLido(const Value& v) { return Value(v.asText()); }
Value numeroLido(const Value& v) { return Value(v.asDouble()); }

void MigrarEspecie(Context& ctx, const Especie& e) {
    const Pagina pagina = lerPagina(ctx.options, e.sufixo);
    if (e.exigeFilialOrigem && pagina.filialOrigem == 0) {
        ctx.ui.message("Filial origem inválida!");
        return;
    }

    runGuarded(
        ctx, e.nomeErro, "Erro ao importar lote!\r",
        [&] {
            SourceCursor origem = ctx.source.open(e.origem, e.parametros(pagina.filialOrigem));
            ctx.ui.processEvents();
            const std::string encontrados = std::to_string(origem.count());
            ctx.ui.IniciarProgresso(e.titulo, encontrados);

            Produtos produtos(e.tipoGrupo);
            CodigosExistentes fornecedores = CodigosFornecedores();
            FiliaisConhecidas filiais;
            Lotes1000 lote(ctx);
            long long lidos = 0, gravados = 0;
            Reconhecimento ja(ctx, e.titulo, "LOTE", "LOTEINTERNO::text");

            for (ResultSet bloco = origem.fetch(kBloco); !bloco.empty(); bloco = origem.fetch(kBloco)) {
                // The block's lots are chosen first, so that their internal
                // numbers are drawn together and their records go in one row
                // ahead of them. A row that fails the area ends the choice:
                // the lots before it are written, then its failure stands.
                std::vector<std::optional<Lote>> lotes;
                std::vector<std::pair<std::string, std::string>> registros;
                std::exception_ptr falha;
                for (Row r : bloco) {
                    std::optional<Lote>& l = lotes.emplace_back();
                    try {
                        const Produto* produto = produtos.buscar(ctx, r["cdpro"]);
                        const std::string chave = ja.ocorrencia(e.chave ? e.chave(r) : chaveLote(r));
                        if (ja.reconhecida(chave)) continue;
                        if (!produto) {
                            ctx.registro.ignorada("sem produto no tipo de grupo");
                            continue;
                        }
                        if (pulaControlado(e, pagina, *produto)) {
                            ctx.registro.ignorada("produto controlado");
                            continue;
                        }
                        Value filial;
                        if (pagina.filialSolenne > 0) {
                            if (e.criaFilial) BuscarOuCriarFilial(ctx, pagina.filialSolenne, filiais);
                            filial = pagina.filialSolenne;
                        }
                        Value fornecedor = e.fornecedor(ctx, fornecedores, r);
                        // The page's text is an integer or the area fails here.
                        if (fornecedor.isNull() || fornecedor.asInt() == 0)
                            fornecedor = inteiroEstrito(pagina.fornecedorInterno);
                        l.emplace(Lote{
                            .src = r,
                            .produto = *produto,
                            .fornecedor = fornecedor,
                            .filial = filial,
                            .quantidade = pagina.quantidade ? e.quantidade(r) : 0.0,
                        });
                        registros.emplace_back(chave, "");
                    } catch (...) {
                        lotes.pop_back();
                        falha = std::current_exception();
                        break;
                    }
                }
                if (!registros.empty()) {
                    const ResultSet numeros =
                        ctx.target.query(kNumerosLote, {{"N", static_cast<long long>(registros.size())}});
                    std::size_t k = 0;
                    for (std::optional<Lote>& l : lotes)
                        if (l) {
                            l->interno = numeros.row(k).at(0);
                            registros[k].second = numeros.row(k).at(0).asText();
                            ++k;
                        }
                }
                bool registrados = false;
                for (const std::optional<Lote>& l : lotes) {
                    ctx.ui.processEvents();
                    if (l) {
                        if (!registrados) ja.registrarBloco(registros);
                        registrados = true;
                        ctx.target.send(e.colunas.insert(), e.colunas.params(*l));
                        ++gravados;
                        ctx.registro.gravada();
                        lote.gravado();
                    }
                    ++lidos;
                    ctx.ui.AvancarProgresso(lidos);
                }
                if (falha) std::rethrow_exception(falha);
            }

            CommitWork(ctx);
            ctx.ui.FinalizarProgresso();
            ReiniciarSequencia(ctx, "PROXIMO_LOTE", ProximoCodigo(BuscarMaiorCodigo(ctx, "LOTE", "LOTEINTERNO"), lidos));
            ctx.log.GravarLog("Migrar Lote",
                              "Lotes Encontrados: " + encontrados + " | Gravados: " + std::to_string(gravados));
            MigrationControl(ctx.target, ctx.ui).MarcarImportado(e.funcionalidade);
        },
        // The lots open no transaction: each row is committed as it is written.
        false);
}

}  // namespace rd::lotes
