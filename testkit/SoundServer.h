#pragma once
// A private PulseAudio server whose one sink plays into nothing, for the
// tests of the event sound: it counts the sound streams that clients start
// on it and tells which files they play. Every process it starts ends with it.

#include "testkit/XServer.h"

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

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
    // Sound streams started on the server so far, counted once every event
    // the server had to tell before the call has reached the listener;
    // nullopt if the events stopped coming.
    std::optional<int> StreamsStarted();
    // The files that the sound streams on the server play now, as their
    // clients name them (media.filename); nullopt if pactl failed.
    std::optional<QStringList> FilesPlaying() const;

private:
    // A module loaded on the server and unloaded again: the event of its
    // loading, which stands in the listener's output after every event
    // before it. Nullopt if pactl failed.
    std::optional<QByteArray> Mark() const;
    // Whether the listener's output shows any of the marks; reads what has come.
    bool Heard(const QList<QByteArray>& marks);

    QTemporaryDir m_home;
    QProcessEnvironment m_environment;
    std::unique_ptr<TChildProcess> m_server;
    std::unique_ptr<TChildProcess> m_listener;
    QByteArray m_events;
};
