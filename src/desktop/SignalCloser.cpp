#include "desktop/SignalCloser.h"

#include <QPointer>
#include <QSocketNotifier>

#include <atomic>
#include <cassert>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int Signals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int SignalCount = sizeof Signals / sizeof Signals[0];

// The handler may only write to the pipe; everything else is done on the GUI
// thread when the read end becomes readable. Lock-free atomics are safe to
// read in a signal handler.
std::atomic<int> g_writeFd{-1};
int g_readFd = -1;
struct sigaction g_previous[SignalCount];
static_assert(std::atomic<int>::is_always_lock_free);

void OnSignal(int signal)
{
    const int savedErrno = errno;
    const int fd = g_writeFd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signal);
        // A full pipe already holds enough to wake the GUI thread: a lost
        // byte only loses a repeat of a request to close.
        [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

TSignalCloser::TSignalCloser(std::function<void(int signal)> onSignal, QObject* parent)
    : QObject(parent)
    , m_onSignal(std::move(onSignal))
{
    assert(g_readFd < 0 && "only one TSignalCloser may exist at a time");

    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("TSignalCloser: cannot create a pipe; signals keep their default action");
        return;
    }
    g_readFd = fds[0];
    g_writeFd.store(fds[1]);

    m_notifier = new QSocketNotifier(g_readFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TSignalCloser::Dispatch);

    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls elsewhere in the program go on as if nothing
    // had happened: the signal is dealt with later, on the event loop.
    action.sa_flags = SA_RESTART;
    // Fails only for a signal that cannot be caught, which these are not.
    for (int i = 0; i < SignalCount; ++i)
        static_cast<void>(sigaction(Signals[i], &action, &g_previous[i]));
}

TSignalCloser::~TSignalCloser()
{
    if (m_notifier == nullptr)
        return;
    for (int i = 0; i < SignalCount; ++i)
        static_cast<void>(sigaction(Signals[i], &g_previous[i], nullptr));
    delete m_notifier;
    m_notifier = nullptr;
    const int writeFd = g_writeFd.exchange(-1);
    close(writeFd);
    close(g_readFd);
    g_readFd = -1;
}

void TSignalCloser::Dispatch()
{
    unsigned char bytes[16];
    const ssize_t count = read(g_readFd, bytes, sizeof bytes);
    if (count <= 0)
        return; // EAGAIN or EINTR: the notifier calls again while data waits.
    // The callback may close the window that owns us.
    const QPointer<TSignalCloser> alive(this);
    for (ssize_t i = 0; i < count && alive && m_onSignal; ++i)
        m_onSignal(bytes[i]);
}
