/*
 * Keeps a run's tally as a list of areas, of which only the last can be open. abrirArea adds an
 * entry and notes the clock, the log's length and the armazenadas figure; the counting calls add
 * to that entry, and fecharArea works out time, log text and stored rows from those marks. Counts
 * that come with no area open are dropped, while a failure opens an unnamed area to hold it.
 * lidasSeFaltam is the reverse: it acts only once the area is closed.
 */
#include "migration/engine/RegistroExecucao.h"

#include <algorithm>
#include <regex>

namespace rd {
namespace {

// A linear search keeps the names in the order they were first seen, which a map would lose.
void somar(std::vector<std::pair<std::string, long long>>& contas, const std::string& nome, long long n) {
    for (auto& [k, v] : contas)
        if (k == nome) {
            v += n;
            return;
        }
    contas.emplace_back(nome, n);
}

// The pattern needs one capture group holding the digits. No match and a number too large for long
// long both give nullopt, so an unknown figure stays distinct from 0.
std::optional<long long> numeroApos(const std::string& texto, const std::regex& padrao) {
    std::smatch m;
    if (!std::regex_search(texto, m, padrao)) return std::nullopt;
    try {
        return std::stoll(m[1].str());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

long long RegistroArea::totalIgnoradas() const {
    long long total = 0;
    for (const auto& [motivo, n] : ignoradas) total += n;
    return total;
}

// A read count of 0 is still a count and gives a rate of 0; only an absent one falls back to
// gravadas. An area with no measured time has no rate, which also avoids a division by zero.
std::optional<double> RegistroArea::linhasPorSegundo() const {
    const long long linhas = lidas ? *lidas : gravadas;
    if (segundos <= 0) return std::nullopt;
    return static_cast<double>(linhas) / segundos;
}

RegistroArea& RegistroExecucao::atual() {
    if (!aberta_) abrirArea("", 0);
    return areas_.back();
}

void RegistroExecucao::ignorada(const std::string& motivo, long long linhas) {
    if (aberta_) somar(areas_.back().ignoradas, motivo, linhas);
}

void RegistroExecucao::gravada(long long linhas) {
    if (aberta_) areas_.back().gravadas += linhas;
}

void RegistroExecucao::lidas(long long linhas) {
    if (!aberta_) return;
    areas_.back().lidas = linhas;
    areas_.back().lidasDaArea = true;
}

void RegistroExecucao::lidasSeFaltam(long long linhas) {
    if (areas_.empty() || aberta_) return;
    RegistroArea& a = areas_.back();
    if (!a.lidas && (!a.falha.empty() || a.interrompida)) a.lidas = linhas;
}

void RegistroExecucao::criada(const std::string& tabela, long long linhas) {
    if (aberta_) somar(areas_.back().criadas, tabela, linhas);
}

void RegistroExecucao::outra(const std::string& figura, long long quantidade) {
    if (aberta_) somar(areas_.back().outras, figura, quantidade);
}

void RegistroExecucao::falhou(const std::string& mensagem) {
    RegistroArea& a = atual();
    // The first failure is the cause; what follows it is its echo.
    if (a.falha.empty()) a.falha = mensagem.empty() ? "Erro ao executar" : mensagem;
}

void RegistroExecucao::abrirArea(const std::string& nome, std::size_t linhasLog) {
    // Areas do not nest: while one is open, a second call changes nothing and later counts go to
    // the first.
    if (aberta_) return;
    areas_.push_back(RegistroArea{});
    areas_.back().nome = nome;
    areas_.back().opcao = nome;
    aberta_ = true;
    linhasLog_ = linhasLog;
    comeco_ = Relogio::now();
    // Base for the cap in fecharArea: with 500 here and 530 at a failed close, an area that
    // counted 45 rows is left with min(45, 30) = 30.
    armazenadasAntes_ = armazenadas ? armazenadas() : 0;
}

// The area's entry is "Funcionalidade: " + name, its text, an empty line.
bool RegistroExecucao::fecharArea(const std::vector<std::string>& log, bool interrompida) {
    if (!aberta_) return false;
    aberta_ = false;
    RegistroArea& a = areas_.back();
    a.segundos = std::chrono::duration<double>(Relogio::now() - comeco_).count();
    a.interrompida = interrompida;
    static const std::string kFuncionalidade = "Funcionalidade: ";
    bool nomeado = false;
    for (std::size_t i = linhasLog_; i < log.size(); ++i) {
        if (log[i].rfind(kFuncionalidade, 0) != 0 || i + 1 >= log.size()) continue;
        // The first entry names the area; later ones only add their text to textoLog.
        if (!nomeado) a.nome = log[i].substr(kFuncionalidade.size());
        nomeado = true;
        const std::string& texto = log[i + 1];
        a.textoLog += (a.textoLog.empty() ? "" : "\n") + texto;
        if (texto.rfind("Interrompido pelo usuário", 0) == 0) a.interrompida = true;
        // Steps over the text just taken, so that it is not tested as a heading itself.
        ++i;
    }
    static const std::regex kLidas("Encontrad[oa]s: *(\\d+)"), kGravadas("Gravad[oa]s: *(\\d+)");
    // A count the area gave through lidas() outranks the log's.
    if (!a.lidasDaArea) a.lidas = numeroApos(a.textoLog, kLidas);
    a.gravadasLog = numeroApos(a.textoLog, kGravadas);
    // What the area stored is what it counted: the log's figure may count
    // rows it walked or statements it sent. A failure undoes what was still
    // open, so it stored no more than what stayed.
    if ((!a.falha.empty() || a.interrompida) && armazenadas)
        a.gravadas = std::min(a.gravadas, std::max(0LL, armazenadas() - armazenadasAntes_));
    return true;
}

}  // namespace rd
