/*
 * Reads and writes single keys of an INI text file and turns the texts found there into connection
 * settings. Reads and writes both go through load(), which decodes the file into UTF-8 lines and
 * notes its encoding, byte order mark and line end; writeValue edits those lines and encodes them
 * again from these notes. Nothing parsed is kept between calls, so a read sees what the last write
 * left on disk. The port texts are converted late, in source() and target(), leniently for the
 * first and strictly for the second.
 */
#include "ConfigIni.h"

#include "DbError.h"
#include "Text.h"
#include "Win1252.h"
#include "platform/Paths.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace rd {
namespace {

// Blanks around names and values, as the Windows INI functions drop them.
std::string strip(const std::string& s) {
    // The kept text is the half-open range [b, e); a text of blanks alone ends with b == e and
    // gives the empty string.
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

bool sameName(const std::string& a, const std::string& b) {
    return text::lower(a) == text::lower(b);
}

// The file as lines, with what is needed to write it back the way it was:
// a file made on Windows is Windows-1252 with CR LF ends, one made here UTF-8.
struct IniFile {
    std::vector<std::string> lines;  // UTF-8, without line ends
    bool ansi = false;
    bool bom = false;
    std::string eol = "\r\n";
};

// A file that cannot be opened gives no lines and the defaults of IniFile, so reading finds
// nothing and writing starts a new UTF-8 file with CR LF ends.
IniFile load(const std::string& path) {
    IniFile f;
    std::ifstream in(platform::pathOf(path), std::ios::binary);
    if (!in) return f;
    std::ostringstream ss;
    ss << in.rdbuf();
    std::string bytes = ss.str();
    // The mark is taken off before parsing, or it would stick to the first line and hide a section
    // header there.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        f.bom = true;
        bytes.erase(0, 3);
    }
    // Plain ASCII is valid UTF-8 and leaves ansi false; it takes a byte sequence that is not UTF-8
    // to mark the file as Windows-1252.
    if (!win1252::isValidUtf8(bytes)) {
        f.ansi = true;
        bytes = win1252::toUtf8(bytes);
    }
    // The first line end decides for the whole file, so mixed ends become uniform on the next
    // write. Without any LF the CR LF default stays.
    std::size_t firstLf = bytes.find('\n');
    if (firstLf != std::string::npos && (firstLf == 0 || bytes[firstLf - 1] != '\r')) f.eol = "\n";
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t nl = bytes.find('\n', pos);
        std::string line = bytes.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        f.lines.push_back(line);
        // A last line without LF still counts: "a\nb" and "a\nb\n" both give two lines.
        if (nl == std::string::npos) break;
        pos = nl + 1;
    }
    return f;
}

// "[Name]" gives Name; anything else is not a section header.
bool sectionHeader(const std::string& line, std::string& name) {
    std::string t = strip(line);
    if (t.size() < 2 || t.front() != '[') return false;
    // Text after the bracket is ignored: "[ Origem ] x" gives "Origem". As t starts with '[',
    // close is at least 1 and the length below cannot underflow.
    std::size_t close = t.find(']');
    if (close == std::string::npos) return false;
    name = strip(t.substr(1, close - 1));
    return true;
}

// Splits at the first '=', so "Senha = a=b" gives the key "Senha" and the value "a=b". Blank
// lines, lines starting with ';' and lines without '=' are no entries; a ';' further on belongs to
// the value.
bool keyLine(const std::string& line, std::string& key, std::string& value) {
    std::string t = strip(line);
    if (t.empty() || t.front() == ';') return false;
    std::size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    key = strip(t.substr(0, eq));
    value = strip(t.substr(eq + 1));
    return true;
}

// Quotes around a whole value are dropped, as GetPrivateProfileString does.
std::string unquote(const std::string& v) {
    // The length test keeps a lone quote character from being taken as both the opening and the
    // closing one.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

std::optional<int> toInt(const std::string& s) { return text::parseInt32(s); }

}  // namespace

bool ConfigSettings::complete() const {
    return !origemHost.empty() && !origemBanco.empty() && !destinoHost.empty() && !destinoBanco.empty() &&
           !destinoPorta.empty();
}

ConnectionSettings ConfigSettings::source() const {
    return ConnectionSettings{origemHost, toInt(origemPorta).value_or(0), origemBanco, origemUsuario, origemSenha};
}

ConnectionSettings ConfigSettings::target() const {
    auto port = toInt(destinoPorta);
    if (!port)
        throw ConversionError("Configuração Destino/Porta inválida: '" + destinoPorta +
                              "' não é um número inteiro válido");
    return ConnectionSettings{destinoHost, *port, destinoBanco, destinoUsuario, destinoSenha};
}

std::string ConfigIni::besideExecutable() {
    return platform::executableFolder() + fileName();
}

bool ConfigIni::exists() const {
    // With the error_code overload a path that cannot be examined counts as absent instead of
    // throwing; so does a folder of that name.
    std::error_code ec;
    return std::filesystem::is_regular_file(platform::pathOf(path_), ec);
}

std::string ConfigIni::readValue(const std::string& section, const std::string& key) const {
    IniFile f = load(path_);
    bool inSection = false;
    for (const std::string& line : f.lines) {
        std::string name, k, v;
        if (sectionHeader(line, name)) {
            // Each header sets the flag anew, so a section repeated further down is searched too;
            // the first matching key in file order wins.
            inSection = sameName(name, section);
        } else if (inSection && keyLine(line, k, v) && sameName(k, key)) {
            return unquote(v);
        }
    }
    return "";
}

ConfigSettings ConfigIni::read() const {
    ConfigSettings s;
    s.origemHost = readValue("Origem", "Host");
    s.origemBanco = readValue("Origem", "Banco");
    s.origemPorta = readValue("Origem", "Porta");
    s.origemUsuario = readValue("Origem", "Usuario");
    s.origemSenha = readValue("Origem", "Senha");
    s.destinoHost = readValue("Destino", "Host");
    s.destinoBanco = readValue("Destino", "Banco");
    s.destinoPorta = readValue("Destino", "Porta");
    s.destinoUsuario = readValue("Destino", "Usuario");
    s.destinoSenha = readValue("Destino", "Senha");
    return s;
}

void ConfigIni::writeValue(const std::string& section, const std::string& key, const std::string& value) {
    IniFile f = load(path_);

    // Find the section and, inside it, the key or the place after its last entry.
    std::ptrdiff_t sectionLine = -1, keyAt = -1, lastEntry = -1;
    bool inSection = false;
    for (std::size_t i = 0; i < f.lines.size(); ++i) {
        std::string name, k, v;
        if (sectionHeader(f.lines[i], name)) {
            if (inSection) break;  // only the first section of that name counts
            inSection = sameName(name, section);
            // The header itself counts as the last entry at first, so a section without entries
            // gets its new key right beneath it.
            if (inSection) sectionLine = lastEntry = static_cast<std::ptrdiff_t>(i);
        } else if (inSection) {
            // Blank lines do not move the mark: with the header at 0, a key at 1, a blank at 2 and
            // the next header at 3, a new key goes in at 2, before the blank.
            if (!strip(f.lines[i]).empty()) lastEntry = static_cast<std::ptrdiff_t>(i);
            if (keyLine(f.lines[i], k, v) && sameName(k, key)) {
                keyAt = static_cast<std::ptrdiff_t>(i);
                break;
            }
        }
    }
    std::string entry = key + "=" + value;
    if (keyAt >= 0) {
        // The whole line is replaced, so the caller's spelling of the key takes the place of the
        // one in the file.
        f.lines[keyAt] = entry;
    } else if (sectionLine >= 0) {
        f.lines.insert(f.lines.begin() + lastEntry + 1, entry);
    } else {
        while (!f.lines.empty() && f.lines.back().empty()) f.lines.pop_back();
        // One blank line separates the new section from what stands above; in an empty file the
        // section comes first.
        if (!f.lines.empty()) f.lines.push_back("");
        f.lines.push_back("[" + section + "]");
        f.lines.push_back(entry);
    }

    std::string text;
    for (const std::string& line : f.lines) text += line + f.eol;
    std::string bytes = text;
    bool bom = f.bom;
    if (f.ansi) {
        bytes = win1252::fromUtf8(text);
        // Accented code-page bytes that happen to form UTF-8 would be read
        // back as other characters; the file is then kept in UTF-8, marked.
        if (win1252::isValidUtf8(bytes) && bytes != win1252::toUtf8(bytes)) {
            // For example "Ã©" encodes to the bytes C3 A9, which load() would take for the UTF-8
            // "é". With the mark added, the next load() finds valid UTF-8 and leaves ansi false.
            // Pure ASCII decodes to itself and does not come here.
            bytes = text;
            bom = true;
        }
    }
    if (bom) bytes = "\xEF\xBB\xBF" + bytes;

    // The file holds passwords: a new one is readable by its owner only.
    platform::writePrivateFile(path_, bytes);
}

void ConfigIni::writeHostsAndPorts(const ConfigSettings& s) {
    // Each call loads and rewrites the whole file, so a failure part-way leaves the earlier keys
    // written. User names and passwords are not touched.
    writeValue("Origem", "Host", s.origemHost);
    writeValue("Origem", "Banco", s.origemBanco);
    writeValue("Origem", "Porta", s.origemPorta);
    writeValue("Destino", "Host", s.destinoHost);
    writeValue("Destino", "Banco", s.destinoBanco);
    writeValue("Destino", "Porta", s.destinoPorta);
}

}  // namespace rd
