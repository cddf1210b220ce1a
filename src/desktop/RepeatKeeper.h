#pragma once
// A small process that gives the user's keyboard repeat back when the game
// dies without doing it itself: killed, crashed or ended by the out-of-memory
// killer. The game starts it, its own program under the name quarrow-keeper,
// once it knows the user's repeat and before it sets its own. The keeper
// holds the read end of a pipe whose write end only the game holds, so the
// kernel closes the pipe however the game ends; it holds nothing else of the
// game's, and ignores every signal that can be ignored, so that a signal to
// the whole process group cannot end it first. It sleeps until then, with no
// connection to the display. A clean ending kills it: SIGKILL is the one
// signal it takes. When the pipe closes instead, the game is gone: the keeper
// connects to the display, and under a server grab gives the user's repeat
// back and removes the record, if the record still holds its game's number.

#include "desktop/RepeatRecord.h"

#include <string>
#include <sys/types.h>

class TRepeatKeeper final {
public:
    // Starts `program` (the game's own file; /proc/self/exe) as the keeper of
    // `record` on the X display the toolkit opened as `displayName`.
    TRepeatKeeper(const char* program, const std::string& displayName, const TRepeatRecord& record);
    // Release()
    ~TRepeatKeeper();
    TRepeatKeeper(const TRepeatKeeper&) = delete;
    TRepeatKeeper& operator=(const TRepeatKeeper&) = delete;

    bool Running() const { return m_pid > 0; }
    // Why it is not running, when it could not start.
    const std::string& Problem() const { return m_problem; }
    pid_t ProcessId() const { return m_pid; }
    // The game has given the repeat back itself and removed its record: the
    // keeper ends without touching the display, and is reaped.
    void Release();

private:
    pid_t m_pid{-1};
    int m_link{-1};
    std::string m_problem;
};

// Whether this process was started as a keeper: its name is the keeper's.
bool IsKeeper(int argc, char** argv);
// The keeper's whole life, from its arguments as TRepeatKeeper gives them.
[[noreturn]] void RunKeeper(int argc, char** argv);
