/*
 * Turns one stored value into the type a caller asks for, and into two kinds of text: asText for
 * people, sqlText for the database. The conversions switch on type(), which is the index of the
 * variant, so ValueType and the variant must list their types in the same order or std::get
 * throws. Texts are read through the parsers of rd::text and the date parser here. What cannot be
 * converted ends in a ConversionError that quotes the value; NULL gives a default instead.
 */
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

// One part of a date or a time: blanks (as a mask leaves them), then one to
// four digits.
bool part(const std::string& s, std::size_t& i, int& out) {
    while (i < s.size() && s[i] == ' ') ++i;
    // Marked after the blanks, so the limit of four counts digits alone. A fifth digit makes the
    // part fail instead of being left for the next one.
    const std::size_t start = i;
    out = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 4) out = out * 10 + (s[i++] - '0');
    return i > start && (i == s.size() || s[i] < '0' || s[i] > '9');
}

// Moves i only on a match, so a failed try can also serve as a test for an optional part, as with
// the seconds below.
bool separator(const std::string& s, std::size_t& i, char c) {
    if (i >= s.size() || s[i] != c) return false;
    ++i;
    return true;
}

bool calendarDate(const Date& d) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it indexes `days`.
    if (d.year < 1 || d.year > 9999 || d.month < 1 || d.month > 12 || d.day < 1) return false;
    // 2000 is a leap year by the last test, 1900 is none.
    const bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
    return d.day <= (d.month == 2 && leap ? 29 : days[d.month - 1]);
}

// dd/mm/yyyy or yyyy-mm-dd, optionally followed by a time "hh:mm[:ss]".
// Only a day the calendar has is a date (31/02 is none, nor is any text
// after it), as the platform's date conversion holds.
bool parseDateTime(const std::string& raw, DateTime& out) {
    const std::string s = text::trim(raw);
    std::size_t i = 0;
    int a = 0, b = 0, c = 0;
    if (!part(s, i, a) || i >= s.size()) return false;
    // The first separator found must also be the second one, so "05/03-2024" is refused.
    const char sep = s[i];
    if ((sep != '/' && sep != '-') || !separator(s, i, sep) || !part(s, i, b) || !separator(s, i, sep) ||
        !part(s, i, c))
        return false;
    // The separator decides the order: "05/03/2024" is 5 March, while "05-03-2024" reads as year
    // 5, day 2024 and fails the calendar. A short year is taken as written, 24 being the year 24.
    // `out` is filled before the checks are done, so it counts only when the result is true.
    out = DateTime{sep == '/' ? Date{c, b, a} : Date{a, b, c}};
    if (!calendarDate(out.date)) return false;
    if (i == s.size()) return true;
    // A time, apart from the date by a blank.
    if (s[i] != ' ') return false;
    int h = 0, m = 0, sec = 0;
    if (!part(s, i, h) || !separator(s, i, ':') || !part(s, i, m)) return false;
    // Seconds may be missing and are then 0, but a colon with no digits after it fails.
    if (separator(s, i, ':') && !part(s, i, sec)) return false;
    // Anything left over is refused, a fraction of a second included. The parts hold digits only,
    // so no lower bounds are needed.
    if (i != s.size() || h > 23 || m > 59 || sec > 59) return false;
    out.hour = h;
    out.minute = m;
    out.second = sec;
    return true;
}

}  // namespace

std::int64_t Value::asInt() const {
    switch (type()) {
    case ValueType::Null: return 0;
    case ValueType::Int: return std::get<std::int64_t>(data_);
    // nearbyint follows the current rounding mode, by default half to even: 2.5 gives 2 and 3.5
    // gives 4.
    case ValueType::Double: return static_cast<std::int64_t>(std::nearbyint(std::get<double>(data_)));
    case ValueType::Bool: return std::get<bool>(data_) ? 1 : 0;
    case ValueType::Text: {
        const std::string& s = std::get<std::string>(data_);
        // Only a whole number passes: "2,5" throws here although asDouble reads it, and so does an
        // empty text, unlike NULL.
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
        // Case and outer blanks do not matter. Texts are matched against these lists alone, so "2"
        // throws although the integer 2 is true.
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
        // Milliseconds count in the test but are not printed: half a second past midnight shows as
        // 00:00:00.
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

// Drops the time of day; NULL and unreadable texts behave as in asDateTime.
Date Value::asDate() const {
    return asDateTime().date;
}

DateTime Value::asDateTime() const {
    switch (type()) {
    // Day zero of OLE Automation dates, the counterpart of the 0 that asInt gives for NULL.
    case ValueType::Null: return DateTime{Date{1899, 12, 30}};
    case ValueType::Date: return DateTime{std::get<Date>(data_)};
    case ValueType::DateTime: return std::get<DateTime>(data_);
    case ValueType::Text: {
        DateTime dt;
        if (parseDateTime(std::get<std::string>(data_), dt)) return dt;
        break;
    }
    // Numbers and booleans are not taken as day counts; they join the unreadable texts at the
    // throw below.
    default: break;
    }
    throw ConversionError("'" + asText() + "' não é uma data válida");
}

std::string Value::sqlText() const {
    switch (type()) {
    // The same result as for an empty text, so a caller that must tell the two apart asks isNull()
    // first.
    case ValueType::Null: return {};
    case ValueType::Int: return std::to_string(std::get<std::int64_t>(data_));
    case ValueType::Double: {
        // Shortest text that reads back as the same double.
        char buf[40];
        // to_chars ignores the locale, so 2.5 is "2.5" where asText gives "2,5". It writes no
        // terminating NUL, hence the string built up to res.ptr.
        auto res = std::to_chars(buf, buf + sizeof buf, std::get<double>(data_));
        return std::string(buf, res.ptr);
    }
    case ValueType::Text: return std::get<std::string>(data_);
    case ValueType::Bool: return std::get<bool>(data_) ? "true" : "false";
    case ValueType::Date: return isoDate(std::get<Date>(data_));
    // Unlike asText, midnight is written out too: 2024-03-05 00:00:00.000.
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
