/*
 * Starts a dbus-daemon as a child process and takes the bus address from the first line it prints.
 * Start makes the folder reachable, launches the daemon and waits for that line; Address stays
 * empty until Start has got it.
 */
#include "testkit/SessionBus.h"

#include <QElapsedTimer>
#include <QFile>

TSessionBus::TSessionBus() = default;
TSessionBus::~TSessionBus() = default;

QString TSessionBus::Start()
{
    if (!m_folder.isValid())
        return QStringLiteral("no temporary directory");
    // QTemporaryDir makes its folder for the owner alone. This is mode 0755: other accounts can
    // reach the socket but create nothing beside it.
    QFile::setPermissions(m_folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                               QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    m_daemon = std::make_unique<TChildProcess>(QProcessEnvironment::systemEnvironment());
    // It complains that it may not raise its limit of files, which is no
    // concern while it runs; where it fails, its complaints are told.
    const QString log = m_folder.filePath(QStringLiteral("log"));
    m_daemon->setStandardErrorFile(log);
    const auto complaints = [&log] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll().trimmed()) : QString();
    };
    m_daemon->start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                     QStringLiteral("--address=unix:path=") + m_folder.filePath(QStringLiteral("bus"))});
    // It prints the address once it listens.
    QElapsedTimer timer;
    timer.start();
    // Half a second without output is a failure only if the daemon has ended; otherwise the wait
    // goes on up to ToolTimeoutMs.
    while (!m_daemon->canReadLine() && timer.elapsed() < ToolTimeoutMs)
        if (!m_daemon->waitForReadyRead(500) && m_daemon->state() == QProcess::NotRunning)
            return QStringLiteral("dbus-daemon did not start: %1 %2").arg(m_daemon->errorString(), complaints());
    if (!m_daemon->canReadLine())
        return QStringLiteral("dbus-daemon reported no address: ") + complaints();
    m_address = QString::fromLocal8Bit(m_daemon->readLine().trimmed());
    return {};
}
