#pragma once
// A private PulseAudio server whose one sink plays into nothing, for the
// tests of the event sound: it counts the sound streams that clients start
// on it. Every process it starts ends with it.

#include "testkit/XServer.h"

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class TSoundServer {
public:
    TSoundServer();
    ~TSoundServer();
    TSoundServer(const TSoundServer&) = delete;
    TSoundServer& operator=(const TSoundServer&) = delete;

    // Empty when the server is up and listened to, otherwise what went wrong.
    QString Start();
    // PULSE_SERVER, for a client of this server.
    QString Address() const { return QStringLiteral("unix:") + m_home.filePath(QStringLiteral("native")); }
    // Sound streams started on the server so far.
    int StreamsStarted();

private:
    QTemporaryDir m_home;
    std::unique_ptr<TChildProcess> m_server;
    std::unique_ptr<TChildProcess> m_listener;
    QByteArray m_events;
};
