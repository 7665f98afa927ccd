#include "TerminalUI.h"

#include "data/Interrupt.h"
#include "data/Text.h"
#include "platform/InputWait.h"
#include "platform/LocalTime.h"
#include "platform/Terminal.h"

#include <cstdio>
#include <ctime>
#include <iostream>
#include <unistd.h>

namespace rd::cli {
namespace {

// Standard input as the process got it (tests put another buffer in its place).
std::streambuf* const kStdinBuffer = std::cin.rdbuf();

// The answer follows a one-line question on its line, a longer one below it.
std::string afterQuestion(const std::string& question) {
    return question + (question.find('\n') == std::string::npos ? " " : "\n");
}

// Message boxes break lines with "\r"; the terminal wants "\n".
std::string lines(const std::string& s) {
    std::string out = text::replaceAll(text::replaceAll(s, "\r\n", "\n"), "\r", "\n");
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// Elapsed time shown as a time of day, as the progress window does (wraps after 24 hours).
std::string clockText(std::chrono::system_clock::duration d) {
    long long s = std::chrono::duration_cast<std::chrono::seconds>(d).count();
    if (s < 0) s = 0;
    s %= 24 * 3600;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    return buf;
}

std::string timeOfDay(std::chrono::system_clock::time_point t) {
    std::time_t tt = std::chrono::system_clock::to_time_t(t);
    const std::tm tm = platform::localTime(tt);
    char buf[16];
    std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
    return buf;
}

std::size_t terminalWidth() { return platform::terminalColumns(); }

}  // namespace

TerminalUI::Terminals TerminalUI::Terminals::detect() {
    return {::isatty(STDIN_FILENO) == 1, ::isatty(STDOUT_FILENO) == 1, ::isatty(STDERR_FILENO) == 1};
}

TerminalUI::TerminalUI(bool answerYes, std::deque<std::string> inputs, Terminals terminals)
    : answerYes_(answerYes),
      inputs_(std::move(inputs)),
      stdinTerminal_(terminals.in),
      stdoutTerminal_(terminals.out),
      stderrTerminal_(terminals.err) {}

TerminalUI::~TerminalUI() { clearStatus(); }

void TerminalUI::record(const std::string& text) {
    clearStatus();
    std::cout << text << '\n' << std::flush;
}

// On a terminal that shows the record, the prompt with the typed answer is
// already the record of an answered question.
void TerminalUI::recordAnswer(const std::string& question, const std::string& answer) {
    if (stdinTerminal_ && stdoutTerminal_ && !inputEnded_) return;
    record(afterQuestion(question) + "-> " + answer);
}

bool TerminalUI::ask(const std::string& prompt, std::string& line) {
    clearStatus();
    // With the record going to a file, the question still has to reach the person.
    std::ostream& where = stdoutTerminal_ ? std::cout : std::cerr;
    where << prompt << std::flush;
    // An interrupt must not wait for the person to type.
    if (std::cin.rdbuf() == kStdinBuffer) platform::waitForInput();
    interrupt::throwIfRequested();
    if (!std::getline(std::cin, line)) {
        where << '\n' << std::flush;
        inputEnded_ = true;
        return false;
    }
    return true;
}

void TerminalUI::message(const std::string& text) { record(lines(text)); }

bool TerminalUI::askYesNo(const std::string& text, Preset) {
    const std::string question = "Aviso: " + lines(text);
    bool yes = answerYes_;
    if (stdinTerminal_) {
        std::string line;
        yes = false;  // end of input counts as No
        while (ask(afterQuestion(question) + "[s/n] ", line)) {
            std::string a = text::lower(text::trim(line));
            if (a == "s" || a == "sim" || a == "y" || a == "yes") { yes = true; break; }
            if (a == "n" || a == "não" || a == "nao" || a == "no") break;
        }
    }
    recordAnswer(question, yes ? "Sim" : "Não");
    return yes;
}

std::optional<std::string> TerminalUI::input(const std::string& caption, const std::string& prompt,
                                             const std::string& value) {
    const std::string question = caption + ": " + lines(prompt) + " [" + value + "]";
    std::optional<std::string> answer;
    if (stdinTerminal_) {
        std::string line;
        // Enter keeps the text the box opened with; end of input cancels.
        if (ask(afterQuestion(question) + "(Enter mantém, " + platform::endOfInputKey() + " cancela): ", line)) answer = line.empty() ? value : line;
    } else if (!inputs_.empty()) {
        answer = inputs_.front();
        inputs_.pop_front();
    }
    recordAnswer(question, answer ? *answer : std::string("(Cancelar)"));
    return answer;
}

void TerminalUI::processEvents() { interrupt::throwIfRequested(); }

void TerminalUI::MostrarProgresso() {
    progressVisible_ = true;
    redraw();
}

void TerminalUI::EsconderProgresso() {
    progressVisible_ = false;
    redraw();
}

void TerminalUI::MostrarAviso(const std::string& text) {
    banner_ = lines(text);
    redraw();
}

void TerminalUI::FecharAviso() {
    banner_.clear();
    redraw();
}

void TerminalUI::showLog(const std::string& path, const std::vector<std::string>& block) {
    for (const std::string& line : block) record(line);
}

// A run calls this for every row: repaint only when something visible changed.
void TerminalUI::progressChanged(const ProgressState& state) {
    auto now = std::chrono::steady_clock::now();
    if (state.title == lastTitle_ && state.percent == lastPercent_ && now - lastDraw_ < std::chrono::milliseconds(200))
        return;
    redraw();
}

void TerminalUI::redraw() {
    if (!banner_.empty()) {
        drawStatus(banner_);
    } else if (progressVisible_) {
        const ProgressState& p = progress();
        drawStatus(p.title + " | Registro " + std::to_string(p.current) + " de " + p.totalText +
                   " | " + std::to_string(p.percent) + "% | Início " + timeOfDay(p.start) + " | Tempo " +
                   clockText(p.now - p.start));
        lastTitle_ = p.title;
        lastPercent_ = p.percent;
    } else {
        clearStatus();
    }
    lastDraw_ = std::chrono::steady_clock::now();
}

void TerminalUI::drawStatus(const std::string& text) {
    if (!stderrTerminal_) return;
    std::string shown = text::left(text, terminalWidth() - 1);
    std::cerr << "\r\033[K" << shown << std::flush;
    statusDrawn_ = true;
}

void TerminalUI::clearStatus() {
    if (!statusDrawn_) return;
    std::cerr << "\r\033[K" << std::flush;
    statusDrawn_ = false;
}

}  // namespace rd::cli
