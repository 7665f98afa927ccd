/*
 * Converts between rd::Value and the raw buffers of an XSQLDA, in both directions. For output, the
 * caller describes a statement into the area, calls reserve and describes again if tooSmall() says
 * so, then calls allocateColumns before fetching, and value() decodes the row now in the buffers.
 * For input, bind() rebuilds types, buffers and indicators from a list of values. The area's
 * entries hold raw pointers into buffers_ and indicators_, so neither vector may be resized while
 * the client library still uses the area.
 */
#include "FirebirdSqlda.h"

#include "DbError.h"
#include "FirebirdStatus.h"
#include "Win1252.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace rd::firebird {
namespace {

constexpr short kCharsetWin1252 = 53;
constexpr short kBlobSubtypeText = 1;

// Powers of ten up to 1e18 are exact doubles, so value / 10^scale rounds once.
double scaled(std::int64_t raw, short scale) {
    // Scale is zero or negative: raw 12345 with scale -2 makes the factor 100 and gives 123.45.
    double factor = 1;
    for (short s = scale; s < 0; ++s) factor *= 10;
    return static_cast<double>(raw) / factor;
}

// Copies the bytes instead of casting the pointer, so neither alignment nor aliasing rules matter;
// T must be trivially copyable.
template <typename T>
T load(const char* data) {
    T v;
    std::memcpy(&v, data, sizeof v);
    return v;
}

template <typename T>
void store(char* data, T v) {
    std::memcpy(data, &v, sizeof v);
}

Date toDate(const ISC_DATE& d) {
    std::tm tm{};
    isc_decode_sql_date(&d, &tm);
    // std::tm counts years from 1900 and months from 0, so 2024-03-05 arrives as 124, 2, 5.
    return Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

void fromClock(const ISC_TIME& t, DateTime& out) {
    std::tm tm{};
    isc_decode_sql_time(&t, &tm);
    out.hour = tm.tm_hour;
    out.minute = tm.tm_min;
    out.second = tm.tm_sec;
    // ISC_TIME counts ten-thousandths of a second, and std::tm has no field for the fraction. A
    // value of 1234567 leaves 4567 after the modulo, which is 456 ms; the last digit is dropped.
    out.millisecond = static_cast<int>((t % ISC_TIME_SECONDS_PRECISION) / 10);
}

ISC_DATE encodeDate(const Date& d) {
    std::tm tm{};
    tm.tm_year = d.year - 1900;
    tm.tm_mon = d.month - 1;
    tm.tm_mday = d.day;
    ISC_DATE out;
    isc_encode_sql_date(&tm, &out);
    return out;
}

ISC_TIMESTAMP encodeTimestamp(const DateTime& dt) {
    std::tm tm{};
    tm.tm_year = dt.date.year - 1900;
    tm.tm_mon = dt.date.month - 1;
    tm.tm_mday = dt.date.day;
    tm.tm_hour = dt.hour;
    tm.tm_min = dt.minute;
    tm.tm_sec = dt.second;
    ISC_TIMESTAMP out;
    isc_encode_timestamp(&tm, &out);
    // The encoded tm carries whole seconds, so the fraction is added afterwards: 456 ms adds 4560
    // units.
    out.timestamp_time += static_cast<ISC_TIME>(dt.millisecond) * 10;
    return out;
}

// Reads the whole blob into memory, in pieces of up to 16384 bytes. Both handles must still be
// valid, as the id alone holds no content.
std::string readBlob(ISC_QUAD id, isc_db_handle* db, isc_tr_handle* tr) {
    ISC_STATUS_ARRAY status;
    isc_blob_handle blob = 0;
    isc_open_blob2(status, db, tr, &blob, &id, 0, nullptr);
    check(status);
    std::string bytes;
    char chunk[16384];
    for (;;) {
        unsigned short got = 0;
        ISC_STATUS rc = isc_get_segment(status, &blob, &got, sizeof chunk, chunk);
        // isc_segment means the segment is longer than the chunk; the part received counts and the
        // next call continues it.
        if (rc == 0 || rc == isc_segment) {
            bytes.append(chunk, got);
            continue;
        }
        if (rc == isc_segstr_eof) break;
        // The close gets its own status vector, because reusing status would overwrite the read
        // error that check() is about to throw.
        ISC_STATUS_ARRAY ignored;
        isc_close_blob(ignored, &blob);
        check(status);
    }
    isc_close_blob(status, &blob);
    check(status);
    return bytes;
}

}  // namespace

void Sqlda::Free::operator()(XSQLDA* p) const { std::free(p); }

Sqlda::Sqlda(int capacity) { reserve(capacity); }

// calloc zeroes the area, so sqld starts at 0 and the data pointers at null. The old buffers go
// too, since the entries that pointed to them no longer exist.
void Sqlda::reserve(int capacity) {
    if (capacity < 1) capacity = 1;
    auto* p = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(capacity)));
    if (!p) throw std::bad_alloc();
    p->version = SQLDA_VERSION1;
    p->sqln = static_cast<ISC_SHORT>(capacity);
    area_.reset(p);
    buffers_.clear();
    indicators_.clear();
}

char* Sqlda::buffer(int i, std::size_t bytes) {
    // Rounds up to whole cells and yields at least one, so even zero bytes give a usable address.
    // With 16-byte cells, 20 bytes take two. The cells are max_align_t so that any column type is
    // aligned.
    std::size_t cells = bytes / sizeof(std::max_align_t) + 1;
    buffers_[i].assign(cells, std::max_align_t{});
    return reinterpret_cast<char*>(buffers_[i].data());
}

// Needs a completed describe with tooSmall() false; otherwise sqld would run past the entries the
// area has room for.
void Sqlda::allocateColumns() {
    int n = area_->sqld;
    // Both vectors get their final size before any address is taken, because growing them later
    // would leave sqlind dangling.
    buffers_.assign(n, {});
    indicators_.assign(n, 0);
    for (int i = 0; i < n; ++i) {
        XSQLVAR& v = area_->sqlvar[i];
        // Varying texts carry a two-byte length before the characters.
        v.sqldata = buffer(i, static_cast<std::size_t>(v.sqllen) + 2);
        v.sqlind = &indicators_[i];
    }
}

std::string Sqlda::columnName(int i) const {
    const XSQLVAR& v = area_->sqlvar[i];
    std::string name(v.aliasname, static_cast<std::size_t>(v.aliasname_length));
    // Falls back to the column's own name when the describe gave no alias.
    if (name.empty()) name.assign(v.sqlname, static_cast<std::size_t>(v.sqlname_length));
    return win1252::toUtf8(name);
}

Value Sqlda::value(int i, isc_db_handle* db, isc_tr_handle* tr) const {
    const XSQLVAR& v = area_->sqlvar[i];
    // The low bit of sqltype marks a nullable column, and only then is the indicator consulted; a
    // negative one means null. The switch below masks that bit off to compare the base type.
    if ((v.sqltype & 1) && *v.sqlind < 0) return Value();
    const char* data = v.sqldata;
    switch (v.sqltype & ~1) {
    case SQL_TEXT:
        // Fixed-length text has no length prefix, so all sqllen bytes are passed on, including
        // padding.
        return Value(win1252::sourceText(std::string(data, static_cast<std::size_t>(v.sqllen))));
    case SQL_VARYING: {
        auto length = load<short>(data);
        return Value(win1252::sourceText(std::string(data + 2, static_cast<std::size_t>(length))));
    }
    case SQL_SHORT: {
        auto raw = load<std::int16_t>(data);
        // NUMERIC and DECIMAL columns arrive as integers with a negative scale: 150 with scale -2
        // becomes the double 1.5, while scale 0 keeps the integer 150.
        return v.sqlscale < 0 ? Value(scaled(raw, v.sqlscale)) : Value(static_cast<long long>(raw));
    }
    case SQL_LONG: {
        auto raw = load<std::int32_t>(data);
        return v.sqlscale < 0 ? Value(scaled(raw, v.sqlscale)) : Value(static_cast<long long>(raw));
    }
    case SQL_INT64: {
        auto raw = load<std::int64_t>(data);
        return v.sqlscale < 0 ? Value(scaled(raw, v.sqlscale)) : Value(static_cast<long long>(raw));
    }
    case SQL_FLOAT:
        return Value(static_cast<double>(load<float>(data)));
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return Value(load<double>(data));
    case SQL_TYPE_DATE:
        return Value(toDate(load<ISC_DATE>(data)));
    case SQL_TYPE_TIME: {
        // The date part keeps DateTime's default, as the column has none.
        DateTime dt;
        fromClock(load<ISC_TIME>(data), dt);
        return Value(dt);
    }
    case SQL_TIMESTAMP: {
        auto ts = load<ISC_TIMESTAMP>(data);
        DateTime dt;
        dt.date = toDate(ts.timestamp_date);
        fromClock(ts.timestamp_time, dt);
        return Value(dt);
    }
    case SQL_BLOB: {
        // The row holds only the blob's id; the content is fetched here, and bytes of a non-text
        // blob are returned unconverted.
        std::string bytes = readBlob(load<ISC_QUAD>(data), db, tr);
        return Value(v.sqlsubtype == kBlobSubtypeText ? win1252::sourceText(bytes) : bytes);
    }
    case SQL_BOOLEAN:
        return Value(load<FB_BOOLEAN>(data) != 0);
    case SQL_NULL:
        return Value();
    default:
        throw DbError("Tipo de coluna do Firebird não suportado (" + std::to_string(v.sqltype & ~1) +
                      ") na coluna " + columnName(i));
    }
}

void Sqlda::bind(const std::vector<Value>& values) {
    int n = static_cast<int>(values.size());
    // A larger area is allocated only when needed, so a smaller or equal set of values reuses the
    // entries of the previous bind.
    if (area_->sqln < n) reserve(n);
    area_->sqld = static_cast<ISC_SHORT>(n);
    buffers_.assign(n, {});
    indicators_.assign(n, 0);
    for (int i = 0; i < n; ++i) {
        XSQLVAR& v = area_->sqlvar[i];
        const Value& value = values[i];
        // A reused entry may still hold the scale or subtype of an earlier value, so both are
        // reset before the type is chosen.
        v.sqlscale = 0;
        v.sqlsubtype = 0;
        v.sqlind = &indicators_[i];
        switch (value.type()) {
        case ValueType::Null:
            // A null value has no type of its own; it goes as a nullable empty text whose
            // indicator of -1 tells the server to ignore the data.
            v.sqltype = SQL_TEXT | 1;
            v.sqllen = 0;
            v.sqldata = buffer(i, 1);
            indicators_[i] = -1;
            break;
        case ValueType::Int:
            v.sqltype = SQL_INT64 | 1;
            v.sqllen = sizeof(std::int64_t);
            v.sqldata = buffer(i, v.sqllen);
            store<std::int64_t>(v.sqldata, value.asInt());
            break;
        case ValueType::Double:
            v.sqltype = SQL_DOUBLE | 1;
            v.sqllen = sizeof(double);
            v.sqldata = buffer(i, v.sqllen);
            store<double>(v.sqldata, value.asDouble());
            break;
        case ValueType::Bool:
            v.sqltype = SQL_BOOLEAN | 1;
            v.sqllen = sizeof(FB_BOOLEAN);
            v.sqldata = buffer(i, v.sqllen);
            store<FB_BOOLEAN>(v.sqldata, value.asBool() ? FB_TRUE : FB_FALSE);
            break;
        case ValueType::Date:
            v.sqltype = SQL_TYPE_DATE | 1;
            v.sqllen = sizeof(ISC_DATE);
            v.sqldata = buffer(i, v.sqllen);
            store<ISC_DATE>(v.sqldata, encodeDate(value.asDate()));
            break;
        case ValueType::DateTime:
            v.sqltype = SQL_TIMESTAMP | 1;
            v.sqllen = sizeof(ISC_TIMESTAMP);
            v.sqldata = buffer(i, v.sqllen);
            store<ISC_TIMESTAMP>(v.sqldata, encodeTimestamp(value.asDateTime()));
            break;
        case ValueType::Text: {
            std::string bytes = win1252::fromUtf8(value.asText());
            // Measured after conversion, because the limit is on WIN1252 bytes: "é" takes two in
            // UTF-8 but one here. The limit also keeps the size within sqllen, a signed short.
            if (bytes.size() > 32765)
                throw DbError("Texto de parâmetro longo demais para o Firebird (" + std::to_string(bytes.size()) +
                              " bytes)");
            v.sqltype = SQL_TEXT | 1;
            // For text parameters the subtype carries the character set, which tells the server
            // how to read these bytes.
            v.sqlsubtype = kCharsetWin1252;
            v.sqllen = static_cast<ISC_SHORT>(bytes.size());
            v.sqldata = buffer(i, bytes.size());
            std::memcpy(v.sqldata, bytes.data(), bytes.size());
            break;
        }
        }
    }
}

}  // namespace rd::firebird
