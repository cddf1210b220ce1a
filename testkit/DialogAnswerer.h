#pragma once
// Answers the program's modal dialogs as a player would: a name and OK, or
// Cancel, at the high-score prompt; OK to a message. It records what each
// showed.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

class TDialogAnswerer final : public QObject {
public:
    // name: what to enter at the prompt before OK; nullopt: Cancel.
    explicit TDialogAnswerer(std::optional<QString> name);

    QStringList Prompts;
    QStringList Messages;
    // Runs while a dialog is open, before it is answered.
    std::function<void()> WhileOpen;

private:
    void Answer();

    std::optional<QString> m_name;
    QTimer m_timer;
};
