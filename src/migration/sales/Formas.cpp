#include "migration/sales/BuscasVenda.h"

#include "data/TargetConnection.h"
#include "data/Text.h"

namespace rd::vendas {

// Read when the first formula needs them: a target without the forms'
// correlation column fails there, as the lookup per formula did.
Forma Formas::buscar(Context& ctx, const std::string& id) {
    if (!porId_) {
        porId_.emplace();
        for (const Row r : ctx.target.query("select id_forma_farmaceutica, codigoforma, tipoforma, usoforma "
                                            "from formafarmaceutica order by codigoforma")) {
            if (r.at(0).isNull()) continue;
            Forma f{r.at(1).asInt(), r.at(2).asInt(), Value()};
            if (!text::trim(r.at(3).asText()).empty()) f.uso = r.at(3);
            porId_->try_emplace(r.at(0).asText(), f);
        }
    }
    const auto it = porId_->find(id);
    return it == porId_->end() ? Forma{} : it->second;
}

}  // namespace rd::vendas
