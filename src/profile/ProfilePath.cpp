#include "profile/ProfilePath.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <cerrno>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace {

// Below the configuration folder, which is ~/.config by default.
const QString Profile = QStringLiteral("quarrow/quarrow.ini");
const QString DefaultConfig = QStringLiteral(".config/");

// The effective user's home as the password database holds it.
QByteArray PasswordHome()
{
    const long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 4096);
    passwd entry{};
    passwd* found = nullptr;
    while (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(2 * buffer.size());
    if (found == nullptr || found->pw_dir == nullptr)
        return {};
    return QByteArray(found->pw_dir);
}

// Qt holds names as Unicode text: a name that is not UTF-8 would come back
// from it as another name, its odd bytes each replaced by U+FFFD, and the
// record would go to a folder nobody named.
bool IsUtf8(const QByteArray& name)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder works as its result becomes text.
    [[maybe_unused]] const QString decoded = utf8(name);
    return !utf8.hasError();
}

// The path of a folder that cannot be kept: a name TIniFile never opens, so
// nothing is read or written anywhere else.
QString Unkept(const char* what, const QString& path)
{
    qWarning("quarrow: %s is not a UTF-8 name: the best score cannot be kept there", what);
    return path;
}

} // namespace

QString DefaultProfilePath()
{
    const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
    if (configHome.startsWith('/')) {
        if (!IsUtf8(configHome))
            return Unkept("the folder XDG_CONFIG_HOME names", QStringLiteral("$XDG_CONFIG_HOME/") + Profile);
        return QDir(QFile::decodeName(configHome)).filePath(Profile);
    }
    const QByteArray variable = qgetenv("HOME");
    const QByteArray home = variable.isEmpty() ? PasswordHome() : variable;
    if (!home.isEmpty() && !IsUtf8(home))
        return Unkept(variable.isEmpty() ? "your home folder" : "the folder HOME names",
                      QStringLiteral("~/") + DefaultConfig + Profile);
    if (!home.isEmpty())
        return QDir(QFile::decodeName(home)).filePath(DefaultConfig + Profile);
    qWarning(
        "quarrow: no home folder (HOME is not set, and user %u has no entry in the password database): "
        "the best score cannot be kept",
        static_cast<unsigned>(geteuid()));
    return QStringLiteral("~/") + DefaultConfig + Profile;
}
