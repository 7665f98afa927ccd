#include "migration/engine/Verificacao.h"

#include "migration/engine/Options.h"
#include "migration/engine/Requisitos.h"
#include "migration/engine/RunTable.h"
#include "data/MigrationControl.h"
#include "data/SourceConnection.h"
#include "data/TargetConnection.h"
#include "data/Text.h"
#include "data/Value.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <tuple>

namespace rd {
namespace {

using requisitos::Area;
using requisitos::Leitura;
using requisitos::Parametro;

// Database errors often span lines, while a problem takes one. Carriage returns vanish and a line
// feed becomes a space unless one is already there, so "a\r\nb" gives "a b".
std::string emUmaLinha(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\r') continue;
        if (c == '\n') {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    return text::trim(out);
}

// What the target's catalogue says about schema data, read once.
struct Destino {
    // table -> column -> character width (nullopt: no limit or not a text)
    std::map<std::string, std::map<std::string, std::optional<long long>>> colunas;
    std::set<std::string> sequencias;
    std::set<std::string> funcoes;
    std::set<std::string> comChave;  // tables with a primary key
    std::set<long long> filiais;
    std::map<long long, long long> grupos;  // code -> type
    // True when both control tables are there. Otherwise nothing counts as imported and the
    // dependencies come from the program's initial list.
    bool controle = false;
    std::set<long long> importados;
    // Each pair holds a migration's code first and then the code it depends on.
    std::vector<std::pair<int, int>> dependencias;

    bool temTabela(const std::string& t) const { return colunas.count(text::lower(t)) > 0; }

    explicit Destino(TargetConnection& target) {
        const Params schema{{"ESQUEMA", "data"}};
        for (Row r : target.query("select table_name, column_name, character_maximum_length "
                                  "from information_schema.columns where table_schema = :ESQUEMA",
                                  schema)) {
            std::optional<long long> largura;
            if (!r.at(2).isNull()) largura = r.at(2).asInt();
            colunas[text::lower(r.at(0).asText())][text::lower(r.at(1).asText())] = largura;
        }
        for (Row r : target.query("select sequence_name from information_schema.sequences "
                                  "where sequence_schema = :ESQUEMA",
                                  schema))
            sequencias.insert(text::lower(r.at(0).asText()));
        for (Row r : target.query("select p.proname from pg_catalog.pg_proc p "
                                  "join pg_catalog.pg_namespace n on n.oid = p.pronamespace "
                                  "where n.nspname = :ESQUEMA",
                                  schema))
            funcoes.insert(text::lower(r.at(0).asText()));
        for (Row r : target.query("select table_name from information_schema.table_constraints "
                                  "where table_schema = :ESQUEMA and constraint_type = 'PRIMARY KEY'",
                                  schema))
            comChave.insert(text::lower(r.at(0).asText()));
        if (temTabela("filial") && colunas["filial"].count("codigofilial"))
            for (Row r : target.query("select codigofilial from data.filial where codigofilial is not null"))
                filiais.insert(r.at(0).asInt());
        if (temTabela("grupo") && colunas["grupo"].count("tipogrupo"))
            for (Row r : target.query("select codigogrupo, tipogrupo from data.grupo where codigogrupo is not null"))
                grupos[r.at(0).asInt()] = r.at(1).isNull() ? -1 : r.at(1).asInt();
        // A target that has not met the tool yet gets the seed rows at the
        // first run, with nothing imported.
        controle = temTabela("controlemigracao") && temTabela("controlemigracaodependencia");
        if (controle) {
            for (Row r : target.query("select codigo from data.controlemigracao where importado"))
                importados.insert(r.at(0).asInt());
            for (Row r : target.query("select codigomigracao, codigodependencia from data.controlemigracaodependencia"))
                if (!r.at(0).isNull() && !r.at(1).isNull())
                    dependencias.emplace_back(static_cast<int>(r.at(0).asInt()), static_cast<int>(r.at(1).asInt()));
        } else {
            dependencias = MigrationControl::dependenciasIniciais();
        }
    }
};

// As the areas read it: a text that is no day of the calendar is refused.
std::optional<Date> dataLida(const std::string& texto) {
    try {
        return Value(texto).asDate();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool soDigitos(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

// dd/mm/yyyy with every digit written; "31/12/24" is read as the year 24.
enum class FormaData { Completa, AnoCurto, Outra };
FormaData formaData(const std::string& texto) {
    const std::string t = text::trim(texto);
    const std::size_t a = t.find('/'), b = a == std::string::npos ? a : t.find('/', a + 1);
    if (b == std::string::npos || t.find('/', b + 1) != std::string::npos) return FormaData::Outra;
    const std::string d = t.substr(0, a), m = t.substr(a + 1, b - a - 1), y = t.substr(b + 1);
    if (!soDigitos(d) || !soDigitos(m) || !soDigitos(y) || d.size() > 2 || m.size() > 2) return FormaData::Outra;
    if (y.size() <= 2) return FormaData::AnoCurto;
    return d.size() == 2 && m.size() == 2 && y.size() == 4 ? FormaData::Completa : FormaData::Outra;
}

std::string dataBr(const Date& d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d.day, d.month, d.year);
    return buf;
}

bool antes(const Date& a, const Date& b) {
    return std::tie(a.year, a.month, a.day) < std::tie(b.year, b.month, b.day);
}

std::string aspas(const std::string& s) { return "\"" + s + "\""; }

class Verificador {
public:
    Verificador(SourceConnection& source, TargetConnection& target, const Options& options,
                const Declaracoes& declaracoes)
        : source_(source), destino_(target), options_(options), declaracoes_(declaracoes) {
        // Which option adds a column that is missing, for those that need it later.
        for (const RunRow& row : runTable())
            for (const RoutineRef& rotina : row.routines)
                if (const Area* area = declaracoes_(rotina.name))
                    for (const auto& tabela : area->destino)
                        for (const auto& coluna : tabela.colunas)
                            if (coluna.criadaPelaArea)
                                criadores_.emplace(text::lower(tabela.nome) + "." + text::lower(coluna.nome), &row);
    }

    std::vector<Problema> verificar() {
        for (const RunRow& row : runTable()) {
            if (!options_.checked(row.option)) continue;
            // Set before any test of the row, because problema files its text under this caption.
            opcao_ = row.caption;
            dependencias(row);
            for (const RoutineRef& rotina : row.routines) {
                const Area* area = declaracoes_(rotina.name);
                // A routine with no function is reported, yet its declared needs are still
                // checked, so a single pass shows those problems too. Without a declaration there
                // is nothing to check and the loop moves on.
                if (!rotina.fn) {
                    problema("a rotina " + std::string(rotina.name) + " não existe nesta versão do programa");
                    if (!area) continue;
                } else if (!area) {
                    problema("a rotina " + std::string(rotina.name) + " não declara o que usa e não pode ser verificada");
                    continue;
                }
                verificarArea(*area);
            }
            // Entered after the row's own tests, so only options further down the table count this
            // code as done. Problems found in the row do not keep it out.
            antes_.insert(row.code);
        }
        return problemas_;
    }

private:
    void problema(const std::string& texto) {
        // Two areas of one option that miss the same table give one problem, while the same text
        // under another option is listed again. The vector keeps the order in which problems were
        // found.
        if (vistos_.insert({opcao_, texto}).second) problemas_.push_back({opcao_, texto});
    }

    // A dependency is met by an earlier run or by an option checked before it.
    void dependencias(const RunRow& row) {
        for (const auto& [codigo, dependencia] : destino_.dependencias) {
            // An entry that makes a migration depend on itself is ignored, since it could not be
            // met before the first run.
            if (codigo != row.code || dependencia == codigo) continue;
            if (destino_.importados.count(dependencia) || antes_.count(dependencia)) continue;
            // Several rows of the run table may share a code, so their captions are joined, as in
            // "A" ou "B".
            std::string nomes;
            for (const RunRow& r : runTable())
                if (r.code == dependencia) nomes += (nomes.empty() ? "" : " ou ") + aspas(r.caption);
            problema("depende de " + nomes + ", ainda não importado no destino nem marcado antes nesta execução");
        }
    }

    void verificarArea(const Area& area) {
        for (const auto& consulta : area.origem) {
            try {
                source_.prepareOnly(consulta.sql);
            } catch (const std::exception& e) {
                problema("a consulta de origem " + consulta.nome + " não pode ser preparada: " + emUmaLinha(e.what()));
            }
        }
        for (const auto& tabela : area.destino) {
            const std::string t = text::lower(tabela.nome);
            auto it = destino_.colunas.find(t);
            if (it == destino_.colunas.end()) {
                problema("a tabela " + t + " não existe no destino");
                continue;
            }
            for (const auto& coluna : tabela.colunas) {
                const std::string c = text::lower(coluna.nome);
                auto col = it->second.find(c);
                if (col == it->second.end()) {
                    if (coluna.criadaPelaArea) criadas_.insert(t + "." + c);
                    else if (!criadas_.count(t + "." + c)) colunaAusente(t + "." + c);
                    continue;
                }
                if (coluna.largura > 0 && col->second && *col->second < coluna.largura)
                    problema("a coluna " + t + "." + c + " tem " + std::to_string(*col->second) +
                             " caracteres no destino e a migração grava até " + std::to_string(coluna.largura));
            }
        }
        for (const char* s : area.sequencias)
            if (!destino_.sequencias.count(text::lower(s)))
                problema("a sequência " + text::lower(s) + " não existe no destino");
        for (const char* f : area.funcoes)
            if (!destino_.funcoes.count(text::lower(f)))
                problema("a função " + text::lower(f) + " não existe no destino");
        for (const char* t : area.chavesPrimarias)
            if (destino_.temTabela(t) && !destino_.comChave.count(text::lower(t)))
                problema("a tabela " + text::lower(t) + " não tem chave primária no destino");
        for (const Parametro& p : area.parametros) parametro(p);
        for (const auto& [inicio, fim] : area.intervalos) intervalo(area, inicio, fim);
    }

    // Missing now; an option that adds it says what to do.
    void colunaAusente(const std::string& coluna) {
        std::string texto = "a coluna " + coluna + " não existe no destino";
        auto criador = criadores_.find(coluna);
        if (criador != criadores_.end()) {
            const RunRow& row = *criador->second;
            texto += "; ela é criada pela opção " + aspas(row.caption) +
                     (options_.checked(row.option) ? ", que vem depois desta na execução: migre-a antes"
                                                   : ", que não está marcada");
        }
        problema(texto);
    }

    const Parametro* parametroDe(const Area& area, const char* controle) {
        for (const Parametro& p : area.parametros)
            if (std::string(p.controle) == controle) return &p;
        return nullptr;
    }

    // A start after its end reads nothing.
    void intervalo(const Area& area, const char* inicio, const char* fim) {
        const Parametro* a = parametroDe(area, inicio);
        const Parametro* b = parametroDe(area, fim);
        if (!a || !b) return;
        const std::string va = options_.text(a->controle), vb = options_.text(b->controle);
        bool invertido = false;
        if (a->leitura == Leitura::Data) {
            const auto da = dataLida(va), db = dataLida(vb);
            invertido = da && db && antes(*db, *da);
        } else {
            const auto ia = text::parseInt32(va), ib = text::parseInt32(vb);
            invertido = ia && ib && *ib < *ia;
        }
        if (invertido)
            problema(aspas(a->rotulo) + " (" + aspas(va) + ") é posterior a " + aspas(b->rotulo) + " (" + aspas(vb) +
                     "); a migração não lerá nenhuma linha");
    }

    void parametro(const Parametro& p) {
        const std::string valor = options_.text(p.controle);
        const std::string nome = aspas(p.rotulo) + " (" + aspas(valor) + ")";
        // The areas hold their page integers in 32 bits, as the target's columns do.
        const std::optional<int> inteiro = text::parseInt32(valor);
        switch (p.leitura) {
        case Leitura::Data: {
            const std::optional<Date> d = dataLida(valor);
            if (!d) {
                problema(nome + " não é uma data válida (dd/mm/aaaa)");
                break;
            }
            const FormaData forma = formaData(valor);
            if (forma == FormaData::AnoCurto)
                problema(nome + " tem o ano com dois dígitos; a migração lerá " + dataBr(*d));
            else if (forma == FormaData::Outra)
                problema(nome + " não está na forma dd/mm/aaaa; a migração lerá " + dataBr(*d));
            break;
        }
        case Leitura::Inteiro:
            if (!inteiro) problema(nome + " não é um número inteiro");
            break;
        case Leitura::InteiroOuZero:
            if (!inteiro) problema(nome + " não é um número inteiro; a migração usará 0");
            break;
        case Leitura::Cotacao: {
            const std::optional<double> v = text::parseNumber(valor);
            if (!v) problema(nome + " não é um número; a migração usará 1");
            else if (*v == 0) problema(nome + " é zero e a migração dividiria por ele");
            break;
        }
        case Leitura::GrupoMateriaPrima:
        case Leitura::GrupoSemiAcabado: {
            const long long tipo = p.leitura == Leitura::GrupoMateriaPrima ? 0 : 1;
            if (!inteiro) {
                problema(nome + " não é um código de grupo; a migração pedirá outro");
                break;
            }
            // Groups migrated earlier in the same run are not there yet.
            if (antes_.count(2)) break;
            auto g = destino_.grupos.find(*inteiro);
            if (g == destino_.grupos.end() || g->second != tipo)
                problema(nome + " não é um grupo de tipo " + std::to_string(tipo) +
                         " no destino; a migração pedirá outro");
            break;
        }
        case Leitura::FilialOrigem:
            if (!inteiro || *inteiro == 0) problema(nome + " não é uma filial de origem; a migração não será feita");
            break;
        case Leitura::FilialExistente:
            if (!inteiro) problema(nome + " não é um número inteiro; a migração usará 0");
            else if (*inteiro != 0 && !destino_.filiais.count(*inteiro))
                problema(nome + " não existe na tabela filial do destino; a opção \"Lote\" cria a filial que tem em "
                                "\"Filial Solenne:\"");
            break;
        case Leitura::FilialCriada:
            // The later kinds of lot find it.
            if (!inteiro) problema(nome + " não é um número inteiro; a migração usará 0");
            else if (*inteiro != 0) destino_.filiais.insert(*inteiro);
            break;
        }
    }

    SourceConnection& source_;
    Destino destino_;
    const Options& options_;
    const Declaracoes& declaracoes_;
    std::string opcao_;
    std::set<int> antes_;  // codes of the options checked before this one
    std::set<std::string> criadas_;  // columns an earlier area adds when missing
    std::map<std::string, const RunRow*> criadores_;  // column -> the first option that adds it
    std::vector<Problema> problemas_;
    std::set<std::pair<std::string, std::string>> vistos_;
};

}  // namespace

std::vector<Problema> Verificar(SourceConnection& source, TargetConnection& target, const Options& options) {
    return Verificar(source, target, options, requisitos::daRotina);
}

std::vector<Problema> Verificar(SourceConnection& source, TargetConnection& target, const Options& options,
                                const Declaracoes& declaracoes) {
    try {
        return Verificador(source, target, options, declaracoes).verificar();
    } catch (const std::exception& e) {
        // The catalogue could not be read: the check says so in its own words.
        return {{"", "o destino não pôde ser lido para a verificação: " + emUmaLinha(e.what())}};
    }
}

std::string DescreverProblemas(const std::vector<Problema>& problemas) {
    if (problemas.empty()) return "Nenhum problema encontrado";
    std::string out;
    for (const Problema& p : problemas) {
        if (!out.empty()) out += "\n";
        out += p.opcao.empty() ? p.texto : "Opção " + aspas(p.opcao) + ": " + p.texto;
    }
    return out;
}

namespace requisitos {

// The list is built at the first call and never changes afterwards, so the returned pointers stay
// valid until the program's static objects are destroyed. Names are compared without regard to
// case, and the first match wins.
const Area* daRotina(const std::string& rotina) {
    static const std::vector<Area> todas = [] {
        std::vector<Area> v;
        // Only sections named here are searched. Routines of a section left out would be reported
        // as declaring nothing.
        for (auto secao : {catalogo, pessoas, formulas, lotes, vendas, correcoes})
            for (Area& a : secao()) v.push_back(std::move(a));
        return v;
    }();
    for (const Area& a : todas)
        if (text::lower(a.rotina) == text::lower(rotina)) return &a;
    return nullptr;
}

}  // namespace requisitos
}  // namespace rd
