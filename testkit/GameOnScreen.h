#pragma once
// The real game on a TXServer, seen and played as a player does: started as
// its own process with a high-score file of its own, its window found and
// given the focus, keys typed and clicks made through XTEST, and its client
// area read back from screenshots.

#include "testkit/XServer.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include <compare>
#include <functional>
#include <optional>
#include <set>

// The playfield as the game lays it out: 20 rows of 10 cells of 20 pixels
// from (10, 10), inside a one-pixel frame, in a 440 x 420 client area.
inline constexpr int ScreenFieldLeft = 10;
inline constexpr int ScreenFieldTop = 10;
inline constexpr int ScreenCellSize = 20;
inline constexpr int ScreenRows = 20;
inline constexpr int ScreenColumns = 10;
inline constexpr QSize ScreenClientSize(440, 420);

struct TCell {
    int row;
    int col;
    auto operator<=>(const TCell&) const = default;
};
using TCells = std::set<TCell>;

QString Describe(const TCells& cells);
std::set<int> ColumnsOf(const TCells& cells);
TCells Shifted(const TCells& cells, int rows, int cols);

// The frame and a falling element on an otherwise empty board: four cells of
// one colour, each with its black outline. The cells, or why the picture is
// not that.
struct TPlayfield {
    TCells element;
    QString problem;
};
TPlayfield ReadPlayfield(const QImage& image);

// Polls screenshots until the playfield shows a wanted element; nullopt after
// the time. lastSeen says what the last screenshot showed.
std::optional<TCells> WaitForPlayfield(const std::function<QImage()>& shot,
                                       const std::function<bool(const TCells&)>& wanted, int timeoutMs,
                                       QString& lastSeen);

// Polls the first picture of a game just started: the playfield with its
// element, or nullopt with what the last picture showed in problem. On a slow
// machine the game clock may tick before the window has the focus, and the
// game pauses as it does whenever its window is not the active one; resume
// then presses a key, again at each look until the element shows: a key
// typed before the window has the keyboard goes elsewhere, and one more to
// the running game changes nothing.
std::optional<TCells> WaitForFirstElement(const std::function<QImage()>& shot, const std::function<bool()>& resume,
                                          QString& problem);

// Empty when every logical pixel of an area is scale x scale device pixels of
// one colour, as a picture drawn at device pixels shows its edges; otherwise
// the first that is not.
QString Blurred(const QImage& device, int scale, const QRect& logical);

// The pause screen: white inside a one-pixel black outline along the client
// edges, but for the coloured "Paused." with its top left at (130, 180).
// Empty when the picture is that, otherwise why not.
QString PauseScreenProblem(const QImage& image);
// The colour of "Paused." on the pause screen, the commonest of its text;
// nullopt if the picture is not the pause screen.
std::optional<QRgb> PauseTextColour(const QImage& image);

// One run of the game on a display, at a scale factor of Qt's: a window of
// scale x scale device pixels for each logical one.
class TGameOnScreen {
public:
    explicit TGameOnScreen(const TXServer& server, QStringList arguments = {}, int scale = 1);

    // Starts the game, waits for its window, gives it the focus and waits for
    // the first picture. Empty when all went well, otherwise what did not.
    QString Start();
    // Gives the window the focus, as a click on it in the task bar does, and
    // waits until it has the keyboard.
    bool Activate() const;
    // Waits until the server's input focus, where keys typed through XTEST
    // go, is the window: the window manager tells that it is active once it
    // has asked for the focus. False after the time.
    bool WaitForKeyboard() const;
    // The same for another window of the game, a dialog's.
    bool WaitForKeyboardIn(const QString& window) const;
    // xdotool's id of the game's visible window titled `title` (letters and
    // spaces: xdotool takes it as a pattern), once there is one; nullopt
    // after the time.
    std::optional<QString> FindWindow(const QString& title) const;
    // Only starts the process, for a start that is to find another game.
    QString Launch();
    // Sets (or, with nullopt, removes) a variable of the game's environment;
    // before it starts.
    void SetEnvironmentVariable(const QString& name, const std::optional<QString>& value);

    TChildProcess& Process() { return m_process; }
    const TChildProcess& Process() const { return m_process; }
    // The display it is started on.
    const TXServer& Server() const { return m_server; }
    // Where the game keeps its high-score file.
    QString ConfigHome() const { return m_config.path(); }
    // xdotool's id of the game's window.
    const QString& Window() const { return m_window; }
    // The element as the first picture showed it.
    const TCells& FirstElement() const { return m_first; }

    // The client area in logical pixels, the top left device pixel of each;
    // a null image if the screenshot failed.
    QImage Shot() const;
    // The client area as the screen shows it, in device pixels.
    QImage DeviceShot() const;

    // Typed through XTEST at the window with the focus, as from a keyboard:
    // the server's key state, its repeat and the window manager's bindings
    // (Alt+F4) all see them. With --window, xdotool would send synthetic
    // events to the window alone.
    bool Key(const QString& keys) const;
    // Text typed the same way, key by key.
    bool Type(const QString& text) const;
    // A left click at a point of the client area (logical pixels, as for the
    // rest).
    bool Click(QPoint at) const;
    // The pointer moved to a point of the client area, no button pressed.
    bool MoveMouse(QPoint at) const;

    // The first element on screen that is wanted; nullopt after the time.
    std::optional<TCells> WaitForElement(const std::function<bool(const TCells&)>& wanted, int timeoutMs = 5000);
    // What the last screenshot of WaitForElement showed.
    const QString& LastSeen() const { return m_lastSeen; }

private:
    // xdotool moves the pointer to a point of the client area, then does then.
    bool Pointer(QPoint at, const QStringList& then) const;
    static QProcessEnvironment GameEnvironment(const TXServer& server, const QTemporaryDir& config);

    const TXServer& m_server;
    QStringList m_arguments;
    int m_scale;
    QTemporaryDir m_config;
    TChildProcess m_process;
    QString m_window;
    TCells m_first;
    QString m_lastSeen;
};
