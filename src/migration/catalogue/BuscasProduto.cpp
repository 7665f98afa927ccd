/*
 * Answers the questions a product walk puts to the target about groups, DCB and NCM ids,
 * controlled lists, suppliers and units. The free functions query the server on each call; the two
 * group lookups that may create a row insert it, commit, and read again for the code the sequence
 * gave. GruposPorSetor and Unidades answer from memory, GruposPorSetor turning to BuscarGrupoSetor
 * for a code it does not hold. A group created here commits at once, together with whatever the
 * caller has open on that connection.
 */
#include "migration/catalogue/BuscasProduto.h"

#include "data/TargetConnection.h"
#include "data/Text.h"

namespace rd {
namespace {

// No order is asked for, so of two groups sharing a setorfc, GruposPorSetor keeps whichever the
// server returns first.
const char* const kCarregarGrupos = "SELECT codigogrupo, setorfc FROM grupo WHERE setorfc is not null";
const char* const kExisteGrupoSetor = "select count(*) as qtde from grupo where SETORFC like :SETORFC";
const char* const kBuscaGrupoSetor = "select codigogrupo from grupo where setorfc = :SETORFC";
const char* const kNovoGrupoSetor =
    "INSERT INTO GRUPO(DESCRICAOGRUPO, COMISSAOGRUPO, PERCENTUALDESCONTOGRUPO, TIPOGRUPO, CODIGOGRUPO, SETORFC) "
    "VALUES(:DESCRICAOGRUPO, 0, 0, 0, (SELECT NEXTVAL('PROXIMO_GRUPO')), :SETORFC)";
const char* const kBuscaGrupoAcabado = "select min(codigogrupo) as codigogrupo from grupo where tipogrupo = 2";
const char* const kNovoGrupoAcabado =
    "INSERT INTO GRUPO(DESCRICAOGRUPO, COMISSAOGRUPO, PERCENTUALDESCONTOGRUPO, TIPOGRUPO, CODIGOGRUPO) "
    "VALUES('ACABADO',0, 0, 2, (SELECT NEXTVAL('PROXIMO_GRUPO')))";
const char* const kBuscaDcb = "select iddcb from dcb where codigodcb = :CODIGODCB";
const char* const kBuscaNcm = "select idncm from ncm where codigoncm = :CODIGONCM";
const char* const kBuscaListaControlado =
    "select CODIGOLISTACONTROLADO\n"
    "from LISTACONTROLADO\n"
    "where CODIGOLISTACONTROLADO = :VMS_PARCODIGOLISTACONTROLADO";
const char* const kBuscaCnpj =
    "select CODIGOFORNECEDOR\n"
    "from FORNECEDOR\n"
    "where  CNPJFORNECEDOR = :vms_parcnpj";

// A LIKE pattern that matches the text literally at the start.
std::string prefixoLiteral(const std::string& s) {
    std::string p;
    for (char c : s) {
        // Backslash is the default LIKE escape in PostgreSQL, so it needs escaping as well: "A_1"
        // becomes "A\_1%", where the underscore no longer stands for any character.
        if (c == '\\' || c == '%' || c == '_') p += '\\';
        p += c;
    }
    return p + "%";
}

}  // namespace

TGrupos CarregarGrupos(Context& ctx) {
    TGrupos grupos;
    for (const Row& r : ctx.target.query(kCarregarGrupos))
        grupos.push_back({r["codigogrupo"].asInt(), r["setorfc"].asText()});
    return grupos;
}

bool ExisteGrupoSetor(Context& ctx, const std::string& grupo) {
    const ResultSet rs = ctx.target.query(kExisteGrupoSetor, {{"SETORFC", prefixoLiteral(grupo)}});
    return !rs.empty() && rs.first()["qtde"].asInt() > 0;
}

// Matches the whole code, not a prefix as ExisteGrupoSetor does. For 7 with no such group it
// inserts "7 - NOVO GRUPO" with SETORFC "7".
long long BuscarGrupoSetor(Context& ctx, long long grupo) {
    const std::string setor = std::to_string(grupo);
    ResultSet rs = ctx.target.query(kBuscaGrupoSetor, {{"SETORFC", setor}});
    if (rs.empty()) {
        ctx.target.execute(kNovoGrupoSetor, {{"DESCRICAOGRUPO", setor + " - NOVO GRUPO"}, {"SETORFC", setor}});
        ctx.target.commit();
        ctx.registro.criada("grupos");
        // The insert does not return the code drawn from PROXIMO_GRUPO, so the group is read back.
        rs = ctx.target.query(kBuscaGrupoSetor, {{"SETORFC", setor}});
    }
    return rs.empty() ? 0 : rs.first()["codigogrupo"].asInt();
}

long long BuscarGrupoAcabado(Context& ctx) {
    ResultSet rs = ctx.target.query(kBuscaGrupoAcabado);
    // min() without GROUP BY gives one row even when no group matches, so a missing group shows as
    // NULL rather than as an empty result.
    if (rs.empty() || rs.first()["codigogrupo"].isNull()) {
        ctx.target.execute(kNovoGrupoAcabado);
        ctx.target.commit();
        ctx.registro.criada("grupos");
        rs = ctx.target.query(kBuscaGrupoAcabado);
    }
    return rs.empty() ? 0 : rs.first()["codigogrupo"].asInt();
}

long long BuscarIdDcb(Context& ctx, const std::string& codigo) {
    const ResultSet rs = ctx.target.query(kBuscaDcb, {{"CODIGODCB", codigo}});
    return rs.empty() ? 0 : rs.first()["iddcb"].asInt();
}

long long BuscarIdNcm(Context& ctx, const std::string& codigo) {
    const ResultSet rs = ctx.target.query(kBuscaNcm, {{"CODIGONCM", codigo}});
    return rs.empty() ? 0 : rs.first()["idncm"].asInt();
}

// Supplies the server lookup to the overload below, which holds the rule and can also run over a
// list kept elsewhere.
int ClassificarControlado(Context& ctx, const std::string& codigo) {
    return ClassificarControlado(codigo, [&](const std::string& c) { return ListaControladoExiste(ctx, Value(c)); });
}

int ClassificarControlado(const std::string& codigo, const std::function<bool(const std::string&)>& listaExiste) {
    // Decided before listaExiste is called, so these two codes cost no query and give 1 even when
    // the list holds them.
    if (codigo == "AM" || codigo == "AA") return 1;
    return listaExiste(codigo) ? 2 : 0;
}

bool ListaControladoExiste(Context& ctx, const Value& codigo) {
    return !ctx.target.query(kBuscaListaControlado, {{"VMS_PARCODIGOLISTACONTROLADO", codigo}}).empty();
}

Value BuscarFornecedorPorCnpj(Context& ctx, const std::string& cnpj) {
    const ResultSet rs = ctx.target.query(kBuscaCnpj, {{"vms_parcnpj", cnpj}});
    return rs.empty() ? Value() : rs.first()["codigofornecedor"];
}

GruposPorSetor::GruposPorSetor(const TGrupos& grupos) {
    // emplace leaves an existing key alone, which is what makes the first row read win.
    for (const TGrupo& g : grupos) codigos_.emplace(g.setorfc, g.codigo);
}

bool GruposPorSetor::existe(const std::string& grupo) const {
    // The codes are in order, so the first one not below the prefix is the
    // only one that can begin with it.
    const auto it = codigos_.lower_bound(grupo);
    // The keys are in text order. With "10", "12" and "2" held, "1" stops at "10" and matches,
    // while "11" stops at "12" and does not.
    return it != codigos_.end() && it->first.compare(0, grupo.size(), grupo) == 0;
}

long long GruposPorSetor::buscar(Context& ctx, long long grupo) {
    // Compared as text: 7 looks for "7" and does not find a group stored as "07".
    const std::string setor = std::to_string(grupo);
    const auto it = codigos_.find(setor);
    if (it != codigos_.end()) return it->second;
    const long long codigo = BuscarGrupoSetor(ctx, grupo);
    // Remembered so that the next product of the group asks the server nothing, and existe and
    // conhecido see the new group too.
    codigos_.emplace(setor, codigo);
    return codigo;
}

bool Unidades::existe(Context& ctx, const std::string& sigla) {
    // An unset optional means not read yet, an empty set means read and without units; an empty
    // UNIDADE is therefore not queried again at each question.
    if (!siglas_) {
        siglas_.emplace();
        for (const Row r : ctx.target.query("select SIGLAUNIDADE from UNIDADE where SIGLAUNIDADE is not null"))
            siglas_->insert(r.at(0).asText());
    }
    return siglas_->count(sigla) > 0;
}

}  // namespace rd
