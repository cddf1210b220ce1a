#include "testkit/SoundServer.h"

TSoundServer::TSoundServer() = default;
TSoundServer::~TSoundServer() = default;

QString TSoundServer::Start()
{
    if (!m_home.isValid())
        return QStringLiteral("no temporary directory");
    // Nothing of the user's: no home, runtime directory, D-Bus or device.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    environment.insert(QStringLiteral("HOME"), m_home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
    m_server = std::make_unique<TChildProcess>(environment);
    m_server->setStandardOutputFile(m_home.filePath(QStringLiteral("log")));
    m_server->setStandardErrorFile(m_home.filePath(QStringLiteral("log")));
    m_server->start(QStringLiteral("pulseaudio"),
                    {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                     QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-target=stderr"),
                     QStringLiteral("--load=module-null-sink sink_name=quiet"),
                     QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") +
                         m_home.filePath(QStringLiteral("native"))});
    if (!m_server->waitForStarted(ToolTimeoutMs))
        return QStringLiteral("pulseaudio did not start: ") + m_server->errorString();

    environment.insert(QStringLiteral("PULSE_SERVER"), Address());
    const bool up = Poll<bool>(ToolTimeoutMs, [&]() -> std::optional<bool> {
                        QProcess info;
                        info.setProcessEnvironment(environment);
                        info.start(QStringLiteral("pactl"), {QStringLiteral("info")});
                        if (info.waitForFinished(ToolTimeoutMs) && info.exitStatus() == QProcess::NormalExit &&
                            info.exitCode() == 0)
                            return true;
                        return std::nullopt;
                    }).has_value();
    if (!up)
        return QStringLiteral("pulseaudio took no connection; see ") + m_home.filePath(QStringLiteral("log"));

    m_listener = std::make_unique<TChildProcess>(environment);
    m_listener->start(QStringLiteral("pactl"), {QStringLiteral("subscribe")});
    if (!m_listener->waitForStarted(ToolTimeoutMs))
        return QStringLiteral("pactl did not start: ") + m_listener->errorString();
    // It prints nothing until an event; give it the time to subscribe.
    QTest::qWait(500);
    return {};
}

int TSoundServer::StreamsStarted()
{
    m_events += m_listener->readAllStandardOutput();
    return static_cast<int>(m_events.count("Event 'new' on sink-input"));
}
