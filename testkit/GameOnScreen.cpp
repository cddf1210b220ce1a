/*
 * Runs the real game as a process on an X server, drives it through xdotool and reads its state
 * back from screenshots. Start launches the process, finds its window, gives it the focus and
 * waits for the first element; keys, clicks and WaitForElement rely on the window it stored. The
 * image readers work on logical pixels, so Shot shrinks a scaled screenshot before they see it.
 * They return a text that says what is wrong, empty when nothing is, and the waiting functions
 * keep the last such text for the failure message.
 */
#include "testkit/GameOnScreen.h"

#include <QStringList>

#include <algorithm>
#include <map>
#include <utility>

namespace {

constexpr QRgb Black = 0x000000;
constexpr QRgb White = 0xFFFFFF;

// Masks out the alpha byte, which would otherwise make an opaque black pixel differ from Black.
QRgb ColourAt(const QImage& image, int x, int y)
{
    return image.pixel(x, y) & 0xFFFFFF;
}

// Checks the one-pixel line just outside the cells. With a field starting at 10 and ten columns of
// 20 pixels, the left line is at x 9 and the right one at 210, the first pixel past the last cell.
QString FrameProblem(const QImage& image)
{
    const int right = ScreenFieldLeft + ScreenColumns * ScreenCellSize;
    const int bottom = ScreenFieldTop + ScreenRows * ScreenCellSize;
    for (int y = ScreenFieldTop - 1; y <= bottom; ++y)
        for (int x : {ScreenFieldLeft - 1, right})
            if (ColourAt(image, x, y) != Black)
                return QStringLiteral("frame not black at (%1,%2)").arg(x).arg(y);
    for (int x = ScreenFieldLeft - 1; x <= right; ++x)
        for (int y : {ScreenFieldTop - 1, bottom})
            if (ColourAt(image, x, y) != Black)
                return QStringLiteral("frame not black at (%1,%2)").arg(x).arg(y);
    return {};
}

} // namespace

QString Describe(const TCells& cells)
{
    QStringList parts;
    for (const TCell& c : cells)
        parts << QStringLiteral("(%1,%2)").arg(c.row).arg(c.col);
    return parts.join(' ');
}

std::set<int> ColumnsOf(const TCells& cells)
{
    std::set<int> columns;
    for (const TCell& c : cells)
        columns.insert(c.col);
    return columns;
}

// Nothing is clipped to the field: the result has as many cells as the input, and some may lie
// outside.
TCells Shifted(const TCells& cells, int rows, int cols)
{
    TCells moved;
    for (const TCell& c : cells)
        moved.insert({c.row + rows, c.col + cols});
    return moved;
}

// Reads a field that holds nothing but the falling element. The first coloured cell sets the
// colour for the rest, so a landed square fails either by its different colour or, in the same
// colour, by raising the count above four.
TPlayfield ReadPlayfield(const QImage& image)
{
    if (image.size() != ScreenClientSize)
        return {{}, QStringLiteral("client area is %1x%2").arg(image.width()).arg(image.height())};
    if (const QString frame = FrameProblem(image); !frame.isEmpty())
        return {{}, frame};

    TPlayfield field;
    std::optional<QRgb> colour;
    for (int r = 1; r <= ScreenRows; ++r) {
        for (int c = 1; c <= ScreenColumns; ++c) {
            const int left = ScreenFieldLeft + (c - 1) * ScreenCellSize;
            const int top = ScreenFieldTop + (r - 1) * ScreenCellSize;
            const int last = ScreenCellSize - 1;
            const QRgb centre = ColourAt(image, left + ScreenCellSize / 2, top + ScreenCellSize / 2);
            if (centre == White)
                continue;
            if (centre == Black || (colour && centre != *colour))
                return {{}, QStringLiteral("cell (%1,%2) has colour %3").arg(r).arg(c).arg(centre, 6, 16, QChar('0'))};
            colour = centre;
            // Probes the four corners and the middle of each side. In a cell of 20 pixels, last is
            // 19 and last / 2 is 9, so the offsets run over 0, 9 and 19.
            for (const auto& [dx, dy] : {std::pair{0, 0},
                                         {last, 0},
                                         {0, last},
                                         {last, last},
                                         {last / 2, 0},
                                         {0, last / 2},
                                         {last, last / 2},
                                         {last / 2, last}})
                if (ColourAt(image, left + dx, top + dy) != Black)
                    return {{}, QStringLiteral("cell (%1,%2) has no black outline").arg(r).arg(c)};
            field.element.insert({r, c});
        }
    }
    if (field.element.size() != 4)
        return {{}, QStringLiteral("coloured cells: ") + Describe(field.element)};
    return field;
}

// Compares each device pixel with the top left one of its block. At scale 2 the logical pixel
// (3,5) covers device x 6 to 7 and y 10 to 11. The image must reach to the end of the logical area
// times the scale, and at scale 1 there is nothing to differ.
QString Blurred(const QImage& device, int scale, const QRect& logical)
{
    for (int y = logical.top(); y <= logical.bottom(); ++y)
        for (int x = logical.left(); x <= logical.right(); ++x)
            for (int dy = 0; dy < scale; ++dy)
                for (int dx = 0; dx < scale; ++dx)
                    if (device.pixel(x * scale + dx, y * scale + dy) != device.pixel(x * scale, y * scale))
                        return QStringLiteral("logical pixel (%1,%2) is not %3 x %3 of one colour")
                            .arg(x)
                            .arg(y)
                            .arg(scale);
    return {};
}

QString PauseScreenProblem(const QImage& image)
{
    if (image.size() != ScreenClientSize)
        return QStringLiteral("client area is %1x%2").arg(image.width()).arg(image.height());
    const int w = image.width();
    const int h = image.height();
    // Grows to the bounding box of the pixels inside the edge that are not white. A null rectangle
    // united with another gives that other one, so the first pixel needs no special case.
    QRect text;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const QRgb colour = ColourAt(image, x, y);
            const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            if (edge) {
                if (colour != Black)
                    return QStringLiteral("edge not black at (%1,%2)").arg(x).arg(y);
            } else if (colour != White) {
                text |= QRect(x, y, 1, 1);
            }
        }
    }
    // Room for the glyphs' bearings and for the fonts a machine has.
    const QRect textArea(QPoint(126, 176), QPoint(360, 260));
    // The least size turns away a few stray pixels, and also an interior that is all white, where
    // the box stays null with a width of 0.
    if (!textArea.contains(text) || text.width() < 100 || text.height() < 25)
        return QStringLiteral("coloured pixels span x %1..%2, y %3..%4")
            .arg(text.left())
            .arg(text.right())
            .arg(text.top())
            .arg(text.bottom());
    return {};
}

// Takes the most frequent colour, so that the blends at smoothed glyph edges do not pass for the
// text's own. On a tie the lowest colour value wins, because the map is ordered and max_element
// keeps the first.
std::optional<QRgb> PauseTextColour(const QImage& image)
{
    if (!PauseScreenProblem(image).isEmpty())
        return std::nullopt;
    std::map<QRgb, int> counts;
    for (int y = 1; y < image.height() - 1; ++y)
        for (int x = 1; x < image.width() - 1; ++x)
            if (const QRgb colour = ColourAt(image, x, y); colour != White && colour != Black)
                ++counts[colour];
    const auto commonest = std::max_element(counts.begin(), counts.end(),
                                            [](const auto& a, const auto& b) { return a.second < b.second; });
    // Happens when the text is entirely black, which the pause screen check lets through.
    if (commonest == counts.end())
        return std::nullopt;
    return commonest->first;
}

// GameEnvironment reads m_config while m_process is being built, so the class must declare
// m_config before m_process: members are constructed in the order of declaration, not of this
// list.
TGameOnScreen::TGameOnScreen(const TXServer& server, QStringList arguments, int scale)
    : m_server(server)
    , m_arguments(std::move(arguments))
    , m_scale(scale)
    , m_process(GameEnvironment(server, m_config))
{
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    if (scale != 1)
        SetEnvironmentVariable(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
}

// The configuration folder is the object's own temporary one, which keeps the game away from the
// user's settings and from other games' files. Launch checks that the folder is valid before a
// process gets its path.
QProcessEnvironment TGameOnScreen::GameEnvironment(const TXServer& server, const QTemporaryDir& config)
{
    QProcessEnvironment environment = server.Environment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return environment;
}

// Without a value the variable is removed, which differs from setting it empty. QProcess reads its
// environment when it starts, so a call after Launch does not reach the running game.
void TGameOnScreen::SetEnvironmentVariable(const QString& name, const std::optional<QString>& value)
{
    QProcessEnvironment environment = m_process.processEnvironment();
    if (value)
        environment.insert(name, *value);
    else
        environment.remove(name);
    m_process.setProcessEnvironment(environment);
}

// Waits for the process only; its window may still be missing on return.
QString TGameOnScreen::Launch()
{
    if (!m_config.isValid())
        return QStringLiteral("no temporary directory");
    m_process.start(QStringLiteral(QUARROW_BINARY), m_arguments);
    if (!m_process.waitForStarted(ToolTimeoutMs))
        return QStringLiteral("quarrow did not start: ") + m_process.errorString();
    return {};
}

// The order matters: the window must be known before it can be activated, and it must have the
// keyboard before the key that resumes a paused game is typed, since Key goes to whichever window
// has the focus.
QString TGameOnScreen::Start()
{
    if (const QString problem = Launch(); !problem.isEmpty())
        return problem;
    const std::optional<QString> found = FindWindow(QStringLiteral("Quarrow"));
    if (!found)
        return QStringLiteral("no visible window titled Quarrow");
    m_window = *found;
    if (!Activate())
        return QStringLiteral("the window did not get the focus");

    QString problem;
    const std::optional<TCells> first =
        WaitForFirstElement([this] { return Shot(); }, [this] { return Key(QStringLiteral("shift")); }, problem);
    if (!first)
        return QStringLiteral("no playfield with an element: ") + problem;
    m_first = *first;
    return {};
}

// The window manager can call a window active before the keyboard focus has arrived, so the focus
// is awaited separately; keys typed in between would go elsewhere.
bool TGameOnScreen::Activate() const
{
    return m_server.Run(QStringLiteral("xdotool"),
                        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), m_window}) &&
           WaitForKeyboard();
}

// The title is used as a regular expression, anchored so that a longer title does not match;
// special characters in it need escaping. The process id keeps out windows of other programs. If
// several windows match, the first one listed is taken.
std::optional<QString> TGameOnScreen::FindWindow(const QString& title) const
{
    const std::optional<QByteArray> found =
        m_server.Run(QStringLiteral("xdotool"),
                     {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--all"),
                      QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(m_process.processId()),
                      QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$')},
                     // a cold start beside the parallel suite on two cores
                     2 * ToolTimeoutMs);
    if (!found || found->trimmed().isEmpty())
        return std::nullopt;
    return QString::fromLatin1(found->split('\n').first().trimmed());
}

bool TGameOnScreen::WaitForKeyboard() const
{
    return WaitForKeyboardIn(m_window);
}

bool TGameOnScreen::WaitForKeyboardIn(const QString& window) const
{
    const QStringList focusQuery{QStringLiteral("getwindowfocus"), QStringLiteral("-f")};
    return Poll<bool>(ToolTimeoutMs,
                      [&]() -> std::optional<bool> {
                          const std::optional<QByteArray> focus = m_server.Run(QStringLiteral("xdotool"), focusQuery);
                          if (focus && QString::fromLatin1(focus->trimmed()) == window)
                              return true;
                          return std::nullopt;
                      })
        .has_value();
}

QImage TGameOnScreen::DeviceShot() const
{
    return m_server.Screenshot(m_window);
}

// Brings the picture back to logical size, which ReadPlayfield and PauseScreenProblem insist on.
// The fast transformation picks existing pixels, where a smooth one would mix colours and spoil
// the exact comparisons. A failed screenshot passes through as a null image, which the readers
// report as 0x0.
QImage TGameOnScreen::Shot() const
{
    const QImage device = DeviceShot();
    if (m_scale == 1 || device.isNull())
        return device;
    return device.scaled(device.size() / m_scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

bool TGameOnScreen::Key(const QString& keys) const
{
    return m_server.Run(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}).has_value();
}

bool TGameOnScreen::Type(const QString& text) const
{
    return m_server.Run(QStringLiteral("xdotool"), {QStringLiteral("type"), text}).has_value();
}

bool TGameOnScreen::Click(QPoint at) const
{
    return Pointer(at, {QStringLiteral("click"), QStringLiteral("1")});
}

bool TGameOnScreen::MoveMouse(QPoint at) const
{
    return Pointer(at, {});
}

// Takes logical coordinates within the window: at scale 2 the point (50,60) becomes 100 and 120.
// The further words join the same xdotool command, so a click follows its move without a second
// process in between.
bool TGameOnScreen::Pointer(QPoint at, const QStringList& then) const
{
    const QStringList move{QStringLiteral("mousemove"), QStringLiteral("--window"), m_window,
                           QString::number(at.x() * m_scale), QString::number(at.y() * m_scale)};
    return m_server.Run(QStringLiteral("xdotool"), move + then).has_value();
}

// Polls until a picture reads as a playfield with one element. After a failure, problem holds what
// the last round found; after success it is empty.
std::optional<TCells> WaitForFirstElement(const std::function<QImage()>& shot, const std::function<bool()>& resume,
                                          QString& problem)
{
    bool told = false;
    // A machine busy with a parallel suite may take a while to show it, and
    // its window manager to place it.
    return Poll<TCells>(ToolTimeoutMs, [&]() -> std::optional<TCells> {
        const QImage picture = shot();
        const TPlayfield field = ReadPlayfield(picture);
        problem = field.problem;
        if (problem.isEmpty())
            return field.element;
        // The key is typed only when the pause screen is recognised, so that a half-painted window
        // or a running game does not receive it.
        if (PauseScreenProblem(picture).isEmpty()) {
            if (!std::exchange(told, true))
                qInfo("The game paused before its window had the focus; a key resumes it.");
            // A failed key does not end the wait: the next round reads a new picture and replaces
            // this text.
            if (!resume())
                problem = QStringLiteral("could not type the key that resumes");
        }
        return std::nullopt;
    });
}

std::optional<TCells> WaitForPlayfield(const std::function<QImage()>& shot,
                                       const std::function<bool(const TCells&)>& wanted, int timeoutMs,
                                       QString& lastSeen)
{
    return Poll<TCells>(timeoutMs, [&]() -> std::optional<TCells> {
        const TPlayfield field = ReadPlayfield(shot());
        lastSeen = field.problem.isEmpty() ? Describe(field.element) : field.problem;
        // The caller's condition sees only elements read without a problem, so it can count on
        // four cells.
        if (field.problem.isEmpty() && wanted(field.element))
            return field.element;
        return std::nullopt;
    });
}

// Leaves the last reading in m_lastSeen, the cells or the reason there were none, so that a
// timeout can be explained.
std::optional<TCells> TGameOnScreen::WaitForElement(const std::function<bool(const TCells&)>& wanted, int timeoutMs)
{
    return WaitForPlayfield([this] { return Shot(); }, wanted, timeoutMs, m_lastSeen);
}
