/*
 * Stands in for the person at the screen: calls return at once, answered from queues the test
 * fills beforehand, and leave a record. Most calls also add a line to `events`, which shows the
 * order across different kinds of call; progress states and options go only to their own lists.
 */
#include "ScriptedUI.h"

#include "data/Interrupt.h"

namespace rd::test {

void ScriptedUI::message(const std::string& text) {
    messages.push_back(text);
    events.push_back("message: " + text);
}

bool ScriptedUI::askYesNo(const std::string& text, Preset preset) {
    questions.push_back(text);
    presets.push_back(preset);
    bool answer = false;
    // Each question uses up one answer, so the script must follow the order of the questions; once
    // it is empty the answer is No.
    if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
    }
    events.push_back("question: " + text + (answer ? " -> yes" : " -> no"));
    return answer;
}

std::optional<std::string> ScriptedUI::input(const std::string& caption, const std::string& prompt,
                                             const std::string& value) {
    inputs.push_back(prompt);
    std::optional<std::string> answer;
    // A queued nullopt cancels this one input and leaves the later answers in place.
    if (!inputAnswers.empty()) {
        answer = inputAnswers.front();
        inputAnswers.pop_front();
    }
    events.push_back("input: " + caption + " / " + prompt + (answer ? " -> " + *answer : " -> cancel"));
    return answer;
}

void ScriptedUI::MostrarProgresso() {
    progressVisible = true;
    events.push_back("progress: show");
}

void ScriptedUI::EsconderProgresso() {
    progressVisible = false;
    events.push_back("progress: hide");
}

void ScriptedUI::MostrarAviso(const std::string& text) {
    banners.push_back(text);
    bannerShown = true;
    events.push_back("banner: " + text);
}

void ScriptedUI::FecharAviso() {
    bannerShown = false;
    events.push_back("banner: close");
}

void ScriptedUI::setMainWindowEnabled(bool enabled) {
    mainWindowEnabled = enabled;
    events.push_back(enabled ? "window: enabled" : "window: disabled");
}

void ScriptedUI::showLog(const std::string&, const std::vector<std::string>&) {
    ++logShown;
    events.push_back("log: shown");
}

bool ScriptedUI::hasMessageStartingWith(const std::string& prefix) const {
    // rfind from position 0 can match only at the start of the message.
    for (const std::string& m : messages)
        if (m.rfind(prefix, 0) == 0) return true;
    return false;
}

void ScriptedUI::progressChanged(const ProgressState& state) {
    // Recorded before the callback, so the state is kept even if the callback throws.
    progressLog.push_back(state);
    if (onProgress) onProgress(state);
}

void ScriptedUI::processEvents() { interrupt::throwIfRequested(); }

void ScriptedUI::optionsChanged(const Options& options) { optionsShown.emplace_back(questions.size(), options); }

}  // namespace rd::test
