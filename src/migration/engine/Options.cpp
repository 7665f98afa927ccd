#include "migration/engine/Options.h"

#include "migration/engine/RunTable.h"
#include "data/Text.h"

#include <utility>

namespace rd {

namespace {

// Check boxes of the main window that are not options of the run table.
const char* const kExtraCheckBoxes[] = {
    "chkValidaDependencia",
    "cb_Quantidade", "chkControlados",
    "cb_QuantidadeH", "cb_QuantidadeS", "cb_QuantidadeE",
};

// An empty date under the masks "!99/99/9999;1;_" and "!99/99/0000;1;_":
// the literals are kept, the blanks stand for the missing digits.
constexpr const char* kEmptyDate = "  /  /    ";

// Parameter edits with their text at start, page by page.
const std::pair<const char*, const char*> kEdits[] = {
    // "&Atualiza Preço"
    {"edt_MP1", ""}, {"edt_EB1", ""}, {"edt_RE1", ""},
    {"medt_Dolar1", "1,00"}, {"medt_Paralelo1", "1,00"},
    // "&Produto"
    {"edt_MP", ""}, {"edt_EB", ""}, {"edt_RE", ""},
    {"ed_Dolar", "1,00"}, {"ed_Paralelo", "1,00"},
    // "&Médico"
    {"ed_ender", "0"},
    // "C&liente"
    {"me_datavenda", kEmptyDate}, {"ed_ocender", "1"},
    // "&Fórmula Padrão"
    {"ed_GrupoBaseExcipiente", "3"}, {"ed_GrupoSemiAcabado", "6"}, {"ed_GrupoMateriaPrima", "1"},
    // "Lo&te" and the three other lot pages
    {"ed_FornecedorInterno", "1"}, {"ed_FilialAlternate", "0"}, {"ed_FilialSolenne", "0"},
    {"ed_FornecedorInternoH", "1"}, {"ed_FilialAlternateH", "0"}, {"ed_FilialSolenneH", "0"},
    {"ed_FornecedorInternoS", "1"}, {"ed_FilialAlternateS", "0"}, {"ed_FilialSolenneS", "0"},
    {"ed_FornecedorInternoE", "1"}, {"ed_FilialAlternateE", "0"}, {"ed_FilialSolenneE", "0"},
    // "Ven&da"
    {"ed_DataInicial", kEmptyDate}, {"ed_DataFinal", kEmptyDate},
    // "End. Entrega"
    {"ed_ClienteInicio", "0"}, {"ed_ClienteFim", "999999"},
    // "Descrição Produto"
    {"Ed_CodigoGrupoDescricaoProduto", "0"},
};

std::string key(const std::string& control) { return text::lower(control); }

}  // namespace

Options Options::defaults() {
    Options o;
    for (const RunRow& row : runTable()) o.setChecked(row.option, false);
    for (const char* box : kExtraCheckBoxes) o.setChecked(box, false);
    for (const auto& [name, value] : kEdits) o.setText(name, value);
    return o;
}

bool Options::has(const std::string& control) const { return entries_.count(key(control)) != 0; }

bool Options::checked(const std::string& control) const {
    auto it = entries_.find(key(control));
    return it != entries_.end() && it->second.value == "1";
}

std::string Options::text(const std::string& control) const {
    auto it = entries_.find(key(control));
    return it == entries_.end() ? std::string() : it->second.value;
}

void Options::setChecked(const std::string& control, bool checked) { setText(control, checked ? "1" : "0"); }

void Options::setText(const std::string& control, const std::string& text) {
    auto [it, inserted] = entries_.try_emplace(key(control), Entry{control, text});
    if (!inserted) it->second.value = text;
}

std::string Options::canonicalName(const std::string& control) const {
    auto it = entries_.find(key(control));
    return it == entries_.end() ? control : it->second.name;
}

std::vector<std::string> Options::names() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& [k, entry] : entries_) out.push_back(entry.name);
    return out;
}

}  // namespace rd
