#include "desktop/QtPlatform.h"

#include <QGuiApplication>

#include <array>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

// Xlib's macros (Bool, Status, None...) clash with Qt's names: include last.
#include <X11/Xlib.h>

namespace {

// While the application is being created. A message handler and a signal
// handler take no object of ours, so what they need lives here.
std::vector<TToolkitMessage> g_said;
QtMessageHandler g_previous = nullptr;
int g_stderr = -1;
int g_held = -1;
// Made before the alarm is set: the signal handler only writes it.
std::string g_noAnswerLine;

void WriteAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t written = write(fd, text.data(), text.size());
        if (written <= 0)
            return;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

void GiveUpWaiting(int)
{
    WriteAll(g_stderr, g_noAnswerLine);
    _exit(1);
}

void SayNoDisplay()
{
    WriteAll(g_stderr, "quarrow: " + NoDisplayLine(g_said) + '\n');
}

void Hold(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    g_said.push_back({QString::fromLatin1(context.category), text});
    // Qt's Wayland platform ends the program itself (_exit) right after
    // saying that its connection broke.
    if (type == QtFatalMsg || text.startsWith(QLatin1String("The Wayland connection"))) {
        SayNoDisplay();
        _exit(1);
    }
    g_previous(type, context, text);
}

// The text between `open` and the next `close` after it; empty if none.
QString Between(const QString& text, QLatin1Char open, QLatin1Char close)
{
    const qsizetype from = text.indexOf(open);
    const qsizetype to = from < 0 ? -1 : text.indexOf(close, from + 1);
    return to < 0 ? QString() : text.mid(from + 1, to - from - 1);
}

// One failure of what Qt tried, in the program's words; empty for a
// message that is none.
QString Reason(const QString& text)
{
    const QLatin1String noX("could not connect to display");
    if (text.startsWith(noX)) {
        const QString name = text.mid(noX.size()).trimmed();
        return name.isEmpty() ? QStringLiteral("no X display (DISPLAY is not set)")
                              : QStringLiteral("cannot open display ") + name;
    }
    if (text.startsWith(QLatin1String("Failed to create wl_display"))) {
        // Where libwayland looked, as it looks: a relative name is in the
        // runtime folder.
        const QString name = qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0"));
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        const QString why = Between(text, QLatin1Char('('), QLatin1Char(')'));
        const QString detail = name.startsWith(QLatin1Char('/')) ? name + QStringLiteral(": ") + why
                               : runtime.isEmpty()               ? QStringLiteral("XDG_RUNTIME_DIR is not set")
                                                   : runtime + QLatin1Char('/') + name + QStringLiteral(": ") + why;
        return QStringLiteral("cannot open Wayland display ") + name + QStringLiteral(" (") + detail + ')';
    }
    if (text.startsWith(QLatin1String("Could not find the Qt platform plugin")))
        return QStringLiteral("no platform named ") + Between(text, QLatin1Char('"'), QLatin1Char('"'));
    return {};
}

} // namespace

std::optional<TQtX11> QtX11()
{
    const auto* application = qGuiApp;
    if (application == nullptr)
        return std::nullopt;
    const auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr || x11->display() == nullptr)
        return std::nullopt;
    return TQtX11{XDisplayString(x11->display()), x11->display(), x11->connection()};
}

bool QtOnWayland()
{
    // "wayland", "wayland-egl", "wayland-brcm"..., spelled as the user spelled it.
    return qGuiApp != nullptr &&
           QGuiApplication::platformName().startsWith(QLatin1String("wayland"), Qt::CaseInsensitive);
}

TDisplayOpening::TDisplayOpening()
{
    // The libraries below Qt (libwayland) write to the standard error
    // themselves: held in memory until it is known whether Qt failed.
    g_stderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    g_held = memfd_create("quarrow-held-stderr", MFD_CLOEXEC);
    if (g_stderr >= 0 && g_held >= 0)
        dup2(g_held, STDERR_FILENO);
    g_noAnswerLine = "quarrow: no answer from the display within " + std::to_string(AnswerTimeoutS) +
                     " s (another program may be holding it)\n";
    g_previous = qInstallMessageHandler(Hold);
    std::signal(SIGALRM, GiveUpWaiting);
    alarm(AnswerTimeoutS);
}

TDisplayOpening::~TDisplayOpening()
{
    alarm(0);
    std::signal(SIGALRM, SIG_DFL);
    qInstallMessageHandler(g_previous);
    g_said.clear();
    if (g_stderr < 0 || g_held < 0)
        return;
    std::fflush(stderr);
    dup2(g_stderr, STDERR_FILENO);
    std::array<char, 4096> buffer{};
    lseek(g_held, 0, SEEK_SET);
    for (ssize_t count; (count = read(g_held, buffer.data(), buffer.size())) > 0;)
        WriteAll(STDERR_FILENO, std::string_view(buffer.data(), static_cast<std::size_t>(count)));
    close(g_held);
    close(g_stderr);
    g_held = g_stderr = -1;
}

std::string NoDisplayLine(const std::vector<TToolkitMessage>& said)
{
    QStringList reasons;
    for (const TToolkitMessage& message : said)
        if (const QString reason = Reason(message.text); !reason.isEmpty())
            reasons << reason;
    if (reasons.isEmpty() && !said.empty())
        reasons << said.back().text.section(QLatin1Char('\n'), 0, 0);
    return OneLine(reasons.join(QStringLiteral("; ")).toStdString());
}

std::string OneLine(std::string_view text)
{
    static constexpr char Hex[] = "0123456789abcdef";
    std::string line;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\\')
            line += "\\\\";
        else if (byte == '\n')
            line += "\\n";
        else if (byte == '\t')
            line += "\\t";
        else if (byte < 0x20 || byte == 0x7f)
            line += std::string("\\x") + Hex[byte >> 4] + Hex[byte & 0xf];
        else
            line += c;
    }
    return line;
}
