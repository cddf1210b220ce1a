// The beep as it sounds: the desktop's event sound where the sound server
// plays it, the X bell it was given where no sound plays, and nothing where
// there is neither; each beep asked for sounds once, and none of it holds
// up the caller.

#include "desktop/Beep.h"
#include "testkit/SoundServer.h"
#include "testkit/XServer.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTest>

#include <memory>
#include <optional>

struct _XDisplay;

namespace {

// Sets or clears an environment variable for one scope.
class TScopedEnv {
public:
    TScopedEnv(const char* name, std::optional<QByteArray> value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        if (value)
            qputenv(m_name, *value);
        else
            qunsetenv(m_name);
    }
    ~TScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// An Xlib connection of the test's own, the kind the game hands the beep
// for its bell. The Xlib calls are at the end of the file, after Xlib's
// macros.
struct TXCloser {
    void operator()(_XDisplay* display) const;
};
using TXDisplay = std::unique_ptr<_XDisplay, TXCloser>;
// Null where the display refused the connection.
TXDisplay OpenXDisplay(const QString& name);
// A round trip: every request sent on the connection before has been done.
void SyncX(_XDisplay* display);

// Another client of the display, which XKB tells of every bell rung there.
class TBellListener {
public:
    explicit TBellListener(const QString& display);
    bool Listening() const { return m_eventBase >= 0; }
    // The bells rung since the last call, each one that the server had done
    // before the call counted.
    int Rung();

private:
    TXDisplay m_display;
    int m_eventBase{-1};
};

} // namespace

class TestBeep : public QObject {
    Q_OBJECT

private slots:
    void whatTheBeepSounds_data();
    void whatTheBeepSounds();
};

void TestBeep::whatTheBeepSounds_data()
{
    QTest::addColumn<bool>("soundPlays"); // the sound library has a driver that reaches the server
    QTest::addColumn<bool>("bellGiven");  // the beep has an X connection for its bell
    QTest::addColumn<int>("streams");     // sound streams started on the server
    QTest::addColumn<int>("bells");       // X bells rung
    QTest::newRow("the event sound, not the bell") << true << true << 2 << 0;
    QTest::newRow("no sound: the X bell") << false << true << 0 << 2;
    QTest::newRow("no sound, no X") << false << false << 0 << 0;
}

void TestBeep::whatTheBeepSounds()
{
    QFETCH(bool, soundPlays);
    QFETCH(bool, bellGiven);
    QFETCH(int, streams);
    QFETCH(int, bells);

    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        QSKIP("Xvfb is not installed (Debian package xvfb)");
    TXServer server;
    const QString problem = server.Start(TXServer::TWindowManager::None);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    TSoundServer sound;
    const QString started = sound.Start();
    QVERIFY2(started.isEmpty(), qPrintable(started));

    // The sound settings' defaults (event sounds on), not the settings of
    // whoever runs the test.
    const TScopedEnv settings("GSETTINGS_BACKEND", QByteArray("memory"));
    // Every sound the beep makes goes to the test's server; a driver that
    // does not exist stands for a machine where no sound can play.
    const TScopedEnv pulse("PULSE_SERVER", sound.Address().toLocal8Bit());
    const TScopedEnv driver("CANBERRA_DRIVER", QByteArray(soundPlays ? "pulse" : "none-installed"));
    // The display that the desktop names: a beep without a bell must not
    // open it on its own.
    const TScopedEnv display("DISPLAY", server.Display().toLocal8Bit());
    TBellListener listener(server.Display());
    QVERIFY(listener.Listening());
    const TXDisplay bell = bellGiven ? OpenXDisplay(server.Display()) : nullptr;
    QCOMPARE(bell != nullptr, bellGiven);

    QElapsedTimer timer;
    timer.start();
    {
        TBeep beep(bell.get());
        beep.Play();
        beep.Play();
    }
    // A hang check, with room for a slow machine.
    QCOMPARE_LT(timer.elapsed(), 2000);

    // The beep's thread has ended: every bell it rang has been sent.
    if (bell)
        SyncX(bell.get());
    QCOMPARE(listener.Rung(), bells);
    const std::optional<int> played = sound.StreamsStarted();
    QVERIFY2(played, "the sound server's events stopped coming");
    QCOMPARE(*played, streams);
}

QTEST_GUILESS_MAIN(TestBeep)
#include "tst_beep.moc"

// Xlib's macros (Bool, Status, None...) clash with Qt's names: included last.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace {

void TXCloser::operator()(Display* display) const
{
    XCloseDisplay(display);
}

TXDisplay OpenXDisplay(const QString& name)
{
    return TXDisplay(XOpenDisplay(name.toLocal8Bit().constData()));
}

void SyncX(Display* display)
{
    XSync(display, False);
}

TBellListener::TBellListener(const QString& display) : m_display(OpenXDisplay(display))
{
    int opcode = 0;
    int eventBase = 0;
    int errorBase = 0;
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    if (!m_display || !XkbQueryExtension(m_display.get(), &opcode, &eventBase, &errorBase, &major, &minor) ||
        !XkbSelectEvents(m_display.get(), XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask))
        return;
    SyncX(m_display.get());
    m_eventBase = eventBase;
}

int TBellListener::Rung()
{
    // The round trip brings in every event the server sent before it.
    SyncX(m_display.get());
    int rung = 0;
    while (XPending(m_display.get()) > 0) {
        XEvent event;
        XNextEvent(m_display.get(), &event);
        const auto* xkb = reinterpret_cast<const XkbAnyEvent*>(&event);
        rung += event.type == m_eventBase && xkb->xkb_type == XkbBellNotify ? 1 : 0;
    }
    return rung;
}

} // namespace
