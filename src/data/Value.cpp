#include "Value.h"

#include "DbError.h"
#include "Text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace rd {
namespace {

std::string two(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

std::string brazilianDate(const Date& d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d.day, d.month, d.year);
    return buf;
}

std::string isoDate(const Date& d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    return buf;
}

// dd/mm/yyyy or yyyy-mm-dd, optionally followed by a time.
bool parseDateTime(const std::string& raw, DateTime& out) {
    std::string s = text::trim(raw);
    int a = 0, b = 0, c = 0, h = 0, m = 0, sec = 0;
    char sep1 = 0, sep2 = 0;
    int n = std::sscanf(s.c_str(), "%d%c%d%c%d %d:%d:%d", &a, &sep1, &b, &sep2, &c, &h, &m, &sec);
    if (n < 5) return false;
    if (sep1 == '/' && sep2 == '/') out.date = Date{c, b, a};
    else if (sep1 == '-' && sep2 == '-') out.date = Date{a, b, c};
    else return false;
    if (n >= 7) {
        out.hour = h;
        out.minute = m;
        out.second = n >= 8 ? sec : 0;
    }
    return out.date.month >= 1 && out.date.month <= 12 && out.date.day >= 1 && out.date.day <= 31;
}

}  // namespace

std::int64_t Value::asInt() const {
    switch (type()) {
    case ValueType::Null: return 0;
    case ValueType::Int: return std::get<std::int64_t>(data_);
    case ValueType::Double: return static_cast<std::int64_t>(std::nearbyint(std::get<double>(data_)));
    case ValueType::Bool: return std::get<bool>(data_) ? 1 : 0;
    case ValueType::Text: {
        const std::string& s = std::get<std::string>(data_);
        if (auto v = text::parseInteger(s)) return *v;
        throw ConversionError("'" + s + "' não é um valor inteiro válido");
    }
    default: throw ConversionError("'" + asText() + "' não é um valor inteiro válido");
    }
}

double Value::asDouble() const {
    switch (type()) {
    case ValueType::Null: return 0;
    case ValueType::Int: return static_cast<double>(std::get<std::int64_t>(data_));
    case ValueType::Double: return std::get<double>(data_);
    case ValueType::Bool: return std::get<bool>(data_) ? 1 : 0;
    case ValueType::Text: {
        const std::string& s = std::get<std::string>(data_);
        if (auto v = text::parseNumber(s)) return *v;
        throw ConversionError("'" + s + "' não é um valor de ponto flutuante válido");
    }
    default: throw ConversionError("'" + asText() + "' não é um valor de ponto flutuante válido");
    }
}

bool Value::asBool() const {
    switch (type()) {
    case ValueType::Null: return false;
    case ValueType::Int: return std::get<std::int64_t>(data_) != 0;
    case ValueType::Double: return std::get<double>(data_) != 0;
    case ValueType::Bool: return std::get<bool>(data_);
    case ValueType::Text: {
        std::string s = text::upper(text::trim(std::get<std::string>(data_)));
        if (s == "TRUE" || s == "T" || s == "1" || s == "S" || s == "Y") return true;
        if (s.empty() || s == "FALSE" || s == "F" || s == "0" || s == "N") return false;
        throw ConversionError("'" + std::get<std::string>(data_) + "' não é um valor lógico válido");
    }
    default: throw ConversionError("'" + asText() + "' não é um valor lógico válido");
    }
}

std::string Value::asText() const {
    switch (type()) {
    case ValueType::Null: return {};
    case ValueType::Int: return std::to_string(std::get<std::int64_t>(data_));
    case ValueType::Double: return text::formatGeneral(std::get<double>(data_));
    case ValueType::Text: return std::get<std::string>(data_);
    case ValueType::Bool: return std::get<bool>(data_) ? "True" : "False";
    case ValueType::Date: return brazilianDate(std::get<Date>(data_));
    case ValueType::DateTime: {
        const DateTime& dt = std::get<DateTime>(data_);
        std::string out = brazilianDate(dt.date);
        // As the workstation shows it: midnight leaves the time out.
        if (dt.hour || dt.minute || dt.second || dt.millisecond)
            out += " " + two(dt.hour) + ":" + two(dt.minute) + ":" + two(dt.second);
        return out;
    }
    }
    return {};
}

Date Value::asDate() const {
    return asDateTime().date;
}

DateTime Value::asDateTime() const {
    switch (type()) {
    case ValueType::Null: return DateTime{Date{1899, 12, 30}};
    case ValueType::Date: return DateTime{std::get<Date>(data_)};
    case ValueType::DateTime: return std::get<DateTime>(data_);
    case ValueType::Text: {
        DateTime dt;
        if (parseDateTime(std::get<std::string>(data_), dt)) return dt;
        break;
    }
    default: break;
    }
    throw ConversionError("'" + asText() + "' não é uma data válida");
}

std::string Value::sqlText() const {
    switch (type()) {
    case ValueType::Null: return {};
    case ValueType::Int: return std::to_string(std::get<std::int64_t>(data_));
    case ValueType::Double: {
        // Shortest text that reads back as the same double.
        char buf[40];
        auto res = std::to_chars(buf, buf + sizeof buf, std::get<double>(data_));
        return std::string(buf, res.ptr);
    }
    case ValueType::Text: return std::get<std::string>(data_);
    case ValueType::Bool: return std::get<bool>(data_) ? "true" : "false";
    case ValueType::Date: return isoDate(std::get<Date>(data_));
    case ValueType::DateTime: {
        const DateTime& dt = std::get<DateTime>(data_);
        char buf[48];
        std::snprintf(buf, sizeof buf, "%s %02d:%02d:%02d.%03d", isoDate(dt.date).c_str(), dt.hour, dt.minute,
                      dt.second, dt.millisecond);
        return buf;
    }
    }
    return {};
}

}  // namespace rd
