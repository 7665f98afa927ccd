#pragma once

#include <string>

namespace rd {

struct ConnectionSettings {
    std::string host;
    int port = 0;  // 0: the client library's default
    std::string database;
    std::string user;
    std::string password;
};

}  // namespace rd
