#pragma once
// Another account of the machine, for the cases where a neighbour acts, and
// root's powers, for the cases that must be a user the system does not know.
// As root both are at hand. As a user they come through `sudo -n`, which
// never asks for a password; where that is refused too, a case that needs
// them skips with the reason SecondAccountUnavailable gives.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTest>

#include <sys/types.h>
#include <unistd.h>

// The neighbour: nobody, with no groups.
inline constexpr uid_t NeighbourId = 65534;

// Empty when the neighbour and root's powers can be had here, otherwise why
// not, in a few words.
QString SecondAccountUnavailable();

// The command line that runs `command` as the neighbour (setpriv, through
// `sudo -n` where this is not root). sudo starts it with a clean environment.
QStringList AsNeighbour(const QStringList& command);

// For a case that needs root's powers in its own process, run by a user:
// the same case (`function`, and its data row `tag` if any) run again by a
// new process of this test program as root, with this process's
// environment. Whether it passed, and what it printed.
struct TRerun {
    bool passed{false};
    QByteArray output;
};
TRerun RerunCaseAsRoot(const char* function, const char* tag);

// For a case that needs root's powers in its own process: true when this
// process has them. Otherwise the case has been run again as root (its
// verdict is this case's) or skipped with the reason, and the caller
// returns at once.
inline bool RunsAsRootHere()
{
    if (geteuid() == 0)
        return true;
    if (const QString why = SecondAccountUnavailable(); !why.isEmpty()) {
        QTest::qSkip(qPrintable(why), __FILE__, __LINE__);
        return false;
    }
    const TRerun asRoot = RerunCaseAsRoot(QTest::currentTestFunction(), QTest::currentDataTag());
    QTest::qVerify(asRoot.passed, "the case run again as root", asRoot.output.constData(), __FILE__, __LINE__);
    return false;
}
