// The keyboard repeat: the game's units and the user's milliseconds, and
// their XKB round trip on an XCB connection to a private Xvfb.

#include "desktop/KeyboardRepeat.h"
#include "testkit/XServer.h"
#include "testkit/XcbConnection.h"

#include <QStandardPaths>
#include <QTest>

#include <optional>
#include <utility>

namespace {

QString Repeat(int delayMs, int rate)
{
    return QString::number(delayMs) + ' ' + QString::number(rate);
}

// The repeat delay and interval as XKB holds them, to the millisecond: xset
// shows whole repeats a second, which 88 and 90 ms share. (0, 0) if the
// display cannot tell. At the end of the file, after Xlib's macros.
using TRepeatMs = std::pair<unsigned, unsigned>;
TRepeatMs XkbRepeatMs(const QString& display);

// The display's repeat as the game reads it at start, on a connection that
// has XKB in use, as Qt's has.
std::optional<TRepeatRate> ReadRate(xcb_connection_t* c)
{
    const auto asked = TKeyboardRepeat::AskRate(c);
    return asked ? TKeyboardRepeat::TakeRate(c, *asked) : std::nullopt;
}

// A connection of the test's own with XKB in use, or null.
TXcb ConnectWithXkb(const QString& display)
{
    TXcb c = ConnectXcb(display);
    if (!c || !TKeyboardRepeat::UseXkb(c.get()))
        return nullptr;
    return c;
}

} // namespace

// For the messages of failed comparisons.
char* toString(const std::optional<TRepeatRate>& rate)
{
    return qstrdup(rate ? qPrintable(QStringLiteral("%1 ms, %2 ms").arg(rate->delayMs).arg(rate->intervalMs)) : "none");
}

Q_DECLARE_METATYPE(TRepeatRate)

class TestKeyboardRepeat : public QObject {
    Q_OBJECT

private slots:
    void delayUnits_data();
    void delayUnits();
    void msToNearestDelay_data();
    void msToNearestDelay();
    void speedUnits_data();
    void speedUnits();
    void intervalToNearestSpeed_data();
    void intervalToNearestSpeed();

    void xkbRoundTrip_data();
    void xkbRoundTrip();
    void gameValuesSetInUsersUnits_data();
    void gameValuesSetInUsersUnits();
    void applySetsTheDisplaysRepeat_data();
    void applySetsTheDisplaysRepeat();
};

void TestKeyboardRepeat::delayUnits_data()
{
    QTest::addColumn<int>("delay");
    QTest::addColumn<unsigned>("ms");
    QTest::newRow("0") << 0 << 250u;
    QTest::newRow("1") << 1 << 500u;
    QTest::newRow("2") << 2 << 750u;
    QTest::newRow("3") << 3 << 1000u;
}

void TestKeyboardRepeat::delayUnits()
{
    QFETCH(int, delay);
    QFETCH(unsigned, ms);
    QCOMPARE(TKeyboardRepeat::DelayToMs(delay), ms);
    QCOMPARE(TKeyboardRepeat::MsToDelay(ms), delay);
}

void TestKeyboardRepeat::msToNearestDelay_data()
{
    QTest::addColumn<unsigned>("ms");
    QTest::addColumn<int>("delay");
    QTest::newRow("none") << 0u << 0;
    QTest::newRow("short") << 100u << 0;
    QTest::newRow("below 500") << 480u << 1;
    QTest::newRow("nearer 750") << 660u << 2;
    QTest::newRow("above 1 s") << 1200u << 3;
    QTest::newRow("huge") << 4294967295u << 3;
}

void TestKeyboardRepeat::msToNearestDelay()
{
    QFETCH(unsigned, ms);
    QFETCH(int, delay);
    QCOMPARE(TKeyboardRepeat::MsToDelay(ms), delay);
}

void TestKeyboardRepeat::speedUnits_data()
{
    // interval = round(1000 / (2.5 + speed * 27.5 / 31))
    QTest::addColumn<unsigned>("speed");
    QTest::addColumn<unsigned>("intervalMs");
    QTest::newRow("0") << 0u << 400u;
    QTest::newRow("1") << 1u << 295u;
    QTest::newRow("5") << 5u << 144u;
    QTest::newRow("10") << 10u << 88u;
    QTest::newRow("15") << 15u << 63u;
    QTest::newRow("20") << 20u << 49u;
    QTest::newRow("30") << 30u << 34u;
    QTest::newRow("31") << 31u << 33u;
}

void TestKeyboardRepeat::speedUnits()
{
    QFETCH(unsigned, speed);
    QFETCH(unsigned, intervalMs);
    QCOMPARE(TKeyboardRepeat::SpeedToIntervalMs(speed), intervalMs);
    QCOMPARE(TKeyboardRepeat::IntervalMsToSpeed(intervalMs), speed);
}

void TestKeyboardRepeat::intervalToNearestSpeed_data()
{
    // speed = round((1000 / interval - 2.5) * 31 / 27.5), clamped to 0..31
    QTest::addColumn<unsigned>("intervalMs");
    QTest::addColumn<unsigned>("speed");
    QTest::newRow("xset rate 31") << 32u << 31u;
    QTest::newRow("xset rate 25") << 40u << 25u;
    QTest::newRow("xset rate 11") << 90u << 10u;
    QTest::newRow("slower than 0") << 1000u << 0u;
    QTest::newRow("faster than 31") << 10u << 31u;
    QTest::newRow("zero") << 0u << 31u;
}

void TestKeyboardRepeat::intervalToNearestSpeed()
{
    QFETCH(unsigned, intervalMs);
    QFETCH(unsigned, speed);
    QCOMPARE(TKeyboardRepeat::IntervalMsToSpeed(intervalMs), speed);
}

void TestKeyboardRepeat::xkbRoundTrip_data()
{
    // What the user had, set with `xset r rate DELAY RATE`, and what the game
    // reads from it. xset sets the interval 1000 / RATE ms and shows the rate
    // 1000 / interval, both rounded down.
    QTest::addColumn<int>("userDelayMs");
    QTest::addColumn<int>("userRate");
    QTest::addColumn<int>("delay");
    QTest::addColumn<unsigned>("speed");
    // 32 ms converts back to 33 ms, which xset would show as rate 30.
    QTest::newRow("500 31") << 500 << 31 << 1 << 31u;
    // 660 ms converts back to 750 ms; 40 ms to 41 ms, shown as rate 24.
    QTest::newRow("660 25") << 660 << 25 << 2 << 25u;
}

void TestKeyboardRepeat::xkbRoundTrip()
{
    QFETCH(int, userDelayMs);
    QFETCH(int, userRate);
    QFETCH(int, delay);
    QFETCH(unsigned, speed);

    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        QSKIP("Xvfb is not installed (Debian package xvfb)");
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xset")).isEmpty(),
             "xset is not installed (Debian package x11-xserver-utils)");

    TXServer server;
    const QString problem = server.Start(TXServer::TWindowManager::None);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(server.SetRepeat(userDelayMs, userRate));
    const QString userRepeat = Repeat(userDelayMs, userRate);
    QCOMPARE(server.Repeat(), userRepeat);

    const TXcb c = ConnectWithXkb(server.Display());
    QVERIFY(c);
    // Read to the millisecond, as XKB holds it.
    const std::optional<TRepeatRate> read = ReadRate(c.get());
    QVERIFY(read);
    QCOMPARE(TRepeatMs(read->delayMs, read->intervalMs), XkbRepeatMs(server.Display()));
    TKeyboardRepeat repeat(c.get(), *read);

    std::int32_t readDelay = -1;
    std::uint32_t readSpeed = 99;
    QVERIFY(repeat.GetDelay(readDelay));
    QVERIFY(repeat.GetSpeed(readSpeed));
    QCOMPARE(readDelay, delay);
    QCOMPARE(readSpeed, speed);

    // The game's own repeat: 250 ms, 88 ms (shown as rate 11). Each setter
    // leaves the other value alone.
    // Each setter leaves the other value alone. Sent, not waited for: the
    // round trip makes sure the server has done it before xset looks.
    repeat.SetDelay(0);
    SyncXcb(c.get());
    QCOMPARE(server.Repeat(), Repeat(250, userRate));
    repeat.SetSpeed(10);
    SyncXcb(c.get());
    QCOMPARE(server.Repeat(), Repeat(250, 11));
    QCOMPARE(ReadRate(c.get()), std::optional(TKeyboardRepeat::RateOf(0, 10)));

    // Setting back what was read restores the user's own milliseconds.
    repeat.SetDelay(readDelay);
    SyncXcb(c.get());
    QCOMPARE(server.Repeat(), Repeat(userDelayMs, 11));
    repeat.SetSpeed(readSpeed);
    SyncXcb(c.get());
    QCOMPARE(server.Repeat(), userRepeat);
    QCOMPARE(ReadRate(c.get()), read);
}

void TestKeyboardRepeat::gameValuesSetInUsersUnits_data()
{
    // The user's own repeat, set with `xset r rate DELAY RATE`, in the same
    // units as the game's (delay 0, speed 10): the game's 250 ms and 88 ms
    // are set all the same, and the user's own milliseconds come back.
    QTest::addColumn<int>("userDelayMs");
    QTest::addColumn<int>("userRate");
    QTest::addColumn<unsigned>("userIntervalMs");
    QTest::newRow("300 ms, 11 a second") << 300 << 11 << 90u;
    QTest::newRow("the game's delay, 11 a second") << 250 << 11 << 90u;
}

void TestKeyboardRepeat::gameValuesSetInUsersUnits()
{
    QFETCH(int, userDelayMs);
    QFETCH(int, userRate);
    QFETCH(unsigned, userIntervalMs);

    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        QSKIP("Xvfb is not installed (Debian package xvfb)");
    TXServer server;
    const QString problem = server.Start(TXServer::TWindowManager::None);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(server.SetRepeat(userDelayMs, userRate));
    const TRepeatMs user{static_cast<unsigned>(userDelayMs), userIntervalMs};
    QCOMPARE(XkbRepeatMs(server.Display()), user);

    const TXcb c = ConnectWithXkb(server.Display());
    QVERIFY(c);
    const std::optional<TRepeatRate> read = ReadRate(c.get());
    QCOMPARE(read, std::optional(TRepeatRate{user.first, user.second}));
    TKeyboardRepeat repeat(c.get(), *read);
    std::int32_t delay = -1;
    std::uint32_t speed = 99;
    QVERIFY(repeat.GetDelay(delay));
    QVERIFY(repeat.GetSpeed(speed));
    QCOMPARE(delay, 0);
    QCOMPARE(speed, 10u);

    // What the game does at start-up, and at close (twice, as Escape does).
    repeat.SetSpeed(10);
    repeat.SetDelay(0);
    SyncXcb(c.get());
    QCOMPARE(XkbRepeatMs(server.Display()), TRepeatMs(250, 88));
    for (int close = 0; close < 2; ++close) {
        repeat.SetSpeed(speed);
        repeat.SetDelay(delay);
        SyncXcb(c.get());
        QCOMPARE(XkbRepeatMs(server.Display()), user);
    }
}

void TestKeyboardRepeat::applySetsTheDisplaysRepeat_data()
{
    // What the keeper gives back: the user's own milliseconds, whatever they
    // are in the game's units.
    QTest::addColumn<TRepeatRate>("rate");
    QTest::newRow("xset r rate 660 25") << TRepeatRate{660, 40};
    QTest::newRow("between the game's units") << TRepeatRate{301, 91};
    QTest::newRow("KDE's slowest") << TRepeatRate{5000, 5000};
}

void TestKeyboardRepeat::applySetsTheDisplaysRepeat()
{
    QFETCH(TRepeatRate, rate);
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        QSKIP("Xvfb is not installed (Debian package xvfb)");
    TXServer server;
    const QString problem = server.Start(TXServer::TWindowManager::None);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const TXcb c = ConnectWithXkb(server.Display());
    QVERIFY(c);

    TKeyboardRepeat::Apply(c.get(), rate);
    SyncXcb(c.get());
    // Seen by every client of the display, and auto-repeat itself left on.
    QCOMPARE(XkbRepeatMs(server.Display()), TRepeatMs(rate.delayMs, rate.intervalMs));
    QCOMPARE(ReadRate(c.get()), std::optional(rate));
    const std::optional<QByteArray> query = server.Run(QStringLiteral("xset"), {QStringLiteral("q")});
    QVERIFY(query);
    QVERIFY2(query->simplified().contains("auto repeat: on"), query->constData());
}

QTEST_GUILESS_MAIN(TestKeyboardRepeat)
#include "tst_keyboardrepeat.moc"

// Xlib's macros (Bool, Status, None...) clash with Qt's names: included last.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace {

TRepeatMs XkbRepeatMs(const QString& display)
{
    Display* d = XOpenDisplay(display.toLocal8Bit().constData());
    if (d == nullptr)
        return {0, 0};
    unsigned delay = 0;
    unsigned interval = 0;
    if (!XkbGetAutoRepeatRate(d, XkbUseCoreKbd, &delay, &interval))
        delay = interval = 0;
    XCloseDisplay(d);
    return {delay, interval};
}

} // namespace
