#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace rd {

struct Date {
    int year = 0;
    int month = 0;
    int day = 0;
    bool operator==(const Date&) const = default;
};

struct DateTime {
    Date date;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    bool operator==(const DateTime&) const = default;
};

enum class ValueType { Null, Int, Double, Text, Bool, Date, DateTime };

// A typed database value that may be NULL. Texts are UTF-8.
class Value {
public:
    Value() = default;
    Value(int v) : data_(static_cast<std::int64_t>(v)) {}
    Value(long v) : data_(static_cast<std::int64_t>(v)) {}
    Value(long long v) : data_(static_cast<std::int64_t>(v)) {}
    Value(double v) : data_(v) {}
    Value(bool v) : data_(v) {}
    Value(const char* v) : data_(std::string(v)) {}
    Value(std::string v) : data_(std::move(v)) {}
    Value(const Date& v) : data_(v) {}
    Value(const DateTime& v) : data_(v) {}

    static Value null() { return Value(); }

    ValueType type() const { return static_cast<ValueType>(data_.index()); }
    bool isNull() const { return type() == ValueType::Null; }

    // Conversions as a field accessor gives them: NULL reads as 0, "" or false.
    // asInt and asDouble throw ConversionError on a text that is not a number.
    std::int64_t asInt() const;
    double asDouble() const;
    bool asBool() const;
    // Text as the workstation shows it: decimal comma, dd/mm/yyyy, HH:mm:ss,
    // reals in general form with up to 15 significant digits.
    std::string asText() const;
    Date asDate() const;
    DateTime asDateTime() const;

    // Text for a database parameter: dot decimal, ISO dates, full precision.
    std::string sqlText() const;

    bool operator==(const Value& other) const = default;

private:
    std::variant<std::monostate, std::int64_t, double, std::string, bool, Date, DateTime> data_;
};

}  // namespace rd
