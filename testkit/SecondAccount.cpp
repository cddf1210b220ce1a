/*
 * Builds command lines that run as root or as the neighbour account, and runs a single test case
 * over again as root. A process that is already root uses its commands as they are; otherwise sudo
 * -n is put in front. Neither AsNeighbour nor RerunCaseAsRoot checks that sudo would agree, so
 * SecondAccountUnavailable is to be asked first, as RunsAsRootHere does.
 */
#include "testkit/SecondAccount.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <unistd.h>

namespace {

// Four minutes; a rerun still going by then counts as not passed.
constexpr int RerunTimeoutMs = 240000;

bool IsRoot()
{
    return geteuid() == 0;
}

// Asked once: whether sudo runs a command for us without a password.
QString SudoRefusal()
{
    static const QString refusal = [] {
        if (QStandardPaths::findExecutable(QStringLiteral("sudo")).isEmpty())
            return QStringLiteral("not root, and sudo is not installed");
        QProcess sudo;
        sudo.start(QStringLiteral("sudo"), {QStringLiteral("-n"), QStringLiteral("true")});
        if (!sudo.waitForFinished(10000) || sudo.exitStatus() != QProcess::NormalExit || sudo.exitCode() != 0)
            return QStringLiteral("not root, and sudo -n asks for a password");
        return QString();
    }();
    return refusal;
}

QStringList ThroughSudo(const QStringList& command)
{
    return IsRoot() ? command : QStringList{QStringLiteral("sudo"), QStringLiteral("-n")} + command;
}

} // namespace

QString SecondAccountUnavailable()
{
    if (IsRoot())
        return {};
    const QString refusal = SudoRefusal();
    return refusal.isEmpty() ? QString() : QStringLiteral("needs a second account: ") + refusal;
}

QStringList AsNeighbour(const QStringList& command)
{
    // Changing ids takes root, so sudo stands outside setpriv: for the command id, a user gets
    // sudo -n setpriv --reuid=65534 --regid=65534 --clear-groups id.
    const QString id = QString::number(NeighbourId);
    return ThroughSudo(QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=") + id,
                                   QStringLiteral("--regid=") + id, QStringLiteral("--clear-groups")} +
                       command);
}

TRerun RerunCaseAsRoot(const char* function, const char* tag)
{
    QString selected = QLatin1String(function);
    // Qt Test takes a data row after a colon: function opens with tag empty becomes opens:empty. A
    // null or empty tag leaves the function's name alone.
    if (tag != nullptr && *tag != '\0')
        selected += ':' + QLatin1String(tag);
    // env -i and every variable of ours: sudo would start it with its own.
    QStringList command{QStringLiteral("env"), QStringLiteral("-i")};
    command += QProcessEnvironment::systemEnvironment().toStringList();
    command << QCoreApplication::applicationFilePath() << selected;
    QProcess rerun;
    rerun.setProcessChannelMode(QProcess::MergedChannels);
    const QStringList line = ThroughSudo(command);
    rerun.start(line.first(), line.mid(1));
    TRerun result;
    const bool finished = rerun.waitForFinished(RerunTimeoutMs);
    result.output = rerun.readAll();
    // As root nothing is to be skipped: a case that skips there has not run.
    result.passed = finished && rerun.exitStatus() == QProcess::NormalExit && rerun.exitCode() == 0 &&
                    !result.output.contains("\nSKIP   : ");
    return result;
}
