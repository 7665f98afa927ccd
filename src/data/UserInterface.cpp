#include "UserInterface.h"

#include "DbError.h"
#include "Text.h"

#include <limits>

namespace rd {

void UserInterface::IniciarProgresso(const std::string& title, const std::string& total) {
    auto n = text::parseInteger(total);
    if (!n) throw ConversionError("'" + total + "' não é um número inteiro válido");
    progress_.title = title;
    progress_.totalText = total;
    progress_.total = *n;
    progress_.current = 1;
    progress_.percent = 0;
    progress_.start = progress_.now = std::chrono::system_clock::now();
    progressChanged(progress_);
    processEvents();
}

void UserInterface::AvancarProgresso(long long n) {
    int percent = CalcularPercentual(n, progress_.total);
    progress_.percent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    progress_.current = n;
    progress_.now = std::chrono::system_clock::now();
    progressChanged(progress_);
    processEvents();
}

void UserInterface::FinalizarProgresso() {
    progress_.title = "Processo Concluído";
    progress_.percent = 0;
    progressChanged(progress_);
    processEvents();
}

// Exact arithmetic: in binary floating point 29 of 100 comes out as 28,999...
// and would truncate to 28. An area without rows has no percentage; its
// gauge stays at 0.
int UserInterface::CalcularPercentual(long long n, long long total) {
    if (total == 0) return 0;
    __int128 p = static_cast<__int128>(n) * 100 / total;  // truncates toward zero
    constexpr int lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    return static_cast<int>(p < lo ? lo : p > hi ? hi : p);
}

}  // namespace rd
