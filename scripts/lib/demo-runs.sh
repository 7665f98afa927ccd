# The demo shop's runs of the terminal front-end, in the order the areas
# need one another (sourced by scripts/demo and scripts/test-windows, which
# define `cli ARGS...`).
demo_runs() {
  # The groups first: the product option looks its parameter groups up in them.
  cli cb_Grupo
  cli cb_Fornecedor cb_Produto cb_Medico cb_Cliente cb_formafarmaceutica
  # The formulas take their group references from the groups now there, and
  # look up the forms and products; the lots the products and suppliers.
  cli --set cb_Quantidade=1 --set ed_FilialSolenne=1 --set cb_QuantidadeH=1 --set ed_FilialAlternateH=1 \
    --set ed_FilialSolenneH=1 cb_FormulaPadrao cb_FormulaPadraoOficinais cb_FormulaPadraoConjugada cb_Lote \
    cb_LoteHomeopatia
  # The sales of the sample's five years, of every branch.
  cli --set ed_DataInicial=01/01/2020 --set ed_DataFinal=31/12/2024 cb_venda
}
