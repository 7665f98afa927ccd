#pragma once

#include "migration/engine/Context.h"
#include "data/Params.h"
#include "data/Value.h"

#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace rd {

// What an area already migrated from this source, so that a run again (after
// a stop, a failure, or to bring what the shop added since) writes only what
// is not there yet.
//
// Each unit written leaves a record in CONTROLEMIGRACAOREGISTRO (the source's
// identity, the area, the unit's source key, the target key it received),
// in the same statement or transaction as its rows. The records are read
// once per area, together with a look at the target table, and answered
// from memory: a unit counts as migrated only while its target row is still
// there, so one deleted by hand or by the re-import clean-up is written
// again. Records of another source database are never taken for this one's.
//
// A unit of one row is written together with its record in one statement
// (comRegistro). A unit of several rows (a sale with its formulas and items,
// a standard formula with its items, a doctor with its links) has its record
// sent before its rows (iniciarUnidade), inside a run of the area marked
// open until the area says its units are whole (concluir). The next run of
// the area takes apart (desfazer) what a run that did not finish may have
// left half written, and writes it again.
class Reconhecimento {
public:
    // `tabela`: the target table of the unit's first row; `chaveDestino`: SQL
    // over that table's columns giving a row's key as text, as the records hold it.
    Reconhecimento(Context& ctx, std::string area, std::string tabela, std::string chaveDestino);

    // How a unit of several rows is taken apart (given the target keys), and
    // whether the area writes its units one after another, so that only the
    // last one an interrupted run opened can be half written; otherwise every
    // incomplete one is taken apart.
    using Desfazer = std::function<void(const std::vector<std::string>& chavesDestino)>;
    void unidadesDeVariasLinhas(Desfazer desfazer, bool emSequencia);

    // Migrated from this source and still in the target. Reads the records
    // the first time it is asked.
    bool contem(const std::string& chaveOrigem);
    // contem, counting the row under "já está no destino" when it is.
    bool reconhecida(const std::string& chaveOrigem);

    // The insert `insert` of a unit of one row followed by its record, as one
    // statement; its parameters come from comRegistro(params, chave).
    std::string comRegistro(const std::string& insert) const;
    Params comRegistro(Params params, const std::string& chaveOrigem);

    // The records of a block of units of one row whose target keys are known
    // before they are written, as one row sent before theirs: (source key,
    // target key) each.
    void registrarBloco(const std::vector<std::pair<std::string, std::string>>& unidades);

    // The area's target keys come from the source (a product's group and
    // code), so a row this source never wrote may already hold one. A block's
    // record then leaves out every unit whose target key is taken, in the
    // target or earlier in the walk: the target refuses that unit, and a
    // record would take the other row for this one's on the next run.
    void chavesDestinoDaOrigem() { chavesDaOrigem_ = true; }

    // Opens a unit of several rows: its record, sent before its rows.
    void iniciarUnidade(const std::string& chaveOrigem, const std::string& chaveDestino);
    // Before the first unit: its record's text readied.
    void prepararUnidades();
    // Every unit this area opened is whole.
    void concluir();

    // A key that the area's source may give more than once (a lot number
    // cut to the target's width): its second occurrence in the walk is
    // "key#2", and so on.
    std::string ocorrencia(const std::string& chave);

    static const char* motivo() { return "já está no destino"; }

    // Reads the records (and takes apart what an interrupted run left half
    // written) now rather than at the first question.
    void carregar();

private:

    Context& ctx_;
    std::string area_, tabela_, chaveDestino_;
    Desfazer desfazer_;
    bool emSequencia_ = false;
    bool carregado_ = false;
    Value execucao_;  // this run's mark, for units of several rows
    std::unordered_set<std::string> chaves_;
    bool chavesDaOrigem_ = false;
    std::unordered_set<std::string> tomadas_;  // target keys held, for chavesDestinoDaOrigem
    std::unordered_map<std::string, int> vistas_;
};

}  // namespace rd
