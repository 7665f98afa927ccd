// Config.Ini as a technician may leave it: any bytes, any encoding, any
// line ends; then one key written as the configuration dialog does.

#include "FuzzCheck.h"

#include "data/ConfigIni.h"
#include "data/DbError.h"
#include "data/Win1252.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using rd::fuzz::shown;

namespace {

struct Key {
    const char* section;
    const char* key;
};
const Key kKeys[10] = {{"Origem", "Host"},   {"Origem", "Banco"},   {"Origem", "Porta"},  {"Origem", "Usuario"},
                       {"Origem", "Senha"},  {"Destino", "Host"},   {"Destino", "Banco"}, {"Destino", "Porta"},
                       {"Destino", "Usuario"}, {"Destino", "Senha"}};

const std::string& iniPath() {
    static const std::string path = [] {
        char dir[] = "/tmp/rd-fuzz-ini.XXXXXX";
        if (!::mkdtemp(dir)) std::abort();
        return std::string(dir) + "/Config.Ini";
    }();
    return path;
}

std::string all(const rd::ConfigIni& ini, std::string (&values)[10]) {
    std::string joined;
    for (int k = 0; k < 10; ++k) {
        values[k] = ini.readValue(kKeys[k].section, kKeys[k].key);
        joined += values[k] + "|";
    }
    return joined;
}

// What the dialog can write and read back: one line of code-page text
// without blanks around it and not wrapped in quotes.
bool writable(const std::string& v) {
    if (v.find_first_of("\r\n") != std::string::npos || v.find('\0') != std::string::npos) return false;
    if (!v.empty() && (v.front() == ' ' || v.front() == '\t' || v.back() == ' ' || v.back() == '\t')) return false;
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) return false;
    return true;
}

}  // namespace

// Input: one byte choosing the key (high bit: start from no file), one byte
// giving the length of the value, the value (Windows-1252), then the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int which = (data[0] & 0x7F) % 10;
    const bool fresh = data[0] & 0x80;
    const std::size_t valueLength = std::min<std::size_t>(data[1], size - 2);
    const std::string value = rd::win1252::toUtf8(std::string(reinterpret_cast<const char*>(data + 2), valueLength));
    const std::string file(reinterpret_cast<const char*>(data + 2 + valueLength), size - 2 - valueLength);

    const std::string& path = iniPath();
    ::unlink(path.c_str());
    if (!fresh) std::ofstream(path, std::ios::binary) << file;
    const std::string context = "file " + shown(fresh ? std::string("(none)") : file) + " value " + shown(value);

    rd::ConfigIni ini(path);
    std::string before[10];
    all(ini, before);
    const rd::ConfigSettings s = ini.read();
    for (int k = 0; k < 10; ++k) RD_FUZZ_CHECK(rd::win1252::isValidUtf8(before[k]), context);
    RD_FUZZ_CHECK(s.origemSenha == before[4] && s.destinoSenha == before[9] && s.destinoPorta == before[7], context);
    // No conversion of a port throws anything but the conversion error.
    try {
        (void)s.source();
        (void)s.target();
    } catch (const rd::ConversionError&) {
    }

    if (!writable(value)) return 0;
    ini.writeValue(kKeys[which].section, kKeys[which].key, value);
    std::string after[10];
    all(ini, after);
    RD_FUZZ_CHECK(after[which] == value, context + " read back " + shown(after[which]));
    for (int k = 0; k < 10; ++k)
        if (k != which) RD_FUZZ_CHECK(after[k] == before[k], context + " key " + std::to_string(k) + " became " + shown(after[k]));
    if (fresh) {
        struct stat st;
        RD_FUZZ_CHECK(::stat(path.c_str(), &st) == 0 && (st.st_mode & 0777) == 0600, context);
    }
    return 0;
}
