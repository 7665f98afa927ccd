#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace rd {

class Options;

// What the progress window shows.
struct ProgressState {
    std::string title;
    std::string totalText;  // as given to iniciarProgresso
    long long total = 0;
    long long current = 1;
    int percent = 0;
    std::chrono::system_clock::time_point start{};
    std::chrono::system_clock::time_point now{};
};

// The small interface through which the engine talks to the person. The
// window and the terminal front-end implement it; tests script it.
// Texts use "\r" for the line breaks of the original message boxes.
class UserInterface {
public:
    virtual ~UserInterface() = default;

    virtual void message(const std::string& text) = 0;   // OK-only message box
    // Question box titled "Aviso"; Enter gives `preset`. A question whose Yes
    // destroys data presets No.
    enum class Preset { Yes, No };
    virtual bool askYesNo(const std::string& text, Preset preset = Preset::Yes) = 0;
    // Modal text input; nullopt on Cancel.
    virtual std::optional<std::string> input(const std::string& caption, const std::string& prompt,
                                             const std::string& value) = 0;

    // Progress window (IniciarProgresso ... EsconderProgresso).
    void IniciarProgresso(const std::string& title, const std::string& total);  // strict total; throws ConversionError
    void AvancarProgresso(long long n);
    void FinalizarProgresso();
    static int CalcularPercentual(long long n, long long total);
    virtual void MostrarProgresso() = 0;
    virtual void EsconderProgresso() = 0;
    const ProgressState& progress() const { return progress_; }

    // Status banner.
    virtual void MostrarAviso(const std::string& text) = 0;
    virtual void FecharAviso() = 0;

    virtual void processEvents() = 0;
    // The main window is disabled while a run works.
    virtual void setMainWindowEnabled(bool enabled) = 0;
    // "Visualizar log": `path` is the log file just written, `block` the lines of the last run block.
    virtual void showLog(const std::string& path, const std::vector<std::string>& block) = 0;
    // The run changed the options (cleared them at its end); a display shows them now.
    virtual void optionsChanged(const Options& options) {}

protected:
    // Called whenever the progress state changes; the display repaints here.
    virtual void progressChanged(const ProgressState& state) = 0;

private:
    ProgressState progress_;
};

}  // namespace rd
