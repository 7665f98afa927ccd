// The :NAME markers of statement texts (both servers' placeholder forms).

#include "FuzzCheck.h"

#include "data/Params.h"
#include "data/Text.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

using rd::fuzz::shown;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string sql(reinterpret_cast<const char*>(data), size);
    const rd::ParsedStatement dollar = rd::parseNamedParameters(sql, rd::Placeholder::Dollar);
    const rd::ParsedStatement question = rd::parseNamedParameters(sql, rd::Placeholder::Question);
    const std::string s = shown(sql);

    RD_FUZZ_CHECK(dollar.names == question.names, s);
    RD_FUZZ_CHECK(dollar.occurrences == question.occurrences, s);

    // Every name is a name, distinct, written as a marker in the text.
    for (std::size_t k = 0; k < dollar.names.size(); ++k) {
        const std::string& name = dollar.names[k];
        RD_FUZZ_CHECK(!name.empty(), s);
        RD_FUZZ_CHECK(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_', s);
        for (char c : name) RD_FUZZ_CHECK(std::isalnum(static_cast<unsigned char>(c)) || c == '_', s);
        RD_FUZZ_CHECK(sql.find(":" + name) != std::string::npos, s + " name " + name);
        for (std::size_t m = 0; m < k; ++m)
            RD_FUZZ_CHECK(rd::text::upper(dollar.names[m]) != rd::text::upper(name), s);
    }

    // Markers in text order; each name first appears in its own order.
    std::size_t seen = 0;
    for (std::size_t index : dollar.occurrences) {
        RD_FUZZ_CHECK(index < dollar.names.size(), s);
        RD_FUZZ_CHECK(index <= seen, s);
        if (index == seen) ++seen;
    }
    RD_FUZZ_CHECK(seen == dollar.names.size(), s);

    // Only the markers change: the text shrinks by each marker and grows by
    // its placeholder, and nothing left in it is read as a marker again.
    std::size_t markers = 0, dollars = 0;
    for (std::size_t index : dollar.occurrences) {
        markers += 1 + dollar.names[index].size();
        dollars += 1 + std::to_string(index + 1).size();
    }
    RD_FUZZ_CHECK(question.text.size() == sql.size() - markers + question.occurrences.size(), s);
    RD_FUZZ_CHECK(dollar.text.size() == sql.size() - markers + dollars, s);
    const rd::ParsedStatement again = rd::parseNamedParameters(question.text, rd::Placeholder::Question);
    RD_FUZZ_CHECK(again.names.empty() && again.text == question.text, s + " -> " + shown(question.text));
    RD_FUZZ_CHECK(rd::parseNamedParameters(dollar.text, rd::Placeholder::Dollar).names.empty(), s);

    // With no marker the text goes to the server as it was written.
    if (dollar.names.empty()) RD_FUZZ_CHECK(dollar.text == sql && question.text == sql, s);
    return 0;
}
