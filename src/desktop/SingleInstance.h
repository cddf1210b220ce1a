#pragma once
// One game per user and display. The first start on a display holds a lock on
// a file of its own (flock: the kernel lets go of it when the holder dies,
// however it dies, so a killed game never blocks the next start) and listens
// on a socket beside it. A later start finds the lock taken, asks the running
// game through the socket to come to the front, and is told when it has.
// Everything up to the listening is plain POSIX, so a start can decide before
// Qt runs.

#include <functional>
#include <string>

class QObject;

class TSingleInstance final {
public:
    enum class TClaim {
        First,     // this start holds the display
        Running,   // another game holds it and has come to the front
        Silent,    // another game holds it but gave no answer in time
        Unguarded, // the lock file cannot be used: run as if alone
    };

    // Claims the display, waiting up to answerTimeoutMs for a running game's
    // answer, or for a game that is ending to let go.
    TSingleInstance(const std::string& lockPath, const std::string& socketPath, int answerTimeoutMs);
    ~TSingleInstance();
    TSingleInstance(const TSingleInstance&) = delete;
    TSingleInstance& operator=(const TSingleInstance&) = delete;

    TClaim Claim() const { return m_claim; }
    // The lock's descriptor, for a helper process that is to keep the display
    // claimed as long as it lives; -1 unless First.
    int LockDescriptor() const { return m_claim == TClaim::First ? m_lockFd : -1; }

    // From now on each later start calls onLaunch on the event loop's thread
    // and is answered once it returns. The notifier belongs to parent, which
    // must go before this object.
    void Listen(QObject* parent, std::function<void()> onLaunch);

private:
    enum class TAsked { Answered, Ending, Refused, Unanswered };

    bool TryLock() const;
    TAsked AskRunningGame(int timeoutMs) const;
    void ListenForLaunches();
    void AnswerLaunches();

    std::string m_socketPath;
    int m_lockFd{-1};
    int m_listenFd{-1};
    TClaim m_claim{TClaim::Unguarded};
    std::function<void()> m_onLaunch;
};
