// Arredondar: rounding of quantities and prices to a number of places.

#include "FuzzCheck.h"

#include "data/DbError.h"
#include "migration/engine/Steps.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

std::string shown(double valor, int casas, int modo) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "Arredondar(%.17g, %d, %d)", valor, casas, modo);
    return buf;
}

}  // namespace

// Input: 8 bytes of a double, then one byte for the places (0 to 15) and
// the mode (1 truncates, 0 rounds). A short input is padded with zeros.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    unsigned char raw[9] = {};
    std::memcpy(raw, data, size < sizeof raw ? size : sizeof raw);
    double valor;
    std::memcpy(&valor, raw, sizeof valor);
    const int casas = (raw[8] & 0x7F) % 16;
    const int modo = raw[8] & 0x80 ? 1 : 0;
    const std::string call = shown(valor, casas, modo);

    // What cannot be rounded is refused, never given back as an infinity.
    const double p = std::pow(10.0, casas);
    if (!std::isfinite(valor) || !std::isfinite(valor * p) || std::fabs(valor * p) >= 1.79769313486231e308) {
        try {
            const double r = rd::Arredondar(valor, casas, modo);
            RD_FUZZ_CHECK(std::isfinite(r) && std::isfinite(valor), call);
        } catch (const rd::ConversionError&) {
        }
        return 0;
    }
    const double r = rd::Arredondar(valor, casas, modo);
    const double scaled = std::fabs(valor * p);

    // Halves away from zero: the sign of the value is kept and a negative
    // value rounds as its opposite does.
    RD_FUZZ_CHECK(rd::Arredondar(-valor, casas, modo) == -r, call);
    RD_FUZZ_CHECK(r == 0 || std::signbit(r) == std::signbit(valor), call);

    // Within half a unit of the last place (a whole unit when truncating),
    // give or take the 15 significant digits the value is taken to.
    const double slack = std::fabs(valor) * 1e-14 + 1e-300;
    const double unit = 1 / p;
    if (modo == 1) {
        RD_FUZZ_CHECK(std::fabs(r) <= std::fabs(valor) + slack, call);
        RD_FUZZ_CHECK(std::fabs(valor - r) < unit + slack, call);
    } else {
        RD_FUZZ_CHECK(std::fabs(valor - r) <= unit / 2 + slack, call);
    }

    // Below 15 digits the result is a whole number of units, and rounding it
    // again changes nothing.
    if (scaled < 1e14) {
        const double units = r * p;
        RD_FUZZ_CHECK(std::fabs(units - std::round(units)) <= scaled * 1e-15 + 1e-9, call);
        RD_FUZZ_CHECK(rd::Arredondar(r, casas, modo) == r, call);
    }
    return 0;
}
