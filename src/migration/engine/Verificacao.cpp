/*
 * Checks, before a migration runs, whether the checked options can find what they need, and
 * returns the problems as texts. Destino first reads the target's tables, columns, sequences,
 * functions and control data into memory. Verificador then walks the run table in order, testing
 * each checked option's dependencies and the declared needs of its routines against that snapshot,
 * the source and the page's values. Order matters, because codes and columns that earlier options
 * provide count for later ones. A problem is collected and the walk goes on, but a failure while
 * reading the target ends the check with an exception.
 */
#include "migration/engine/Verificacao.h"

#include "migration/engine/Options.h"
#include "migration/engine/Requisitos.h"
#include "migration/engine/RunTable.h"
#include "data/MigrationControl.h"
#include "data/SourceConnection.h"
#include "data/TargetConnection.h"
#include "data/Text.h"
#include "data/Value.h"

#include <map>
#include <optional>
#include <set>
#include <stdexcept>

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
    // Names are stored in lower case here and in the column map, so every lookup has to lower its
    // own side first.
    std::set<std::string> sequencias;
    std::set<std::string> funcoes;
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
        // This read comes first because temTabela and the conditions further down rely on it. A
        // table is known here only through its columns.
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
        // Table and column are tested before the query names them, since a statement on a missing
        // one would fail and end the whole check. Testing temTabela first also keeps the []
        // operator from adding an empty "filial" entry that would then pass for a table.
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
bool dataDeCalendario(const std::string& texto) {
    try {
        Value(texto).asDate();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string aspas(const std::string& s) { return "\"" + s + "\""; }

// One object serves one check. The sets below grow as the options are walked, so a second call of
// verificar would start with the codes, columns and problems of the first.
class Verificador {
public:
    Verificador(SourceConnection& source, TargetConnection& target, const Options& options,
                const Declaracoes& declaracoes)
        : source_(source), destino_(target), options_(options), declaracoes_(declaracoes) {}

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
            // The try stands inside the loop so that one refused statement does not hide the
            // problems of the next ones.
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
                // A missing table is reported once, without a further problem for each of its
                // columns.
                continue;
            }
            for (const auto& coluna : tabela.colunas) {
                const std::string c = text::lower(coluna.nome);
                auto col = it->second.find(c);
                if (col == it->second.end()) {
                    // A missing column that the area adds itself is noted and not reported. Later
                    // areas and options that use it then pass, but one that comes before the area
                    // adding it is still reported.
                    if (coluna.criadaPelaArea) criadas_.insert(t + "." + c);
                    else if (!criadas_.count(t + "." + c)) problema("a coluna " + t + "." + c + " não existe no destino");
                    continue;
                }
                // Width is compared only when the area declares one and the column has a limit. A
                // column of 50 is reported for texts of up to 60, while one of 60 or more passes.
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
        for (const Parametro& p : area.parametros) parametro(p);
    }

    void parametro(const Parametro& p) {
        // The problem text quotes the page's value as typed, so the user can recognise what was
        // refused.
        const std::string valor = options_.text(p.controle);
        const std::string nome = aspas(p.rotulo) + " (" + aspas(valor) + ")";
        // The areas hold their page integers in 32 bits, as the target's columns do.
        const std::optional<int> inteiro = text::parseInt32(valor);
        switch (p.leitura) {
        case Leitura::Data:
            if (!dataDeCalendario(valor)) problema(nome + " não é uma data válida (dd/mm/aaaa)");
            break;
        case Leitura::Inteiro:
            // This case and the next make the same test; only the consequence told to the user
            // differs.
            if (!inteiro) problema(nome + " não é um número inteiro");
            break;
        case Leitura::InteiroOuZero:
            if (!inteiro) problema(nome + " não é um número inteiro; a migração usará 0");
            break;
        case Leitura::Cotacao: {
            // A rate may have a fraction, so it is parsed as a number and the integer above is not
            // used. Zero parses well but gets its own message because the migration divides by the
            // rate.
            const std::optional<double> v = text::parseNumber(valor);
            if (!v) problema(nome + " não é um número; a migração usará 1");
            else if (*v == 0) problema(nome + " é zero e a migração dividiria por ele");
            break;
        }
        case Leitura::GrupoMateriaPrima:
        case Leitura::GrupoSemiAcabado: {
            // Both group cases share one path and differ only in the type the group must have in
            // the target, 0 or 1.
            const long long tipo = p.leitura == Leitura::GrupoMateriaPrima ? 0 : 1;
            if (!inteiro) {
                problema(nome + " não é um código de grupo; a migração pedirá outro");
                break;
            }
            // Groups migrated earlier in the same run are not there yet.
            if (antes_.count(2)) break;
            // An unknown code and a known code of the wrong type give the same message, since the
            // migration asks for another group in both cases.
            auto g = destino_.grupos.find(*inteiro);
            if (g == destino_.grupos.end() || g->second != tipo)
                problema(nome + " não é um grupo de tipo " + std::to_string(tipo) +
                         " no destino; a migração pedirá outro");
            break;
        }
        case Leitura::FilialOrigem:
            // Zero is refused here, unlike in the next case, where it passes without a lookup.
            if (!inteiro || *inteiro == 0) problema(nome + " não é uma filial de origem; a migração não será feita");
            break;
        case Leitura::FilialExistente:
            if (!inteiro) problema(nome + " não é um número inteiro; a migração usará 0");
            else if (*inteiro != 0 && !destino_.filiais.count(*inteiro))
                problema(nome + " não existe na tabela filial do destino");
            break;
        }
    }

    SourceConnection& source_;
    // Built in the constructor, so all reading of the target is over before the first option is
    // checked, and later changes there are not seen.
    Destino destino_;
    const Options& options_;
    // Only a reference is kept, so the function must outlive this object. Verificar meets that by
    // building and using the checker within one expression.
    const Declaracoes& declaracoes_;
    std::string opcao_;
    std::set<int> antes_;  // codes of the options checked before this one
    std::set<std::string> criadas_;  // columns an earlier area adds when missing
    std::vector<Problema> problemas_;
    std::set<std::pair<std::string, std::string>> vistos_;
};

}  // namespace

std::vector<Problema> Verificar(SourceConnection& source, TargetConnection& target, const Options& options) {
    return Verificar(source, target, options, requisitos::daRotina);
}

std::vector<Problema> Verificar(SourceConnection& source, TargetConnection& target, const Options& options,
                                const Declaracoes& declaracoes) {
    return Verificador(source, target, options, declaracoes).verificar();
}

std::string DescreverProblemas(const std::vector<Problema>& problemas) {
    if (problemas.empty()) return "Nenhum problema encontrado";
    std::string out;
    for (const Problema& p : problemas) {
        // The break goes before each problem but the first, so the text does not end in an empty
        // line.
        if (!out.empty()) out += "\n";
        out += "Opção " + aspas(p.opcao) + ": " + p.texto;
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
