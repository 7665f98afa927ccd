/*
 * Turns the command line into a CliArguments value and refuses, with UsageError, what cannot be
 * run. The arguments are walked once from left to right; takeValue moves the loop's index on when
 * a value is an argument of its own. Names of areas and controls are checked against the run table
 * and the default Options and stored in the spelling found there, so the run can use them as they
 * are. The help text lists its areas from the same run table.
 */
#include "CliArguments.h"

#include "data/Text.h"
#include "migration/engine/Options.h"
#include "migration/engine/RunTable.h"

namespace rd::cli {
namespace {

// Goes by the start of the name, in any case: CB_Quantidade and chkValidaDependencia count,
// ed_Dolar does not. rfind from position 0 can match only there, which makes it a prefix test.
bool isCheckBox(const std::string& control) {
    std::string lower = text::lower(control);
    return lower.rfind("cb_", 0) == 0 || lower.rfind("chk", 0) == 0;
}

// The value of "--name VALUE" or "--name=VALUE"; advances i past it.
bool takeValue(const std::vector<std::string>& args, std::size_t& i, const std::string& name, std::string& value) {
    const std::string& a = args[i];
    if (a == name) {
        // Only a missing argument is an error. The next one is taken whatever it looks like, so
        // "--input --check" gives the text "--check".
        if (i + 1 >= args.size()) throw UsageError(name + " needs a value");
        value = args[++i];
        return true;
    }
    // The "=" belongs to the comparison, so "--inputs=x" is not taken for "--input". Only the
    // first "=" is cut off: "--set=ed_Dolar=2,50" leaves "ed_Dolar=2,50".
    if (a.rfind(name + "=", 0) == 0) {
        value = a.substr(name.size() + 1);
        return true;
    }
    // Neither i nor value has changed, so parse can go on to try the next name.
    return false;
}

}  // namespace

CliArguments CliArguments::parse(const std::vector<std::string>& args) {
    CliArguments out;
    // Used only to look up control names and their spelling; the default values play no part.
    const Options known = Options::defaults();
    bool onlyOptions = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string value;
        // The empty test has to come before a[0]. After "--", even an argument with a leading dash
        // is looked up as an area.
        if (onlyOptions || a.empty() || a[0] != '-') {
            // A run-table option, or the validation switch, checked by name.
            const RunRow* row = findRunRow(a);
            if (row) out.options.push_back(row->option);
            else if (text::lower(a) == "chkvalidadependencia") out.options.push_back("chkValidaDependencia");
            else throw UsageError("unknown option '" + a + "'");
        } else if (a == "--") {
            onlyOptions = true;
        } else if (a == "--check") {
            out.check = true;
        } else if (a == "-h" || a == "--help") {
            // Parsing goes on, so a wrong argument after --help still ends in UsageError.
            out.help = true;
        } else if (a == "--rehearse") {
            out.rehearse = true;
        } else if (takeValue(args, i, "--config", value)) {
            if (value.empty()) throw UsageError("--config needs a file name");
            out.configPath = value;
        } else if (takeValue(args, i, "--answer", value)) {
            std::string v = text::lower(value);
            if (v != "yes" && v != "no") throw UsageError("--answer takes yes or no, not '" + value + "'");
            out.answerYes = v == "yes";
        } else if (takeValue(args, i, "--input", value)) {
            out.inputs.push_back(value);
        } else if (takeValue(args, i, "--set", value)) {
            // The first "=" splits, so an edit's value may contain more of them or be empty; a
            // check box accepts just 1 or 0.
            std::size_t eq = value.find('=');
            if (eq == std::string::npos || eq == 0) throw UsageError("--set takes CONTROL=VALUE, not '" + value + "'");
            std::string control = value.substr(0, eq), v = value.substr(eq + 1);
            if (!known.has(control)) throw UsageError("unknown control '" + control + "' in --set");
            if (isCheckBox(control) && v != "0" && v != "1")
                throw UsageError("the check box " + known.canonicalName(control) + " takes 1 or 0, not '" + v + "'");
            out.sets.emplace_back(known.canonicalName(control), v);
        } else {
            throw UsageError("unknown argument '" + a + "'");
        }
    }
    // Asking for help needs no area. The names are looked up again because chkValidaDependencia
    // may stand in options without being an area, and alone it would leave nothing to migrate.
    if (!out.help) {
        bool anyRunOption = false;
        for (const std::string& o : out.options) anyRunOption = anyRunOption || findRunRow(o) != nullptr;
        if (!anyRunOption) throw UsageError("no OPTION given: name at least one area to migrate");
    }
    return out;
}

// The fixed text is kept by hand: a switch added to parse has to be described here too, while the
// areas follow the run table.
std::string CliArguments::usage() {
    std::string u =
        "Usage: redoderivi-cli [--config FILE] [--answer yes|no] [--input TEXT]... [--set CONTROL=VALUE]...\n"
        "                      [--check] [--rehearse] OPTION...\n"
        "\n"
        "Prepares the target and migrates the areas named by OPTION, as the button\n"
        "\"Iniciar Migração de Dados\" does, writing InfoMigracao.log and the report\n"
        "RelatorioMigracao-<date>-<time>.html in the working folder.\n"
        "\n"
        "  --check              only check, writing nothing, what the OPTIONs need from both databases\n"
        "                       and their pages; lists each problem, or \"Nenhum problema encontrado\"\n"
        "                       (exit status 0 without problems, 1 with)\n"
        "  --config FILE        Config.Ini to read (default: Config.Ini beside the executable)\n"
        "  --answer yes|no      answer to every question when standard input is not a terminal (default no)\n"
        "  --input TEXT         value for the next input box when standard input is not a terminal\n"
        "                       (repeatable; none left means Cancel)\n"
        "  --set CONTROL=VALUE  an edit's text (--set ed_Dolar=2,50) or a check box (--set cb_Quantidade=1)\n"
        "  --rehearse           run on a scratch copy of the target (CREATE DATABASE ... TEMPLATE) made\n"
        "                       and dropped by this run; the target itself is never written. The copy\n"
        "                       needs no other session on the target.\n"
        "  chkValidaDependencia may be given as an OPTION to switch the dependency validation on.\n"
        "\n"
        "Exit status: 0 every migration succeeded, 1 a migration failed or the run did not start,\n"
        "2 usage, configuration or connection error.\n"
        "\n"
        "OPTIONs, in the order they run (case-insensitive):\n";
    for (const RunRow& row : runTable()) u += "  " + std::string(row.option) + " (" + row.caption + ")\n";
    return u;
}

}  // namespace rd::cli
