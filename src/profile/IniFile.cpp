#include "profile/IniFile.h"

#include "profile/TrustedPath.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <algorithm>
#include <charconv>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What is read of a file, and the largest file that is written over: far
// beyond any record, small enough to pass through in a fraction of a second.
constexpr qint64 LargestFile = 16 * 1024 * 1024;
// No 32-bit number needs more, even with a few leading zeros.
constexpr std::size_t NumberBytes = 64;
constexpr std::string_view Utf8Bom{"\xEF\xBB\xBF"};

constexpr bool IsLineBreak(char c)
{
    return c == '\n' || c == '\r';
}

constexpr bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view TrimmedEnd(std::string_view text)
{
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    return TrimmedEnd(text);
}

// Section and key names match regardless of the case of ASCII letters.
bool IsSameName(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::ranges::equal(a, b, {}, lower, lower);
}

// Where the text starts: the file is stripped of one byte-order mark, and
// the text that remains of another.
std::size_t TextStart(std::string_view file)
{
    std::size_t start = 0;
    for (int mark = 0; mark < 2 && file.substr(start).starts_with(Utf8Bom); ++mark)
        start += Utf8Bom.size();
    return start;
}

// The line break the text uses first; "\n" where it has none.
std::string_view FirstLineBreak(std::string_view text)
{
    const std::size_t at = text.find_first_of("\r\n");
    if (at == std::string_view::npos || text[at] == '\n')
        return "\n";
    return text.substr(at).starts_with("\r\n") ? "\r\n" : "\r";
}

enum class TLineKind {
    Section,    // "[name]", and whatever follows on its line
    BadSection, // a "[" without its "]": what follows belongs to no section
    Key,        // "key=value"
    Comment,    // starts with ";" or "#"
    Other,      // without "=", or with nothing before it
};

// A line that is not blank, or a section header whose name starts on a later
// line. Offsets are those of the file's bytes.
struct TLine {
    TLineKind kind{TLineKind::Other};
    std::size_t start{0};   // where its (first) line starts
    std::size_t first{0};   // its first byte that is not blank
    std::size_t end{0};     // where its (last) line breaks
    std::size_t next{0};    // after the line break; end where there is none
    std::string_view name;  // of a section or a key, no blanks at its end
    std::string_view value; // of a key, no blanks around it
};

// The text as the profile file has always been read: ";" or "#" starts a
// comment; "[" a section, whose name may start on a later line but must end
// with "]" on its own; anything else is "key=value" when it holds "=" after
// at least one byte. A line ends at "\r\n", "\r" or "\n"; a NUL ends what it
// says, and the rest of it is no part of anything.
class TLines {
public:
    TLines(std::string_view file, std::size_t start) : m_file(file), m_pos(start), m_newline(file.find('\n', start)) {}

    bool Next(TLine& line)
    {
        const std::string_view said = TakeSaying(line);
        if (said.empty())
            return false;
        line.name = line.value = {};
        const std::size_t equals = said.find('=');
        if (said.front() == ';' || said.front() == '#') {
            line.kind = TLineKind::Comment;
        } else if (said.front() == '[') {
            ReadHeader(line, said.substr(1));
        } else if (equals == std::string_view::npos || equals == 0) {
            line.kind = TLineKind::Other;
        } else {
            line.kind = TLineKind::Key;
            line.name = TrimmedEnd(said.substr(0, equals));
            line.value = Trimmed(said.substr(equals + 1));
        }
        return true;
    }

private:
    // The next line that says something, from its first byte that is not
    // blank; empty at the end of the text.
    std::string_view TakeSaying(TLine& line)
    {
        while (m_pos < m_file.size()) {
            line.start = m_pos;
            line.end = LineEnd();
            line.next =
                m_file.substr(line.end).starts_with("\r\n") ? line.end + 2 : std::min(line.end + 1, m_file.size());
            std::string_view said = m_file.substr(m_pos, line.end - m_pos);
            said = said.substr(0, said.find('\0'));
            m_pos = line.next;
            const std::string_view trimmed = Trimmed(said);
            if (!trimmed.empty()) {
                line.first = static_cast<std::size_t>(trimmed.data() - m_file.data());
                return trimmed;
            }
        }
        return {};
    }

    // Where the line at the read position breaks. The next "\n" is kept: a
    // text of "\r" line breaks would otherwise be searched to its end for
    // every line.
    std::size_t LineEnd()
    {
        if (m_newline < m_pos)
            m_newline = m_file.find('\n', m_pos);
        return std::min(m_file.substr(0, m_newline).find('\r', m_pos), std::min(m_newline, m_file.size()));
    }

    void ReadHeader(TLine& line, std::string_view rest)
    {
        rest = Trimmed(rest);
        if (rest.empty()) {
            // The name is on the next line that says something.
            const auto [start, first] = std::pair(line.start, line.first);
            rest = TakeSaying(line);
            if (rest.empty())
                line.end = line.next = m_file.size();
            line.start = start;
            line.first = first;
        }
        const std::size_t close = rest.find(']');
        line.kind = close == std::string_view::npos ? TLineKind::BadSection : TLineKind::Section;
        line.name = TrimmedEnd(rest.substr(0, close));
    }

    std::string_view m_file;
    std::size_t m_pos;
    std::size_t m_newline;
};

// The text with one key set. Its first occurrence in its section, also where
// the section appears more than once, becomes the key and its new value, and
// its line holds nothing else; later occurrences go. A missing key goes after
// the last key of the section's first appearance (after its header when it
// has none); a missing section goes, with the key, after the last line that
// is neither blank nor a comment, so closing comments stay at the end, and in
// a file of comments alone, after the block of comment lines that opens it.
// Every other byte stays as it was.
std::string WithKey(std::string_view text, const TIniWrite& write, std::string_view lineBreak)
{
    // The bytes from From to To give way to Text; in the order of the text.
    struct TCut {
        std::size_t from;
        std::size_t to;
        std::string text;
    };
    std::vector<TCut> cuts;
    // Keys before any header belong to the section without a name.
    bool inSection = write.section.empty();
    bool firstPart = inSection;
    std::optional<std::size_t> place = inSection ? std::optional<std::size_t>(0) : std::nullopt;
    // The ends of the block of comment lines that opens the text and of the
    // last line that is neither blank nor a comment.
    std::size_t opening = 0;
    bool inOpening = true;
    std::optional<std::size_t> content;
    bool openBracketAtEnd = false;
    TLines lines(text, 0);
    for (TLine line; lines.Next(line);) {
        const bool comment = line.kind == TLineKind::Comment;
        inOpening = inOpening && comment && line.first == line.start && line.start == opening;
        if (inOpening)
            opening = line.next;
        if (!comment) {
            content = line.next;
            openBracketAtEnd = line.kind == TLineKind::BadSection && line.name.empty();
        }
        if (line.kind == TLineKind::Section || line.kind == TLineKind::BadSection) {
            inSection = line.kind == TLineKind::Section && IsSameName(line.name, write.section);
            firstPart = inSection && !place;
        } else if (line.kind == TLineKind::Key && inSection && IsSameName(line.name, write.key)) {
            // The key as the file spells it.
            cuts.push_back(cuts.empty() ? TCut{line.first, line.end, std::string(line.name) + '=' + write.value}
                                        : TCut{line.start, line.next, {}});
        }
        if (firstPart && (line.kind == TLineKind::Section || line.kind == TLineKind::Key))
            place = line.next;
    }
    if (cuts.empty()) {
        const std::size_t at = place.value_or(content.value_or(opening));
        std::string insert;
        // Closed, a "[" left open at the end is a header of no consequence:
        // nothing follows it.
        if (!place && openBracketAtEnd)
            insert += ']';
        if (at == text.size() && at > 0 && !IsLineBreak(text.back()))
            insert += lineBreak;
        if (!place)
            insert += std::string(at > 0 ? lineBreak : "") + '[' + write.section + ']' + std::string(lineBreak);
        cuts.push_back({at, at, insert + write.key + '=' + write.value + std::string(lineBreak)});
    }
    std::string result;
    std::size_t from = 0;
    for (const TCut& cut : cuts) {
        result.append(text.substr(from, cut.from - from));
        result += cut.text;
        from = cut.to;
    }
    return result.append(text.substr(from));
}

// Values that are not UTF-8 come from older files written in a Windows code
// page. A byte-order mark is a character like any other here: only the
// file's own start holds marks. The five bytes Windows-1252 leaves undefined
// stand for the C1 control of the same number, as Windows converts them.
QString DecodeValue(std::string_view text)
{
    const QByteArrayView bytes(text.data(), static_cast<qsizetype>(text.size()));
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString decoded = utf8(bytes);
    if (!utf8.hasError())
        return decoded;
    QStringDecoder cp1252("windows-1252");
    return cp1252(bytes);
}

// The whole text must be one number, after an optional sign; no length of
// input can wrap the value.
std::optional<std::int32_t> ParseInt32(std::string_view text)
{
    text = Trimmed(text);
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+'))
        text.remove_prefix(1);
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    }
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    if (error != std::errc() || end != text.data() + text.size() || magnitude > limit)
        return std::nullopt;
    const auto value = static_cast<std::int64_t>(magnitude);
    return static_cast<std::int32_t>(negative ? -value : value);
}

// A value cut in the middle of a UTF-8 sequence is no less UTF-8: the
// partial sequence at its end goes.
std::string_view WithoutPartialSequence(std::string_view text)
{
    const std::size_t tail = std::min<std::size_t>(3, text.size());
    for (std::size_t back = 1; back <= tail; ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if ((byte & 0xC0u) == 0x80u)
            continue;
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? text.substr(0, text.size() - back) : text;
    }
    return text;
}

// At most maxLength characters, counted in UTF-16 code units as a line edit
// counts them, never half of a surrogate pair; and, as at the end of any
// value, no blanks at the end.
QString CutToLength(QString text, qsizetype maxLength)
{
    if (maxLength < 0 || text.size() <= maxLength)
        return text;
    qsizetype length = maxLength;
    if (length > 0 && text.at(length - 1).isHighSurrogate())
        --length;
    text.truncate(length);
    while (!text.isEmpty() && (text.back() == QLatin1Char(' ') || text.back() == QLatin1Char('\t')))
        text.chop(1);
    return text;
}

// A value is one line of the file: a line break or NUL inside a written value
// would end it early and let the rest pass for further keys or sections.
std::string ValueBytes(const QString& value)
{
    std::string bytes = value.toStdString();
    std::ranges::replace_if(bytes, [](char c) { return IsLineBreak(c) || c == '\0'; }, ' ');
    return bytes;
}

void Warn(const QString& problem)
{
    if (!problem.isEmpty())
        qWarning("%s", qPrintable(problem));
}

bool WriteAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The old file keeps its permissions; a new one is the user's alone.
std::optional<mode_t> ModeOfReplaced(const TTrustedPlace& place, const QByteArray& path)
{
    struct stat old{};
    if (fstatat(place.folder.Get(), place.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? std::optional<mode_t>(0600) : std::nullopt;
    if (!S_ISREG(old.st_mode) || !FileProblem(path, old).isEmpty())
        return std::nullopt;
    return old.st_mode & 07777;
}

// Writes go to a temporary file beside the target, in the folder that was
// checked, renamed over the target only once complete and on disk; the
// target itself is never opened for writing, and a failure leaves no
// temporary file behind.
bool ReplaceFile(const TTrustedPlace& place, const QByteArray& path, std::string_view text)
{
    const std::optional<mode_t> mode = ModeOfReplaced(place, path);
    if (!mode)
        return false;
    const int folder = place.folder.Get();
    // Drawn from the system, not from a generator a forked copy would share.
    std::string temporary;
    TFd file;
    for (int attempt = 0; attempt < 16 && !file.Valid(); ++attempt) {
        temporary = place.name + '.' + QByteArray::number(QRandomGenerator::system()->generate64(), 36).toStdString();
        file = TFd(openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file.Valid() && errno != EEXIST)
            return false;
    }
    if (!file.Valid())
        return false;
    const bool written = fchmod(file.Get(), *mode) == 0 && WriteAll(file.Get(), text) && fsync(file.Get()) == 0 &&
                         ::close(file.Release()) == 0;
    if (!written || renameat(folder, temporary.c_str(), folder, place.name.c_str()) != 0) {
        unlinkat(folder, temporary.c_str(), 0);
        return false;
    }
    return true;
}

} // namespace

EIniFileException::EIniFileException(const QString& message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

TIniFile::TIniFile(QString fileName) : m_fileName(std::move(fileName)) {}

void TIniFile::Load()
{
    if (m_state != TState::NotRead)
        return;
    m_state = TState::Unreadable;
    if (QDir::isRelativePath(m_fileName))
        return;
    const QByteArray path = QFile::encodeName(m_fileName);
    const TTrustedPlace place = FindTrustedPlace(path, false);
    if (place.state != TTrustedPlace::TState::Found) {
        if (place.state == TTrustedPlace::TState::Missing)
            m_state = TState::Missing;
        Warn(place.problem);
        return;
    }
    // Without waiting: a FIFO in the file's place would block the open until
    // a writer came, and a terminal must not become the game's own.
    const int fd =
        openat(place.folder.Get(), place.name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT)
            m_state = TState::Missing;
        return;
    }
    struct stat info{};
    QFile file;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return;
    }
    if (const QString problem = FileProblem(path, info); !problem.isEmpty()) {
        Warn(problem);
        return;
    }
    m_tooLarge = info.st_size > LargestFile;
    m_bytes = file.read(std::min<qint64>(info.st_size, LargestFile));
    if (file.error() == QFileDevice::NoError)
        m_state = TState::Read;
}

std::vector<std::optional<std::string_view>> TIniFile::Find(const QString& section, std::span<const QString> keys)
{
    Load();
    const std::string sectionName = section.toStdString();
    std::vector<std::string> keyNames;
    for (const QString& key : keys)
        keyNames.push_back(key.toStdString());
    std::vector<std::optional<std::string_view>> values(keys.size());
    // A write not yet stored reads as it will read back.
    for (std::size_t k = 0; k < keyNames.size(); ++k)
        for (const TIniWrite& w : m_writes)
            if (IsSameName(w.section, sectionName) && IsSameName(w.key, keyNames[k]))
                values[k] = Trimmed(w.value);
    const auto found = [&values] { return std::ranges::all_of(values, [](const auto& v) { return v.has_value(); }); };
    if (m_state != TState::Read || found())
        return values;
    TSectionSpan span{sectionName, TextStart(Text()), Text().size()};
    if (m_span && IsSameName(m_span->section, sectionName))
        span = *m_span;
    TLines lines(Text().substr(0, span.end), span.begin);
    bool inSection = sectionName.empty();
    bool seen = inSection;
    std::size_t begin = span.begin;
    std::size_t end = span.begin;
    for (TLine line; lines.Next(line);) {
        if (line.kind == TLineKind::Section || line.kind == TLineKind::BadSection)
            inSection = line.kind == TLineKind::Section && IsSameName(line.name, sectionName);
        if (!inSection)
            continue;
        begin = std::exchange(seen, true) ? begin : line.start;
        end = line.next;
        if (line.kind != TLineKind::Key)
            continue;
        // The first occurrence of a key is its value.
        for (std::size_t k = 0; k < keyNames.size(); ++k)
            if (!values[k] && IsSameName(line.name, keyNames[k]))
                values[k] = line.value;
        if (found()) {
            m_span = TSectionSpan{sectionName, begin, span.end};
            return values;
        }
    }
    // Looked through: the section lies between its first and its last line.
    m_span = TSectionSpan{sectionName, seen ? begin : end, end};
    return values;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def, qsizetype maxLength)
{
    const std::optional<std::string_view> value = Find(section, std::span(&key, 1)).front();
    if (!value)
        return def;
    // Enough bytes for maxLength characters in any encoding the file may use.
    const auto limit = static_cast<std::size_t>(4 * maxLength);
    const std::string_view text =
        maxLength >= 0 && value->size() > limit ? WithoutPartialSequence(value->substr(0, limit)) : *value;
    return CutToLength(DecodeValue(text), maxLength);
}

std::int32_t TIniFile::ReadInteger(const QString& section, const QString& key, std::int32_t def)
{
    const TIntegerKey one{key, def};
    return ReadIntegers(section, std::span(&one, 1)).front();
}

std::vector<std::int32_t> TIniFile::ReadIntegers(const QString& section, std::span<const TIntegerKey> keys)
{
    std::vector<QString> names;
    for (const TIntegerKey& k : keys)
        names.push_back(k.key);
    const std::vector<std::optional<std::string_view>> values = Find(section, names);
    std::vector<std::int32_t> numbers;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const std::optional<std::string_view>& value = values[k];
        const bool number = value && value->size() <= NumberBytes;
        numbers.push_back(number ? ParseInt32(*value).value_or(keys[k].def) : keys[k].def);
    }
    return numbers;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    std::string sectionName = section.toStdString();
    std::string keyName = key.toStdString();
    std::string bytes = ValueBytes(value);
    for (TIniWrite& w : m_writes) {
        if (IsSameName(w.section, sectionName) && IsSameName(w.key, keyName)) {
            w.value = std::move(bytes);
            return;
        }
    }
    m_writes.push_back({std::move(sectionName), std::move(keyName), std::move(bytes)});
}

void TIniFile::WriteInteger(const QString& section, const QString& key, std::int32_t value)
{
    WriteString(section, key, QString::number(value));
}

void TIniFile::UpdateFile()
{
    Load();
    const EIniFileException failure(QStringLiteral("Unable to write to %1").arg(m_fileName));
    // Replacing a file that could not be read, or was read only in part,
    // would lose what was not read.
    if (m_state == TState::Unreadable || m_tooLarge)
        throw failure;
    // Found again, and the folders made where missing: what was checked as
    // it was read is not taken on trust now.
    const QByteArray path = QFile::encodeName(m_fileName);
    const TTrustedPlace place = FindTrustedPlace(path, true);
    if (place.state != TTrustedPlace::TState::Found)
        throw failure;
    // Byte-order marks at the start are dropped, and new lines end with the
    // line break the file uses first.
    std::string text(Text().substr(TextStart(Text())));
    const std::string lineBreak(FirstLineBreak(text));
    for (const TIniWrite& w : m_writes)
        text = WithKey(text, w, lineBreak);
    if (!ReplaceFile(place, path, text))
        throw failure;
}
