#pragma once
// What a player checks the same way on every display: the game on X11
// (TGameOnScreen) and on Wayland (TGameOnWayland) alike, started and showing
// its first element. Each check answers empty when the game did as it
// should, otherwise what it did instead.

#include "testkit/GameOnScreen.h"
#include "testkit/XServer.h"

#include <QString>
#include <QTest>

#include <optional>
#include <set>
#include <utility>

// Left and Right each move the element one column. Fresh from columns 4 to
// 6, it has room both ways; the clock may move it down meanwhile, never
// sideways.
template <typename TGame>
QString ArrowKeysMoveOneColumnProblem(TGame& game)
{
    TCells before = game.FirstElement();
    for (const auto& move : {std::pair{QStringLiteral("Left"), -1}, {QStringLiteral("Right"), 1}}) {
        // Named apart from the pair: a lambda may capture a structured
        // binding only from clang 16 on, and Debian 12's clang is 14.
        const QString& key = move.first;
        const int step = move.second;
        const auto oneColumnOver = [&before, step](const TCells& cells) {
            for (int rows = 0; rows < ScreenRows; ++rows)
                if (cells == Shifted(before, rows, step))
                    return true;
            return false;
        };
        if (!game.Key(key))
            return QStringLiteral("could not type ") + key;
        const std::optional<TCells> after = game.WaitForElement(oneColumnOver);
        if (!after)
            return key + QStringLiteral(" did not move ") + Describe(before) +
                   QStringLiteral(" one column; last seen: ") + game.LastSeen();
        before = *after;
    }
    return {};
}

// The pause screen stays while the game clock ticks: each tick paints its
// text in a colour drawn anew, so `changes` changes of colour are at least
// that many ticks (a colour drawn twice in a row costs a tick more). Every
// picture on the way must be the pause screen.
template <typename TGame>
QString PauseStaysProblem(TGame& game, int changes)
{
    QString problem;
    std::optional<QRgb> last;
    int seen = 0;
    const bool stayed = Poll<bool>(changes * 5000, [&]() -> std::optional<bool> {
                            const QImage shot = game.Shot();
                            const std::optional<QRgb> colour = PauseTextColour(shot);
                            if (!colour) {
                                problem = PauseScreenProblem(shot);
                                return false;
                            }
                            seen += last && *last != *colour ? 1 : 0;
                            last = colour;
                            if (seen >= changes)
                                return true;
                            return std::nullopt;
                        }).value_or(false);
    if (!problem.isEmpty())
        return QStringLiteral("the pause screen went after %1 changes of colour: ").arg(seen) + problem;
    return stayed ? QString()
                  : QStringLiteral("the pause screen changed colour %1 times, not %2").arg(seen).arg(changes);
}

// A paused game resumed by a key, typed again at each look until the element
// shows: a key typed before the window has the keyboard goes elsewhere, and
// one more to the running game changes nothing. Empty if it resumed.
template <typename TGame>
QString ResumedByKeyProblem(TGame& game, const QString& key)
{
    QString lastSeen;
    const bool resumed = Poll<bool>(10000, [&]() -> std::optional<bool> {
                             if (!game.Key(key))
                                 return false;
                             const TPlayfield field = ReadPlayfield(game.Shot());
                             lastSeen = field.problem;
                             if (field.problem.isEmpty())
                                 return true;
                             return std::nullopt;
                         }).value_or(false);
    return resumed ? QString() : key + QStringLiteral(" did not resume the game: ") + lastSeen;
}

// That keys reach the game itself, not only that its window has the focus
// as the compositor tells: a click pauses it, and a key resumes it.
template <typename TGame>
QString KeysReachGameProblem(TGame& game, const QString& key)
{
    if (!game.Click(QPoint(110, 200)))
        return QStringLiteral("could not click");
    QString pause;
    if (!QTest::qWaitFor([&] { return (pause = PauseScreenProblem(game.Shot())).isEmpty(); }, 5000))
        return QStringLiteral("no pause screen after the click: ") + pause;
    return ResumedByKeyProblem(game, key);
}

// A click pauses; the pause screen stays while the clock ticks, since its
// ticks repaint it instead of moving the element; Left then only resumes,
// and the element comes back in its columns.
template <typename TGame>
QString ClickPausesAndKeyOnlyResumesProblem(TGame& game)
{
    const std::set<int> columns = ColumnsOf(game.FirstElement());
    if (!game.Click(QPoint(110, 200)))
        return QStringLiteral("could not click");
    QString pause;
    if (!QTest::qWaitFor([&] { return (pause = PauseScreenProblem(game.Shot())).isEmpty(); }, 5000))
        return QStringLiteral("no pause screen after the click: ") + pause;
    if (const QString still = PauseStaysProblem(game, 2); !still.isEmpty())
        return still;

    if (!game.Key(QStringLiteral("Left")))
        return QStringLiteral("could not type Left");
    const std::optional<TCells> after = game.WaitForElement([](const TCells&) { return true; });
    if (!after)
        return QStringLiteral("no playfield with an element after the key: ") + game.LastSeen();
    if (ColumnsOf(*after) != columns)
        return QStringLiteral("paused at ") + Describe(game.FirstElement()) + QStringLiteral(", resumed at ") +
               Describe(*after);
    return {};
}
