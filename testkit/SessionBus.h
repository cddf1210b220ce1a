#pragma once
// A session bus of the test's own, as a desktop session has one: a
// dbus-daemon on a socket in a private folder, which ends with this object
// and with the test. The folder is open to every account, so that what keeps
// another account off the bus is the bus itself, as on a desktop.

#include "testkit/XServer.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

class TSessionBus {
public:
    TSessionBus();
    ~TSessionBus();
    TSessionBus(const TSessionBus&) = delete;
    TSessionBus& operator=(const TSessionBus&) = delete;

    // Empty when the bus takes connections, otherwise what went wrong.
    QString Start();
    // What DBUS_SESSION_BUS_ADDRESS holds for a program on this bus.
    const QString& Address() const { return m_address; }

private:
    QTemporaryDir m_folder;
    std::unique_ptr<TChildProcess> m_daemon;
    QString m_address;
};
