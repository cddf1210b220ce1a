/*
 * Each fault is built in two stages. The constructor lays out the files in a temporary folder and
 * settles which path to write and which bytes to watch; Arm() then adds the faults that would
 * hinder the test as well, and Disarm() takes them back. Remove() clears the obstacle for a later
 * write, and the destructor disarms and unmounts before the temporary folder is deleted.
 * RunAsTheFaultNeeds stands apart from the set-up: it decides whether a case runs in this process
 * or in a forked child without root's rights.
 */
#include "testkit/WriteFaults.h"

#include "testkit/FileBytes.h"
#include "testkit/GameFixture.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

#include <grp.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Writes until the file system is full to the last byte.
bool FillUp(const QString& path)
{
    // Unbuffered, so that each write reaches the file system and its result tells at once whether
    // there was room.
    QFile filler(path);
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray block(512, 'x');
    while (filler.write(block) == block.size()) {
    }
    // The loop ends when a whole block no longer fits, which may still leave room for less. Only
    // when a single byte is refused too is the file system full.
    return filler.write("x", 1) != 1;
}

// Decides two things: whether Arm() works by changing permissions, and whether root must hand the
// case to a child.
bool MadeByPermissions(TWriteFault fault)
{
    return fault == TWriteFault::ReadOnlyFolder || fault == TWriteFault::UnreadableFile;
}

} // namespace

TWriteFaultSetup::TWriteFaultSetup(TWriteFault fault, const QByteArray& oldBytes) : m_fault(fault)
{
    if (!m_dir.isValid()) {
        m_problem = QStringLiteral("no temporary folder: ") + m_dir.errorString();
        return;
    }
    SetUp(fault, oldBytes);
}

TWriteFaultSetup::~TWriteFaultSetup()
{
    // Rights and limits come back first: the member m_dir deletes its folder after this body, and
    // cannot empty one that is still locked.
    Disarm();
    // Set only once a mount succeeded. A detached mount leaves the folder at once, even if a file
    // on it is still open.
    if (!m_mountPoint.isEmpty())
        umount2(QFile::encodeName(m_mountPoint).constData(), MNT_DETACH);
}

void TWriteFaultSetup::SetUp(TWriteFault fault, const QByteArray& oldBytes)
{
    m_watchedBytes = oldBytes;
    switch (fault) {
    case TWriteFault::ParentIsFile:
        m_watched = m_dir.filePath(QStringLiteral("quarrow"));
        m_path = m_watched + QLatin1Char('/') + ProfileName;
        Put(m_watched, oldBytes);
        break;
    case TWriteFault::AncestorIsFile:
        m_watched = m_dir.filePath(QStringLiteral("config"));
        m_path = m_watched + QStringLiteral("/quarrow/") + ProfileName;
        Put(m_watched, oldBytes);
        break;
    case TWriteFault::FolderInPlace:
        m_path = m_dir.filePath(ProfileName);
        // The file inside shows whether a failed write emptied or replaced the folder.
        m_watched = m_path + QStringLiteral("/inside.txt");
        if (!QDir().mkpath(m_path))
            m_problem = QStringLiteral("cannot make the folder ") + m_path;
        else
            Put(m_watched, oldBytes);
        break;
    case TWriteFault::ReadOnlyFolder: {
        const QString folder = m_dir.filePath(QStringLiteral("locked"));
        m_path = m_watched = folder + QLatin1Char('/') + ProfileName;
        if (!QDir().mkpath(folder))
            m_problem = QStringLiteral("cannot make the folder ") + folder;
        else
            Put(m_path, oldBytes);
        break;
    }
    case TWriteFault::NoRoomBeside:
        // 255 characters, the most a name may have on the usual file systems.
        m_path = m_watched = m_dir.filePath(QString(251, QLatin1Char('q')) + QStringLiteral(".ini"));
        Put(m_path, oldBytes);
        break;
    case TWriteFault::UnreadableFile:
    // Both start as an ordinary readable, writable file; the fault comes with Arm().
    case TWriteFault::FileSizeLimit:
        m_path = m_watched = m_dir.filePath(ProfileName);
        Put(m_path, oldBytes);
        break;
    case TWriteFault::FullFileSystem: {
        const QString folder = m_dir.filePath(QStringLiteral("small"));
        // On failure the problem is already recorded, and m_path stays empty.
        if (!MountSmallFileSystem(folder))
            return;
        m_path = m_watched = folder + QLatin1Char('/') + ProfileName;
        m_filler = folder + QStringLiteral("/filler");
        // The old bytes go in before the filler, as there is no room for them afterwards.
        if (Put(m_path, oldBytes) && !FillUp(m_filler))
            m_problem = QStringLiteral("cannot fill up ") + folder;
        break;
    }
    }
}

bool TWriteFaultSetup::Put(const QString& path, const QByteArray& bytes)
{
    if (WriteBytes(path, bytes))
        return true;
    m_problem = QStringLiteral("cannot write ") + path;
    return false;
}

bool TWriteFaultSetup::MountSmallFileSystem(const QString& folder)
{
    if (!QDir().mkpath(folder)) {
        m_problem = QStringLiteral("cannot make the folder ") + folder;
        return false;
    }
    if (mount("quarrow-test", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
              "size=16k,mode=0700") != 0) {
        m_problem = QStringLiteral("cannot mount a small tmpfs here (needs root where mounting is allowed)");
        // Tells a machine that refuses the mount from a set-up that broke, such as a folder that
        // could not be made.
        m_unavailable = true;
        return false;
    }
    m_mountPoint = folder;
    return true;
}

QStringList TWriteFaultSetup::Entries() const
{
    QStringList entries;
    // The two folders are often the same, hence the removal of duplicates below. For FolderInPlace
    // they differ: the temporary folder, and the folder standing in the profile's place.
    for (const QString& folder : {QFileInfo(m_path).absolutePath(), QFileInfo(m_watched).absolutePath()}) {
        const QDir dir(folder);
        // Hidden entries count too, since temporary files often have names that begin with a dot.
        const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
        for (const QString& name : dir.entryList(all))
            entries << dir.filePath(name);
    }
    entries.removeDuplicates();
    return entries;
}

bool TWriteFaultSetup::Arm()
{
    // Arming twice must not save the state twice: the second time it would save the reduced rights
    // or the tiny limit as the ones to restore.
    if (m_armed)
        return true;
    if (MadeByPermissions(m_fault))
        m_armed = TakeRights();
    else if (m_fault == TWriteFault::FileSizeLimit)
        m_armed = LimitFileSize();
    else
        return true; // in place from the start
    return m_armed;
}

bool TWriteFaultSetup::Disarm()
{
    // Nothing to undo counts as success, so the destructor may call this after the test has
    // already disarmed or removed the fault.
    if (!m_armed)
        return true;
    m_armed = false;
    return m_fault == TWriteFault::FileSizeLimit ? LiftFileSizeLimit() : GiveRightsBack();
}

// The folder keeps reading and listing, the file only writing.
bool TWriteFaultSetup::TakeRights()
{
    m_savedPermissions = QFile::permissions(Locked());
    // The whole set of bits is replaced, not reduced: the folder ends up as 0500, the file as
    // 0200.
    return QFile::setPermissions(Locked(), m_fault == TWriteFault::ReadOnlyFolder ? QFile::ReadOwner | QFile::ExeOwner
                                                                                  : QFile::WriteOwner);
}

bool TWriteFaultSetup::GiveRightsBack()
{
    return QFile::setPermissions(Locked(), m_savedPermissions);
}

QString TWriteFaultSetup::Locked() const
{
    return m_fault == TWriteFault::ReadOnlyFolder ? QFileInfo(m_path).absolutePath() : m_path;
}

// The signal that would end the process is ignored meanwhile: the write then
// fails with EFBIG, as writes to a full disk fail.
bool TWriteFaultSetup::LimitFileSize()
{
    if (getrlimit(RLIMIT_FSIZE, &m_savedLimit) != 0)
        return false;
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    // Ignored before the limit is set and restored after it is lifted, so that no write meets the
    // limit while the signal can still end the process.
    sigaction(SIGXFSZ, &ignore, &m_savedAction);
    rlimit tiny = m_savedLimit;
    // Only the soft limit drops; the hard one stays, so the old value can be set again without
    // root. Writing 20 bytes to a new file puts down 8, and the next write fails. The limit holds
    // for the whole process, including a log file the test writes to.
    tiny.rlim_cur = 8;
    if (setrlimit(RLIMIT_FSIZE, &tiny) == 0)
        return true;
    sigaction(SIGXFSZ, &m_savedAction, nullptr);
    return false;
}

bool TWriteFaultSetup::LiftFileSizeLimit()
{
    const bool lifted = setrlimit(RLIMIT_FSIZE, &m_savedLimit) == 0;
    sigaction(SIGXFSZ, &m_savedAction, nullptr);
    return lifted;
}

bool TWriteFaultSetup::Remove()
{
    switch (m_fault) {
    case TWriteFault::ParentIsFile:
    case TWriteFault::AncestorIsFile: return QFile::remove(m_watched);
    case TWriteFault::FolderInPlace: return QDir(m_path).removeRecursively();
    // Deleting the filler gives its room back; the old profile stays where it is.
    case TWriteFault::FullFileSystem: return QFile::remove(m_filler);
    case TWriteFault::ReadOnlyFolder:
    case TWriteFault::UnreadableFile:
    case TWriteFault::FileSizeLimit: return Disarm();
    case TWriteFault::NoRoomBeside: return false;
    }
    return false;
}

TFaultRun RunAsTheFaultNeeds(TWriteFault fault, const std::function<bool()>& body)
{
    if (!MadeByPermissions(fault) || geteuid() != 0) {
        // The result is dropped because a failed check has already marked the test in this
        // process.
        body();
        return TFaultRun::Here;
    }
    // Text still in the buffer would be copied into the child and printed twice.
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0)
        return TFaultRun::ChildFailed;
    if (child == 0) {
        // A child that hangs is ended by SIGALRM after a minute, so the parent's wait below ends
        // too.
        alarm(60);
        // The user goes last: once it has changed, the process may no longer change its groups.
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            _exit(77);
        const bool passed = body();
        std::fflush(stdout);
        // Leaves without the exit handlers and static destructors inherited from the parent, which
        // is why stdout is flushed by hand above.
        _exit(passed ? 0 : 1);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return TFaultRun::ChildFailed;
    // 77 is kept for a child that could not give up root; a failed body exits with 1. A child
    // ended by a signal counts as failed.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        return TFaultRun::NoOrdinaryUser;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? TFaultRun::ChildPassed : TFaultRun::ChildFailed;
}
