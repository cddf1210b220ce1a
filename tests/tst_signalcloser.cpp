// The signal closer: SIGTERM, SIGINT and SIGHUP reach the event loop as a
// call on the GUI thread, never from inside the handler, and the handlers
// that were there before come back with the closer's end.

#include "desktop/SignalCloser.h"

#include <QCoreApplication>
#include <QList>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <csignal>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

std::vector<int> g_previousHandlerCalls;
void PreviousHandler(int signal)
{
    g_previousHandlerCalls.push_back(signal);
}

constexpr int ClosingSignals[] = {SIGTERM, SIGINT, SIGHUP};

} // namespace

class TestSignalCloser : public QObject {
    Q_OBJECT

private slots:
    void signalsReachEventLoop_data();
    void signalsReachEventLoop();
};

void TestSignalCloser::signalsReachEventLoop_data()
{
    QTest::addColumn<QList<int>>("raised");
    QTest::newRow("hangup") << QList<int>{SIGHUP};
    QTest::newRow("terminate") << QList<int>{SIGTERM};
    QTest::newRow("interrupt, hangup") << QList<int>{SIGINT, SIGHUP};
}

void TestSignalCloser::signalsReachEventLoop()
{
    QFETCH(QList<int>, raised);

    // A handler of our own stands for what was there before, and keeps a
    // signal from ending the test if the closer does not catch it.
    struct sigaction previous = {};
    previous.sa_handler = PreviousHandler;
    sigemptyset(&previous.sa_mask);
    struct sigaction original[std::size(ClosingSignals)];
    for (std::size_t i = 0; i < std::size(ClosingSignals); ++i)
        QCOMPARE(sigaction(ClosingSignals[i], &previous, &original[i]), 0);
    const auto restoreOriginal = qScopeGuard([&] {
        for (std::size_t i = 0; i < std::size(ClosingSignals); ++i)
            sigaction(ClosingSignals[i], &original[i], nullptr);
    });
    g_previousHandlerCalls.clear();

    QList<int> received;
    bool offGuiThread = false;
    {
        TSignalCloser closer([&](int signal) {
            received.append(signal);
            // Not qApp: with Qt GUI linked it means a QGuiApplication, which
            // this GUI-less test has not, and UBSan reports the cast.
            offGuiThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
        });
        for (int signal : raised)
            QCOMPARE(raise(signal), 0);
        // Not from inside the handler: only once the event loop runs.
        QVERIFY(received.isEmpty());
        QTRY_COMPARE(received, raised);
        QVERIFY(!offGuiThread);
        QVERIFY(g_previousHandlerCalls.empty());
    }

    for (int signal : ClosingSignals) {
        struct sigaction now = {};
        QCOMPARE(sigaction(signal, nullptr, &now), 0);
        QVERIFY2(now.sa_handler == PreviousHandler, strsignal(signal));
    }
}

QTEST_GUILESS_MAIN(TestSignalCloser)
#include "tst_signalcloser.moc"
