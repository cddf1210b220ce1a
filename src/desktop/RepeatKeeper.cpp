#include "desktop/RepeatKeeper.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string_view>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr char KeeperName[] = "quarrow-keeper";
// Where the keeper finds its end of the pipe.
constexpr int LinkFd = 3;

std::string Decimal(std::uint64_t value)
{
    return std::to_string(value);
}

template <typename T>
bool ParseDecimal(std::string_view text, T& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// The spawned keeper starts with every signal blocked and at its default,
// whatever the game had set, so that none reaches it before it ignores them.
struct TSpawnSetup {
    explicit TSpawnSetup(int link)
    {
        posix_spawn_file_actions_init(&actions);
        // The game's standard streams (a terminal, a test's pipes) must close
        // when the game ends.
        for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", O_RDWR, 0);
        posix_spawn_file_actions_adddup2(&actions, link, LinkFd);
        posix_spawnattr_init(&attributes);
        sigset_t every;
        sigfillset(&every);
        posix_spawnattr_setsigmask(&attributes, &every);
        posix_spawnattr_setsigdefault(&attributes, &every);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~TSpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    TSpawnSetup(const TSpawnSetup&) = delete;
    TSpawnSetup& operator=(const TSpawnSetup&) = delete;

    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
};

// --- In the keeper process: no Qt, and _exit, never exit. ---

// Ctrl+C, a hang-up of the terminal and a service manager's stop reach the
// whole process group, and so may any other signal: the game ends on them,
// in order or not, and the keeper stays until its work is done. Only SIGKILL
// (and SIGSTOP, which ends nothing) cannot be ignored. The C library keeps
// two real-time signals for itself; it acts on them only when they come from
// the process itself.
void IgnoreSignals()
{
    for (int s = 1; s < NSIG; ++s)
        if (s != SIGKILL && s != SIGSTOP)
            static_cast<void>(signal(s, SIG_IGN));
    sigset_t none;
    sigemptyset(&none);
    static_cast<void>(sigprocmask(SIG_SETMASK, &none, nullptr));
}

// Nothing is ever written to the pipe: it only closes.
void WaitForTheGamesEnd()
{
    for (;;) {
        char byte = 0;
        const ssize_t count = read(LinkFd, &byte, 1);
        if (count == 0 || (count < 0 && errno != EINTR))
            return;
    }
}

// Under a grab, so that a game starting meanwhile reads the record and the
// repeat either before all of this or after it.
void GiveBack(const std::string& displayName, const TRepeatRecord& mine)
{
    xcb_connection_t* c = xcb_connect(displayName.c_str(), nullptr);
    if (xcb_connection_has_error(c) != 0) {
        xcb_disconnect(c);
        return; // the display went with the game: nothing to give back to
    }
    const TX11Atoms atoms = InternAtoms(c);
    const bool xkb = TKeyboardRepeat::UseXkb(c);
    xcb_grab_server(c);
    if (xkb && TakeRecord(c, AskRecord(c, atoms)) == mine) {
        TKeyboardRepeat::Apply(c, mine.user);
        RemoveRecord(c, atoms);
    }
    xcb_ungrab_server(c);
    // Done on the server before the keeper goes.
    Ask(c, xcb_get_input_focus(c), xcb_get_input_focus_reply);
    xcb_disconnect(c);
}

} // namespace

TRepeatKeeper::TRepeatKeeper(const char* program, const std::string& displayName, const TRepeatRecord& record)
{
    int link[2];
    if (pipe2(link, O_CLOEXEC) != 0) {
        m_problem = std::strerror(errno);
        return;
    }
    // Never on the keeper's own number, where dup2 would leave it to close on exec.
    const int readEnd = fcntl(link[0], F_DUPFD_CLOEXEC, LinkFd + 1);
    close(link[0]);
    std::array<std::string, 5> arguments{KeeperName, displayName, Decimal(record.user.delayMs),
                                         Decimal(record.user.intervalMs), Decimal(record.game)};
    std::array<char*, arguments.size() + 1> argv{};
    for (std::size_t i = 0; i < arguments.size(); ++i)
        argv[i] = arguments[i].data();
    int error = readEnd < 0 ? errno : 0;
    if (error == 0) {
        const TSpawnSetup setup(readEnd);
        error = posix_spawn(&m_pid, program, &setup.actions, &setup.attributes, argv.data(), environ);
        close(readEnd);
    }
    if (error != 0) {
        close(link[1]);
        m_pid = -1;
        m_problem = std::strerror(error);
        return;
    }
    m_link = link[1];
}

TRepeatKeeper::~TRepeatKeeper()
{
    Release();
}

void TRepeatKeeper::Release()
{
    if (m_pid <= 0)
        return;
    // Killed before the pipe closes: a keeper that saw it close would go to
    // the display for nothing.
    kill(m_pid, SIGKILL);
    close(m_link);
    m_link = -1;
    while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
}

bool IsKeeper(int argc, char** argv)
{
    return argc > 0 && std::string_view(argv[0]) == KeeperName;
}

void RunKeeper(int argc, char** argv)
{
    IgnoreSignals();
    // Only the pipe stays: nothing else of the game's is held open here.
    close_range(LinkFd + 1, ~0U, 0);
    // For ps and top; the file's own name is the game's.
    prctl(PR_SET_NAME, KeeperName);
    TRepeatRecord mine;
    if (argc != 5 || !ParseDecimal(argv[2], mine.user.delayMs) || !ParseDecimal(argv[3], mine.user.intervalMs) ||
        !ParseDecimal(argv[4], mine.game))
        _exit(2);
    WaitForTheGamesEnd();
    GiveBack(argv[1], mine);
    _exit(0);
}
