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
    QFile filler(path);
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray block(512, 'x');
    while (filler.write(block) == block.size()) {
    }
    return filler.write("x", 1) != 1;
}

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
    Disarm();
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
        m_watched = m_path + QStringLiteral("/inside.txt");
        if (!QDir().mkpath(m_path))
            m_problem = QStringLiteral("cannot make the folder ") + m_path;
        else
            Put(m_watched, oldBytes);
        break;
    case TWriteFault::ReadOnlyFolder:
        m_path = m_watched = m_dir.filePath(QStringLiteral("locked/")) + ProfileName;
        if (!QDir().mkpath(m_dir.filePath(QStringLiteral("locked"))))
            m_problem = QStringLiteral("cannot make the folder to lock");
        else
            Put(m_path, oldBytes);
        break;
    case TWriteFault::NoRoomBeside:
        // 255 characters, the most a name may have on the usual file systems.
        m_path = m_watched = m_dir.filePath(QString(251, QLatin1Char('q')) + QStringLiteral(".ini"));
        Put(m_path, oldBytes);
        break;
    case TWriteFault::UnreadableFile:
    case TWriteFault::FileSizeLimit:
        m_path = m_watched = m_dir.filePath(ProfileName);
        Put(m_path, oldBytes);
        break;
    case TWriteFault::FullFileSystem: {
        const QString folder = m_dir.filePath(QStringLiteral("small"));
        if (!MountSmallFileSystem(folder))
            return;
        m_path = m_watched = folder + QLatin1Char('/') + ProfileName;
        m_filler = folder + QStringLiteral("/filler");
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
        m_unavailable = true;
        return false;
    }
    m_mountPoint = folder;
    return true;
}

QStringList TWriteFaultSetup::Entries() const
{
    QStringList entries;
    for (const QString& folder : {QFileInfo(m_path).absolutePath(), QFileInfo(m_watched).absolutePath()}) {
        const QDir dir(folder);
        for (const QString& name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            entries << dir.filePath(name);
    }
    entries.removeDuplicates();
    return entries;
}

bool TWriteFaultSetup::Arm()
{
    if (m_armed)
        return true;
    switch (m_fault) {
    case TWriteFault::ReadOnlyFolder:
    case TWriteFault::UnreadableFile: {
        const QString locked = m_fault == TWriteFault::ReadOnlyFolder ? QFileInfo(m_path).absolutePath() : m_path;
        m_savedPermissions = QFile::permissions(locked);
        const QFile::Permissions allowed = m_fault == TWriteFault::ReadOnlyFolder
                                               ? QFile::ReadOwner | QFile::ExeOwner
                                               : QFile::WriteOwner;
        m_armed = QFile::setPermissions(locked, allowed);
        return m_armed;
    }
    case TWriteFault::FileSizeLimit: {
        // The signal that would end the process is ignored meanwhile: the
        // write then fails with EFBIG, as writes to a full disk fail.
        if (getrlimit(RLIMIT_FSIZE, &m_savedLimit) != 0)
            return false;
        struct sigaction ignore{};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &m_savedAction);
        rlimit tiny = m_savedLimit;
        tiny.rlim_cur = 8;
        m_armed = setrlimit(RLIMIT_FSIZE, &tiny) == 0;
        if (!m_armed)
            sigaction(SIGXFSZ, &m_savedAction, nullptr);
        return m_armed;
    }
    case TWriteFault::ParentIsFile:
    case TWriteFault::AncestorIsFile:
    case TWriteFault::FolderInPlace:
    case TWriteFault::NoRoomBeside:
    case TWriteFault::FullFileSystem:
        return true;
    }
    return false;
}

bool TWriteFaultSetup::Disarm()
{
    if (!m_armed)
        return true;
    m_armed = false;
    if (m_fault == TWriteFault::FileSizeLimit) {
        const bool restored = setrlimit(RLIMIT_FSIZE, &m_savedLimit) == 0;
        sigaction(SIGXFSZ, &m_savedAction, nullptr);
        return restored;
    }
    const QString locked = m_fault == TWriteFault::ReadOnlyFolder ? QFileInfo(m_path).absolutePath() : m_path;
    return QFile::setPermissions(locked, m_savedPermissions);
}

bool TWriteFaultSetup::Remove()
{
    switch (m_fault) {
    case TWriteFault::ParentIsFile:
    case TWriteFault::AncestorIsFile:
        return QFile::remove(m_watched);
    case TWriteFault::FolderInPlace:
        return QDir(m_path).removeRecursively();
    case TWriteFault::FullFileSystem:
        return QFile::remove(m_filler);
    case TWriteFault::ReadOnlyFolder:
    case TWriteFault::UnreadableFile:
    case TWriteFault::FileSizeLimit:
        return Disarm();
    case TWriteFault::NoRoomBeside:
        return false;
    }
    return false;
}

TFaultRun RunAsTheFaultNeeds(TWriteFault fault, const std::function<bool()>& body)
{
    if (!MadeByPermissions(fault) || geteuid() != 0) {
        body();
        return TFaultRun::Here;
    }
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0)
        return TFaultRun::ChildFailed;
    if (child == 0) {
        alarm(60);
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            _exit(77);
        const bool passed = body();
        std::fflush(stdout);
        _exit(passed ? 0 : 1);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return TFaultRun::ChildFailed;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        return TFaultRun::NoOrdinaryUser;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? TFaultRun::ChildPassed : TFaultRun::ChildFailed;
}
