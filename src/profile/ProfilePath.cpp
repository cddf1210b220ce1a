#include "profile/ProfilePath.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <optional>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace {

// Below the configuration folder, which is ~/.config by default.
const QString Profile = QStringLiteral("quarrow/quarrow.ini");
const QString DefaultConfig = QStringLiteral(".config/");

QString PathVariable(const char* name)
{
    return QFile::decodeName(qgetenv(name));
}

// The effective user's home as the password database holds it.
std::optional<QString> PasswordHome()
{
    const long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 4096);
    passwd entry{};
    passwd* found = nullptr;
    while (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(2 * buffer.size());
    if (found == nullptr || found->pw_dir == nullptr || *found->pw_dir == '\0')
        return std::nullopt;
    return QFile::decodeName(found->pw_dir);
}

std::optional<QString> Home()
{
    const QString home = PathVariable("HOME");
    return home.isEmpty() ? PasswordHome() : home;
}

} // namespace

QString DefaultProfilePath()
{
    const QString configHome = PathVariable("XDG_CONFIG_HOME");
    if (QDir::isAbsolutePath(configHome))
        return QDir(configHome).filePath(Profile);
    if (const std::optional<QString> home = Home())
        return QDir(*home).filePath(DefaultConfig + Profile);
    qWarning(
        "quarrow: no home folder (HOME is not set, and user %u has no entry in the password database): "
        "the best score cannot be kept",
        static_cast<unsigned>(geteuid()));
    return QStringLiteral("~/") + DefaultConfig + Profile;
}
