/*
 * Copies product rows from the source into PRODUTO, for both the ordinary and the finished
 * products. Rows arrive in blocks: the keys of a block are gathered and looked up together, then
 * each row is checked, completed into a Produto and queued. The queue is sent by gravar, which
 * registers the keys first, inserts the products and commits after every 1000. It is emptied
 * before a group may be created, when preparing a row fails and at the end of the block. After the
 * walk the units are corrected, the sequence is restarted and the area is marked as imported.
 */
#include "migration/catalogue/ImportacaoProduto.h"

#include "migration/catalogue/ArquivoVerificar.h"
#include "migration/catalogue/BuscasProduto.h"
#include "migration/engine/LeituraOrigem.h"
#include "migration/engine/CarregarDados.h"
#include "migration/engine/ColumnMap.h"
#include "migration/engine/Guarded.h"
#include "migration/catalogue/ListaCas.h"
#include "migration/engine/MigrationLog.h"
#include "migration/engine/Reconhecimento.h"
#include "migration/catalogue/ProdutoOrigem.h"
#include "migration/engine/Steps.h"
#include "migration/engine/ValueRules.h"
#include "data/DbError.h"
#include "data/MigrationControl.h"
#include "data/TargetConnection.h"
#include "data/UserInterface.h"

#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

namespace rd {
namespace {

// The product as written: its source row and what the lookups gave for it.
struct Produto {
    explicit Produto(const ProdutoOrigem& p) : src(p) {}

    // Refers to an element of the block's linhas, so a Produto must not outlive that vector, and
    // the vector must not grow once a Produto exists. Being a reference, it also rules out
    // assigning one Produto to another; moving into a vector still works.
    const ProdutoOrigem& src;
    // Set as a pair, and only when the lookup gives an id above 0; otherwise both columns stay
    // NULL. The NCM pair below follows the same rule.
    Value idDcb, codigoDcb;
    Value idNcm, codigoNcm;
    Value classeTerapeutica;
    // Filled only after ListaCas has granted the number to this product.
    Value codigoCas;
    long long grupo = 0;
    UnidadesProduto unidades;
    Value custo;
    PrecoReferencia referencia;
    Value fornecedor;
    Value observacao, observacaoVenda;  // cleaned by the server
    Value listaControlado;
};

// The rules read a finished Produto, so the group, units, prices and looked-up values must be in
// place before params() is called. Text columns with a width are cut to that same width, so a long
// source text is shortened instead of overrunning the column.
const ColumnMap<Produto> kProduto("PRODUTO", {
    {"IDPRODUTO", ServerValue{"NEXTVAL('proximo_produto')"}},
    {"CODIGOGRUPO", [](const Produto& d) { return Value(d.grupo); }},
    {"CODIGOPRODUTO", [](const Produto& d) { return d.src.cdpro; }},
    {"DESCRICAOPRODUTO", 50, [](const Produto& d) { return rules::cut(d.src.descr, 50); }},
    {"DESCRICAOROTULOPRODUTO", 50, [](const Produto& d) { return rules::cut(d.src.descrdet, 50); }},
    {"VALORCUSTOPRODUTO", [](const Produto& d) { return d.custo; }},
    // Both stay NULL when the currency has no branch.
    {"CUSTOREFERENCIAPRODUTO",
     [](const Produto& d) { return d.referencia.definido ? Value(d.referencia.custo) : Value(); }},
    {"FATORREFERENCIAPRODUTO",
     [](const Produto& d) { return d.referencia.definido ? Value(d.referencia.fator) : Value(); }},
    {"SIGLAUNIDADE", 10, [](const Produto& d) { return rules::cut(d.unidades.sigla, 10); }},
    {"SIGLAUNIDADEESTOQUE", 10, [](const Produto& d) { return rules::cut(d.unidades.siglaEstoque, 10); }},
    {"DOSEMAXIMAPRODUTO", [](const Produto& d) { return d.unidades.doseMaxima; }},
    {"CALCULOPRODUTO", [](const Produto& d) { return Value(d.src.calculo()); }},
    {"FATORCORRECAOPRODUTO", [](const Produto& d) { return d.src.temDiluicao() ? d.src.diluicao : Value(); }},
    {"DILUICAOPRODUTO"},
    {"DENSIDADEPRODUTO", [](const Produto& d) { return Value(d.src.densidadeValor()); }},
    {"FATORUIPRODUTO", [](const Produto& d) { return d.src.fatorui; }},
    {"ULTIMACOMPRAPRODUTO", [](const Produto& d) { return d.src.dtcom; }},
    {"CODIGOBARRAPRODUTO", 14, [](const Produto& d) { return rules::cut(d.src.codigoBarra(), 14); }},
    {"IDDCB", [](const Produto& d) { return d.idDcb; }},
    {"CODIGODCB", 10, [](const Produto& d) { return rules::cut(d.codigoDcb, 10); }},
    {"IDNCM", [](const Produto& d) { return d.idNcm; }},
    {"CODIGONCM", 10, [](const Produto& d) { return rules::cut(d.codigoNcm, 10); }},
    {"CLASSETERAPEUTICA", [](const Produto& d) { return d.classeTerapeutica; }},
    {"CODIGOLISTACONTROLADO", 10, [](const Produto& d) { return rules::cut(d.listaControlado, 10); }},
    {"CODIGOCAS", 20, [](const Produto& d) { return rules::cut(d.codigoCas, 20); }},
    {"CODIGOFORNECEDOR", [](const Produto& d) { return d.fornecedor; }},
    {"SITUACAOTRIBUTARIAPRODUTO", [](const Produto& d) { return Value(d.src.situacaoTributaria()); }},
    {"ALIQUOTAICMSPRODUTO", [](const Produto& d) { return Value(d.src.aliquota()); }},
    {"INATIVOPRODUTO", [](const Produto&) { return Value(0); }},
    {"OBSERVACAOPRODUTO", [](const Produto& d) { return d.observacao; }},
    {"OBSERVACAOVENDAPRODUTO", [](const Produto& d) { return d.observacaoVenda; }},
});

// The lookups of tables the run does not write, asked once per block of
// source rows; the target system may still change them meanwhile.
BuscaEmBloco buscaDcb() {
    // The block query returns the key first and the value second, and the function beside it
    // answers for a single key. Both must give the same value for the same code.
    return BuscaEmBloco("select codigodcb, iddcb from dcb where codigodcb = any(cast(:CHAVES as text[]))",
                        [](Context& ctx, const std::string& c) { return Value(BuscarIdDcb(ctx, c)); });
}
BuscaEmBloco buscaNcm() {
    return BuscaEmBloco("select codigoncm, idncm from ncm where codigoncm = any(cast(:CHAVES as text[]))",
                        [](Context& ctx, const std::string& c) { return Value(BuscarIdNcm(ctx, c)); });
}
BuscaEmBloco buscaListaControlado() {
    // Only existence matters, so the query returns a constant 1 as the value and the single lookup
    // answers 1 or NULL. listaExiste relies on this by testing for NULL.
    return BuscaEmBloco(
        "select CODIGOLISTACONTROLADO, 1 from LISTACONTROLADO "
        "where CODIGOLISTACONTROLADO = any(cast(:CHAVES as text[]))",
        [](Context& ctx, const std::string& c) { return ListaControladoExiste(ctx, Value(c)) ? Value(1) : Value(); });
}
BuscaEmBloco buscaFornecedor() {
    return BuscaEmBloco(
        "select CNPJFORNECEDOR, CODIGOFORNECEDOR from FORNECEDOR "
        "where CNPJFORNECEDOR = any(cast(:CHAVES as text[]))",
        [](Context& ctx, const std::string& c) { return BuscarFornecedorPorCnpj(ctx, c); });
}

// NULL becomes 0, so a code that was not found fails the callers' test for an id above 0.
long long inteiro(const Value& v) { return v.isNull() ? 0 : v.asInt(); }
const char* const kCorrigeUnidade =
    "update produto set siglaunidade='mg'\n"
    "where calculoproduto=1\n"
    "and siglaunidade='g'\n"
    "and dosemaximaproduto is null";
const char* const kConsultaProduto =
    "select codigogrupo, codigoproduto from produto\n"
    "where codigogrupo =:vmi_parcodigogrupo";

// Number of products sent between two commits.
const int kLote = 1000;

}  // namespace

void ImportarProdutos(Context& ctx, const VarianteImportacaoProduto& variante) {
    // Checked before the guard starts: with no groups the exception goes straight to the caller,
    // and neither the source nor the check file has been opened.
    const TGrupos grupos = CarregarGrupos(ctx);
    if (grupos.empty())
        throw std::runtime_error(
            "Nenhum grupo foi localizado!\r\n"
            "Para continuar a importação cadastre as referências dos grupos na tabela GRUPO do solenne.");

    // Closed when this routine ends, also after a failure.
    std::unique_ptr<ArquivoVerificar> verificar;

    // Rollback is switched off because the walk commits as it goes, and on a failure the products
    // made ready before it are still sent.
    runGuarded(
        ctx, variante.nomeLogErro, variante.mensagemErro,
        [&] {
            verificar = std::make_unique<ArquivoVerificar>();
            ListaCas cas;
            const Cotacoes cotacoes = Cotacoes::ler(ctx.options);

            OrigemAberta origem = AbrirComAviso(ctx, variante.sqlOrigem);
            const std::string encontrados = std::to_string(origem.linhas);
            ctx.ui.IniciarProgresso(variante.tituloProgresso, encontrados);

            GruposPorSetor setores(grupos);
            // Empty until the first finished product needs the group, then kept for the rest of
            // the run, so the group is looked up or created once.
            std::optional<long long> grupoAcabado;
            Unidades unidades;
            BuscaEmBloco dcbs = buscaDcb(), ncms = buscaNcm(), listas = buscaListaControlado(),
                         fornecedores = buscaFornecedor();
            const auto listaExiste = [&](const std::string& c) { return !listas.buscar(ctx, c).isNull(); };

            // Kept outside the block function so that a repeated product is noticed even when its
            // two rows fall on either side of a block boundary.
            std::string grupoAnterior, produtoAnterior;
            // The target side of a key is group and product code joined by a slash, such as
            // 43/120. It has to match the text built below when a product is queued.
            Reconhecimento ja(ctx, variante.nomeLog, "PRODUTO", "CODIGOGRUPO::text || '/' || CODIGOPRODUTO::text");
            ja.chavesDestinoDaOrigem();
            long long gravados = 0;
            long long ultimoGrupo = 0;
            int lote = 1;

            PercorrerBlocos(origem.cursor, [&](const ResultSet& bloco) {
                std::vector<ProdutoOrigem> linhas;
                std::set<std::string> codigosDcb, codigosNcm, codigosLista, cnpjs;
                std::vector<std::string> textos;
                for (const Row r : bloco) {
                    // The reference is good only until the next emplace_back, which may move the
                    // rows; Produto objects are therefore made in a second loop, once linhas is
                    // complete.
                    const ProdutoOrigem& p = linhas.emplace_back(ProdutoOrigem::ler(r));
                    if (!p.codigoDcb().empty()) codigosDcb.insert(p.codigoDcb());
                    if (!p.codigoNcm().empty()) codigosNcm.insert(p.codigoNcm());
                    if (!p.portaAparada().empty()) codigosLista.insert(p.portaAparada());
                    // The list code is gathered both trimmed and as read, because the therapeutic
                    // class is worked out from the trimmed text while the controlled list is
                    // looked up with the raw one.
                    if (!p.porta.isNull()) codigosLista.insert(p.porta.asText());
                    if (!p.cdfnr.asText().empty()) cnpjs.insert(p.cdfnr.asText());
                    // Blank observations are left out here and are also skipped below, so the
                    // texts prepared are the same ones NormalizarTexto is asked for.
                    for (const std::string& t : {p.observacao(), p.observacaoVenda()})
                        if (!t.empty()) textos.push_back(t);
                }
                dcbs.antecipar(ctx, codigosDcb);
                ncms.antecipar(ctx, codigosNcm);
                listas.antecipar(ctx, codigosLista);
                fornecedores.antecipar(ctx, cnpjs);
                AnteciparTextos(ctx, textos);

                // The block's products are made ready first, so that their
                // records go in one row ahead of them. Before a group is
                // created, and when a row fails the area, the products made
                // ready so far are sent, as a walk row by row would have
                // written them by then.
                std::vector<Produto> prontos;
                // Source key and target key of each product in prontos; the two vectors grow
                // together and are emptied together.
                std::vector<std::pair<std::string, std::string>> registros;
                const auto gravar = [&] {
                    // Taken whole: after a stop in the middle, nothing is sent again.
                    std::vector<Produto> envio;
                    std::vector<std::pair<std::string, std::string>> chaves;
                    // The swap empties the shared queue before anything is sent, so a second call
                    // to gravar after an exception finds nothing to repeat.
                    envio.swap(prontos);
                    chaves.swap(registros);
                    ja.registrarBloco(chaves);
                    for (const Produto& d : envio) {
                        ctx.ui.processEvents();
                        ctx.target.send(kProduto.insert(), kProduto.params(d));
                        // Enters the number among those of the table, which limpar leaves alone,
                        // so it stays taken after the batch commit has cleared the other set.
                        if (!d.codigoCas.isNull()) cas.gravada(d.codigoCas.asText());
                        // The target group of the last product sent; it stays 0 when none is sent,
                        // and the query after the walk uses it.
                        ultimoGrupo = d.grupo;
                        ++gravados;
                        ctx.registro.gravada();
                        ctx.ui.AvancarProgresso(gravados);

                        // lote starts at 1 and is tested after the send: the 1000th product finds
                        // it at 1000, commits and sets it to 0, and the increment below brings it
                        // back to 1. The next commit therefore follows product 2000. The count
                        // runs on across blocks.
                        if (lote == kLote) {
                            CommitWork(ctx);
                            cas.limpar();
                            lote = 0;
                        }
                        ++lote;
                    }
                };
                // A stop asked while the block's rows are all found is seen here.
                ctx.ui.processEvents();

                for (const ProdutoOrigem& p : linhas) {
                    try {
                        const std::string grupo = p.grupo.asText();
                        const std::string produto = p.cdpro.asText();
                        // Compares only with the last row that passed the group check, so repeats
                        // are caught when the source delivers them next to each other. For 5/120,
                        // 5/120, 5/121 the second row is skipped.
                        if (grupo == grupoAnterior && produto == produtoAnterior) {
                            ctx.registro.ignorada("produto repetido na origem");
                            continue;
                        }
                        // Applies to ordinary products only, since finished ones share a single
                        // group. A row skipped here gets no record and does not become the row the
                        // next one is compared with.
                        if (!variante.grupoAcabado && !setores.existe(grupo)) {
                            ctx.registro.ignorada("grupo do produto não migrado");
                            continue;
                        }
                        grupoAnterior = grupo;
                        produtoAnterior = produto;
                        const std::string chave = grupo + "/" + produto;
                        // The key uses the source group, such as 5/120, and is tested before the
                        // lookups, so a product already known neither takes a CAS number nor
                        // causes a group to be created.
                        if (ja.reconhecida(chave)) continue;

                        // The lookups in this order: a group created commits at once.
                        Produto d(p);
                        if (!p.codigoDcb().empty()) {
                            const long long id = inteiro(dcbs.buscar(ctx, p.codigoDcb()));
                            if (id > 0) {
                                d.idDcb = id;
                                d.codigoDcb = p.codigoDcb();
                            }
                        }
                        if (!p.codigoNcm().empty()) {
                            const long long id = inteiro(ncms.buscar(ctx, p.codigoNcm()));
                            if (id > 0) {
                                d.idNcm = id;
                                d.codigoNcm = p.codigoNcm();
                            }
                        }
                        if (!p.portaAparada().empty())
                            d.classeTerapeutica = ClassificarControlado(p.portaAparada(), listaExiste);
                        // The question also reserves the number, so it must be put once per
                        // product and not for a blank code. When another product holds the number,
                        // this one is still written, with CODIGOCAS left NULL.
                        if (!p.codigoCas().empty() && cas.CodigoCasDisponivel(ctx, p.codigoCas()))
                            d.codigoCas = p.codigoCas();

                        if (variante.grupoAcabado) {
                            if (!grupoAcabado) {
                                // Looking up the group may create it and commit, so the products
                                // queued so far go out first and keep their place ahead of that
                                // commit.
                                gravar();
                                grupoAcabado = BuscarGrupoAcabado(ctx);
                            }
                            d.grupo = *grupoAcabado;
                        } else {
                            // Only a group not met before forces the queue out; further rows of a
                            // known group go on collecting, which keeps the inserts together.
                            if (!setores.conhecido(p.grupo.asInt())) gravar();
                            d.grupo = setores.buscar(ctx, p.grupo.asInt());
                        }
                        d.unidades = p.unidades(unidades.existe(ctx, p.unidadeBusca()));

                        double c, v;
                        // c and v are the cost and sale price used for the reference values. With
                        // rounding, a cost of 1.2345678 becomes 1.23457 and is also the cost
                        // stored; without it, the stored cost comes from PRCOMN while c still
                        // comes from PRCOM.
                        if (variante.precoArredondado) {
                            c = ProdutoOrigem::precoArredondado(p.prcom);
                            v = ProdutoOrigem::precoArredondado(p.prven);
                            d.custo = c;
                        } else {
                            c = ProdutoOrigem::preco(p.prcom);
                            v = ProdutoOrigem::preco(p.prven);
                            d.custo = p.prcomn;
                        }
                        // Throws std::domain_error when a quoted currency has a quote of zero; the
                        // general handler below then sends the queued products and passes the
                        // error on.
                        d.referencia = p.precoReferencia(c, v, cotacoes);

                        if (!p.cdfnr.asText().empty()) d.fornecedor = fornecedores.buscar(ctx, p.cdfnr.asText());
                        // Written while the product is being prepared, so its line is in the file
                        // before the insert is sent. It carries the target group, and the
                        // description is cut to 50 as in the column.
                        if (p.temDiluicao())
                            verificar->escrever(d.grupo, p.cdpro.asInt(), rules::cut(p.descr, 50).asText(),
                                                p.diluicao.asDouble());

                        const std::string obs = p.observacao();
                        if (!obs.empty()) d.observacao = NormalizarTexto(ctx, obs, 0);
                        const std::string obsVenda = p.observacaoVenda();
                        if (!obsVenda.empty()) d.observacaoVenda = NormalizarTexto(ctx, obsVenda, 0);
                        // Uses PORTA untrimmed: a value with surrounding spaces can still give a
                        // therapeutic class above while finding no list here.
                        if (!p.porta.isNull() && listaExiste(p.porta.asText())) d.listaControlado = p.porta.asText();

                        // The key the record gives, as the target writes it out.
                        registros.emplace_back(chave, std::to_string(d.grupo) + "/" + produto);
                        // Reached only when every lookup and conversion has succeeded, so a row
                        // that fails is not itself in the queue when a handler sends it. For
                        // source key 5/120 and target group 43, the pair registered is 5/120 and
                        // 43/120.
                        prontos.push_back(std::move(d));
                    } catch (const DbError& e) {
                        // A product already sent and refused: nothing after it is written.
                        if (e.statement() != 0) throw;
                        // The error carries no statement number, so it is taken as coming from
                        // preparing this row: the products ready before it are sent, then the same
                        // error goes on to the guard.
                        gravar();
                        throw;
                    } catch (...) {
                        // Covers failures that are not database errors, such as the zero quote,
                        // with the same rule: send what is ready, then pass the error on.
                        gravar();
                        throw;
                    }
                }
                // Sends what is left of the block. It has to happen here, because the queued
                // products refer to linhas, which is destroyed when this function returns.
                gravar();
            });

            // Commits the last batch, usually shorter than 1000, before the unit correction, so
            // that a failure there leaves the products stored.
            CommitWork(ctx);
            cas.limpar();

            // Products weighed in grams without a maximum dose are dosed in milligrams.
            ExecutarComAviso(ctx, kCorrigeUnidade);
            CommitWork(ctx);

            // Only the number of rows is used, as the total for a progress display that is closed
            // straight away; no product is changed here.
            const ResultSet consulta = ctx.target.query(kConsultaProduto, {{"vmi_parcodigogrupo", ultimoGrupo}});
            ctx.ui.IniciarProgresso("Atualizando Produto", std::to_string(consulta.rowCount()));
            ctx.ui.FinalizarProgresso();

            // Runs after the last insert has drawn its IDPRODUTO from the sequence, and works from
            // the highest CODIGOPRODUTO in the table and the number of products sent.
            ReiniciarSequencia(ctx, "PROXIMO_PRODUTO",
                               ProximoCodigo(BuscarMaiorCodigo(ctx, "PRODUTO", "CODIGOPRODUTO"), gravados));
            ctx.log.GravarLog(variante.nomeLog,
                              variante.prefixoLog + encontrados + " | Gravados: " + std::to_string(gravados));
            // Last step, after all the commits: an exception anywhere earlier leaves the area
            // unmarked, even if some products are already stored. Both variants mark the same
            // number.
            MigrationControl(ctx.target, ctx.ui).MarcarImportado(3);
        },
        /*rollback=*/false);
}

}  // namespace rd

namespace rd {

// The columns this area writes, as the pre-flight check holds the target to them.
requisitos::Tabela tabelaProduto() { return kProduto.tabela(); }

}  // namespace rd
