/*
 * Translates between boards and their letter pictures, with BoardLetters as the one table for both
 * directions. ReadPicture lays the lines over an empty board and puts a complaint in the result's
 * Error, while Drawn turns any complaint, or any '#' square, into the end of the program. Picture
 * goes the other way for messages.
 */
#include "testkit/BoardPicture.h"

#include <QtGlobal>

namespace {

const std::pair<char, TColor>* LetterOf(TColor colour)
{
    return std::find_if(BoardLetters.begin(), BoardLetters.end(),
                        [colour](const auto& l) { return l.second == colour; });
}

const std::pair<char, TColor>* ColourOf(char letter)
{
    return std::find_if(BoardLetters.begin(), BoardLetters.end(),
                        [letter](const auto& l) { return l.first == letter; });
}

} // namespace

TPicture ReadPicture(const QStringList& lines)
{
    TPicture p;
    p.Board = EmptyBoard();
    for (const QString& line : lines) {
        const QStringList parts = line.split(QLatin1Char(':'));
        bool ok = false;
        const int row = parts.value(0).toInt(&ok);
        // The order of the tests matters: parts[1] exists only once the size is known to be 2. A
        // line "3" gives one part and stops at the first test.
        if (parts.size() != 2 || !ok || row < 1 || row > BoardRows || parts[1].size() != BoardColumns) {
            p.Error = QStringLiteral("bad fixture line \"%1\"").arg(line);
            return p;
        }
        for (int c = 1; c <= BoardColumns; ++c) {
            const char ch = parts[1][c - 1].toLatin1();
            if (ch == '#') {
                // The square does not touch the board, so the cell stays white unless an earlier
                // line coloured it. Squares are numbered as the lines come, so a fixture must list
                // its rows from the top to get them in reading order.
                p.Element.emplace_back(row, c);
                continue;
            }
            const auto* letter = ColourOf(ch);
            if (letter == BoardLetters.end()) {
                p.Error = QStringLiteral("bad letter in \"%1\"").arg(line);
                return p;
            }
            p.Board(row, c) = letter->second;
        }
    }
    if (!p.Element.empty() && p.Element.size() != 4)
        p.Error = QStringLiteral("an element has four squares");
    return p;
}

TBoard Drawn(const QStringList& lines)
{
    const TPicture p = ReadPicture(lines);
    if (!p.Error.isEmpty() || !p.Element.empty())
        qFatal("fixture: %s", qPrintable(p.Error.isEmpty() ? QStringLiteral("no element here") : p.Error));
    return p.Board;
}

QString Picture(const TBoard& board)
{
    QString s;
    for (int r = 1; r <= BoardRows; ++r) {
        // The row number is padded to two places, " 9:" and "10:", which keeps the columns of
        // cells aligned.
        s += QStringLiteral("\n%1:").arg(r, 2);
        for (int c = 1; c <= BoardColumns; ++c) {
            const auto* letter = LetterOf(board(r, c));
            s += letter == BoardLetters.end() ? QLatin1Char('?') : QLatin1Char(letter->first);
        }
    }
    return s;
}

void Fill(TBoard& board, TColor colour)
{
    for (int r = 1; r <= BoardRows; ++r)
        for (int c = 1; c <= BoardColumns; ++c)
            board(r, c) = colour;
}

TBoard EmptyBoard()
{
    TBoard board;
    Fill(board, clWhite);
    return board;
}

bool IsEmpty(const TBoard& board)
{
    return board == EmptyBoard();
}
