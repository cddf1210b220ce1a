#pragma once
// Places where writing the profile file fails, for the tests of each layer
// that writes it: the profile file itself, the game's record path and the
// window. Each fault is put in place in a temporary folder of its own; the
// set-up names the file to write, which bytes must come through the failed
// write unchanged, and lifts the fault again. Faults made by permission bits
// do not stop root, so root runs their cases as an ordinary user.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>
#include <functional>

#include <sys/resource.h>

enum class TWriteFault {
    ParentIsFile,   // a file where the profile's folder should be
    AncestorIsFile, // a file where the folder above that one should be
    FolderInPlace,  // a folder where the profile file should be
    ReadOnlyFolder, // the folder may be read but not written
    UnreadableFile, // the old file may be written but not read
    NoRoomBeside,   // a name at the length limit: none left for a temporary file beside it
    FileSizeLimit,  // writes beyond the first bytes of a file fail with EFBIG, for root too
    FullFileSystem, // writes fail with ENOSPC: a small file system of its own, filled up
};

class TWriteFaultSetup final {
public:
    // The fault in place, `oldBytes` in whatever stands in the way: the old
    // profile file, the file where a folder should be, or a file inside the
    // folder where the profile should be.
    TWriteFaultSetup(TWriteFault fault, const QByteArray& oldBytes);
    ~TWriteFaultSetup();
    TWriteFaultSetup(const TWriteFaultSetup&) = delete;
    TWriteFaultSetup& operator=(const TWriteFaultSetup&) = delete;

    // Empty when the fault is in place, else why it is not. Unavailable()
    // tells a machine that cannot have the fault (no small file system can be
    // mounted here) from a set-up that broke.
    const QString& Problem() const { return m_problem; }
    bool Unavailable() const { return m_unavailable; }

    // The profile file to write.
    const QString& Path() const { return m_path; }
    // What must come through the failed write unchanged.
    const QString& Watched() const { return m_watched; }
    const QByteArray& WatchedBytes() const { return m_watchedBytes; }
    // Everything in the folder of the file to write and in that of the
    // watched one: a failed write leaves not even a temporary file behind.
    QStringList Entries() const;

    // Just around the failing write: the permission faults and the size limit
    // would stop the test's own reads and writes too. The others are in place
    // from the start.
    bool Arm();
    bool Disarm();
    // The fault gone for good, so that the next write goes through. A name at
    // the length limit stays what it is.
    bool Remove();

private:
    void SetUp(TWriteFault fault, const QByteArray& oldBytes);
    bool Put(const QString& path, const QByteArray& bytes);
    bool MountSmallFileSystem(const QString& folder);
    bool TakeRights();
    bool GiveRightsBack();
    // What the permission faults take rights from: the folder or the file.
    QString Locked() const;
    bool LimitFileSize();
    bool LiftFileSizeLimit();

    TWriteFault m_fault;
    QTemporaryDir m_dir;
    QString m_problem;
    bool m_unavailable{false};
    QString m_path;
    QString m_watched;
    QByteArray m_watchedBytes;
    QString m_mountPoint;
    QString m_filler;
    bool m_armed{false};
    QFile::Permissions m_savedPermissions;
    rlimit m_savedLimit{};
    struct sigaction m_savedAction{};
};

// How a case of a fault ran: here (its outcome is the test's own), or in a
// child process that gave up root, which passed, failed or could not give
// it up.
enum class TFaultRun { Here, ChildPassed, ChildFailed, NoOrdinaryUser };

// Root passes through permission bits: as root, the case of a fault they make
// runs in a child process that has become user and group 65534 (nobody),
// and `body` tells whether it passed. Every other case runs here.
TFaultRun RunAsTheFaultNeeds(TWriteFault fault, const std::function<bool()>& body);
