// What the program says when Qt can open no display: Qt's own messages made
// one line, each display it could not open and why, with no name in it able
// to begin a line of its own.

#include "desktop/QtPlatform.h"

#include <QTest>

#include <optional>
#include <string>
#include <vector>

namespace {

using TSaid = std::vector<TToolkitMessage>;

// What Qt says as it fails: its category and its text.
TToolkitMessage Xcb(const QString& text)
{
    return {QStringLiteral("qt.qpa.xcb"), text};
}
TToolkitMessage Wayland(const QString& text)
{
    return {QStringLiteral("qt.qpa.wayland"), text};
}
TToolkitMessage Plugin(const QString& text)
{
    return {QStringLiteral("qt.qpa.plugin"), text};
}
TToolkitMessage Default(const QString& text)
{
    // Qt files a message logged without a category of its own under "default", which is where its
    // fatal message arrives.
    return {QStringLiteral("default"), text};
}

// The last words of every failure: Qt's fatal message, which names no display.
const QString NoPlugin = QStringLiteral(
    "This application failed to start because no Qt platform plugin could be initialized. Reinstalling the "
    "application may fix this problem.\n\nAvailable platform plugins are: offscreen, wayland, xcb.");

// Sets or clears an environment variable for one scope.
class TScopedVariable {
public:
    // The old state is read in the initialisers, before the body calls Set. Saved any later, the
    // destructor would put the test's value back instead of the caller's.
    TScopedVariable(const char* name, const std::optional<QByteArray>& value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        Set(value);
    }
    // Runs on early returns too, so a failed comparison can't leak one row's environment into the
    // next.
    ~TScopedVariable() { Set(m_had ? std::optional(m_old) : std::nullopt); }
    // A copy would restore the same variable a second time, possibly over a newer value.
    TScopedVariable(const TScopedVariable&) = delete;
    TScopedVariable& operator=(const TScopedVariable&) = delete;

private:
    void Set(const std::optional<QByteArray>& value) const
    {
        if (value)
            qputenv(m_name, *value);
        else
            qunsetenv(m_name);
    }

    // Only the pointer is kept, so the name must outlive the object; string literals do.
    const char* m_name;
    // qgetenv gives an empty array both for an unset variable and for one set to nothing. This
    // flag tells them apart, so the first is unset again and the second is set to empty.
    bool m_had;
    QByteArray m_old;
};

using TVariable = std::optional<QByteArray>;
const QByteArray Runtime("/run/user/1000");

} // namespace

// QFETCH carries these types through QVariant, which needs them declared as metatypes, and the
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(TSaid)
Q_DECLARE_METATYPE(TVariable)

class TestQtPlatform : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs each slot with the one of the same name ending in _data, and runs it once for
    // each row made there.
    void noDisplayLine_data();
    void noDisplayLine();
    void oneLine_data();
    void oneLine();
};

void TestQtPlatform::noDisplayLine_data()
{
    // Column names must match the QFETCH names in noDisplayLine, and each row must stream its
    // values in this order.
    QTest::addColumn<TSaid>("said");
    // WAYLAND_DISPLAY and XDG_RUNTIME_DIR, where libwayland looked.
    QTest::addColumn<TVariable>("waylandDisplay");
    QTest::addColumn<TVariable>("runtime");
    QTest::addColumn<QString>("line");
    // An empty optional unsets the variable for the row, which differs from setting it to an empty
    // string.
    const TVariable none;
    const TVariable runtime(Runtime);
    // This text names no display, so the name and path in the expected lines can come only from
    // the two variables.
    const TToolkitMessage noWayland =
        Wayland(QStringLiteral("Failed to create wl_display (No such file or directory)"));

    QTest::newRow("an X display that is not there")
        << TSaid{Xcb(QStringLiteral("could not connect to display :77")), Default(NoPlugin)} << none << runtime
        << QStringLiteral("cannot open display :77");
    // The message stops after "display ", and that empty name selects the other wording.
    QTest::newRow("no X display named") << TSaid{Xcb(QStringLiteral("could not connect to display ")),
                                                 Default(NoPlugin)}
                                        << none << runtime << QStringLiteral("no X display (DISPLAY is not set)");
    // A relative name is joined to the runtime folder: /run/user/1000 and wayland-9 give
    // /run/user/1000/wayland-9.
    QTest::newRow("a Wayland display that is not there")
        << TSaid{noWayland, Default(NoPlugin)} << TVariable("wayland-9") << runtime
        << QStringLiteral(
               "cannot open Wayland display wayland-9 (/run/user/1000/wayland-9: No such file or directory)");
    QTest::newRow("a Wayland display by its default name")
        << TSaid{noWayland} << none << runtime
        << QStringLiteral(
               "cannot open Wayland display wayland-0 (/run/user/1000/wayland-0: No such file or directory)");
    // A name beginning with a slash is already the whole path, so the missing runtime folder
    // doesn't matter.
    QTest::newRow("a Wayland display by its path")
        << TSaid{noWayland} << TVariable("/tmp/compositor") << none
        << QStringLiteral("cannot open Wayland display /tmp/compositor (/tmp/compositor: No such file or directory)");
    // With a relative name and no folder there is no path to show, so the unset variable replaces
    // the reason Qt gave.
    QTest::newRow("a Wayland display without a runtime folder")
        << TSaid{noWayland} << TVariable("wayland-9") << none
        << QStringLiteral("cannot open Wayland display wayland-9 (XDG_RUNTIME_DIR is not set)");
    QTest::newRow("a platform that does not exist")
        << TSaid{Plugin(QStringLiteral("Could not find the Qt platform plugin \"nonexistent\" in \"\"")),
                 Default(NoPlugin)}
        << none << runtime << QStringLiteral("no platform named nonexistent");
    // Failures are joined with "; " in the order they were said.
    QTest::newRow("two tried, both failed")
        << TSaid{Plugin(QStringLiteral("Could not find the Qt platform plugin \"nonexistent\" in \"\"")),
                 Xcb(QStringLiteral("could not connect to display :77")), Default(NoPlugin)}
        << none << runtime << QStringLiteral("no platform named nonexistent; cannot open display :77");
    QTest::newRow("Qt's other words are left out")
        << TSaid{Plugin(QStringLiteral("Could not load the Qt platform plugin \"xcb\" in \"\" even though it was "
                                       "found.")),
                 Xcb(QStringLiteral("could not connect to display :77")), Default(NoPlugin)}
        << none << runtime << QStringLiteral("cannot open display :77");
    // The fatal text has a blank line in its middle; what follows the first newline is dropped.
    QTest::newRow("nothing the program knows: the first line of Qt's last words")
        << TSaid{Default(NoPlugin)} << none << runtime
        << QStringLiteral(
               "This application failed to start because no Qt platform plugin could be initialized. "
               "Reinstalling the application may fix this problem.");
    QTest::newRow("a name that would begin a line of its own")
        << TSaid{Xcb(QStringLiteral("could not connect to display :999\nquarrow: forged line")), Default(NoPlugin)}
        << none << runtime << QStringLiteral("cannot open display :999\\nquarrow: forged line");
    // The name appears twice in the line, and each time it is escaped exactly once: the single
    // backslash before x becomes two, not four.
    QTest::newRow("a Wayland name with control characters")
        << TSaid{noWayland} << TVariable("/w\x1b[2J\r\n\\x") << none
        << QStringLiteral(
               "cannot open Wayland display /w\\x1b[2J\\x0d\\n\\\\x (/w\\x1b[2J\\x0d\\n\\\\x: No "
               "such file or directory)");
    QTest::newRow("nothing said") << TSaid{} << none << runtime << QString();
}

void TestQtPlatform::noDisplayLine()
{
    QFETCH(TSaid, said);
    QFETCH(TVariable, waylandDisplay);
    QFETCH(TVariable, runtime);
    QFETCH(QString, line);
    // Both variables must be in place before NoDisplayLine is called, and stay so until the row
    // ends.
    const TScopedVariable wayland("WAYLAND_DISPLAY", waylandDisplay);
    const TScopedVariable runtimeFolder("XDG_RUNTIME_DIR", runtime);
    const std::string made = NoDisplayLine(said);
    QCOMPARE(QString::fromStdString(made), line);
    // Checked apart from the comparison, so a row whose expected text itself held a newline would
    // still fail.
    QVERIFY(made.find('\n') == std::string::npos);
}

void TestQtPlatform::oneLine_data()
{
    // Bytes rather than QString, so that the comparison involves no decoding.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("plain") << QByteArray("cannot open display :77") << QByteArray("cannot open display :77");
    QTest::newRow("newline") << QByteArray(":1\nquarrow: forged") << QByteArray(":1\\nquarrow: forged");
    QTest::newRow("tab") << QByteArray("a\tb") << QByteArray("a\\tb");
    // Newline and tab have short escapes; other control bytes become \x and two lower-case hex
    // digits, here 0d.
    QTest::newRow("carriage return") << QByteArray("a\rb") << QByteArray("a\\x0db");
    QTest::newRow("escape") << QByteArray("\x1b[31m") << QByteArray("\\x1b[31m");
    QTest::newRow("delete") << QByteArray("a\x7f") << QByteArray("a\\x7f");
    // Four bytes become five. Left single, the backslash and n would read just like an escaped
    // newline.
    QTest::newRow("a backslash, so that no escape is forged") << QByteArray("a\\nb") << QByteArray("a\\\\nb");
    // Bytes above 0x7f pass unchanged, so c3 a9 remains one accented letter.
    QTest::newRow("UTF-8 kept") << QByteArray("caf\xc3\xa9") << QByteArray("caf\xc3\xa9");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestQtPlatform::oneLine()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, line);
    // The view borrows the bytes of text and is given their length, so it doesn't depend on a
    // terminating zero.
    const std::string made = OneLine(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    QCOMPARE(QByteArray::fromStdString(made), line);
}

// Runs on QCoreApplication, so the test itself needs no display or platform plugin.
QTEST_GUILESS_MAIN(TestQtPlatform)
#include "tst_qtplatform.moc"
