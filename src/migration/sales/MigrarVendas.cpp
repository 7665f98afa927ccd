#include "migration/engine/Migrations.h"

#include "migration/engine/CarregarDados.h"
#include "migration/engine/ColumnMap.h"
#include "migration/engine/Guarded.h"
#include "migration/engine/LeituraOrigem.h"
#include "migration/engine/MigrationLog.h"
#include "migration/engine/Options.h"
#include "migration/engine/Reconhecimento.h"
#include "migration/engine/Steps.h"
#include "migration/lots/FiliaisFornecedores.h"
#include "migration/sales/ConsultasOrigem.h"
#include "migration/sales/Vendas.h"
#include "data/MigrationControl.h"
#include "data/SourceConnection.h"
#include "data/TargetConnection.h"
#include "data/Text.h"
#include "data/UserInterface.h"

#include <climits>
#include <stdexcept>
#include <tuple>
#include <optional>
#include <string>
#include <vector>

namespace rd {
namespace vendas {

// Also does the reading: once the current block is used up it fetches the next, so linha may be
// called only after this has returned false. The fetch replaces bloco_, which is why the loops in
// migrar finish with a row before they advance its cursor.
bool Passo::fim() {
    if (posicao_ < bloco_.rowCount()) return false;
    // After the empty block the position and the row count are both 0, so later calls end here
    // without another fetch.
    if (acabou_) return true;
    bloco_ = cursor_.fetch(kBlocoOrigem);
    posicao_ = 0;
    if (bloco_.empty()) {
        acabou_ = true;
        return true;
    }
    // Runs once per block, before any of its rows is handed out.
    if (aoLerBloco_) aoLerBloco_(bloco_);
    return false;
}

namespace {

const char* const kBuscaFiliais =
    "/* qu_BuscaFiliais */\n"
    "select distinct cast(v.CD_EMPRESA as integer) as CDFIL\n"
    "from T_ORCAMENTO v\n"
    "where v.DT_ORCAMENTO between :vmd_DataInicial and :vmd_DataFinal";

// The sales of the range, as the three statements below walk them in step:
// the same budgets in the same order, the branch last so that two branches'
// budgets of one day and number keep one order.
#define RD_VENDAS_FILTRO                                                              \
    "where v.DT_PROMETIDA is not null\n"                                              \
    "  and v.CD_PACIENTE is not null\n"                                               \
    "  and v.NR_ORCAMENTO > 0\n"                                                      \
    "  and v.DT_ORCAMENTO between :vmd_DataInicial and :vmd_DataFinal\n"
#define RD_VENDAS_ORDEM "order by v.DT_ORCAMENTO, v.NR_ORCAMENTO, v.CD_EMPRESA"
// The sort columns as the server sorts them, for the walk to check its step.
#define RD_VENDAS_LUGAR "v.DT_ORCAMENTO as ORDEM_DATA, v.NR_ORCAMENTO as ORDEM_NUMERO, v.CD_EMPRESA as ORDEM_FILIAL"

const char* const kVendas =
    "/* FC12000 */\n"
    "select\n"
    "  cast(v.CD_EMPRESA as integer) as CDFIL,\n"
    "  cast(v.NR_ORCAMENTO as double precision) as NRRQU,\n"
    "  cast(v.DT_ORCAMENTO as date) as DTENTR,\n"
    "  cast(v.CD_CLIENTE as integer) as CDCLI,\n"
    "  0.0 as VRDSC,\n"
    "  0.0 as VRTXA,\n"
    "  cast(v.VL_ORCAMENTO as double precision) as VRRQU,\n"
    "  " RD_VENDAS_LUGAR "\n"
    "from T_ORCAMENTO v\n"
    "left join T_CLIENTE c on c.CD_CLIENTE = v.CD_CLIENTE\n" RD_VENDAS_FILTRO RD_VENDAS_ORDEM;

// FC12100 for every sale at once, each sale's formulas in item order.
const char* const kFormulas =
    "/* FC12100 */\n"
    "select\n"
    "  cast(v.CD_EMPRESA as integer) as CDFIL,\n"
    "  cast(v.NR_ORCAMENTO as double precision) as NRRQU,\n"
    "  cast(fv.NR_ITEM as integer) as NUMEROFORMULA,\n"
    "  " RD_VENDAS_LUGAR ", fv.NR_ITEM as ORDEM_ITEM,\n"
    "  cast(fv.CD_MEDICO as integer) as CODIGOMEDICO,\n"
    "  m.NM_MEDICO as NOM_MEDICO,\n"
    "  fv.DT_ENTREGA as DTRET,\n"
    "  fv.DS_OBSERVACAO as OBSERFIC,\n"
    "  cast(fv.ID_FORMA_FARMACEUTICA  as varchar(5)) as TPFORMAFARMA,\n"
    "  fv.QT_RECIPIENTE as QUANTIDADECAPSULASFORMULA,\n"
    "  cast(fv.QT_VOLUME as numeric(18,5)) as VOLUME,\n"
    "  cast(fv.TP_UNIDADE_VOLUME as varchar(10)) as UNIVOL,\n"
    "  cast(fv.QT_EMBALAGEM as integer) as QTFOR,\n"
    "  cast(substring(fv.DS_POSOLOGIA from 1 for 100) as varchar(100)) as POSOL,\n"
    "  cast(fv.NR_REGISTRO as integer) as NUMEROREGISTRO,\n"
    "  cast(fv.VL_ITEM as numeric(18,5)) as PRREAL,\n"
    "  fv.DS_ROTULO as DS_ROTULO,\n"
    "  v.CD_PACIENTE as IDPACIENTE,\n"
    "  p.CD_CLIENTE as CODIGOCLIENTE,\n"
    "  substring(p.NM_PACIENTE from 1 for 60) as NOME,\n"
    "  substring(p.NM_PACIENTE from 1 for 30) as NOMEROTULO,\n"
    "  p.DT_NASCIMENTO as DATANASCIMENTO,\n"
    "  case when (p.ID_SEXO = 'M') then 0 when (p.ID_SEXO = 'F') then 1 else null end as GENERO,\n"
    "  p.NR_RG as RG,\n"
    "  p.NR_CPF as CPFCNPJ\n"
    "from T_ORCAMENTO v\n"
    "join T_ORC_ITEM fv on fv.NR_ORCAMENTO = v.NR_ORCAMENTO and fv.CD_EMPRESA = v.CD_EMPRESA\n"
    "left join T_MEDICO m on m.CD_MEDICO = fv.CD_MEDICO\n"
    "left join T_PACIENTE p on p.CD_PACIENTE = v.CD_PACIENTE\n" RD_VENDAS_FILTRO
    "  and fv.NR_ORCAMENTO > 0\n" RD_VENDAS_ORDEM ", fv.NR_ITEM";

// FC12110 and the dose statement for every formula at once, each formula's
// raw materials in recipe order; only those of the sale's own branch.
const char* const kMateriasPrimas =
    "/* FC12110 */\n"
    "select\n"
    "  cast(v.CD_EMPRESA as integer) as CDFIL,\n"
    "  cast(v.NR_ORCAMENTO as double precision) as NRRQU,\n"
    "  cast(fv.NR_ITEM as integer) as NUMEROFORMULA,\n"
    "  " RD_VENDAS_LUGAR ", fv.NR_ITEM as ORDEM_ITEM,\n"
    "  cast(mp.CD_PRODUTO as integer) as CDPRIN,\n"
    "  cast(mp.CD_SINONIMO as integer) as CODIGOSINONIMO,\n"
    "  cast(mp.TP_UNIDADE_MAN_ORC as varchar(10)) as UNIDA,\n"
    "  cast(mp.QT_MANIPULADA_ORC as numeric(18,5)) as QTREAL,\n"
    "  cast(mp.QT_MANIPULADA_ORC as numeric(18,5)) as DINAMIZACAO,\n"
    "  cast(mp.ID_QSP_ORC as varchar(1)) as TPCMP,\n"
    "  mp.PC_FORMULA_ORC as PC_FORMULA_ORC,\n"
    "  mp.QT_DOSAGEM as DOSEFORMULA,\n"
    "  mp.TP_UNIDADE_DOS as SIGLAUNIDADEDOSE\n"
    "from T_ORCAMENTO v\n"
    "join T_ORC_ITEM fv on fv.NR_ORCAMENTO = v.NR_ORCAMENTO and fv.CD_EMPRESA = v.CD_EMPRESA\n"
    "join T_ORC_MATERIA_PRIMA mp on mp.NR_ORCAMENTO = fv.NR_ORCAMENTO and mp.NR_ITEM = fv.NR_ITEM\n"
    "  and mp.CD_EMPRESA = fv.CD_EMPRESA\n" RD_VENDAS_FILTRO
    "  and fv.NR_ORCAMENTO > 0\n" RD_VENDAS_ORDEM ", fv.NR_ITEM, mp.NR_ORDEM_RECEITA";

#undef RD_VENDAS_FILTRO
#undef RD_VENDAS_ORDEM
#undef RD_VENDAS_LUGAR

// Replaces the provisional 10 of form types 5 and 6 with the sum of the item quantities: items of
// 2, 3.5 and 1 give 6.5. The exists clause keeps a formula without items from being set to NULL.
// The statement covers the whole table, not just the rows of this run.
const char* const kBaseVolumes =
    "update data.formulavenda f\n"
    "set volumebaseformula = (select sum(i.quantidade) from data.itemformulavenda i\n"
    "                         where i.numerovenda = f.numerovenda and i.numeroformula = f.numeroformula)\n"
    "where f.codigoforma in (select ff.codigoforma from data.formafarmaceutica ff where ff.tipoforma in (5, 6))\n"
    "  and exists (select 1 from data.itemformulavenda i\n"
    "              where i.numerovenda = f.numerovenda and i.numeroformula = f.numeroformula)";

// ---------------------------------------------------------------- target preparation

void prepararDestino(Context& ctx) {
    // The placeholder product has to be in place before the first product lookup, because Produtos
    // reads the table just once.
    if (ctx.target.query("select codigogrupo, codigoproduto from produto where codigogrupo = 1 and codigoproduto = 1000000")
            .empty())
        ctx.target.execute(
            "insert into PRODUTO (CODIGOGRUPO, CODIGOPRODUTO, DESCRICAOPRODUTO, DESCRICAOROTULOPRODUTO, CALCULOPRODUTO,\n"
            "  SIGLAUNIDADE, SIGLAUNIDADEESTOQUE, IDPRODUTO, CODIGOBARRAPRODUTO, ULTIMACOMPRAPRODUTO, CURVAABCPRODUTO,\n"
            "  VALORCUSTOPRODUTO, FATORREFERENCIAPRODUTO, ESTOQUEMINIMOPRODUTO, DENSIDADEPRODUTO, ALIQUOTAICMSPRODUTO,\n"
            "  SITUACAOTRIBUTARIAPRODUTO, CUSTOREFERENCIAPRODUTO, INATIVOPRODUTO, CUSTOMEDIOPRODUTO, PRODUTONOVARTIS,\n"
            "  ORIGEMMERCADORIA)\n"
            "values (1, 1000000, 'EXCLUIDO', 'EXCLUIDO', 3, 'un', 'un', nextval('proximo_produto'), null, null, null,\n"
            "  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)");

    // The presence of this one column stands for both columns and the index, so a second run does
    // not try to add them again.
    if (ctx.target.query("SELECT * FROM DadosBanco where NomeTabela = 'venda' and NomeColuna = 'numerovendafc'").empty()) {
        ctx.target.exec("ALTER TABLE VENDA ADD CODIGOFILIALFC INTEGER;");
        ctx.target.exec("ALTER TABLE VENDA ADD NUMEROVENDAFC INTEGER;");
        ctx.target.exec("CREATE INDEX IDX_VENDAFC ON VENDA(CODIGOFILIALFC,NUMEROVENDAFC);");
    }

    // An empty table gets one seller, since migrar gives the sales the highest seller code it
    // finds.
    if (ctx.target.query("SELECT 1 as Vendedor FROM Vendedor").empty())
        ctx.target.execute("INSERT INTO VENDEDOR(nomeVendedor, codigoVendedor) values ('Importação', 1) ");
}

// ---------------------------------------------------------------- the sale header

struct Venda {
    // Refers to the cursor's current row, so a Venda lives no longer than one turn of the sales
    // loop.
    const Row& src;
    long long numero = 0;
    long long vendedor = 0;
    // Stays 2 unless the sale's own client is found in the target.
    long long cliente = 2;
    Value taxaEntrega;  // the fee code
};

Value zero(const Venda&) { return Value(0); }
Value filial(const Venda& v) { return v.src["CDFIL"]; }
// The budget's value serves as both total and net value.
Value valor(const Venda& v) { return v.src["VRRQU"]; }

// NUMEROVENDA is the number given here, while NUMEROVENDAFC and CODIGOFILIALFC keep the source's
// number and branch, the pair that the index from prepararDestino covers. The fee value follows
// the fee code: without a code it is 0.
const ColumnMap<Venda> kVenda("VENDA", {
    {"NUMEROVENDA", [](const Venda& v) { return Value(v.numero); }},
    {"CODIGOVENDEDOR", [](const Venda& v) { return Value(v.vendedor); }},
    {"DATAEMISSAOVENDA", [](const Venda& v) { return v.src["DTENTR"]; }},
    {"PERCENTUALACRESCIMOVENDA", zero},
    {"VALORDESCONTOVENDA", [](const Venda& v) { return v.src["VRDSC"]; }},
    {"VALORACRESCIMOVENDA", zero},
    {"VALORTOTALVENDA", valor},
    {"VALORLIQUIDOVENDA", valor},
    {"CODIGOCLIENTE", [](const Venda& v) { return Value(v.cliente); }},
    {"ORCAMENTOVENDA", zero},
    {"PERCENTUALDESCONTOVENDA", zero},
    {"VALORENTRADAVENDA", zero},
    {"RECEBIDAVENDA"},
    {"RECEBIDAENTRADA"},
    {"CODIGOCONVENIO"},
    {"STATUSORCAMENTOVENDA", zero},
    {"EXPORTAVENDA", zero},
    {"EXPORTADAVENDA", zero},
    {"IMPORTADAVENDA", zero},
    {"OBSERVACAOVENDA"},
    {"CODIGOTAXAENTREGA", [](const Venda& v) { return v.taxaEntrega; }},
    {"TAXAENTREGAVENDA",
     [](const Venda& v) { return v.taxaEntrega.isNull() ? Value(0) : Value(v.src["VRTXA"].asDouble()); }},
    {"NOMEUSUARIOVENDA"},
    {"CODIGOFILIAL", filial},
    {"NUMEROAUTORIZACAOCONVENIO"},
    {"STATUSVENDA"},
    {"NSU_VIDALINK"},
    {"SEQUENCIA_VIDALINK"},
    {"TIPOVENDA_PREAUTORIZACAO"},
    {"VALORESPECIALPREAUTORIZADO"},
    // Checked to be a 32-bit integer before the row is written.
    {"NUMEROVENDAFC", [](const Venda& v) { return v.src["NRRQU"].isNull() ? Value() : Value(v.src["NRRQU"].asInt()); }},
    {"CODIGOFILIALFC", filial},
    {"CODIGOFILIALPRODUCAO", filial},
});

// A budget number whose text is no whole 32-bit number is no sale.
bool numeroValido(const Value& nrrqu) {
    // NULL is let through and written as a NULL NUMEROVENDAFC. A number such as 3000000000 is
    // refused, being above INT_MAX.
    if (nrrqu.isNull()) return true;
    const std::optional<long long> n = text::parseInteger(nrrqu.asText());
    return n && *n >= INT_MIN && *n <= INT_MAX;
}

// Two branches can use the same budget number, so the number alone does not identify a sale.
bool mesmaVenda(const Row& a, const Row& b) { return a["CDFIL"] == b["CDFIL"] && a["NRRQU"] == b["NRRQU"]; }
bool mesmaFormula(const Row& a, const Row& b) {
    return mesmaVenda(a, b) && a["NUMEROFORMULA"] == b["NUMEROFORMULA"];
}

// ---------------------------------------------------------------- the walk in step

// A row's place in the order the three statements share: the very columns
// the server sorts by, the formula's number only for formulas and items.
using Lugar = std::vector<Value>;

Lugar lugar(const Row& r, bool comFormula) {
    Lugar l{r["ORDEM_DATA"], r["ORDEM_NUMERO"], r["ORDEM_FILIAL"]};
    if (comFormula) l.push_back(r["ORDEM_ITEM"]);
    return l;
}

// -1, 0 or 1 as the server orders them (NULL first); none for a type whose
// order is the server's collation's (a text), where only equality is told.
std::optional<int> comparar(const Value& a, const Value& b) {
    const auto tres = [](const auto& x, const auto& y) { return x < y ? -1 : y < x ? 1 : 0; };
    if (a.isNull() || b.isNull()) return tres(!a.isNull(), !b.isNull());
    const auto numero = [](ValueType t) { return t == ValueType::Int || t == ValueType::Double; };
    const auto data = [](ValueType t) { return t == ValueType::Date || t == ValueType::DateTime; };
    if (a.type() == ValueType::Int && b.type() == ValueType::Int) return tres(a.asInt(), b.asInt());
    if (numero(a.type()) && numero(b.type())) return tres(a.asDouble(), b.asDouble());
    if (data(a.type()) && data(b.type())) {
        const auto instante = [](const DateTime& d) {
            return std::tuple(d.date.year, d.date.month, d.date.day, d.hour, d.minute, d.second, d.millisecond);
        };
        return tres(instante(a.asDateTime()), instante(b.asDateTime()));
    }
    if (a == b) return 0;
    return std::nullopt;
}

// True only when `a` surely comes before `b`.
bool antes(const Lugar& a, const Lugar& b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const std::optional<int> c = comparar(a[i], b[i]);
        if (!c) return false;
        if (*c != 0) return *c < 0;
    }
    return false;
}

std::string orcamento(const Row& r) {
    return "orçamento " + r["NRRQU"].asText() + " da filial " + r["CDFIL"].asText();
}

// A row the walk cannot place would leave its sale's formulas or items
// behind without a word: the area stops there instead, naming the row.
[[noreturn]] void foraDePasso(const std::string& detalhe) {
    throw std::runtime_error("A leitura da origem perdeu o passo: " + detalhe + ".");
}

void conferirCabecalho(const Row& v, std::optional<Lugar>& anterior, std::string& nomeAnterior) {
    const Lugar aqui = lugar(v, false);
    if (anterior && *anterior == aqui) foraDePasso("o " + orcamento(v) + " veio duas vezes entre as vendas");
    if (anterior && antes(aqui, *anterior))
        foraDePasso("o " + orcamento(v) + " veio depois do " + nomeAnterior + ", fora da ordem das vendas");
    anterior = aqui;
    nomeAnterior = orcamento(v);
}

// The formula under `passo` belongs to this sale or a later one.
void conferirFormula(Passo& passo, const Row& v) {
    if (passo.fim()) return;
    const Row f = passo.linha();
    if (antes(lugar(f, false), lugar(v, false)))
        foraDePasso("a fórmula " + f["NUMEROFORMULA"].asText() + " do " + orcamento(f) +
                    " não tem venda entre as lidas");
}

// A formula comes once, after the one before it: a second copy would be a
// formula of its own, without the items the first one took.
void conferirOrdemFormula(const Row& f, std::optional<Lugar>& anterior) {
    const Lugar aqui = lugar(f, true);
    const std::string nome = "a fórmula " + f["NUMEROFORMULA"].asText() + " do " + orcamento(f);
    if (anterior && *anterior == aqui) foraDePasso(nome + " veio duas vezes");
    if (anterior && antes(aqui, *anterior)) foraDePasso(nome + " veio fora da ordem das fórmulas");
    anterior = aqui;
}

// The raw material under `passo` belongs to this formula or a later one.
void conferirMateriaPrima(Passo& passo, const Row& f) {
    if (passo.fim()) return;
    const Row m = passo.linha();
    if (antes(lugar(m, true), lugar(f, true)))
        foraDePasso("a matéria-prima da fórmula " + m["NUMEROFORMULA"].asText() + " do " + orcamento(m) +
                    " não tem fórmula entre as lidas");
}

// Rows left when the sales end belong to no sale read.
void conferirFim(Passo& itens, Passo& mps) {
    if (!itens.fim())
        foraDePasso("a fórmula " + itens.linha()["NUMEROFORMULA"].asText() + " do " + orcamento(itens.linha()) +
                    " não tem venda entre as lidas");
    if (!mps.fim())
        foraDePasso("a matéria-prima da fórmula " + mps.linha()["NUMEROFORMULA"].asText() + " do " +
                    orcamento(mps.linha()) + " não tem fórmula entre as lidas");
}

// The values are matched by position and come from the same kind of lookup, so a swapped pair
// would still compile. Keep them in the field order of MateriaPrima.
MateriaPrima materiaPrima(const Row& r) {
    return MateriaPrima{r["CDPRIN"], r["CODIGOSINONIMO"], r["UNIDA"], r["QTREAL"], r["DINAMIZACAO"],
                        r["TPCMP"],  r["PC_FORMULA_ORC"], r["DOSEFORMULA"], r["SIGLAUNIDADEDOSE"]};
}

// What the failure path needs to know of how far the walk got.
struct Andamento {
    // True from just before the walk until the sequences are restarted; outside that span the
    // repair does nothing.
    bool gravando = false;
    // Both pointers lead into the Area, which has to live longer than this struct.
    const Medicos* medicos = nullptr;
    const Pacientes* pacientes = nullptr;
};

// The target system draws its next codes from these; rows the sales wrote
// above them would collide.
void reiniciarCriados(Context& ctx, const Andamento& a) {
    // With no patient created the sequence is left as it was found; the same goes for the doctors
    // below.
    if (a.pacientes && a.pacientes->criouAlgum())
        ReiniciarSequencia(ctx, "PROXIMO_PACIENTE", ProximoCodigo(BuscarMaiorCodigo(ctx, "PACIENTE", "IDPACIENTE"), 0));
    if (a.medicos && a.medicos->criouAlgum())
        ReiniciarSequencia(ctx, "PROXIMO_MEDICO", ProximoCodigo(BuscarMaiorCodigo(ctx, "MEDICO", "CODIGOMEDICO"), 0));
}

// Sales and dosage texts get their codes by counting up from the highest one, without drawing on
// the sequences, so these lag behind the rows written.
void reiniciarVendas(Context& ctx, long long gravadas) {
    ReiniciarSequencia(ctx, "PROXIMO_POSOLOGIA",
                       ProximoCodigo(BuscarMaiorCodigo(ctx, "Posologia", "codigoposologia"), gravadas));
    ReiniciarSequencia(ctx, "PROXIMA_VENDA", ProximoCodigo(BuscarMaiorCodigo(ctx, "VENDA", "NUMEROVENDA"), gravadas));
}

// What an interrupted run left of a sale goes before the sale is written again.
void desfazerVendas(Context& ctx, const std::vector<std::string>& numeros) {
    const Params p{{"NUMEROS", TextosNormalizados::arrayLiteral(numeros)}};
    for (const char* tabela : {"ITEMFORMULAVENDA", "EMBALAGEMFORMULA", "FORMULAVENDA", "VENDA"})
        ctx.target.execute(std::string("delete from ") + tabela + " where NUMEROVENDA = any(cast(:NUMEROS as integer[]))", p);
}

std::string chaveVenda(const Row& v) { return v["CDFIL"].asText() + "|" + std::to_string(v["NRRQU"].asInt()); }

void migrar(Context& ctx, Area& area, Andamento& andamento) {
    prepararDestino(ctx);
    // A budget and branch alone do not tell two shops' sales apart; the
    // record of the source does.
    Reconhecimento ja(ctx, "Venda", "VENDA", "NUMEROVENDA::text");
    ja.unidadesDeVariasLinhas([&ctx](const std::vector<std::string>& numeros) { desfazerVendas(ctx, numeros); }, true);
    ja.carregar();
    const long long vendedor = BuscarMaiorCodigo(ctx, "VENDEDOR", "CODIGOVENDEDOR");
    ReiniciarSequencia(ctx, "PROXIMO_VENDEDOR", vendedor + 1);

    long long numeroVenda = ctx.target.query("select max(numerovenda) as proxvenda from venda").first().at(0).asInt();

    // The range's texts become dates only here, after the target was prepared.
    const Date inicial = Value(ctx.options.text("ed_DataInicial")).asDate();
    const Date final_ = Value(ctx.options.text("ed_DataFinal")).asDate();
    const Params faixa{{"vmd_DataInicial", inicial}, {"vmd_DataFinal", final_}};

    FiliaisConhecidas filiais;
    for (const Row r : ctx.source.query(kBuscaFiliais, faixa))
        if (!r["CDFIL"].isNull()) BuscarOuCriarFilial(ctx, r["CDFIL"].asInt(), filiais);

    std::optional<SourceCursor> cabecalhos, formulas, materias;
    long long encontradas = 0;
    {
        const AvisoCarregando aviso(ctx);
        cabecalhos.emplace(ctx.source.open(kVendas, faixa));
        encontradas = cabecalhos->count();
        formulas.emplace(ctx.source.open(kFormulas, faixa));
        materias.emplace(ctx.source.open(kMateriasPrimas, faixa));
    }
    ctx.ui.IniciarProgresso("Importar Vendas", std::to_string(encontradas));

    Passo vendas(std::move(*cabecalhos));
    // The labels of a block of formulas are cleaned in one statement.
    Passo itens(std::move(*formulas), [&ctx](const ResultSet& bloco) {
        std::vector<std::string> rotulos;
        for (const Row f : bloco)
            if (std::string r = f["DS_ROTULO"].asText(); !text::trim(r).empty()) rotulos.push_back(std::move(r));
        AnteciparTextos(ctx, rotulos);
    });
    Passo mps(std::move(*materias));

    // The lookup tables a sale may create rows in, read before the first
    // sale: a wait inside a sale would commit part of it with what it created.
    area.clientes.contem(ctx, 0);
    area.medicos.carregar(ctx);
    area.pacientes.carregar(ctx);
    area.unidades.existe(ctx, "");
    area.produtos.BuscarGrupoProduto(ctx, 0);
    area.grupos.BuscarTipoGrupo(ctx, 0);
    area.sinonimos.BuscarSinonimo(ctx, 0, 0);
    area.metodos.carregar(ctx);
    area.posologias.carregar(ctx);
    // And the texts its rows are written with.
    ja.prepararUnidades();
    ctx.target.prepareRow(kVenda.insert());
    PrepararFormulaVenda(ctx.target);
    PrepararItensFormula(ctx.target);

    andamento.gravando = true;
    long long g = 0;
    std::vector<MateriaPrima> daFormula;
    std::optional<Lugar> anterior, formulaAnterior;
    std::string nomeAnterior;
    for (; !vendas.fim(); vendas.avancar()) {
        ctx.ui.processEvents();
        const Row v = vendas.linha();
        conferirCabecalho(v, anterior, nomeAnterior);
        conferirFormula(itens, v);
        const bool valido = numeroValido(v["NRRQU"]);
        const bool grava = valido && !ja.reconhecida(chaveVenda(v));
        Venda venda{v};
        if (grava) {
            venda.numero = ++numeroVenda;
            // A sale is written whole or not at all, what it creates on the way included.
            ctx.target.beginUnit();
            ja.iniciarUnidade(chaveVenda(v), std::to_string(venda.numero));
            venda.vendedor = vendedor;
            if (v["VRTXA"].asDouble() != 0) {
                area.taxas.BuscarOuCriarTaxaEntrega(ctx, 1);
                venda.taxaEntrega = 1;
            }
            // A NULL client is one the target does not know.
            if (!v["CDCLI"].isNull() && area.clientes.contem(ctx, v["CDCLI"].asInt())) venda.cliente = v["CDCLI"].asInt();
            else ctx.registro.outra("gravadas com o cliente 2 (sem cliente no Solenne)");
            ctx.target.sendRow(kVenda.insert(), kVenda.params(venda));
            ConfirmarAberta(ctx);
            ctx.registro.gravada();
        } else if (!valido) {
            ctx.registro.ignorada("número de orçamento inválido");
        }

        long long numeroFormula = 0;
        for (; !itens.fim() && mesmaVenda(itens.linha(), v); itens.avancar()) {
            const Row f = itens.linha();
            daFormula.clear();
            conferirOrdemFormula(f, formulaAnterior);
            conferirMateriaPrima(mps, f);
            for (; !mps.fim() && mesmaFormula(mps.linha(), f); mps.avancar()) daFormula.push_back(materiaPrima(mps.linha()));
            if (!grava) continue;
            const FormulaGravada gravada = GravarFormulaVenda(area, f, daFormula, venda.numero, ++numeroFormula);
            GravarItensFormula(area, gravada, daFormula);
        }
        if (!grava) continue;
        ctx.target.endUnit();
        if (numeroFormula > 0) ctx.registro.outra("fórmulas gravadas", numeroFormula);
        ++g;
        ctx.ui.AvancarProgresso(g);
    }
    conferirFim(itens, mps);

    ConfirmarAberta(ctx);
    ExecutarComAviso(ctx, kBaseVolumes);
    ja.concluir();
    CommitWork(ctx);
    ctx.ui.FinalizarProgresso();

    reiniciarVendas(ctx, g);
    reiniciarCriados(ctx, andamento);
    andamento.gravando = false;
    ctx.log.GravarLog("Migrar Vedas", "Vendas Encontrados: " + std::to_string(encontradas) +
                                          " | Gravados: " + std::to_string(g));
    MigrationControl(ctx.target, ctx.ui).MarcarImportado(11);
}

}  // namespace
}  // namespace vendas

// The order must follow the fields of ConsultasVendas, which share one type. The pointers lead to
// string literals, so the caller frees nothing.
ConsultasVendas consultasVendas() {
    return {vendas::kBuscaFiliais, vendas::kVendas, vendas::kFormulas, vendas::kMateriasPrimas};
}

void MigrarVendas(Context& ctx) {
    using namespace vendas;
    Area area(ctx);
    Andamento andamento{false, &area.medicos, &area.pacientes};
    runGuardedWithRepair(
        ctx, "Migrar Vedas", "Erro ao importar vendas!\r", [&] { migrar(ctx, area, andamento); },
        // The sales open no transaction: each row is stored as it is written.
        false,
        // Numbers written before a failure or a stop would collide with the
        // target system's next ones.
        [&] {
            // A sale cut by the failure or the stop ends its unit here.
            ctx.target.endUnit();
            if (!andamento.gravando) return;
            reiniciarVendas(ctx, 0);
            reiniciarCriados(ctx, andamento);
        });
}

}  // namespace rd

namespace rd {

// The columns this area writes, as the pre-flight check holds the target to them.
requisitos::Tabela tabelaVenda() { return vendas::kVenda.tabela(); }

}  // namespace rd
