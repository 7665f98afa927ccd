#pragma once

#include <stdexcept>
#include <string>

namespace rd {

// A failure reported by a database server or client library; what() is the
// server's message as the person should see it.
class DbError : public std::runtime_error {
public:
    explicit DbError(const std::string& message, std::string sqlState = {}, long long statement = 0)
        : std::runtime_error(message), sqlState_(std::move(sqlState)), statement_(statement) {}
    const std::string& sqlState() const { return sqlState_; }
    // For a refused pipelined write: its number as TargetConnection::sent()
    // gave it when it was sent; 0 otherwise.
    long long statement() const { return statement_; }

private:
    std::string sqlState_;
    long long statement_ = 0;
};

// A text that does not convert to the number or date asked for.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace rd
