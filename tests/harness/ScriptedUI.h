#pragma once

#include "data/UserInterface.h"
#include "migration/engine/Options.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace rd::test {

// A person who answers from a script and remembers everything shown.
class ScriptedUI : public UserInterface {
public:
    std::vector<std::string> messages;   // message boxes, in order
    std::vector<std::string> questions;  // Yes/No questions, in order
    std::vector<Preset> presets;         // the button each question presets
    std::vector<std::string> inputs;     // input prompts, in order
    std::vector<std::string> banners;    // MostrarAviso texts
    std::vector<std::string> events;     // everything, in order ("message: ...", "question: ...", ...)
    std::deque<bool> answers;            // for questions; default No
    std::deque<std::optional<std::string>> inputAnswers;  // for inputs; default Cancel
    std::vector<ProgressState> progressLog;
    bool progressVisible = false;
    bool mainWindowEnabled = true;
    bool bannerShown = false;
    int logShown = 0;
    // The options as the run showed them, with the number of questions asked by then.
    std::vector<std::pair<std::size_t, Options>> optionsShown;
    // Called at every change of the progress display (a test stops the run from here).
    std::function<void(const ProgressState&)> onProgress;

    void message(const std::string& text) override;
    bool askYesNo(const std::string& text, Preset preset = Preset::Yes) override;
    std::optional<std::string> input(const std::string& caption, const std::string& prompt,
                                     const std::string& value) override;
    void MostrarProgresso() override;
    void EsconderProgresso() override;
    void MostrarAviso(const std::string& text) override;
    void FecharAviso() override;
    void processEvents() override;
    void setMainWindowEnabled(bool enabled) override;
    void showLog(const std::string& path, const std::vector<std::string>& block) override;
    void optionsChanged(const Options& options) override;

    // True when some message starts with `prefix`.
    bool hasMessageStartingWith(const std::string& prefix) const;

protected:
    void progressChanged(const ProgressState& state) override;
};

}  // namespace rd::test
