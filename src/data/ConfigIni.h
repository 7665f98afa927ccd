#pragma once

#include "ConnectionSettings.h"

#include <string>

namespace rd {

// The ten settings of Config.Ini, as read (texts).
struct ConfigSettings {
    std::string origemHost, origemBanco, origemPorta, origemUsuario, origemSenha;
    std::string destinoHost, destinoBanco, destinoPorta, destinoUsuario, destinoSenha;

    // Source host, source database, target host, target database and
    // target port all non-empty.
    bool complete() const;

    // Source port by default conversion (empty or non-numeric gives 0).
    ConnectionSettings source() const;
    // Target port by strict conversion; throws ConversionError naming the setting.
    ConnectionSettings target() const;
};

// Reads and writes the Windows INI file Config.Ini. Sections [Origem] and
// [Destino]; a missing key or section reads as the empty text.
class ConfigIni {
public:
    explicit ConfigIni(std::string path) : path_(std::move(path)) {}

    static std::string fileName() { return "Config.Ini"; }
    // Config.Ini in the folder of the running executable.
    static std::string besideExecutable();

    const std::string& path() const { return path_; }
    bool exists() const;

    ConfigSettings read() const;  // LerConfiguracao (a missing file reads as empty)
    std::string readValue(const std::string& section, const std::string& key) const;

    // Writes one key, keeping every other line of the file; creates the
    // file (readable by its owner only) when missing. Throws std::runtime_error
    // when the file cannot be written.
    void writeValue(const std::string& section, const std::string& key, const std::string& value);
    // The six keys the configuration dialog writes, in its order.
    void writeHostsAndPorts(const ConfigSettings& s);

private:
    std::string path_;
};

}  // namespace rd
