// The game's own repeat of a held key, on synthetic key events and a clock
// that moves only when the test says: when repeats come, which keys repeat,
// what ends a repeat, and that the toolkit's repeats never pass.

#include "desktop/HeldKeyRepeat.h"
#include "desktop/KeyboardRepeat.h"
#include "testkit/SteppedRepeatClock.h"

#include <QKeyEvent>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

namespace {

// The game's figures: delay 0 and speed 10.
constexpr TRepeatTiming GameTiming{250, 88};

struct TDelivered {
    int key;
    bool autoRepeat;
    QEvent::Type type;
};

// A repeat with its clock and what it delivered; AfterDelivery runs inside
// each delivery, as the window's key handler does.
struct TRepeatUnderTest {
    TRepeatUnderTest()
    {
        auto owned = std::make_unique<TSteppedRepeatClock>();
        clock = owned.get();
        repeat = std::make_unique<THeldKeyRepeat>(
            GameTiming,
            [this](QKeyEvent& e) {
                delivered.push_back({e.key(), e.isAutoRepeat(), e.type()});
                passedOnDelivery = passedOnDelivery && !repeat->Filter(e);
                if (AfterDelivery)
                    AfterDelivery();
            },
            std::move(owned));
        repeat->SetActive(true);
    }

    // As the window system delivers them: false when the window gets it.
    bool Press(int key, std::uint32_t scanCode = 0, bool autoRepeat = false)
    {
        const QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, scanCode, 0, 0, QString(), autoRepeat);
        return !repeat->Filter(e);
    }
    bool Release(int key, std::uint32_t scanCode = 0, bool autoRepeat = false)
    {
        const QKeyEvent e(QEvent::KeyRelease, key, Qt::NoModifier, scanCode, 0, 0, QString(), autoRepeat);
        return !repeat->Filter(e);
    }
    int Count(int key) const
    {
        int n = 0;
        for (const TDelivered& d : delivered)
            n += d.key == key ? 1 : 0;
        return n;
    }

    TSteppedRepeatClock* clock{nullptr};
    std::unique_ptr<THeldKeyRepeat> repeat;
    std::vector<TDelivered> delivered;
    bool passedOnDelivery{true};
    std::function<void()> AfterDelivery;
};

} // namespace

class TestHeldKeyRepeat : public QObject {
    Q_OBJECT

private slots:
    void gameFiguresAreTheDesktopOnes();
    void repeatsOverHold_data();
    void repeatsOverHold();
    void repeatIsAutoRepeatedPressOfHeldKey();
    void lateRingsDoNotAddUp();
    void toolkitRepeatsNeverPass();
    void endsAtReleaseOfHeldKeyOnly_data();
    void endsAtReleaseOfHeldKeyOnly();
    void lastPressedKeyRepeats();
    void modifiersNeitherRepeatNorInterrupt_data();
    void modifiersNeitherRepeatNorInterrupt();
    void stopEndsRepeat();
    void deliveryThatStopsSetsNoAlarm();
    void deliveryThatHoldsAnotherKeyKeepsThatOne();
    void inactivePassesEverything();
};

void TestHeldKeyRepeat::gameFiguresAreTheDesktopOnes()
{
    // What the game sets on X11 (delay 0, speed 10) in milliseconds.
    QCOMPARE(TKeyboardRepeat::DelayToMs(0), GameTiming.delayMs);
    QCOMPARE(TKeyboardRepeat::SpeedToIntervalMs(10), GameTiming.intervalMs);
}

void TestHeldKeyRepeat::repeatsOverHold_data()
{
    // Repeats come 250 ms after the press, then every 88 ms.
    QTest::addColumn<int>("heldMs");
    QTest::addColumn<int>("repeats");
    QTest::newRow("tap") << 50 << 0;
    QTest::newRow("just short of the delay") << 249 << 0;
    QTest::newRow("the delay") << 250 << 1;
    QTest::newRow("before the second") << 337 << 1;
    QTest::newRow("the second") << 338 << 2;
    QTest::newRow("one second") << 1000 << 9;
    QTest::newRow("two seconds") << 2000 << 20;
}

void TestHeldKeyRepeat::repeatsOverHold()
{
    QFETCH(int, heldMs);
    QFETCH(int, repeats);

    TRepeatUnderTest t;
    QVERIFY(t.Press(Qt::Key_Left));
    t.clock->Advance(heldMs);
    QVERIFY(t.Release(Qt::Key_Left));
    t.clock->Advance(5000);
    QCOMPARE(t.Count(Qt::Key_Left), repeats);
    QVERIFY(!t.repeat->Holding());
}

void TestHeldKeyRepeat::repeatIsAutoRepeatedPressOfHeldKey()
{
    TRepeatUnderTest t;
    QVERIFY(t.Press(Qt::Key_Down));
    t.clock->Advance(430);
    QCOMPARE(t.clock->Rings, (std::vector<std::int64_t>{250, 338, 426}));
    QCOMPARE(t.delivered.size(), 3u);
    for (const TDelivered& d : t.delivered) {
        QCOMPARE(d.key, int(Qt::Key_Down));
        QCOMPARE(d.type, QEvent::KeyPress);
        QVERIFY(d.autoRepeat);
    }
    // Its own repeats pass it on their way to the window.
    QVERIFY(t.passedOnDelivery);
}

void TestHeldKeyRepeat::lateRingsDoNotAddUp()
{
    // Every ring 40 ms late: each repeat is still due at its time from the
    // press, so a second still holds nine of them.
    TRepeatUnderTest t;
    t.clock->LatenessMs = 40;
    QVERIFY(t.Press(Qt::Key_Right));
    t.clock->Advance(1040);
    QCOMPARE(t.Count(Qt::Key_Right), 9);
    QCOMPARE(t.clock->Rings.back(), 954 + 40);
}

void TestHeldKeyRepeat::toolkitRepeatsNeverPass()
{
    // Qt on Wayland repeats at the compositor's figures with a marked
    // release and press; neither reaches the window, and neither ends or
    // restarts our own repeat.
    TRepeatUnderTest t;
    QVERIFY(t.Press(Qt::Key_Left, 113));
    t.clock->Advance(200);
    for (int i = 0; i < 5; ++i) {
        QVERIFY(!t.Release(Qt::Key_Left, 113, true));
        QVERIFY(!t.Press(Qt::Key_Left, 113, true));
    }
    t.clock->Advance(138);
    QCOMPARE(t.Count(Qt::Key_Left), 2);
    QVERIFY(t.Release(Qt::Key_Left, 113));
    QVERIFY(!t.repeat->Holding());
}

void TestHeldKeyRepeat::endsAtReleaseOfHeldKeyOnly_data()
{
    // The physical key decides where there is one: with Shift let go first,
    // a letter's release may carry another key code.
    QTest::addColumn<int>("pressedKey");
    QTest::addColumn<uint>("pressedScan");
    QTest::addColumn<int>("releasedKey");
    QTest::addColumn<uint>("releasedScan");
    QTest::addColumn<bool>("ends");
    QTest::newRow("same key code") << int(Qt::Key_Left) << 0u << int(Qt::Key_Left) << 0u << true;
    QTest::newRow("other key code") << int(Qt::Key_Left) << 0u << int(Qt::Key_Right) << 0u << false;
    QTest::newRow("same scan code") << int(Qt::Key_A) << 38u << int(Qt::Key_Aacute) << 38u << true;
    QTest::newRow("other scan code") << int(Qt::Key_Left) << 113u << int(Qt::Key_Left) << 114u << false;
}

void TestHeldKeyRepeat::endsAtReleaseOfHeldKeyOnly()
{
    QFETCH(int, pressedKey);
    QFETCH(uint, pressedScan);
    QFETCH(int, releasedKey);
    QFETCH(uint, releasedScan);
    QFETCH(bool, ends);

    TRepeatUnderTest t;
    QVERIFY(t.Press(pressedKey, pressedScan));
    t.clock->Advance(300);
    QVERIFY(t.Release(releasedKey, releasedScan));
    t.clock->Advance(700);
    QCOMPARE(t.Count(pressedKey), ends ? 1 : 9);
    QCOMPARE(t.repeat->Holding(), !ends);
}

void TestHeldKeyRepeat::lastPressedKeyRepeats()
{
    // Left held, then Right pressed at 300 ms: Right repeats from its own
    // press on, Left no more; Left's release leaves Right repeating.
    TRepeatUnderTest t;
    QVERIFY(t.Press(Qt::Key_Left));
    t.clock->Advance(300);
    QVERIFY(t.Press(Qt::Key_Right));
    t.clock->Advance(300);
    QVERIFY(t.Release(Qt::Key_Left));
    t.clock->Advance(400);
    QCOMPARE(t.Count(Qt::Key_Left), 1);
    // Right's repeats at 550, 638, 726, 814, 902, 990.
    QCOMPARE(t.Count(Qt::Key_Right), 6);
    QVERIFY(t.repeat->Holding());
}

void TestHeldKeyRepeat::modifiersNeitherRepeatNorInterrupt_data()
{
    QTest::addColumn<int>("modifier");
    QTest::newRow("Shift") << int(Qt::Key_Shift);
    QTest::newRow("Control") << int(Qt::Key_Control);
    QTest::newRow("Alt") << int(Qt::Key_Alt);
    QTest::newRow("Super") << int(Qt::Key_Super_L);
    QTest::newRow("Caps Lock") << int(Qt::Key_CapsLock);
}

void TestHeldKeyRepeat::modifiersNeitherRepeatNorInterrupt()
{
    QFETCH(int, modifier);

    TRepeatUnderTest t;
    QVERIFY(t.Press(modifier));
    t.clock->Advance(1000);
    QCOMPARE(t.delivered.size(), 0u);
    QVERIFY(!t.repeat->Holding());

    QVERIFY(t.Press(Qt::Key_Down));
    t.clock->Advance(100);
    QVERIFY(t.Release(modifier));
    QVERIFY(t.Press(modifier));
    t.clock->Advance(900);
    QCOMPARE(t.Count(Qt::Key_Down), 9);
    QCOMPARE(t.Count(modifier), 0);
}

void TestHeldKeyRepeat::stopEndsRepeat()
{
    TRepeatUnderTest t;
    QVERIFY(t.Press(Qt::Key_Up));
    t.clock->Advance(300);
    t.repeat->Stop();
    QVERIFY(!t.clock->Alarm());
    t.clock->Advance(1000);
    QCOMPARE(t.Count(Qt::Key_Up), 1);
    // The release that comes later changes nothing.
    QVERIFY(t.Release(Qt::Key_Up));
    QVERIFY(!t.repeat->Holding());
}

void TestHeldKeyRepeat::deliveryThatStopsSetsNoAlarm()
{
    // The key handler closes the window (a held Escape) or opens a dialog,
    // and the window stops the repeat while the repeat is delivered.
    TRepeatUnderTest t;
    t.AfterDelivery = [&t] { t.repeat->Stop(); };
    QVERIFY(t.Press(Qt::Key_Escape));
    t.clock->Advance(2000);
    QCOMPARE(t.Count(Qt::Key_Escape), 1);
    QVERIFY(!t.clock->Alarm());
}

void TestHeldKeyRepeat::deliveryThatHoldsAnotherKeyKeepsThatOne()
{
    // Inside the delivery, as in a dialog's event loop, the focus goes and
    // comes back and another key is pressed: that key's own timing stands.
    TRepeatUnderTest t;
    t.AfterDelivery = [&t] {
        if (t.delivered.size() == 1) {
            t.repeat->Stop();
            QVERIFY(t.Press(Qt::Key_Right));
        }
    };
    QVERIFY(t.Press(Qt::Key_Return));
    t.clock->Advance(250);
    QCOMPARE(t.clock->Alarm(), std::optional<std::int64_t>(500));
    t.clock->Advance(250);
    QCOMPARE(t.Count(Qt::Key_Return), 1);
    QCOMPARE(t.Count(Qt::Key_Right), 1);
}

void TestHeldKeyRepeat::inactivePassesEverything()
{
    // On X11 the desktop repeats, the toolkit marks the repeats, and they
    // all reach the window.
    TRepeatUnderTest t;
    t.repeat->SetActive(false);
    QVERIFY(t.Press(Qt::Key_Left, 113));
    QVERIFY(t.Press(Qt::Key_Left, 113, true));
    QVERIFY(t.Release(Qt::Key_Left, 113, true));
    t.clock->Advance(1000);
    QVERIFY(t.delivered.empty());
    QVERIFY(!t.repeat->Holding());

    // Turned off while a key is held, it stops repeating at once.
    t.repeat->SetActive(true);
    QVERIFY(t.Press(Qt::Key_Left, 113));
    t.clock->Advance(300);
    t.repeat->SetActive(false);
    t.clock->Advance(700);
    QCOMPARE(t.Count(Qt::Key_Left), 1);
}

QTEST_GUILESS_MAIN(TestHeldKeyRepeat)
#include "tst_heldkeyrepeat.moc"
