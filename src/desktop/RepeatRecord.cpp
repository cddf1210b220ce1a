#include "desktop/RepeatRecord.h"

#include "desktop/KeyboardRepeat.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Far more than two numbers need: anything longer is no record of ours.
constexpr std::size_t LongestRecord = 32;

bool WriteAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

std::optional<TRepeatRate> TRepeatRecord::Read() const
{
    const int fd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    char text[LongestRecord + 1];
    ssize_t count = -1;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        count = read(fd, text, sizeof text);
    close(fd);
    if (count <= 0 || static_cast<std::size_t>(count) > LongestRecord)
        return std::nullopt;
    return ParseRepeat(std::string_view(text, static_cast<std::size_t>(count)));
}

bool TRepeatRecord::Write(TRepeatRate user) const
{
    // A temporary file beside the record, renamed over it once complete.
    const std::string temporary = m_path + ".new";
    unlink(temporary.c_str());
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    const bool written = WriteAll(fd, RepeatText(user)) && fsync(fd) == 0;
    const bool closed = close(fd) == 0;
    if (!written || !closed || rename(temporary.c_str(), m_path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

void TRepeatRecord::Remove() const
{
    unlink(m_path.c_str());
}

TRepeatRate UserRepeatAtStart(TRepeatRate shown, const std::optional<TRepeatRate>& leftBehind, std::int32_t gameDelay,
                              std::uint32_t gameSpeed)
{
    if (leftBehind && shown == TKeyboardRepeat::RateOf(gameDelay, gameSpeed))
        return *leftBehind;
    return shown;
}
