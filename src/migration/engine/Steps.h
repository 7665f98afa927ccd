#pragma once

#include "migration/engine/Context.h"
#include "data/Value.h"

#include <string>

namespace rd {

// Shared step routines of the migrations. Table, column and sequence names
// are always constants of the calling code.

long long BuscarMaiorCodigo(Context& ctx, const std::string& tabela, const std::string& coluna);
void ReiniciarSequencia(Context& ctx, const std::string& sequencia, const std::string& valor);
void ReiniciarSequencia(Context& ctx, const std::string& sequencia, long long valor);
// A sequence's restart value: the highest code plus the rows written or
// walked, and one above the highest code when there were none.
long long ProximoCodigo(long long maior, long long contagem);
std::string NormalizarTexto(Context& ctx, const std::string& texto, int modo = 0);
std::string NormalizarTextoLinha(Context& ctx, const std::string& texto);
std::string ValidarSiglaEstado(Context& ctx, const std::string& sigla, const std::string& padrao);
bool SiglaUFValida(const Value& uf);
// Throws the ConversionError of its 15-digit text for a value that cannot be
// rounded (NaN, infinite, or infinite once scaled).
double Arredondar(double valor, int casas, int modo);

// Highest district and city codes (qu_ProximoBairro, qu_ProximaCidade); NULL reads as 0.
long long ProximoBairro(Context& ctx);
long long ProximaCidade(Context& ctx);
// The code of the district or city of that name as the column stores it
// (trimmed, cut to 50); one not there yet is written with the counter plus
// one and, unless `commitWork` is false, "commit work" commits it at once
// with everything written so far. Answered from memory kept for the area.
long long BuscarOuCriarBairro(Context& ctx, const std::string& nome, long long& contador, bool commitWork = true);
long long BuscarOuCriarCidade(Context& ctx, const std::string& nome, long long& contador, bool commitWork = true);

// Executes "commit work" (qu_Commit).
void CommitWork(Context& ctx);

// Today by this machine's local clock.
Date hoje();

}  // namespace rd
