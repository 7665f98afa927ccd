/*
 * Declares the routines with one common signature, the form in which Engine::IniciarMigracao calls
 * the run table's functions. They return nothing: a failure shows as an increment of ctx.failures,
 * as runGuarded makes it, or as an exception that reaches the row's handler. The same Context
 * passes from one to the next, so failures and report entries add up, while runGuarded empties the
 * cached texts and names before each body.
 */
#pragma once

#include "migration/engine/Context.h"

namespace rd {

// The migration routines of the run table, one file each.
void MigrarGrupos(Context& ctx);
void MigrarGruposAcabados(Context& ctx);
void MigrarFornecedores(Context& ctx);
void MigrarProdutos(Context& ctx);
void MigrarProdutosAcabados(Context& ctx);
void MigrarCodigosBarras(Context& ctx);
void MigrarFormasFarmaceuticas(Context& ctx);
void MigrarMedicos(Context& ctx);
void MigrarClientes(Context& ctx);
void MigrarPacientes(Context& ctx);
void MigrarConvenios(Context& ctx);
void MigrarEnderecosEntrega(Context& ctx);
void MigrarFormulasPadrao(Context& ctx);
void MigrarFormulasPadraoOficinais(Context& ctx);
void MigrarFormulasPadraoConjugadas(Context& ctx);
void MigrarLotes(Context& ctx);
void MigrarLotesSemiAcabado(Context& ctx);
void MigrarLotesEmbalagem(Context& ctx);
void MigrarLotesHomeopatia(Context& ctx);
void MigrarVendas(Context& ctx);

// Corrections of products already migrated.
void AtualizarPrecos(Context& ctx);
void AcertarDescricaoRotulo(Context& ctx);
void AcertarDescricaoProduto(Context& ctx);
void AcertarCustoVendaProduto(Context& ctx);
void AcertarEstoqueMinimo(Context& ctx);
void MigrarIncompatibilidades(Context& ctx);
void AcertarSinonimos(Context& ctx);

// Corrections of lot state.
void DefinirLoteEmOrdem(Context& ctx);
void DefinirLoteEmUso(Context& ctx);

}  // namespace rd
