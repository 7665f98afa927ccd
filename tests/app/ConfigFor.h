/*
 * Writes the connection settings of a test into a Config.Ini, under Origem for the source and
 * Destino for the target.
 */
#pragma once

#include "data/ConfigIni.h"
#include "data/ConnectionSettings.h"

#include <string>

namespace rd::test {

// Config.Ini in `dir` for a source and a target of the test servers; returns its path.
inline std::string writeConfig(const std::string& dir, const ConnectionSettings& source,
                               const ConnectionSettings& target) {
    const std::string path = dir + "/Config.Ini";
    ConfigIni ini(path);
    // A source without a host is written as the word "embedded", not as an empty key.
    ini.writeValue("Origem", "Host", source.host.empty() ? "embedded" : source.host);
    ini.writeValue("Origem", "Banco", source.database);
    // Source port 0 becomes an empty key, while a target port of 0 would be written as "0".
    ini.writeValue("Origem", "Porta", source.port ? std::to_string(source.port) : "");
    ini.writeValue("Origem", "Usuario", source.user);
    ini.writeValue("Origem", "Senha", source.password);
    ini.writeValue("Destino", "Host", target.host);
    ini.writeValue("Destino", "Banco", target.database);
    ini.writeValue("Destino", "Porta", std::to_string(target.port));
    ini.writeValue("Destino", "Usuario", target.user);
    ini.writeValue("Destino", "Senha", target.password);
    return path;
}

}  // namespace rd::test
