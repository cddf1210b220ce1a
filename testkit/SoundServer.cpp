/*
 * Runs a private PulseAudio server and learns what clients do on it through the pactl tool. Start
 * brings up the server, waits until pactl info succeeds, then starts pactl subscribe as the
 * listener, whose output gathers in m_events. That output comes with a delay, so StreamsStarted
 * makes a mark event and counts only after the mark has been heard. FilesPlaying asks the server
 * directly and needs no listener. Start must have succeeded before the two are called.
 */
#include "testkit/SoundServer.h"

#include <algorithm>

TSoundServer::TSoundServer() = default;
TSoundServer::~TSoundServer() = default;

QString TSoundServer::Start()
{
    if (!m_home.isValid())
        return QStringLiteral("no temporary directory");
    // Nothing of the user's: no home, runtime directory, D-Bus or device.
    QProcessEnvironment& environment = m_environment;
    environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    environment.insert(QStringLiteral("HOME"), m_home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
    m_server = std::make_unique<TChildProcess>(environment);
    m_server->setStandardOutputFile(m_home.filePath(QStringLiteral("log")));
    m_server->setStandardErrorFile(m_home.filePath(QStringLiteral("log")));
    // With -n the default startup script is skipped, so the modules are the ones loaded here.
    // --daemonize=no keeps the server our child, and an idle time of -1 keeps it running without
    // clients.
    m_server->start(QStringLiteral("pulseaudio"),
                    {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                     QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-target=stderr"),
                     QStringLiteral("--load=module-null-sink sink_name=quiet"),
                     QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") +
                         m_home.filePath(QStringLiteral("native"))});
    if (!m_server->waitForStarted(ToolTimeoutMs))
        return QStringLiteral("pulseaudio did not start: ") + m_server->errorString();

    // The reference writes to m_environment, so Mark and FilesPlaying reach this server too.
    environment.insert(QStringLiteral("PULSE_SERVER"), Address());
    const bool up = Poll<bool>(ToolTimeoutMs, [&]() -> std::optional<bool> {
                        QProcess info;
                        info.setProcessEnvironment(environment);
                        info.start(QStringLiteral("pactl"), {QStringLiteral("info")});
                        // pactl fails while the server does not listen yet, so a failure here only
                        // means another try.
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
    // It prints nothing until an event, and tells no one when it has
    // subscribed: it has once it hears a mark. A mark made before that goes
    // unheard, so they are made until one is.
    QList<QByteArray> marks;
    // Earlier marks stay in the list because the event of one may be read only during a later try;
    // hearing one of them is proof enough.
    const bool listening = Poll<bool>(ToolTimeoutMs, [&]() -> std::optional<bool> {
                               if (const std::optional<QByteArray> mark = Mark())
                                   marks << *mark;
                               if (Heard(marks))
                                   return true;
                               return std::nullopt;
                           }).has_value();
    if (!listening)
        return QStringLiteral("pactl subscribe heard none of %1 events").arg(marks.size());
    return {};
}

std::optional<QByteArray> TSoundServer::Mark() const
{
    // pactl load-module prints the new module's index, which both the unloading and the expected
    // event need. The mark adds a sink but no sink-input, so it does not raise the count of
    // streams.
    const std::optional<QByteArray> index = RunTool(m_environment, QStringLiteral("pactl"),
                                                    {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                                     QStringLiteral("sink_name=quarrow-test-mark")});
    if (!index || !RunTool(m_environment, QStringLiteral("pactl"),
                           {QStringLiteral("unload-module"), QString::fromLatin1(index->trimmed())}))
        return std::nullopt;
    // For index 23 this is "Event 'new' on module #23" and a line break. Without the break, the
    // mark for module 2 would also be found in the line for 23.
    return "Event 'new' on module #" + index->trimmed() + '\n';
}

bool TSoundServer::Heard(const QList<QByteArray>& marks)
{
    // The output is only ever added to, so a line split across two reads is still found, and the
    // count in StreamsStarted covers the whole time since Start.
    m_events += m_listener->readAllStandardOutput();
    return std::any_of(marks.begin(), marks.end(), [this](const QByteArray& mark) { return m_events.contains(mark); });
}

std::optional<int> TSoundServer::StreamsStarted()
{
    const std::optional<QByteArray> mark = Mark();
    if (!mark)
        return std::nullopt;
    const bool heard = Poll<bool>(ToolTimeoutMs, [&]() -> std::optional<bool> {
                           if (Heard({*mark}))
                               return true;
                           return std::nullopt;
                       }).has_value();
    if (!heard)
        return std::nullopt;
    return static_cast<int>(m_events.count("Event 'new' on sink-input"));
}

std::optional<QStringList> TSoundServer::FilesPlaying() const
{
    const std::optional<QByteArray> list =
        RunTool(m_environment, QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
    if (!list)
        return std::nullopt;
    // A property line reads: media.filename = "/path"
    static const QByteArray key = "media.filename = \"";
    QStringList files;
    for (const QByteArray& line : list->split('\n')) {
        const QByteArray property = line.trimmed();
        // The key is 18 characters long, so a line of 25 that names "/a.oga" gives mid(18, 6): the
        // path without its quotes.
        if (property.startsWith(key) && property.endsWith('"'))
            files << QString::fromUtf8(property.mid(key.size(), property.size() - key.size() - 1));
    }
    return files;
}
