/*
 * Starts one X server for the whole test class and brings games up on it with a known keyboard
 * repeat. StartWithUserRepeat uses the server that initTestCase made, so it must run between that
 * and cleanupTestCase.
 */
#include "testkit/DesktopTestCase.h"

#include <QTest>

void TDesktopTestCase::initTestCase()
{
    m_desktop = std::make_unique<TXServer>();
    const QString problem = m_desktop->Start();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TDesktopTestCase::cleanupTestCase()
{
    m_desktop.reset();
}

QString TDesktopTestCase::StartWithUserRepeat(TGameOnScreen& game)
{
    // Reading the value back first makes the later switch to GameRepeat a visible change.
    if (!m_desktop->SetRepeat(500, 31) || m_desktop->Repeat() != UserRepeat)
        return QStringLiteral("the user's repeat could not be set: ") + m_desktop->Repeat();
    if (const QString problem = game.Start(); !problem.isEmpty())
        return problem;
    const bool running = Poll<bool>(5000, [this]() -> std::optional<bool> {
                             if (m_desktop->Repeat() == GameRepeat)
                                 return true;
                             return std::nullopt;
                         }).has_value();
    return running ? QString() : QStringLiteral("the game's repeat is not in force: ") + m_desktop->Repeat();
}
