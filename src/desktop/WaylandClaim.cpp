#include "desktop/DisplayClaim.h"

#include <QSocketNotifier>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

using TClock = std::chrono::steady_clock;

// Between two looks at a name that a game which is ending still holds.
constexpr auto RetryPause = std::chrono::milliseconds(20);
constexpr int Backlog = 8;
constexpr char Answer[] = "ok\n";

enum class TAsked { Answered, Ending, Refused, Unanswered, Stranger };

// An abstract socket's address: no file, so nothing another user could
// create first or swap; the kernel frees the name with the socket.
struct TAddress {
    sockaddr_un address{};
    socklen_t length{};
};

TAddress AddressOf(const std::string& name)
{
    TAddress a;
    a.address.sun_family = AF_UNIX;
    // sun_path[0] stays 0: the abstract namespace. The name is short and fixed in form.
    std::memcpy(a.address.sun_path + 1, name.data(), name.size());
    a.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return a;
}

// The user and the compositor (its socket's device and inode), so that every
// spelling of the socket's path names the same claim.
std::string ClaimName(const struct stat& compositor)
{
    return "quarrow/" + std::to_string(geteuid()) + "/wayland/" + std::to_string(compositor.st_dev) + ':' +
           std::to_string(compositor.st_ino);
}

bool SameUser(int socket)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid();
}

int MillisecondsUntil(TClock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// A listening socket bound to the name, or -1 with errno set.
int Bind(const TAddress& a)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&a.address), a.length) != 0 || listen(fd, Backlog) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

TAsked AskRunningGame(const TAddress& a, int timeoutMs)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return TAsked::Refused;
    // Refused: bound, not yet listening. EAGAIN: its queue of starts is
    // full. Either way, try again like the others.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&a.address), a.length) != 0) {
        close(fd);
        return TAsked::Refused;
    }
    if (!SameUser(fd)) {
        close(fd);
        return TAsked::Stranger;
    }
    pollfd answer{fd, POLLIN, 0};
    int ready = 0;
    do
        ready = poll(&answer, 1, timeoutMs);
    while (ready < 0 && errno == EINTR);
    char byte = 0;
    const ssize_t count = ready > 0 ? read(fd, &byte, 1) : 0;
    close(fd);
    if (ready == 0)
        return TAsked::Unanswered;
    // Closed without a word: the game stopped listening on its way out.
    return count == 1 ? TAsked::Answered : TAsked::Ending;
}

} // namespace

TWaylandClaim::TWaylandClaim(const std::string& socketPath, int answerTimeoutMs)
{
    struct stat compositor{};
    if (socketPath.empty() || stat(socketPath.c_str(), &compositor) != 0)
        return; // a connection handed down: nothing to name a claim after
    const TAddress address = AddressOf(ClaimName(compositor));

    const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(answerTimeoutMs);
    for (;;) {
        m_listenFd = Bind(address);
        if (m_listenFd >= 0) {
            m_claim = TClaim::First;
            return;
        }
        if (errno != EADDRINUSE)
            return;
        switch (AskRunningGame(address, MillisecondsUntil(deadline))) {
        case TAsked::Answered: m_claim = TClaim::Running; return;
        case TAsked::Unanswered: m_claim = TClaim::Silent; return;
        // Another user took the name first: neither believed nor waited for.
        case TAsked::Stranger: return;
        case TAsked::Ending:
        case TAsked::Refused: break;
        }
        if (TClock::now() >= deadline) {
            m_claim = TClaim::Silent;
            return;
        }
        std::this_thread::sleep_for(RetryPause);
    }
}

TWaylandClaim::~TWaylandClaim()
{
    if (m_listenFd >= 0)
        close(m_listenFd);
}

void TWaylandClaim::Listen(QObject* parent, std::function<void()> onLaunch)
{
    if (m_listenFd < 0)
        return;
    m_onLaunch = std::move(onLaunch);
    auto* notifier = new QSocketNotifier(m_listenFd, QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this] { AnswerLaunches(); });
}

void TWaylandClaim::AnswerLaunches()
{
    for (;;) {
        const int client = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0)
            return; // EAGAIN: all answered; anything else waits for the next call
        // Another user's program gets no answer and moves no window of ours.
        if (SameUser(client)) {
            if (m_onLaunch)
                m_onLaunch();
            [[maybe_unused]] const ssize_t sent = send(client, Answer, sizeof Answer - 1, MSG_NOSIGNAL);
        }
        close(client);
    }
}
