#pragma once
// How a failing comparison of two boards prints: each as its picture.

#include "testkit/BoardPicture.h"

#include <QTest>

namespace QTest {
template <>
inline char* toString(const TBoard& board)
{
    return qstrdup(qPrintable(Picture(board)));
}
} // namespace QTest
