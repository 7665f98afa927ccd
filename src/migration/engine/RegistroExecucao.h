#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace rd {

// What one area of a run did, for the report beside the log.
struct RegistroArea {
    std::string nome;                     // the area's log name, or its caption when it wrote none
    std::string opcao;                    // the caption of its option
    std::string textoLog;                 // the text of its log entry, as written
    std::optional<long long> lidas;       // rows the source gave ("Encontrados" of the log)
    bool lidasDaArea = false;             // the area said how many, in the unit it writes
    std::optional<long long> gravadasLog; // "Gravados" of the log, as the area counts it
    long long gravadas = 0;               // rows written, as the area counts them
    std::vector<std::pair<std::string, long long>> ignoradas;  // reason, rows; in the order first seen
    std::vector<std::pair<std::string, long long>> outras;     // further figures in other units (items written...)
    std::vector<std::pair<std::string, long long>> criadas;    // table, rows created there on the way
    std::string falha;                    // the server's message; empty when the area ended well
    bool interrompida = false;
    double segundos = 0;

    long long totalIgnoradas() const;
    // Rows walked per second: those read from the source, else those written.
    std::optional<double> linhasPorSegundo() const;
};

// The run's record. The areas call it at their skip points; the engine
// opens and closes an area around each routine and reads its log entry.
class RegistroExecucao {
public:
    using Relogio = std::chrono::steady_clock;

    // A row not written, and why, in words a technician reads ("já existe").
    void ignorada(const std::string& motivo, long long linhas = 1);
    void gravada(long long linhas = 1);
    void outra(const std::string& figura, long long quantidade = 1);
    // The rows read, for an area whose log counts another unit than its writes.
    void lidas(long long linhas);
    // The last area closed, when it failed before its log gave a count.
    void lidasSeFaltam(long long linhas);
    // A row the area created in another table to write its own (a doctor a sale names).
    void criada(const std::string& tabela, long long linhas = 1);
    void falhou(const std::string& mensagem);

    // `linhasLog`: how many lines the log holds when the area starts; its entry follows them.
    void abrirArea(const std::string& nome, std::size_t linhasLog);
    // False when no area was open.
    bool fecharArea(const std::vector<std::string>& log, bool interrompida = false);

    const std::vector<RegistroArea>& areas() const { return areas_; }

    // The rows the target holds as written by this side so far (its
    // connection's count of committed changes); after a failure an area has
    // written no more than what stayed.
    std::function<long long()> armazenadas;

    std::string inicio, fim;  // dd/mm/yyyy HH:mm:ss
    std::string ensaio;       // not empty on a rehearsal: says where it ran
    std::string origem, destino;  // "host / database" of each side, never a password
    std::vector<std::string> opcoes;                            // captions of the options run
    std::vector<std::pair<std::string, std::string>> parametros;  // caption of a page's edit, its text

private:
    RegistroArea& atual();

    std::vector<RegistroArea> areas_;
    bool aberta_ = false;
    std::size_t linhasLog_ = 0;
    Relogio::time_point comeco_{};
    long long armazenadasAntes_ = 0;
};

}  // namespace rd
