/*
 * Resolves an absolute path one name at a time, starting from "/" and looking each name up
 * relative to the descriptor of the last folder that passed the owner and mode check. The names
 * wait in a queue: a step takes the front one, and a link or a newly made folder puts names back
 * there. Steps return false to end the walk, on success as on failure, and leave the outcome in
 * members. Only a Found outcome hands the folder's descriptor and the file's name to the caller.
 * An already opened file gets the same check through FileProblem.
 */
#include "profile/TrustedPath.h"

#include <QFile>

#include <cerrno>
#include <deque>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// As many links as the kernel follows in one path.
constexpr int MostLinks = 40;

bool IsTrustedOwner(uid_t owner)
{
    return owner == geteuid() || owner == 0;
}

QString Shown(const std::string& path)
{
    // The walk holds the root as an empty string, so that adding "/" and a name gives "/home" and
    // not "//home".
    return QFile::decodeName(QByteArray::fromStdString(path.empty() ? std::string("/") : path));
}

QString Refusal(const QString& what)
{
    return QStringLiteral("quarrow: %1: the best score is neither read from there nor kept there").arg(what);
}

// Empty when no other account can change what `info` describes; a file, or
// a folder that holds the file, allows no writer besides its owner even with
// the sticky bit.
QString Problem(const std::string& path, const struct stat& info, bool holdsFile)
{
    if (!IsTrustedOwner(info.st_uid))
        return Refusal(QStringLiteral("%1 belongs to user %2, not to you").arg(Shown(path)).arg(info.st_uid));
    const bool othersWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    const bool sticky = S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0;
    // A folder of mode 1777 passes further up the path but not as the one that holds the file;
    // mode 0775 is refused in both places.
    if (othersWrite && (holdsFile || !sticky))
        return Refusal(QStringLiteral("others may write to %1").arg(Shown(path)));
    return {};
}

// The names of a path, without the empty ones and ".".
std::deque<std::string> Names(std::string_view path)
{
    // "/a//./b/" gives "a" and "b". A ".." stays in the list, to be looked up from the folder
    // really reached, which after a link may differ from what the text suggests.
    std::deque<std::string> names;
    while (!path.empty()) {
        const std::size_t slash = std::min(path.find('/'), path.size());
        const std::string_view name = path.substr(0, slash);
        if (!name.empty() && name != ".")
            names.emplace_back(name);
        // The last name has no slash after it, so slash + 1 would pass the end of the view.
        path.remove_prefix(std::min(slash + 1, path.size()));
    }
    return names;
}

std::optional<std::string> LinkTarget(int folder, const std::string& name)
{
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = readlinkat(folder, name.c_str(), buffer.data(), buffer.size());
        if (length <= 0)
            return std::nullopt;
        // readlinkat cuts a long target without an error, so a full buffer may hold only part of
        // it: 255 bytes are accepted, 256 are read again with room for 512.
        if (static_cast<std::size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        buffer.resize(2 * buffer.size());
    }
}

TTrustedPlace Outcome(TTrustedPlace::TState state, QString problem = {})
{
    TTrustedPlace place;
    place.state = state;
    place.problem = std::move(problem);
    return place;
}

// Walks the names from the root, opening and checking each folder on the
// way; a link's target takes its place among the names still to walk.
class TWalk {
public:
    TWalk(std::deque<std::string> names, bool create) : m_names(std::move(names)), m_create(create) {}

    TTrustedPlace Result()
    {
        TTrustedPlace place = Run();
        if (place.state == TTrustedPlace::TState::Found) {
            place.folder = std::move(m_folder);
            place.name = std::move(m_name);
        }
        return place;
    }

private:
    TTrustedPlace Run()
    {
        if (m_names.empty() || !EnterRoot())
            return Outcome(m_outcome, m_problem);
        while (!m_names.empty()) {
            std::string name = std::move(m_names.front());
            m_names.pop_front();
            if (!Step(name))
                return Outcome(m_outcome, m_problem);
        }
        return Outcome(m_outcome, m_problem);
    }

    bool Fail(TTrustedPlace::TState state, QString problem = {})
    {
        m_outcome = state;
        m_problem = std::move(problem);
        return false;
    }

    bool Enter(TFd folder, std::string path)
    {
        struct stat info{};
        if (!folder.Valid() || fstat(folder.Get(), &info) != 0 || !S_ISDIR(info.st_mode))
            return Fail(TTrustedPlace::TState::Unusable);
        // The folder's own name has left the queue by now, so one name left means that this folder
        // holds the file. In "/home/me/x.ini" that is "me", while "home" still has two names after
        // it.
        if (QString problem = Problem(path, info, m_names.size() == 1); !problem.isEmpty())
            return Fail(TTrustedPlace::TState::Refused, std::move(problem));
        m_folder = std::move(folder);
        m_path = std::move(path);
        return true;
    }

    bool EnterRoot() { return Enter(TFd(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)), {}); }

    // False when the walk ends: at the file's name, or where it cannot go on.
    bool Step(const std::string& name)
    {
        struct stat info{};
        if (fstatat(m_folder.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return Fail(TTrustedPlace::TState::Unusable);
            // A missing last name still counts as Found, which lets the caller create the file.
            if (m_names.empty())
                return Found(name);
            if (!m_create)
                return Fail(TTrustedPlace::TState::Missing);
            // EEXIST means that something took the name since the lookup; it goes back in the
            // queue and is checked like any other.
            if (mkdirat(m_folder.Get(), name.c_str(), 0700) != 0 && errno != EEXIST)
                return Fail(TTrustedPlace::TState::Unusable);
            m_names.push_front(name); // and look again at what is there now
            return true;
        }
        const std::string path = m_path + '/' + name;
        if (S_ISLNK(info.st_mode))
            return Follow(name, path, info);
        if (m_names.empty())
            return Found(name);
        // O_NOFOLLOW makes the open fail if a link has replaced the folder since fstatat.
        const int next = openat(m_folder.Get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOTDIR && !m_create)
            return Fail(TTrustedPlace::TState::Missing);
        return Enter(TFd(next), path);
    }

    bool Follow(const std::string& name, const std::string& path, const struct stat& info)
    {
        if (!IsTrustedOwner(info.st_uid))
            return Fail(TTrustedPlace::TState::Refused,
                        Refusal(QStringLiteral("%1 belongs to user %2, not to you").arg(Shown(path)).arg(info.st_uid)));
        const std::optional<std::string> target = LinkTarget(m_folder.Get(), name);
        // The count runs over the whole walk, so a loop of links ends at the 41st.
        if (++m_links > MostLinks || !target)
            return Fail(TTrustedPlace::TState::Unusable);
        std::deque<std::string> names = Names(*target);
        m_names.insert(m_names.begin(), names.begin(), names.end());
        if (m_names.empty())
            return Fail(TTrustedPlace::TState::Unusable);
        // A relative target goes on from the folder that holds the link, which is still m_folder.
        // The root is entered after the insert because its check depends on how many names are
        // left.
        return target->starts_with('/') ? EnterRoot() : true;
    }

    bool Found(const std::string& name)
    {
        m_name = name;
        m_outcome = TTrustedPlace::TState::Found;
        return false;
    }

private:
    std::deque<std::string> m_names;
    bool m_create;
    TFd m_folder;
    std::string m_path; // as walked, for what is said
    std::string m_name;
    int m_links{0};
    TTrustedPlace::TState m_outcome{TTrustedPlace::TState::Unusable};
    QString m_problem;
};

} // namespace

TFd::~TFd()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

TFd& TFd::operator=(TFd&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.Release();
    }
    return *this;
}

int TFd::Release()
{
    // The -1 left behind keeps the emptied object from closing a descriptor it has given away.
    return std::exchange(m_fd, -1);
}

TTrustedPlace FindTrustedPlace(const QByteArray& path, bool create)
{
    if (!path.startsWith('/'))
        return Outcome(TTrustedPlace::TState::Unusable);
    return TWalk(Names(path.toStdString()), create).Result();
}

QString FileProblem(const QByteArray& path, const struct stat& info)
{
    return Problem(path.toStdString(), info, true);
}
