#pragma once

#include <string>
#include <utility>
#include <vector>

namespace rd::requisitos {

// What one migration routine needs from both databases and from its page,
// declared beside the area so that the pre-flight check sees what the run
// will use. Names are case-insensitive; target names live in schema data.

// A source select, prepared at the server without fetching a row.
struct Consulta {
    std::string nome;
    std::string sql;
};

// A target column the area writes or reads. `largura`: the most characters
// the area cuts a text to (0: none). `criadaPelaArea`: the area adds the
// column when it is missing, so only its width is checked.
struct Coluna {
    const char* nome;
    int largura = 0;
    bool criadaPelaArea = false;
};

struct Tabela {
    std::string nome;
    std::vector<Coluna> colunas;
};

// How the area reads a text of its page.
enum class Leitura {
    Data,              // dd/mm/yyyy, a real calendar date; the area fails on any other text
    InteiroOuZero,     // an integer; any other text counts as 0
    Inteiro,           // an integer; the area fails on any other text
    Cotacao,           // a number with decimal comma, not zero; any other text counts as 1
    GrupoMateriaPrima, // the code of a target group of type 0, else the area asks for one
    GrupoSemiAcabado,  // the code of a target group of type 1, else the area asks for one
    FilialOrigem,      // a source branch code other than 0, else the area refuses to run
    FilialExistente,   // a target branch code, 0 for none; one other than 0 must exist
    FilialCriada,      // a target branch code, 0 for none; the area creates the branch it names
};

struct Parametro {
    const char* controle;  // the page's edit
    const char* rotulo;    // its caption
    Leitura leitura;
};

struct Area {
    const char* rotina;  // as the run table names it
    std::vector<Consulta> origem;
    std::vector<Tabela> destino;
    std::vector<const char*> sequencias;
    std::vector<const char*> funcoes;
    std::vector<Parametro> parametros;
    // Tables whose primary key the area reads to find its rows again.
    std::vector<const char*> chavesPrimarias = {};
    // Two controls of the page that bound what is read, start first.
    std::vector<std::pair<const char*, const char*>> intervalos = {};
};

// One list per section folder.
std::vector<Area> catalogo();
std::vector<Area> pessoas();
std::vector<Area> formulas();
std::vector<Area> lotes();
std::vector<Area> vendas();
std::vector<Area> correcoes();

// Every section's areas; nullptr when a routine declares nothing.
const Area* daRotina(const std::string& rotina);

}  // namespace rd::requisitos
