#pragma once

#include <stdexcept>
#include <string>

namespace rd {

// A failure reported by a database server or client library; what() is the
// server's message as the person should see it.
class DbError : public std::runtime_error {
public:
    explicit DbError(const std::string& message, std::string sqlState = {})
        : std::runtime_error(message), sqlState_(std::move(sqlState)) {}
    const std::string& sqlState() const { return sqlState_; }

private:
    std::string sqlState_;
};

// A text that does not convert to the number or date asked for.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace rd
