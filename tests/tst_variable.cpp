// The game state: its zero start, the reset, the high-score step with its
// profile file, and the random generator.

#include "game/Variable.h"
#include "profile/IniFile.h"
#include "testkit/BoardPicture.h"
#include "testkit/BoardText.h"
#include "testkit/FileBytes.h"
#include "testkit/FlagState.h"
#include "testkit/GameFixture.h"
#include "testkit/WriteFaults.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <array>
#include <cstddef>
#include <functional>
#include <new>
#include <optional>

namespace {

// The key=value lines of the "High Scores" section, in file order, so that a
// test sees exactly which keys were written and in what order.
QList<QPair<QString, QString>> RecordLines(const QString& path)
{
    // Parsed by hand and not through TIniFile, so that a mistake made alike in its writing and
    // reading still shows.
    QList<QPair<QString, QString>> entries;
    bool inSection = false;
    const QString text = QString::fromUtf8(ReadBytes(path));
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        // Trimming also takes off the carriage return of a CR LF line end.
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Every header sets this anew, so the next section ends the collecting.
            inSection = line.compare(QStringLiteral("[High Scores]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        // The first equals sign divides the line, so a value may hold more of them: "Score=77"
        // splits at 5 into "Score" and "77". A line that begins with the sign has no key and is
        // passed over.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (inSection && eq > 0)
            entries.append({line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
    }
    return entries;
}

QList<QPair<QString, QString>> Record(const QString& name, int score, int rubbish, int speed, int level)
{
    // The list is compared with RecordLines() entry by entry, so this order is part of what the
    // tests demand of the file.
    return {
        {QStringLiteral("Name"), name},
        {QStringLiteral("Score"), QString::number(score)},
        {QStringLiteral("Rubbish Level"), QString::number(rubbish)},
        {QStringLiteral("Falling Speed"), QString::number(speed)},
        {QStringLiteral("Reached Level"), QString::number(level)},
    };
}

// A game that beats the record a game holds without a file.
const TRecord FinishedGame{QStringLiteral("Ann"), 50, 3, 17, 4};

// A board whose cells are told apart by position, with some empty ones.
TBoard PatternBoard()
{
    // Cell (1, 1) has the sum 2 and gets 0x010914; cell (1, 2) has the sum 3 and stays white. A
    // row step is larger than nine column steps, so on 20 rows of 10 no two coloured cells are
    // alike.
    TBoard board;
    for (int r = 1; r <= BoardRows; ++r)
        for (int c = 1; c <= BoardColumns; ++c)
            board(r, c) = (r + c) % 3 == 0 ? clWhite : static_cast<TColor>(r * 0x010203 + c * 0x000711);
    return board;
}

} // namespace

// Test data columns carry these types through Qt's metatype system. The declarations specialise a
// global template, so they stand outside the unnamed namespace.
Q_DECLARE_METATYPE(TPrompt)
Q_DECLARE_METATYPE(TRecord)

class TestVariable : public QObject {
    Q_OBJECT

private slots:
    // Qt Test takes the slots in this order. The tests that play through a reset build their own
    // TGameFixture, so no game state passes from one to the next.
    void freshStateIsZero();
    void resetKeepsBoardBeforeClearing_data();
    void resetKeepsBoardBeforeClearing();
    void resetSetsStartingValues_data();
    void resetSetsStartingValues();
    void savedKeyboardPresetOnlyAtStartUp();

    void startUpNeverPromptsOrWrites_data();
    void startUpNeverPromptsOrWrites();
    void storedNameIsCutToWhatThePromptTakes_data();
    void storedNameIsCutToWhatThePromptTakes();
    void promptOnlyAboveRecord_data();
    void promptOnlyAboveRecord();
    void recordStepWritesWhatItKeeps_data();
    void recordStepWritesWhatItKeeps();
    void flagsSetOnlyWhilePrompting_data();
    void flagsSetOnlyWhilePrompting();
    void emptyNameRoundTrips();
    void negativeStoredScoreIsBeatenByZero();
    void failedWriteLeavesGameLocked_data();
    void failedWriteLeavesGameLocked();
    void flagStateOfEachCombination_data();
    void flagStateOfEachCombination();

    void knownSequenceFromSeedZero();
    void seedStep_data();
    void seedStep();
    void reseedTakesClock();
};

void TestVariable::freshStateIsZero()
{
    TGameFixture g;
    // A game built where other data lay, as one made on a used heap is: a
    // field that lost its initialiser shows the junk, where in a fresh page
    // it would pass for zero by chance. This file is built without
    // optimisation, where each initialiser is a store of its own; an
    // optimiser may clear a whole run of fields, the one without an
    // initialiser among them.
    alignas(TQuarrow) std::array<std::byte, sizeof(TQuarrow)> memory;
    // A byte that is not zero, so that a field left unset cannot compare equal to 0 or false.
    memory.fill(std::byte{0xA5});
    // Placement new builds the game in the filled bytes without clearing them first; the array
    // must have the alignment and size of the game.
    TQuarrow& game = *new (memory.data()) TQuarrow(g.Form);
    // Nothing else destroys an object made this way. The guard does it even when a failed
    // comparison returns early, and before the array goes out of scope.
    const auto destroy = qScopeGuard([&game] { game.~TQuarrow(); });
    const TQuarrowvars& v = game.GameVars;
    // These are the values before any reset. The playing values, such as 20 rows and 10 columns,
    // come with StartUp().
    QCOMPARE(v.FieldTop, 0);
    QCOMPARE(v.FieldLeft, 0);
    QCOMPARE(v.Rows, 0);
    QCOMPARE(v.Columns, 0);
    QCOMPARE(v.CellSize, 0);
    QCOMPARE(v.Score, 0);
    QCOMPARE(v.HighScore, 0);
    QVERIFY(v.HighScoreName.isEmpty());
    QCOMPARE(v.MinInterval, 0);
    QCOMPARE(v.Level, 0);
    QCOMPARE(v.Paused, 0);
    QCOMPARE(v.HighScoreSpeed, 0);
    QCOMPARE(v.HighScoreRubbish, 0);
    QCOMPARE(v.InitialRubbish, 0);
    QCOMPARE(v.HighScoreLevel, 0);

    QVERIFY(!game.InputLocked);
    QVERIFY(!game.GameOver);
    QVERIFY(!game.RedrawPending);
    QVERIFY(!game.Scored);
    QVERIFY(!game.GameOverShown);
    QCOMPARE(game.IdleTicks, 0);
    QCOMPARE(game.SavedKeyboardDelay, 0);
    QCOMPARE(game.SavedKeyboardSpeed, std::uint16_t{0});

    for (int r = 1; r <= BoardRows; ++r) {
        for (int c = 1; c <= BoardColumns; ++c) {
            // The board counts from 1. A fresh cell is colour 0, not the white of an empty cell,
            // which the first reset brings.
            QCOMPARE(game.Board(r, c), TColor{0});
            QCOMPARE(game.FinalBoard(r, c), TColor{0});
        }
    }
    QCOMPARE(game.Current, TElement{});
}

void TestVariable::resetKeepsBoardBeforeClearing_data()
{
    QTest::addColumn<bool>("startUp");
    QTest::newRow("start-up reset") << true;
    QTest::newRow("later reset") << false;
}

void TestVariable::resetKeepsBoardBeforeClearing()
{
    QFETCH(bool, startUp);
    TGameFixture g;
    // A later reset needs a start-up before it. It has to come before the pattern is laid, since
    // it would clear the board.
    if (!startUp)
        g.StartUp();

    const TBoard pattern = PatternBoard();
    g.Game.Board = pattern;
    if (startUp)
        g.StartUp();
    else
        g.Game.ResetGame();

    // FinalBoard must be copied before Board is cleared; in the other order it would hold the
    // empty board.
    QCOMPARE(g.Game.FinalBoard, pattern);
    QVERIFY(IsEmpty(g.Game.Board));
}

void TestVariable::resetSetsStartingValues_data()
{
    QTest::addColumn<bool>("startUp");
    QTest::addColumn<int>("rubbishAfter");
    // Only the start-up reset chooses the rubbish; a restart sets it itself.
    QTest::newRow("start-up reset") << true << 0;
    // The 5 is what the test puts into InitialRubbish below, so this row shows that a later reset
    // leaves it alone.
    QTest::newRow("later reset") << false << 5;
}

void TestVariable::resetSetsStartingValues()
{
    QFETCH(bool, startUp);
    QFETCH(int, rubbishAfter);
    TGameFixture g;
    if (!startUp)
        g.StartUp();

    TQuarrowvars& v = g.Game.GameVars;
    // From here each field gets a value other than the one expected after the reset, so a field
    // the reset forgets is found.
    g.Form.Interval = 370;
    v.FieldTop = 3;
    v.FieldLeft = 4;
    v.Rows = 7;
    v.Columns = 8;
    v.CellSize = 9;
    v.Paused = 1;
    v.MinInterval = 11;
    v.Level = 6;
    v.InitialRubbish = 5;
    g.Game.InputLocked = true;
    g.Game.GameOver = true;
    g.Game.RedrawPending = true;
    g.Game.Scored = true;
    g.Game.GameOverShown = true;
    g.Game.IdleTicks = 9;
    if (startUp) {
        g.StartUp();
    } else {
        v.Score = v.HighScore; // a tie: no record, so no prompt
        g.Game.ResetGame();
    }

    QCOMPARE(g.Form.Interval, 1000u);
    QCOMPARE(v.FieldTop, 10);
    QCOMPARE(v.FieldLeft, 10);
    QCOMPARE(v.Rows, 20);
    QCOMPARE(v.Columns, 10);
    QCOMPARE(v.CellSize, 20);
    QCOMPARE(v.Paused, 0);
    QCOMPARE(v.MinInterval, 100);
    QCOMPARE(v.Level, 1);
    QCOMPARE(v.Score, 0);
    QCOMPARE(v.InitialRubbish, rubbishAfter);
    QVERIFY(!g.Game.InputLocked);
    QVERIFY(!g.Game.GameOver);
    QVERIFY(!g.Game.RedrawPending);
    QCOMPARE(g.Game.IdleTicks, 0);
    // The game-over screen still needs these after the reset.
    QVERIFY(g.Game.Scored);
    QVERIFY(g.Game.GameOverShown);
    // Neither reset may ask for a name here: one is the start-up, the other ends in a tie.
    QCOMPARE(g.Form.Prompts, 0);
}

void TestVariable::savedKeyboardPresetOnlyAtStartUp()
{
    TGameFixture g;
    // Values unlike the presets, so the start-up must have stored 2 and 16 itself.
    g.Game.SavedKeyboardDelay = 9;
    g.Game.SavedKeyboardSpeed = 99;
    g.StartUp();
    QCOMPARE(g.Game.SavedKeyboardDelay, 2);
    QCOMPARE(g.Game.SavedKeyboardSpeed, std::uint16_t{16});

    // The desktop's own settings, as the window stores them after start-up,
    // must survive every later reset, with or without a record.
    g.Game.SavedKeyboardDelay = 3;
    g.Game.SavedKeyboardSpeed = 20;
    // The first of two resets goes without a record if the score is not above it; the next is
    // given one point more than the record.
    g.Game.ResetGame();
    g.Game.GameVars.Score = g.Game.GameVars.HighScore + 1;
    g.Form.PromptAnswer = QStringLiteral("Kim");
    g.Game.ResetGame();
    // Makes sure that the second reset did take the path through the prompt.
    QCOMPARE(g.Form.Prompts, 1);
    QCOMPARE(g.Game.SavedKeyboardDelay, 3);
    QCOMPARE(g.Game.SavedKeyboardSpeed, std::uint16_t{20});
}

void TestVariable::startUpNeverPromptsOrWrites_data()
{
    QTest::addColumn<bool>("fileExists");
    QTest::newRow("no file") << false;
    QTest::newRow("existing file") << true;
}

void TestVariable::startUpNeverPromptsOrWrites()
{
    QFETCH(bool, fileExists);
    TGameFixture g;
    const QString path = g.ProfilePath();
    // The comment and the foreign section would be the first to suffer if the file were written
    // anew.
    const QByteArray old =
        "; kept as it is\n[High Scores]\nName=Old Timer\nScore=77\nRubbish Level=4\n"
        "Falling Speed=12\nReached Level=6\n\n[Other]\nKey=Value\n";
    // An old time stamp, so that even a rewrite within the same millisecond shows.
    const QDateTime stamp(QDate(2001, 2, 3), QTime(4, 5, 6), QTimeZone::utc());
    if (fileExists) {
        QVERIFY(WriteBytes(path, old));
        QFile file(path);
        // setFileTime works on an open file. The time is set after the content, as writing would
        // move it on.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(stamp, QFileDevice::FileModificationTime));
    }

    // An answer lies ready, so an unwanted prompt would be confirmed and leave "Intruder" as the
    // record.
    g.Form.PromptAnswer = QStringLiteral("Intruder");
    g.StartUp();

    QCOMPARE(g.Form.Prompts, 0);
    if (fileExists) {
        QCOMPARE(ReadBytes(path), old);
        // Equal bytes alone would not reveal a rewrite with the same content; the time stamp does.
        QCOMPARE(QFileInfo(path).lastModified().toUTC(), stamp);
        QCOMPARE(g.Record(), (TRecord{QStringLiteral("Old Timer"), 77, 4, 12, 6}));
    } else {
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(g.Record(), RecordWithoutFile);
    }
}

void TestVariable::storedNameIsCutToWhatThePromptTakes_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("expected");

    // One character that takes two UTF-16 units and four bytes of UTF-8.
    const QString pair = QString::fromUtf8("🎮");
    QTest::newRow("10 MB") << QByteArray(10 * 1024 * 1024, 'x') << QString(255, 'x');
    // The limit is 255 UTF-16 units, the unit in which QString counts.
    QTest::newRow("one too many") << QByteArray(256, 'y') << QString(255, 'y');
    QTest::newRow("as many as the prompt takes") << QByteArray(255, 'z') << QString(255, 'z');
    // The pair fills units 255 and 256. A cut at 255 would leave half of it, so the cut moves back
    // to 254.
    QTest::newRow("surrogate pair across the cut") << QByteArray(254, 'a') + (pair + 'z').toUtf8() << QString(254, 'a');
    // Unit 255 is the blank. Kept at the end of the name it would be lost on the next reading, and
    // the name would not read back the same.
    QTest::newRow("blank at the cut") << QByteArray(254, 'b') + " and more" << QString(254, 'b');
    // 300 letters are 600 bytes; 255 letters, or 510 bytes, are kept, so the limit does not count
    // bytes.
    QTest::newRow("letters of two bytes")
        << QString::fromUtf8("é").repeated(300).toUtf8() << QString::fromUtf8("é").repeated(255);
}

// However long the stored name, the game holds no more of it than the name
// prompt takes, and what it writes back reads back the same.
void TestVariable::storedNameIsCutToWhatThePromptTakes()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, expected);
    TGameFixture g;
    const QString path = g.ProfilePath();
    // The name sits between two other sections, so that a cut which lost its place in the file
    // would damage what follows.
    QVERIFY(WriteBytes(path, "[Before]\nKey=1\n[High Scores]\nName=" + stored +
                                 "\nScore=77\nRubbish Level=4\nFalling Speed=12\nReached Level=6\n[After]\nKey=2\n"));
    g.StartUp();
    const TRecord read{expected, 77, 4, 12, 6};
    QCOMPARE(g.Record(), read);

    // A record cancelled at the prompt writes the name back as it was read.
    g.Game.GameVars.Score = 78;
    // An unset answer is Cancel. An empty string would be OK with an empty name, as in
    // emptyNameRoundTrips().
    g.Form.PromptAnswer.reset();
    g.Game.ResetGame();
    QCOMPARE(g.Form.LastPromptText, expected);
    // Even a cancelled prompt writes the file: the old score of 77 stays, not the 78 just reached,
    // and the long name is now stored cut.
    QCOMPARE(RecordLines(path), Record(expected, 77, 4, 12, 6));
    QCOMPARE(ReadAtStartUp(path), read);
    TIniFile ini(path);
    // The rewrite must leave the neighbouring sections as they were.
    QCOMPARE(ini.ReadInteger(QStringLiteral("Before"), QStringLiteral("Key"), 0), 1);
    QCOMPARE(ini.ReadInteger(QStringLiteral("After"), QStringLiteral("Key"), 0), 2);
}

void TestVariable::promptOnlyAboveRecord_data()
{
    QTest::addColumn<int>("record");
    QTest::addColumn<int>("score");
    QTest::addColumn<bool>("prompted");
    QTest::newRow("tie") << 40 << 40 << false;
    QTest::newRow("one below") << 40 << 39 << false;
    QTest::newRow("one above") << 40 << 41 << true;
}

void TestVariable::promptOnlyAboveRecord()
{
    QFETCH(int, record);
    QFETCH(int, score);
    QFETCH(bool, prompted);
    TGameFixture g;
    const QString path = g.ProfilePath();
    g.StartUp();
    TQuarrowvars& v = g.Game.GameVars;
    // The record is set in memory after the start-up, so the comparison does not depend on a file.
    v.HighScore = record;
    v.HighScoreName = QStringLiteral("Bob");
    v.Score = score;
    g.Form.PromptAnswer = QStringLiteral("Cy");
    g.Game.ResetGame();

    QCOMPARE(g.Form.Prompts, prompted ? 1 : 0);
    QCOMPARE(g.Game.Scored, prompted);
    // No file exists at first, so its presence shows whether the record step wrote anything.
    QCOMPARE(QFileInfo::exists(path), prompted);
    if (prompted) {
        QCOMPARE(g.Form.LastPromptCaption, QStringLiteral("High Score"));
        QCOMPARE(g.Form.LastPrompt, QStringLiteral("Please, enter your name:"));
        // The prompt starts out with the name of the record holder.
        QCOMPARE(g.Form.LastPromptText, QStringLiteral("Bob"));
        QCOMPARE(v.HighScoreName, QStringLiteral("Cy"));
        QCOMPARE(v.HighScore, score);
    } else {
        QCOMPARE(v.HighScoreName, QStringLiteral("Bob"));
        QCOMPARE(v.HighScore, record);
    }
}

void TestVariable::recordStepWritesWhatItKeeps_data()
{
    QTest::addColumn<TPrompt>("prompt");
    QTest::addColumn<TRecord>("kept");
    QTest::addColumn<bool>("scored");
    // The game that beat the record: its score, rubbish, the falling speed
    // then, and its level; "Ann" typed at the prompt.
    QTest::newRow("OK: the finished game is the record") << TPrompt::Confirm << FinishedGame << true;
    // The file is written here too, with the record the game held before.
    QTest::newRow("Cancel: the old record stays, and is written") << TPrompt::Cancel << RecordWithoutFile << false;
}

void TestVariable::recordStepWritesWhatItKeeps()
{
    QFETCH(TPrompt, prompt);
    QFETCH(TRecord, kept);
    QFETCH(bool, scored);
    TGameFixture g;
    g.StartUp();
    QCOMPARE(g.FinishWith(FinishedGame, prompt), std::nullopt);

    QCOMPARE(g.Form.Prompts, 1);
    QCOMPARE(g.Game.Scored, scored);
    QCOMPARE(g.Record(), kept);
    // The score and level are set back after the record was taken from them, which is why the kept
    // record still has its 50 points and level 4.
    QCOMPARE(g.Game.GameVars.Score, 0);
    QCOMPARE(g.Game.GameVars.Level, 1);
    // Exactly these keys, in this order; and the next run finds them.
    QCOMPARE(RecordLines(g.ProfilePath()), Record(kept.Name, kept.Score, kept.Rubbish, kept.Speed, kept.Level));
    // A second reading through a start-up proves that the game accepts its own file, which
    // RecordLines() alone cannot.
    QCOMPARE(ReadAtStartUp(g.ProfilePath()), kept);
}

void TestVariable::flagsSetOnlyWhilePrompting_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("OK") << true;
    QTest::newRow("Cancel") << false;
}

void TestVariable::flagsSetOnlyWhilePrompting()
{
    QFETCH(bool, confirm);
    TGameFixture g;
    g.StartUp();
    g.Game.GameVars.Score = 5;
    // Without this the answer stays unset, and the prompt is cancelled.
    if (confirm)
        g.Form.PromptAnswer = QStringLiteral("Lee");
    // Empty until the prompt has run, so a prompt that never came is told apart from flags that
    // were false during it.
    std::optional<bool> lockedDuring, overDuring;
    // Called while the prompt is open, the one moment at which the flags can be seen in the middle
    // of ResetGame().
    g.Form.WhilePrompting = [&] {
        lockedDuring = g.Game.InputLocked;
        overDuring = g.Game.GameOver;
    };
    g.Game.ResetGame();

    QCOMPARE(g.Form.Prompts, 1);
    QCOMPARE(lockedDuring, std::optional<bool>(true));
    QCOMPARE(overDuring, std::optional<bool>(true));
    // Both ways out of the prompt release the flags.
    QVERIFY(!g.Game.InputLocked);
    QVERIFY(!g.Game.GameOver);
}

void TestVariable::emptyNameRoundTrips()
{
    TGameFixture g;
    g.StartUp();
    g.Game.GameVars.Score = 8;
    // A set but empty answer: OK was pressed with no name typed.
    g.Form.PromptAnswer = QString();
    g.Game.ResetGame();
    QVERIFY(g.Game.Scored);
    QVERIFY(g.Game.GameVars.HighScoreName.isEmpty());
    // The 0, 10 and 1 are the rubbish, falling speed and level of a game that is still as the
    // start-up left it.
    QCOMPARE(ReadAtStartUp(g.ProfilePath()), (TRecord{QString(), 8, 0, 10, 1}));
}

void TestVariable::negativeStoredScoreIsBeatenByZero()
{
    TGameFixture g;
    // The section is incomplete on purpose; the name and score are still read from it.
    QVERIFY(WriteBytes(g.ProfilePath(), "[High Scores]\nName=Neg\nScore=-5\n"));
    g.StartUp();
    QCOMPARE(g.Game.GameVars.HighScore, -5);
    QCOMPARE(g.Game.GameVars.Score, 0);

    // A restart right after start-up: the abandoned game scored 0.
    g.Form.PromptAnswer = QStringLiteral("Zero");
    // 0 is above -5, so it counts as a record. The score is compared with the stored one, with no
    // exception for a game without points.
    g.Game.ResetGame();
    QCOMPARE(g.Form.Prompts, 1);
    QCOMPARE(g.Form.LastPromptText, QStringLiteral("Neg"));
    QCOMPARE(g.Game.GameVars.HighScore, 0);
    QCOMPARE(g.Game.GameVars.HighScoreName, QStringLiteral("Zero"));
}

void TestVariable::failedWriteLeavesGameLocked_data()
{
    // The enumeration travels as a plain int and is cast back in the test.
    QTest::addColumn<int>("kind");
    QTest::newRow("parent is a file") << int(TWriteFault::ParentIsFile);
    QTest::newRow("path is a directory") << int(TWriteFault::FolderInPlace);
    // A name at the file system's length limit leaves no room for the name
    // of the temporary file beside it, even for root; the old file is there.
    QTest::newRow("existing file, no room beside it") << int(TWriteFault::NoRoomBeside);
}

void TestVariable::failedWriteLeavesGameLocked()
{
    QFETCH(int, kind);
    // Lays the obstacle first, since the game is then built on its path.
    const TWriteFaultSetup fault(TWriteFault(kind), "[High Scores]\nName=Old\nScore=3\n");
    // Without a working obstacle the write could succeed, and the test would fail for the wrong
    // reason.
    QVERIFY2(fault.Problem().isEmpty(), qPrintable(fault.Problem()));
    const QString path = fault.Path();

    TGameFixture g(path);
    g.StartUp();
    const TBoard pattern = PatternBoard();
    g.Game.Board = pattern;
    TQuarrowvars& v = g.Game.GameVars;
    // Above the stored 3 and above the record held without a file, so the record step runs in
    // every row.
    v.Score = 60;
    v.Level = 5;
    g.Form.PromptAnswer = QStringLiteral("Max");

    // Stays empty if nothing is thrown, so a missing exception differs from one with an empty
    // message.
    std::optional<QString> message;
    try {
        // The order inside shows in the checks below: the flags are set, the prompt is answered
        // and the new record is taken into memory, then the write throws before the board, score
        // and level are reset.
        g.Game.ResetGame();
    } catch (const EIniFileException& e) {
        message = e.Message();
    }
    QCOMPARE(message, std::optional<QString>("Unable to write to " + path));

    // The clock and the arrow keys stay stopped until a restart; the board,
    // score and level of the game are not touched after the failure.
    QVERIFY(g.Game.InputLocked);
    QVERIFY(g.Game.GameOver);
    QCOMPARE(g.Game.Board, pattern);
    QCOMPARE(v.Score, 60);
    QCOMPARE(v.Level, 5);
    // The new record is kept in memory although it did not reach the file.
    QCOMPARE(v.HighScore, 60);
    QCOMPARE(v.HighScoreName, QStringLiteral("Max"));

    // The failed write must not have changed or emptied what was there before.
    QCOMPARE(ReadBytes(fault.Watched()), fault.WatchedBytes());
    if (TWriteFault(kind) == TWriteFault::FolderInPlace)
        QVERIFY(QFileInfo(path).isDir());
}

void TestVariable::knownSequenceFromSeedZero()
{
    TGameFixture g;
    TQuarrow& game = g.Game;
    game.Seed = 0;
    // Each draw moves the seed on and scales it to the range. From 0 the states are 1, 134775814
    // and 3698175007: 1 of 2^32 scaled to 10 gives 0, the second scaled to 16 gives 0, the third
    // scaled to 10 gives 8. With 1 added, these are 1, 1 and 9.
    const QList<QPair<int, int>> expected{{1, 1}, {9, 4}, {3, 11}, {4, 3}};
    QList<QPair<int, int>> drawn;
    for (int i = 0; i < 4; ++i) {
        // The ranges alternate between 10 and 16 on one shared seed, so a draw left out or added
        // would shift the rest of the sequence.
        const int a = game.RandomBelow(10) + 1;
        const int b = game.RandomBelow(16) + 1;
        drawn.append({a, b});
    }
    QCOMPARE(drawn, expected);
}

void TestVariable::seedStep_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<quint32>("next");
    QTest::addColumn<int>("below16");
    // State 1 is still far below a sixteenth of the range, so the draw is 0.
    QTest::newRow("zero") << 0u << 1u << 0;
    // (2^32 - 1) * 134775813 + 1 = 2^32 * 134775813 - 134775812
    QTest::newRow("wraps around") << 0xFFFFFFFFu << 4160191484u << 15;
    // The seeds whose step lands on the two ends of the range.
    QTest::newRow("to the largest state") << 1298181734u << 0xFFFFFFFFu << 15;
    QTest::newRow("to state zero") << 649090867u << 0u << 0;
}

void TestVariable::seedStep()
{
    QFETCH(quint32, seed);
    QFETCH(quint32, next);
    QFETCH(int, below16);
    TGameFixture g;
    TQuarrow& game = g.Game;

    game.Seed = seed;
    const double u = game.RandomFraction();
    QCOMPARE(game.Seed, next);
    // The fraction is the new state over 2^32. A double holds 32 bits exactly, so even the largest
    // state stays just below 1.
    QCOMPARE(u, static_cast<double>(next) / 4294967296.0);
    QVERIFY(u >= 0.0 && u < 1.0);

    // RandomFraction() has moved the seed on. It is put back to show that RandomBelow() takes the
    // very same single step.
    game.Seed = seed;
    QCOMPARE(game.RandomBelow(16), below16);
    QCOMPARE(game.Seed, next);
}

void TestVariable::reseedTakesClock()
{
    TGameFixture g;
    TQuarrow& game = g.Game;
    game.Seed = 99;
    // The time 12:34:56.789 as milliseconds since midnight, which is 45296789.
    g.Form.Clock = ((12 * 60 + 34) * 60 + 56) * 1000 + 789;
    game.Reseed();
    QCOMPARE(game.Seed, 45296789u);
    g.Form.Clock = 0;
    game.Reseed();
    // Midnight gives seed 0, which is a valid state: the step leads from it to 1.
    QCOMPARE(game.Seed, 0u);
}

void TestVariable::flagStateOfEachCombination_data()
{
    QTest::addColumn<int>("paused");
    QTest::addColumn<bool>("inputLocked");
    QTest::addColumn<bool>("gameOver");
    QTest::addColumn<bool>("gameOverShown");
    QTest::addColumn<bool>("redrawPending");
    QTest::addColumn<bool>("inPrompt");
    QTest::addColumn<int>("state");
    // Fixes the order and types of the values in one place, so that a row cannot mix up its
    // columns unnoticed by the compiler where the types differ.
    const auto row = [](const char* name, int paused, bool locked, bool over, bool shown, bool pending, bool prompt,
                        TFlagState state) {
        QTest::newRow(name) << paused << locked << over << shown << pending << prompt << int(state);
    };
    row("running", 0, false, false, false, false, false, TFlagState::Running);
    row("paused", 1, false, false, false, false, false, TFlagState::Paused);
    // A finished game has all three set: the lock, the game over and its screen shown.
    row("game over", 0, true, true, true, false, false, TFlagState::GameOver);
    row("prompt of a game over", 0, true, true, true, false, true, TFlagState::Prompt);
    // A restart asks for the name with the same lock but without the game-over screen.
    row("prompt of a restart", 0, true, true, false, false, true, TFlagState::Prompt);
    // A pause may still be on when a restart prompts; the rows below rule it out once the
    // game-over screen is shown.
    row("prompt of a restart, paused", 1, true, true, false, false, true, TFlagState::Prompt);
    row("paused game over", 1, true, true, true, false, false, TFlagState::Invalid);
    row("paused in a game-over prompt", 1, true, true, true, false, true, TFlagState::Invalid);
    row("prompt without the lock", 0, false, true, false, false, true, TFlagState::Invalid);
    row("locked alone", 0, true, false, false, false, false, TFlagState::Invalid);
    // The same flags as in the prompt of a restart. Just the open prompt makes them valid.
    row("game over not shown", 0, true, true, false, false, false, TFlagState::Invalid);
    row("shown alone", 0, false, false, true, false, false, TFlagState::Invalid);
    // A pending redraw is not valid even in a game that is otherwise running.
    row("redraw left pending", 0, false, false, false, true, false, TFlagState::Invalid);
    row("Paused neither 0 nor 1", 2, false, false, false, false, false, TFlagState::Invalid);
}

void TestVariable::flagStateOfEachCombination()
{
    QFETCH(int, paused);
    QFETCH(bool, inputLocked);
    QFETCH(bool, gameOver);
    QFETCH(bool, gameOverShown);
    QFETCH(bool, redrawPending);
    QFETCH(bool, inPrompt);
    QFETCH(int, state);
    // The fixture is not started, so the flags hold just what is set below.
    TGameFixture g;
    TQuarrow& game = g.Game;
    game.GameVars.Paused = static_cast<std::uint8_t>(paused);
    game.InputLocked = inputLocked;
    game.GameOver = gameOver;
    game.GameOverShown = gameOverShown;
    game.RedrawPending = redrawPending;
    // Whether a prompt is open is passed in beside the game, as the same flags can mean different
    // states.
    QCOMPARE(int(FlagState(game, inPrompt)), state);
}

// Runs on a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestVariable)
#include "tst_variable.moc"
