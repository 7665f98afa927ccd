/*
 * Appends the source's products to PRODUTO, steered by a variant that supplies the source
 * statement, the group rule, the price rule and the texts. Each row is read into a ProdutoOrigem,
 * which derives the values, while the target lookups resolve codes into identifiers; a
 * LinhaDestino collects the results and supplies the insert. Rows are committed in batches, and a
 * unit correction, the sequence, the log entry and the import mark follow the last batch. The
 * target needs groups with a sector reference before the import starts.
 */
#include "ImportacaoProduto.h"

#include "ArquivoVerificar.h"
#include "BuscasProduto.h"
#include "Guarded.h"
#include "LinhaDestino.h"
#include "ListaCas.h"
#include "MigrationLog.h"
#include "ProdutoOrigem.h"
#include "Steps.h"
#include "../data/MigrationControl.h"
#include "../data/SourceConnection.h"
#include "../data/TargetConnection.h"
#include "../data/Text.h"
#include "../data/UserInterface.h"

#include <memory>
#include <stdexcept>

namespace rd {
namespace {

// PRODUTO as the migrations append to it; the columns of the append that
// no rule sets take the table's defaults.
const std::vector<ColunaDestino> kColunasProduto = {
    {"IDPRODUTO"},                   // next value of proximo_produto
    {"CODIGOGRUPO"},                 // group rule
    {"CODIGOPRODUTO"},               // CDPRO
    {"DESCRICAOPRODUTO", 50},        // DESCR
    {"DESCRICAOROTULOPRODUTO", 50},  // DESCRDET
    {"VALORCUSTOPRODUTO"},           // price rule
    {"CUSTOREFERENCIAPRODUTO"},      // price rule
    {"FATORREFERENCIAPRODUTO"},      // price rule
    {"SIGLAUNIDADE", 10},            // unit rule
    {"SIGLAUNIDADEESTOQUE", 10},     // unit rule
    {"DOSEMAXIMAPRODUTO"},           // unit rule
    {"CALCULOPRODUTO"},              // 0 for millilitres, else 1
    {"FATORCORRECAOPRODUTO"},        // DILUICAO when not NULL and not 0
    {"DILUICAOPRODUTO"},             // always NULL
    {"DENSIDADEPRODUTO"},            // DENSIDADE, NULL reads as 0
    {"FATORUIPRODUTO"},              // FATORUI when not NULL
    {"ULTIMACOMPRAPRODUTO"},         // DTCOM
    {"CODIGOBARRAPRODUTO", 14},      // EAN trimmed, when not blank
    {"IDDCB"},                       // DCB rule
    {"CODIGODCB", 10},               // DCB rule
    {"IDNCM"},                       // NCM rule
    {"CODIGONCM", 10},               // NCM rule
    {"CLASSETERAPEUTICA"},           // ClassificarControlado(PORTA trimmed)
    {"CODIGOLISTACONTROLADO", 10},   // PORTA as read, when LISTACONTROLADO holds it
    {"CODIGOCAS", 20},               // CAS rule
    {"CODIGOFORNECEDOR"},            // the supplier of the CNPJ CDFNR
    {"SITUACAOTRIBUTARIAPRODUTO"},   // tax rule
    {"ALIQUOTAICMSPRODUTO"},         // tax rule
    {"INATIVOPRODUTO"},              // 0
    {"OBSERVACAOPRODUTO"},           // observation rule
    {"OBSERVACAOVENDAPRODUTO"},      // observation rule
};

const char* const kBuscaIdProduto = "SELECT NEXTVAL('proximo_produto')  as IDPRODUTO";
// The condition does not name the imported rows, so products that were in the table before are
// changed too.
const char* const kCorrigeUnidade =
    "update produto set siglaunidade='mg'\n"
    "where calculoproduto=1\n"
    "and siglaunidade='g'\n"
    "and dosemaximaproduto is null";
const char* const kConsultaProduto =
    "select codigogrupo, codigoproduto from produto\n"
    "where codigogrupo =:vmi_parcodigogrupo";
const char* const kCarregandoDados = "Carregando dados...";

// Products written per commit; rows that are skipped do not count.
const int kLote = 1000;

}  // namespace

// The group check applies to both variants and comes before the guarded body, so its exception
// reaches the caller directly, with no file created and no source query run.
void ImportarProdutos(Context& ctx, const VarianteImportacaoProduto& variante) {
    if (CarregarGrupos(ctx).empty())
        throw std::runtime_error(
            "Nenhum grupo foi localizado!\r\n"
            "Para continuar a importação cadastre as referências dos grupos na tabela GRUPO do solenne.");

    // Closed when this routine ends, also after a failure.
    std::unique_ptr<ArquivoVerificar> verificar;

    runGuarded(
        ctx, variante.nomeLogErro, variante.mensagemErro,
        [&] {
            // The file is created inside the guarded body, so a failure to create it is raised
            // there, before the source is queried. It replaces the file of an earlier run even if
            // no product turns out to have a dilution.
            verificar = std::make_unique<ArquivoVerificar>();
            ListaCas cas;
            const Cotacoes cotacoes = Cotacoes::ler(ctx.options);

            ctx.ui.MostrarAviso(kCarregandoDados);
            const ResultSet origem = ctx.source.query(variante.sqlOrigem);
            ctx.ui.FecharAviso();
            const std::string encontrados = std::to_string(origem.rowCount());
            ctx.ui.IniciarProgresso(variante.tituloProgresso, encontrados);

            std::string grupoAnterior, produtoAnterior;
            long long gravados = 0;
            // Set only after an insert, so it holds the group of the last product written, or 0
            // when none was.
            long long ultimoGrupo = 0;
            int lote = 1;
            LinhaDestino linha("PRODUTO", kColunasProduto);

            for (const Row& r : origem) {
                ctx.ui.processEvents();
                const ProdutoOrigem p = ProdutoOrigem::ler(r);
                const std::string grupo = p.grupo.asText();
                const std::string produto = p.cdpro.asText();
                // Only a repeat of the last accepted product is dropped, so the source statement
                // has to keep equal products together: rows 3-7, 3-7, 3-8 write two products,
                // while 3-7, 3-8, 3-7 would write three. The two texts start empty, so a first row
                // with both group and code empty is dropped as well.
                if (grupo == grupoAnterior && produto == produtoAnterior) continue;
                // This is a prefix test: group 3 passes when the target has sector 31. The
                // finished-product variant skips it, since its products all go to one group.
                if (!variante.grupoAcabado && !ExisteGrupoSetor(ctx, grupo)) continue;
                grupoAnterior = grupo;
                produtoAnterior = produto;

                linha.limpar();
                // The identifier is drawn after the tests that skip a row, so skipped rows use up
                // no sequence value.
                linha.set("IDPRODUTO", ctx.target.query(kBuscaIdProduto).first()["IDPRODUTO"]);

                // A lookup result of 0 means not found. The identifier and the code are set
                // together or both stay NULL, so a code the target lacks is not stored alone; the
                // NCM block keeps the same rule.
                if (!p.codigoDcb().empty()) {
                    const long long id = BuscarIdDcb(ctx, p.codigoDcb());
                    if (id > 0) {
                        linha.set("IDDCB", id);
                        linha.set("CODIGODCB", p.codigoDcb());
                    }
                }
                if (!p.codigoNcm().empty()) {
                    const long long id = BuscarIdNcm(ctx, p.codigoNcm());
                    if (id > 0) {
                        linha.set("IDNCM", id);
                        linha.set("CODIGONCM", p.codigoNcm());
                    }
                }
                if (!p.portaAparada().empty())
                    linha.set("CLASSETERAPEUTICA", ClassificarControlado(ctx, p.portaAparada()));
                linha.set("CODIGOBARRAPRODUTO", p.codigoBarra());
                // The blank test comes first, so products without a CAS code are never put to the
                // list. A code that is not available is left NULL and the product is still
                // written.
                if (!p.codigoCas().empty() && cas.CodigoCasDisponivel(ctx, p.codigoCas()))
                    linha.set("CODIGOCAS", p.codigoCas());

                // Here the sector must match exactly. Group 3 that passed the test above through
                // sector 31 gets a group of its own, created and committed by the lookup; that
                // commit also covers the products already inserted in the current batch.
                const long long codigoGrupo =
                    variante.grupoAcabado ? BuscarGrupoAcabado(ctx) : BuscarGrupoSetor(ctx, p.grupo.asInt());
                linha.set("CODIGOGRUPO", codigoGrupo);
                linha.set("CODIGOPRODUTO", p.cdpro);
                linha.set("DESCRICAOPRODUTO", p.descr);

                // Whether the unit exists in the target decides how the source unit is mapped, so
                // the lookup has to run before the three columns are set.
                const UnidadesProduto u = p.unidades(UnidadeExiste(ctx, p.unidadeBusca()));
                linha.set("SIGLAUNIDADE", u.sigla);
                linha.set("SIGLAUNIDADEESTOQUE", u.siglaEstoque);
                linha.set("DOSEMAXIMAPRODUTO", u.doseMaxima);

                double c, v;
                // The rounded variant stores the rounded purchase price as cost. The other stores
                // PRCOMN as cost and uses the purchase and sale prices only for the reference
                // price below.
                if (variante.precoArredondado) {
                    c = ProdutoOrigem::precoArredondado(p.prcom);
                    v = ProdutoOrigem::precoArredondado(p.prven);
                    linha.set("VALORCUSTOPRODUTO", c);
                } else {
                    c = ProdutoOrigem::preco(p.prcom);
                    v = ProdutoOrigem::preco(p.prven);
                    linha.set("VALORCUSTOPRODUTO", p.prcomn);
                }
                const PrecoReferencia ref = p.precoReferencia(c, v, cotacoes);
                // When no reference price is defined, both columns stay NULL instead of holding a
                // zero cost or factor.
                if (ref.definido) {
                    linha.set("CUSTOREFERENCIAPRODUTO", ref.custo);
                    linha.set("FATORREFERENCIAPRODUTO", ref.fator);
                }

                linha.set("ULTIMACOMPRAPRODUTO", p.dtcom);
                // A CNPJ the target does not hold gives a null value, so the product is kept
                // without a supplier. Suppliers must therefore be in the target first for the link
                // to be made.
                if (!p.cdfnr.asText().empty())
                    linha.set("CODIGOFORNECEDOR", BuscarFornecedorPorCnpj(ctx, p.cdfnr.asText()));
                linha.set("DESCRICAOROTULOPRODUTO", p.descrdet);
                linha.set("DENSIDADEPRODUTO", p.densidadeValor());

                // The description is read back from the row so that the file shows it as stored,
                // cut to 50 characters. It must already have been set at this point.
                if (p.temDiluicao()) {
                    linha.set("FATORCORRECAOPRODUTO", p.diluicao);
                    verificar->escrever(codigoGrupo, p.cdpro.asInt(), linha.get("DESCRICAOPRODUTO").asText(),
                                        p.diluicao.asDouble());
                }

                linha.set("SITUACAOTRIBUTARIAPRODUTO", p.situacaoTributaria());
                linha.set("ALIQUOTAICMSPRODUTO", p.aliquota());
                linha.set("INATIVOPRODUTO", 0);

                const std::string obs = p.observacao();
                // An empty observation leaves the column NULL instead of storing an empty text.
                if (!obs.empty()) linha.set("OBSERVACAOPRODUTO", NormalizarTexto(ctx, obs, 0));
                const std::string obsVenda = p.observacaoVenda();
                if (!obsVenda.empty()) linha.set("OBSERVACAOVENDAPRODUTO", NormalizarTexto(ctx, obsVenda, 0));

                if (!p.fatorui.isNull()) linha.set("FATORUIPRODUTO", p.fatorui);
                if (ListaControladoExiste(ctx, p.porta)) linha.set("CODIGOLISTACONTROLADO", p.porta.asText());
                linha.set("CALCULOPRODUTO", p.calculo());

                ctx.target.execute(linha.insertSql(), linha.params());
                ultimoGrupo = codigoGrupo;
                ++gravados;
                ctx.ui.AvancarProgresso(gravados);

                // The counter starts at 1 and is raised after every written product, so the 1000th
                // finds it at 1000 and commits. It is then set to 0 and raised to 1 again, which
                // makes the next batch 1000 long as well. Batches already committed stay when a
                // later product fails.
                if (lote == kLote) {
                    CommitWork(ctx);
                    cas.limpar();
                    lote = 0;
                }
                ++lote;
            }

            // Commits the last, partly filled batch; with 2500 products written, these are the
            // final 500.
            CommitWork(ctx);
            cas.limpar();

            // Products weighed in grams without a maximum dose are dosed in milligrams.
            ctx.ui.MostrarAviso(kCarregandoDados);
            ctx.target.exec(kCorrigeUnidade);
            ctx.ui.FecharAviso();
            CommitWork(ctx);

            const ResultSet consulta = ctx.target.query(kConsultaProduto, {{"vmi_parcodigogrupo", ultimoGrupo}});
            ctx.ui.IniciarProgresso("Atualizando Produto", std::to_string(consulta.rowCount()));
            ctx.ui.FinalizarProgresso();

            ReiniciarSequencia(ctx, "PROXIMO_PRODUTO", BuscarMaiorCodigo(ctx, "PRODUTO", "CODIGOPRODUTO") + gravados);
            ctx.log.GravarLog(variante.nomeLog,
                              variante.prefixoLog + encontrados + " | Gravados: " + std::to_string(gravados));
            // Reached only when nothing before it threw, so an interrupted import is not marked as
            // done.
            MigrationControl(ctx.target, ctx.ui).MarcarImportado(3);
        },
        /*rollback=*/false);
}

}  // namespace rd
