/*
 * Looks up codes by name in a map that the first call fills with one query.
 */
#include "migration/engine/TabelaNomes.h"

#include "data/TargetConnection.h"

namespace rd {

std::optional<long long> TabelaNomes::buscar(TargetConnection& target, const std::string& nome) {
    if (!carregada_) {
        ResultSet rs = target.query(select_);
        for (Row r : rs)
            if (!r.at(0).isNull()) codigos_.emplace(r.at(0).asText(), r.at(1).asInt());
        // Set only after the whole result is read, so a failed query is tried again at the next
        // call.
        carregada_ = true;
    }
    auto it = codigos_.find(nome);
    if (it == codigos_.end()) return std::nullopt;
    return it->second;
}

}  // namespace rd
