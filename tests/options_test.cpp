/*
 * Checks the option values a run starts from and how they are looked up: names match regardless of
 * case, one spelling is kept for each control, and an unknown name gives a neutral answer instead
 * of an error.
 */
#include "migration/engine/Options.h"
#include "migration/engine/RunTable.h"

#include <gtest/gtest.h>

#include <algorithm>

using rd::Options;

TEST(Options, DefaultsHoldEveryOptionUncheckedAndTheParameterTexts) {
    const Options o = Options::defaults();
    // Walks the run table itself, so a row added there without a default option fails here.
    for (const rd::RunRow& row : rd::runTable()) {
        EXPECT_TRUE(o.has(row.option)) << row.option;
        EXPECT_FALSE(o.checked(row.option)) << row.option;
    }
    // Texts are kept as the edits show them: decimal comma in the rates, and a date left empty is
    // still its mask with blanks.
    const std::pair<const char*, const char*> texts[] = {
        {"chkValidaDependencia", "0"}, {"chkControlados", "0"},      {"cb_QuantidadeE", "0"},
        {"ed_Dolar", "1,00"},          {"medt_Paralelo1", "1,00"},   {"edt_MP", ""},
        {"ed_GrupoMateriaPrima", "1"}, {"ed_GrupoBaseExcipiente", "3"}, {"ed_GrupoSemiAcabado", "6"},
        {"ed_FornecedorInternoS", "1"}, {"ed_FilialAlternateH", "0"}, {"ed_DataInicial", "  /  /    "},
        {"me_datavenda", "  /  /    "}, {"ed_ClienteFim", "999999"},  {"Ed_CodigoGrupoDescricaoProduto", "0"},
    };
    for (const auto& [name, text] : texts) {
        EXPECT_TRUE(o.has(name)) << name;
        EXPECT_EQ(o.text(name), text) << name;
    }
}

TEST(Options, NamesAreFoundRegardlessOfCaseAndKeepTheWindowsSpelling) {
    Options o = Options::defaults();
    o.setChecked("CB_FORMAFARMACEUTICA", true);
    EXPECT_TRUE(o.checked("cb_formafarmaceutica"));
    EXPECT_EQ(o.canonicalName("CB_FORMAFARMACEUTICA"), "cb_formafarmaceutica");
    o.setText("ed_codigogrupodescricaoproduto", "12");
    EXPECT_EQ(o.text("Ed_CodigoGrupoDescricaoProduto"), "12");
    EXPECT_EQ(o.canonicalName("ED_CODIGOGRUPODESCRICAOPRODUTO"), "Ed_CodigoGrupoDescricaoProduto");
    const auto names = o.names();
    // Setting a text under another case must change the existing entry, not add a second one.
    EXPECT_EQ(std::count(names.begin(), names.end(), "Ed_CodigoGrupoDescricaoProduto"), 1);
}

TEST(Options, AnUnknownControlReadsAsUncheckedAndEmpty) {
    Options o = Options::defaults();
    EXPECT_FALSE(o.has("cb_Nada"));
    EXPECT_FALSE(o.checked("cb_Nada"));
    EXPECT_EQ(o.text("cb_Nada"), "");
    // With no stored spelling to return, the name comes back as given.
    EXPECT_EQ(o.canonicalName("cb_Nada"), "cb_Nada");
}
