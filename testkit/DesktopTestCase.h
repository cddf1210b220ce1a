#pragma once
// What every test program of the real game on an X11 desktop sets up the
// same way: one private X server with openbox, started before the first case
// and ended after the last, and games started on it over the user's keyboard
// repeat. A test class derives from it and holds only its cases.

#include "testkit/GameOnScreen.h"
#include "testkit/XServer.h"

#include <QObject>
#include <QString>

#include <memory>

// The user's own repeat as `xset q` shows it, and the game's (250 ms, 88 ms
// shown as rate 11).
inline const QString UserRepeat = QStringLiteral("500 31");
inline const QString GameRepeat = QStringLiteral("250 11");

class TDesktopTestCase : public QObject {
    Q_OBJECT

protected:
    TXServer& Desktop() { return *m_desktop; }
    // Sets the user's repeat on the display, starts the game and waits until
    // the game's own repeat is in force. Empty when all went well, otherwise
    // what did not.
    QString StartWithUserRepeat(TGameOnScreen& game);

private slots:
    void initTestCase();
    void cleanupTestCase();

private:
    std::unique_ptr<TXServer> m_desktop;
};
