#pragma once
// What a player checks the same way on every display: the game on X11
// (TGameOnScreen) and on Wayland (TGameOnWayland) alike, started and showing
// its first element. Each check answers empty when the game did as it
// should, otherwise what it did instead.

#include "testkit/GameOnScreen.h"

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
    for (const auto& [key, step] : {std::pair{QStringLiteral("Left"), -1}, {QStringLiteral("Right"), 1}}) {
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
            return key + QStringLiteral(" did not move ") + Describe(before) + QStringLiteral(" one column; last seen: ") +
                   game.LastSeen();
        before = *after;
    }
    return {};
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
    QTest::qWait(2500);
    if (const QString still = PauseScreenProblem(game.Shot()); !still.isEmpty())
        return QStringLiteral("the pause screen went: ") + still;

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
