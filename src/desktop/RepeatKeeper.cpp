#include "desktop/RepeatKeeper.h"

#include "desktop/RepeatRecord.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace {

constexpr std::size_t LongestOrder = 64;
// How long a clean ending waits for the keeper to end.
constexpr int ReleaseWaitMs = 1000;

// --- In the keeper process: Xlib only, no Qt, and _exit, never exit: the
// game's atexit handlers and stdio buffers are the game's business. ---

// Ctrl+C, a hang-up of the terminal and a service manager's stop reach the
// whole process group, and so may any other signal: the game ends on them,
// in order or not, and the keeper stays until its work is done. Only SIGKILL
// (and SIGSTOP, which ends nothing) cannot be ignored.
bool Ignorable(int s)
{
    return s != SIGKILL && s != SIGSTOP;
}

// Every signal stays blocked from before the fork until the keeper ignores
// it, so that none reaches the keeper with a handler of the game's. The C
// library keeps two real-time signals for itself and refuses to let go of
// them; it acts on them only when they come from the process itself.
void IgnoreSignals()
{
    for (int s = 1; s < NSIG; ++s)
        if (Ignorable(s))
            static_cast<void>(signal(s, SIG_IGN));
    sigset_t none;
    sigemptyset(&none);
    static_cast<void>(sigprocmask(SIG_SETMASK, &none, nullptr));
}

void CloseRange(unsigned first, unsigned last)
{
    if (first > last || close_range(first, last, 0) == 0)
        return;
    // Kernels before 5.9: one by one, up to the limit of open files.
    const long limit = sysconf(_SC_OPEN_MAX);
    const unsigned end = std::min(last, limit > 0 ? static_cast<unsigned>(limit - 1) : 1023u);
    for (unsigned fd = first; fd <= end; ++fd)
        close(static_cast<int>(fd));
}

// Above the standard streams, which are about to become /dev/null.
int AboveStandardStreams(int fd)
{
    return fd >= 0 && fd <= STDERR_FILENO ? fcntl(fd, F_DUPFD, STDERR_FILENO + 1) : fd;
}

// The keeper keeps the link and the held descriptor only: the game's pipes
// and sockets, a terminal or a test's output among them, must close when the
// game ends.
void KeepOnly(int& link, int& held)
{
    link = AboveStandardStreams(link);
    held = AboveStandardStreams(held);
    const int null = open("/dev/null", O_RDWR);
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream)
        if (null < 0 || dup2(null, stream) < 0)
            close(stream); // whatever they were, they are the game's

    const unsigned a = static_cast<unsigned>(std::min(link, held < 0 ? link : held));
    const unsigned b = static_cast<unsigned>(std::max(link, held));
    CloseRange(STDERR_FILENO + 1, a - 1);
    CloseRange(a + 1, b - 1);
    CloseRange(b + 1, ~0u);
}

int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// Xlib must not return from here: it would exit() the process.
int LeaveWithServer(Display*)
{
    _exit(0);
}

Display* OpenDisplay(const std::string& name)
{
    XSetErrorHandler(IgnoreXError);
    XSetIOErrorHandler(LeaveWithServer);
    Display* display = XOpenDisplay(name.c_str());
    int opcode = 0;
    int eventBase = 0;
    int errorBase = 0;
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    if (display != nullptr && !XkbQueryExtension(display, &opcode, &eventBase, &errorBase, &major, &minor)) {
        XCloseDisplay(display);
        return nullptr;
    }
    return display;
}

// The server sends some events unasked (a changed keyboard mapping); read
// them, and notice a server that has gone.
void Drain(Display* display)
{
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
    }
}

// Until the game has said something or is gone; meanwhile the X connection,
// once there is one, is kept alive.
void WaitForLink(int link, Display* display)
{
    for (;;) {
        pollfd watched[2] = {{link, POLLIN, 0}, {display != nullptr ? ConnectionNumber(display) : -1, POLLIN, 0}};
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            _exit(1);
        }
        if (watched[1].revents != 0)
            Drain(display);
        if (watched[0].revents != 0)
            return;
    }
}

[[noreturn]] void GiveBack(Display* display, TRepeatRate user)
{
    XkbSetAutoRepeatRate(display, XkbUseCoreKbd, user.delayMs, user.intervalMs);
    TRepeatRecord(display).Remove();
    // Done on the server before the claim on the display goes with this
    // process: the next game reads what the user had.
    XSync(display, False);
    _exit(0);
}

[[noreturn]] void Keep(int link, int held, const std::string& displayName)
{
    IgnoreSignals();
    // Only a name for ps and top to show.
    static_cast<void>(prctl(PR_SET_NAME, "quarrow-keeper"));
    KeepOnly(link, held);

    TKeeperOrders orders;
    Display* display = nullptr;
    for (;;) {
        WaitForLink(link, display);
        char bytes[LongestOrder];
        const ssize_t count = read(link, bytes, sizeof bytes);
        if (count < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (count > 0) {
            orders.Take(std::string_view(bytes, static_cast<std::size_t>(count)));
            if (orders.Released())
                _exit(0);
            // Nothing to keep without a display to give it back to.
            if (orders.Armed() && display == nullptr && (display = OpenDisplay(displayName)) == nullptr)
                _exit(0);
            continue;
        }
        // The game's end of the link has closed without its word: it is gone.
        if (orders.RestoreOnSilence())
            GiveBack(display, *orders.Armed());
        _exit(0);
    }
}

} // namespace

TRepeatKeeper::TRepeatKeeper(const std::string& displayName, int heldFd)
{
    int link[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, link) != 0)
        return;
    sigset_t every;
    sigfillset(&every);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &every, &previous);
    const pid_t pid = fork();
    if (pid == 0) {
        close(link[0]);
        Keep(link[1], heldFd, displayName);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    close(link[1]);
    if (pid < 0) {
        close(link[0]);
        return;
    }
    m_link = link[0];
    m_pid = pid;
    // glibc 2.36 declares pidfd_open without C linkage: the system call itself.
    m_pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

TRepeatKeeper::~TRepeatKeeper()
{
    Release();
}

bool TRepeatKeeper::Arm(TRepeatRate user)
{
    return Tell(TKeeperOrders::ArmOrder(user));
}

void TRepeatKeeper::Release()
{
    if (m_link < 0)
        return;
    static_cast<void>(Tell(TKeeperOrders::ReleaseOrder()));
    close(m_link);
    m_link = -1;
    // It ends at once: a moment's wait, so that a game that has ended leaves
    // nothing behind, and then it is reaped.
    if (m_pidFd >= 0) {
        pollfd ended{m_pidFd, POLLIN, 0};
        while (poll(&ended, 1, ReleaseWaitMs) < 0 && errno == EINTR) {
        }
        close(m_pidFd);
        m_pidFd = -1;
    }
    static_cast<void>(waitpid(m_pid, nullptr, WNOHANG));
    m_pid = -1;
}

bool TRepeatKeeper::Tell(const std::string& order) const
{
    if (m_link < 0)
        return false;
    ssize_t sent = 0;
    do
        sent = send(m_link, order.data(), order.size(), MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(order.size());
}

void TKeeperOrders::Take(std::string_view bytes)
{
    for (const char c : bytes) {
        if (c == '\n') {
            if (!m_overlong)
                TakeLine(m_line);
            m_line.clear();
            m_overlong = false;
        } else if (m_line.size() < LongestOrder) {
            m_line += c;
        } else {
            m_overlong = true;
        }
    }
}

void TKeeperOrders::TakeLine(std::string_view line)
{
    constexpr std::string_view Arm = "arm ";
    if (line == "release")
        m_released = true;
    else if (line.starts_with(Arm))
        if (const std::optional<TRepeatRate> user = ParseRepeat(line.substr(Arm.size())))
            m_armed = user;
}

std::string TKeeperOrders::ArmOrder(TRepeatRate user)
{
    return "arm " + RepeatText(user);
}

std::string TKeeperOrders::ReleaseOrder()
{
    return "release\n";
}
