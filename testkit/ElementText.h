#pragma once
// How a failing comparison of two elements prints: each square's place,
// orbit and phase.

#include "game/Variable.h"

#include <QTest>

namespace QTest {
template <>
inline char* toString(const TElement& e)
{
    QString text;
    for (const TSquare& s : e.Squares)
        text += QStringLiteral("(%1,%2 o%3 p%4) ").arg(s.Row).arg(s.Col).arg(s.Orbit).arg(s.Phase);
    return qstrdup(qPrintable(text.trimmed()));
}
} // namespace QTest
