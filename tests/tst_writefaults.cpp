// The high-score file under faults, through the game's own record path: a
// write that cannot be done leaves the old file exactly as it was, reports
// "Unable to write to <path>" and lets the game go on; a writer killed at any
// moment never leaves a truncated file; and names come back from the file
// exactly as they were entered, or as an older program wrote them.

#include "game/Variable.h"
#include "testkit/FileBytes.h"
#include "testkit/GameFixture.h"
#include "testkit/SecondAccount.h"
#include "testkit/WriteFaultCase.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <optional>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QByteArray OldFile =
    "; kept as it was\r\n[High Scores]\r\nName=Old\r\nScore=50\r\nRubbish Level=2\r\n"
    "Falling Speed=7\r\nReached Level=4\r\n";

// The whole fault scenario, run as the current user: the failed write, the
// game going on, and a record after the fault is gone.
void RunScenario(TWriteFault kind)
{
    TWriteFaultSetup fault(kind, OldFile);
    if (fault.Unavailable())
        QSKIP(qPrintable(fault.Problem()));
    QVERIFY2(fault.Problem().isEmpty(), qPrintable(fault.Problem()));

    TGameFixture g(fault.Path());
    g.Game.FormCreate();
    const TRecord before = g.Record();
    const TRecord record{QStringLiteral("New"), before.Score + 10, 3, 9, 5};
    const QStringList entriesBefore = fault.Entries();

    QVERIFY(fault.Arm());
    const std::optional<QString> message = g.FinishWith(record);
    QVERIFY(fault.Disarm());

    QCOMPARE(message, std::optional<QString>(QStringLiteral("Unable to write to ") + fault.Path()));
    QCOMPARE(ReadBytes(fault.Watched()), fault.WatchedBytes());
    // Not even a temporary file is left behind.
    QCOMPARE(fault.Entries(), entriesBefore);
    QVERIFY(g.Game.InputLocked && g.Game.GameOver);

    // A restart does not have to write (the record in memory is this game's
    // own), so the game goes on: a new element falls on the next tick.
    g.Game.RestartButtonClick();
    QVERIFY(!g.Game.InputLocked && !g.Game.GameOver);
    QCOMPARE(g.Game.GameVars.Score, 0);
    const TElement spawned = g.Game.Current;
    g.Game.MainTimerTimer();
    QCOMPARE(g.Game.Current.Square(1).Row, spawned.Square(1).Row + 1);
    QCOMPARE(ReadBytes(fault.Watched()), fault.WatchedBytes());

    QVERIFY(fault.Remove());
    const TRecord next{QStringLiteral("Newer"), record.Score + 1, 1, 12, 6};
    QCOMPARE(g.FinishWith(next), std::optional<QString>());
    QCOMPARE(ReadAtStartUp(fault.Path()), next);
}

} // namespace

class TestWriteFaults : public QObject {
    Q_OBJECT

private slots:
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
    void killedWriterLeavesWholeRecord();
    void promptedNameReadsBack_data();
    void promptedNameReadsBack();
    void codePageNameAtStartUp();
};

void TestWriteFaults::failedWriteKeepsOldFile_data()
{
    QTest::addColumn<int>("fault");
    QTest::newRow("read-only folder") << int(TWriteFault::ReadOnlyFolder);
    QTest::newRow("folder cannot be made: its parent is a file") << int(TWriteFault::AncestorIsFile);
    QTest::newRow("a folder where the file should be") << int(TWriteFault::FolderInPlace);
    QTest::newRow("file size limit (EFBIG)") << int(TWriteFault::FileSizeLimit);
    QTest::newRow("full file system (ENOSPC)") << int(TWriteFault::FullFileSystem);
}

void TestWriteFaults::failedWriteKeepsOldFile()
{
    QFETCH(int, fault);
    // Only root can mount the small file system that fills up.
    if (TWriteFault(fault) == TWriteFault::FullFileSystem && !RunsAsRootHere())
        return;
    CheckWriteFault(TWriteFault(fault), RunScenario);
}

namespace {

// Record k of the writers: every field follows from the score, so a file
// that mixed two writes, or lost the end of one, shows at once.
TRecord WriterRecord(std::int32_t k)
{
    return {QStringLiteral("Writer %1 ").arg(k) + QString(150, QChar(0x00E9)) + QStringLiteral(" end"), k, k % 13,
            1 + k % 30, 1 + k % 10};
}

// Runs until killed: each round the finished game beats the stored record
// by one point, and the reset writes it.
[[noreturn]] void WriteRecordsForever(const QString& path)
{
    TGameFixture g(path);
    g.StartUp();
    for (;;) {
        if (g.FinishWith(WriterRecord(g.Game.GameVars.HighScore + 1)))
            _exit(3);
    }
}

// How long a forked writer takes from the fork to its first stored record,
// in microseconds: the slowest of a few tries, as the machine (or a
// sanitizer build, whose forks are slow) makes it; 0 if none wrote.
unsigned WriterFirstRecordUs(const QString& path)
{
    qint64 slowest = 0;
    for (int i = 0; i < 3; ++i) {
        const QByteArray before = ReadBytes(path);
        QElapsedTimer timer;
        timer.start();
        const pid_t child = fork();
        if (child < 0)
            return 0;
        if (child == 0) {
            alarm(30);
            WriteRecordsForever(path);
        }
        while (ReadBytes(path) == before && timer.elapsed() < 10000)
            usleep(200);
        const qint64 took = timer.nsecsElapsed() / 1000;
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        if (ReadBytes(path) == before)
            return 0;
        slowest = std::max(slowest, took);
    }
    return static_cast<unsigned>(slowest);
}

} // namespace

void TestWriteFaults::killedWriterLeavesWholeRecord()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(ProfileName);
    {
        TGameFixture g(path);
        g.StartUp();
        QCOMPARE(g.FinishWith(WriterRecord(2)), std::optional<QString>());
    }

    // Kills fall anywhere from before the first write to several writes on;
    // the window follows the writer's own pace so that a slow build is
    // caught mid-write as often as a fast one.
    const unsigned cycleUs = WriterFirstRecordUs(path);
    QVERIFY2(cycleUs > 0, "no writer stored a record");
    const unsigned killWindowUs = std::max(20000u, 4 * cycleUs);
    QRandomGenerator* random = QRandomGenerator::global();
    std::int32_t last = ReadAtStartUp(path).Score;
    const std::int32_t first = last;
    for (int round = 0; round < 200; ++round) {
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            alarm(30);
            WriteRecordsForever(path);
        }
        usleep(random->bounded(killWindowUs));
        QCOMPARE(kill(child, SIGKILL), 0);
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, "the writer ended by itself");

        // The five keys, each once, in the one section.
        const QList<QByteArray> lines = ReadBytes(path).split('\n');
        for (const char* key : {"Name=", "Score=", "Rubbish Level=", "Falling Speed=", "Reached Level="}) {
            const auto count =
                std::count_if(lines.begin(), lines.end(), [key](const QByteArray& l) { return l.startsWith(key); });
            QVERIFY2(count == 1, qPrintable(QStringLiteral("round %1: %2 lines of %3").arg(round).arg(count).arg(key)));
        }
        const TRecord read = ReadAtStartUp(path);
        QCOMPARE(read, WriterRecord(read.Score));
        QVERIFY2(read.Score >= last,
                 qPrintable(QStringLiteral("round %1: record %2 after %3").arg(round).arg(read.Score).arg(last)));
        last = read.Score;
    }
    // The writers got through many writes in between the kills.
    qInfo(
        "%d records written by 200 writers killed at random moments within %u us (a writer's first record "
        "takes %u us)",
        last - first, killWindowUs, cycleUs);
    QVERIFY2(last > first + 20, qPrintable(QStringLiteral("only %1 records written").arg(last - first)));
}

void TestWriteFaults::promptedNameReadsBack_data()
{
    QTest::addColumn<QString>("name");
    const QString mixed =
        QString::fromUtf8("Zoë Ångström = ; [x] \"q\" 'r' # Łódź 山田 ").repeated(10).left(254) + QLatin1Char('!');
    QVERIFY(mixed.size() == 255);
    QTest::newRow("255 characters: spaces, = ; [ quotes, non-ASCII") << mixed;
    QTest::newRow("looks like a section") << QStringLiteral("[High Scores]");
    QTest::newRow("looks like a key") << QStringLiteral("Score=999999");
}

void TestWriteFaults::promptedNameReadsBack()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(ProfileName);
    TGameFixture g(path);
    g.StartUp();
    const TRecord record{name, 123, 4, 17, 3};
    QCOMPARE(g.FinishWith(record), std::optional<QString>());
    QCOMPARE(g.Form.Prompts, 1);
    QCOMPARE(ReadAtStartUp(path), record);
}

void TestWriteFaults::codePageNameAtStartUp()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(ProfileName);
    // As an older version of the game wrote it, in Windows-1252.
    QVERIFY(WriteBytes(path, "[High Scores]\r\nName=Jos\xE9 M\xFCller \x80\x99\r\nScore=321\r\n"));

    TGameFixture g(path);
    g.Game.FormCreate();
    const QString name = QString::fromUtf8("José Müller €™");
    QCOMPARE(g.Game.GameVars.HighScoreName, name);
    QCOMPARE(g.Game.GameVars.HighScore, 321);
    const QString caption = g.Form.Control(TControl::ScoreLabel).Caption;
    QVERIFY2(caption.contains(QStringLiteral("321 by ") + name + QStringLiteral(" with")), qPrintable(caption));
}

QTEST_MAIN(TestWriteFaults)
#include "tst_writefaults.moc"
