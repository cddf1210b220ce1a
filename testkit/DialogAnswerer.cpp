#include "testkit/DialogAnswerer.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QWindow>

#include <utility>

TDialogAnswerer::TDialogAnswerer(std::optional<QString> name) : m_name(std::move(name))
{
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, &TDialogAnswerer::Answer);
    m_timer.start();
}

void TDialogAnswerer::Answer()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr)
        return;
    if (QGuiApplication::focusWindow() != modal->windowHandle()) {
        // What a window manager does: a new dialog gets the focus. Offscreen
        // nobody does it; answer at the next round, once it has arrived.
        modal->activateWindow();
        return;
    }
    if (WhileOpen)
        WhileOpen();
    if (auto* input = qobject_cast<QInputDialog*>(modal)) {
        Prompts << input->windowTitle() + QLatin1Char('|') + input->labelText() + QLatin1Char('|') + input->textValue();
        if (m_name) {
            input->setTextValue(*m_name);
            input->accept();
        } else {
            input->reject();
        }
    } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        Messages << box->text();
        box->accept();
    }
}
