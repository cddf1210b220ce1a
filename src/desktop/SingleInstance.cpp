#include "desktop/SingleInstance.h"

#include <QSocketNotifier>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

using TClock = std::chrono::steady_clock;

// Between two looks at a lock that a game which is ending still holds.
constexpr auto RetryPause = std::chrono::milliseconds(20);
constexpr int Backlog = 8;
constexpr char Answer[] = "ok\n";

sockaddr_un AddressOf(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The caller has made sure that the path fits (FilesOf).
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

int MillisecondsUntil(TClock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

} // namespace

TSingleInstance::TSingleInstance(const std::string& lockPath, const std::string& socketPath, int answerTimeoutMs)
    : m_socketPath(socketPath)
{
    m_lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (m_lockFd < 0)
        return;

    const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(answerTimeoutMs);
    for (;;) {
        if (TryLock()) {
            m_claim = TClaim::First;
            ListenForLaunches();
            return;
        }
        if (errno != EWOULDBLOCK)
            return; // a lock that cannot be taken at all: run unguarded
        switch (AskRunningGame(MillisecondsUntil(deadline))) {
        case TAsked::Answered: m_claim = TClaim::Running; return;
        case TAsked::Unanswered: m_claim = TClaim::Silent; return;
        // The holder is a game on its way out, or what it left to watch over
        // the desktop: it lets go within moments.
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

TSingleInstance::~TSingleInstance()
{
    if (m_listenFd >= 0) {
        close(m_listenFd);
        unlink(m_socketPath.c_str());
    }
    if (m_lockFd >= 0)
        close(m_lockFd);
}

bool TSingleInstance::TryLock() const
{
    int result = 0;
    do
        result = flock(m_lockFd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

TSingleInstance::TAsked TSingleInstance::AskRunningGame(int timeoutMs) const
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return TAsked::Refused;
    const sockaddr_un address = AddressOf(m_socketPath);
    // Refused or missing: nobody listens, so the holder is not a running game.
    // EAGAIN: its queue of starts is full; try again like the others.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return TAsked::Refused;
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

void TSingleInstance::ListenForLaunches()
{
    unlink(m_socketPath.c_str()); // left by a game that was killed
    m_listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listenFd < 0)
        return;
    const sockaddr_un address = AddressOf(m_socketPath);
    if (bind(m_listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(m_listenFd, Backlog) != 0) {
        close(m_listenFd);
        m_listenFd = -1;
    }
}

void TSingleInstance::Listen(QObject* parent, std::function<void()> onLaunch)
{
    if (m_listenFd < 0)
        return;
    m_onLaunch = std::move(onLaunch);
    auto* notifier = new QSocketNotifier(m_listenFd, QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this] { AnswerLaunches(); });
}

void TSingleInstance::AnswerLaunches()
{
    for (;;) {
        const int client = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0)
            return; // EAGAIN: all answered; anything else waits for the next call
        if (m_onLaunch)
            m_onLaunch();
        [[maybe_unused]] const ssize_t sent = send(client, Answer, sizeof Answer - 1, MSG_NOSIGNAL);
        close(client);
    }
}
