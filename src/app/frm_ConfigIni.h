#pragma once

#include <QDialog>

#include <string>

class QLineEdit;

namespace rd::app {

// "Configurar .Ini": host, database and port of the source and the target
// in Config.Ini. Users and passwords are edited in the file by hand.
class frm_ConfigIni : public QDialog {
    Q_OBJECT
public:
    explicit frm_ConfigIni(std::string configPath, QWidget* parent = nullptr);

    const std::string& configPath() const { return configPath_; }

public slots:
    // "Gerar": writes the six keys and closes; a failed write is shown and
    // the dialog stays open with what was typed.
    void btn1Click();

protected:
    // Loads once per opening. Reloading on every activation would throw away
    // what was typed while the person switched windows to copy a path.
    void showEvent(QShowEvent* event) override;

private:
    void carregar();

    std::string configPath_;
    QLineEdit* edtOrigemHost_;
    QLineEdit* edtOrigemBanco_;
    QLineEdit* edtOrigemPorta_;
    QLineEdit* edtDestinoHost_;
    QLineEdit* edtDestinoBanco_;
    QLineEdit* edtDestinoPorta_;
};

}  // namespace rd::app
