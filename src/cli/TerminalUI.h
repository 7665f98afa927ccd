#pragma once

#include "data/UserInterface.h"

#include <chrono>
#include <deque>
#include <string>

namespace rd::cli {

// The person at a terminal, or a script. Every message, every question with
// its answer and every input with its value go to standard output, so an
// unattended run leaves a full record. Questions and inputs are asked on the
// terminal when standard input is one; otherwise they take the scripted
// answer and the scripted input values in order (none left: Cancel). The
// progress window and the banner become a status line on standard error,
// drawn only when it is a terminal.
class TerminalUI : public UserInterface {
public:
    // Which of standard input, output and error are terminals.
    struct Terminals {
        bool in = false, out = false, err = false;
        static Terminals detect();
    };

    TerminalUI(bool answerYes, std::deque<std::string> inputs, Terminals terminals = Terminals::detect());
    ~TerminalUI() override;

    void message(const std::string& text) override;
    bool askYesNo(const std::string& text, Preset preset = Preset::Yes) override;
    std::optional<std::string> input(const std::string& caption, const std::string& prompt,
                                     const std::string& value) override;
    void MostrarProgresso() override;
    void EsconderProgresso() override;
    void MostrarAviso(const std::string& text) override;
    void FecharAviso() override;
    // Where a run notices Ctrl-C or SIGTERM, at the next row.
    void processEvents() override;
    void setMainWindowEnabled(bool) override {}
    void showLog(const std::string& path, const std::vector<std::string>& block) override;

protected:
    void progressChanged(const ProgressState& state) override;

private:
    void record(const std::string& text);  // to standard output, whole lines
    // Shows `prompt` where the person sees it; reads one line. False at end of input.
    bool ask(const std::string& prompt, std::string& line);
    void recordAnswer(const std::string& question, const std::string& answer);
    void drawStatus(const std::string& text);
    void clearStatus();
    void redraw();

    bool answerYes_;
    std::deque<std::string> inputs_;
    bool stdinTerminal_, stdoutTerminal_, stderrTerminal_;  // from Terminals
    bool inputEnded_ = false;
    bool progressVisible_ = false;
    std::string banner_;
    bool statusDrawn_ = false;
    std::string lastTitle_;
    int lastPercent_ = -1;
    std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace rd::cli
