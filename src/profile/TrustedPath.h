#pragma once
// Where the profile file may be read and written: as ssh does with its
// configuration, only where no other account can change what the game
// finds. Every folder on the way from "/", and the folder that holds the file
// even more so, must belong to the user or to root; a folder holding the
// file must be writable by no one else, a folder above it may be only where
// its sticky bit keeps others from renaming what is not theirs (/tmp). A
// symbolic link on the way is followed when it belongs to the user or root,
// so a profile that is the user's own link to the user's own file stays a
// link and is written through; the file itself is checked where it is
// opened (TrustedFile).
//
// The folders are opened one by one and every later step starts from the
// descriptor of the one checked, so a name swapped behind the check changes
// nothing of what is read or written.

#include <QByteArray>
#include <QString>

#include <string>

#include <sys/stat.h>

// A descriptor that closes itself.
class TFd final {
public:
    TFd() = default;
    explicit TFd(int fd) : m_fd(fd) {}
    ~TFd();
    TFd(TFd&& other) noexcept : m_fd(other.Release()) {}
    TFd& operator=(TFd&& other) noexcept;
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;

    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }
    int Release();

private:
    int m_fd{-1};
};

struct TTrustedPlace {
    enum class TState {
        Found,    // folder and name hold; the name may still be missing
        Missing,  // a folder on the way is missing (only when not creating)
        Refused,  // someone else could change it: `problem` says who and where
        Unusable, // not a folder, not absolute, a loop of links, an error
    };
    TState state{TState::Unusable};
    TFd folder;       // the folder that holds the file (O_PATH)
    std::string name; // the file's name in it
    QString problem;  // one line, for Refused
};

// The folder of `path` (an absolute file name, as bytes) and the name there,
// through links to where the file really is. With create, missing folders
// are made, for the user alone (0700).
TTrustedPlace FindTrustedPlace(const QByteArray& path, bool create);

// Whether the file opened as `info` may be read and written over: a regular
// file of the user or root that no one else may write. Empty if so, else the
// one line that says why not.
QString FileProblem(const QByteArray& path, const struct stat& info);
