#include "profile/IniFile.h"
#include "profile/Cp1252.h"

#include "profile/IniRewrite.h"
#include "profile/IniScanner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF and
// no truncated sequences. Anything else must come from a code page file.
bool IsValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t cp = 0;
        char32_t minimum = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            cp = lead & 0x1Fu;
            minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            cp = lead & 0x0Fu;
            minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            cp = lead & 0x07u;
            minimum = 0x10000;
        } else {
            return false;
        }
        if (text.size() - i < length) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0u) != 0x80u) {
                return false;
            }
            cp = (cp << 6) | (next & 0x3Fu);
        }
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

QString DecodeValue(std::string_view text)
{
    if (IsValidUtf8(text)) {
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
    return FromCp1252(text);
}

bool IsHexDigit(char c, int& digit)
{
    if (c >= '0' && c <= '9') {
        digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
    } else {
        return false;
    }
    return true;
}

// The whole text must be one number; the magnitude is checked after every
// digit, so no length of input can wrap the accumulator.
bool ParseInt32(std::string_view text, std::int32_t& value)
{
    text = Trimmed(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) {
        return false;
    }
    const std::int64_t limit = negative
        ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
        : std::numeric_limits<std::int32_t>::max();
    std::int64_t magnitude = 0;
    for (const char c : text) {
        int digit = 0;
        if (!IsHexDigit(c, digit) || digit >= base) {
            return false;
        }
        magnitude = magnitude * base + digit;
        if (magnitude > limit) {
            return false;
        }
    }
    value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
    return true;
}

// A value is one line of the file: a line break or NUL inside a written value
// would end it early and let the rest pass for further keys or sections.
std::string ValueBytes(const QString& value)
{
    std::string bytes = value.toStdString();
    for (char& c : bytes) {
        if (c == '\r' || c == '\n' || c == '\0') {
            c = ' ';
        }
    }
    return bytes;
}

// What is read of a file, and the largest file that is written over: far
// beyond any record, small enough to pass through in a fraction of a second.
constexpr qint64 kLargestFile = 16 * 1024 * 1024;
constexpr std::size_t kAnyLength = std::numeric_limits<std::size_t>::max();
// No 32-bit number needs more, even with a few leading zeros.
constexpr std::size_t kNumberBytes = 64;
// One pass over the file keeps, for the section asked for, the first value
// of each of this many keys, to this many bytes each.
constexpr std::size_t kKeptKeys = 64;
constexpr std::size_t kKeptKeyBytes = 256;
constexpr std::size_t kKeptValueBytes = 4096;

// A value as found, at most as long as asked for; cut when longer.
struct TFound {
    std::string Text;
    bool Cut{false};
};

TFound Bounded(std::string_view text, bool cut, std::size_t limit)
{
    return {std::string(text.substr(0, limit)), cut || text.size() > limit};
}

std::string LowerAscii(std::string_view name)
{
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// Hands each key of the section, in file order, to onKey until it answers
// false; the section's name is compared as the file's names are, and a
// section that appears more than once is one. False if the file could not be
// read.
template <typename TOnKey>
bool ForEachKeyOf(QIODevice& file, qint64 end, std::string_view section, std::size_t nameLimit, TOnKey onKey)
{
    if (!file.seek(0))
        return false;
    TIniScanner scanner(file, end);
    bool inSection = section.empty();
    TIniToken token;
    while (scanner.Next(token, std::max(nameLimit, section.size() + 1))) {
        if (token.Kind == TIniTokenKind::Section || token.Kind == TIniTokenKind::BadSection)
            inSection = token.Kind == TIniTokenKind::Section && IsIniName(token.Name, section);
        else if (token.Kind == TIniTokenKind::Key && inSection && !onKey(scanner, token))
            return true;
    }
    return !scanner.Failed();
}

// The first occurrence of the key in the section.
std::optional<TFound> ScanFirstValue(QIODevice& file, qint64 end, std::string_view section, std::string_view key,
                                     std::size_t limit, bool& failed)
{
    std::optional<TFound> found;
    failed = !ForEachKeyOf(file, end, section, key.size() + 1, [&](TIniScanner& scanner, TIniToken& token) {
        if (!IsIniName(token.Name, key))
            return true;
        scanner.FinishKey(token, limit);
        found = TFound{std::string(token.Value.Text()), token.Value.Cut()};
        return false;
    });
    return found;
}

// The first value of each key of one section, from one pass over the file,
// so that reading a record's keys one by one passes over the file once.
class TSectionValues {
public:
    enum class TAnswer { Found, Missing, Unknown };

    TSectionValues(QIODevice& file, qint64 end, std::string_view section)
        : m_section(section)
    {
        m_failed = !ForEachKeyOf(file, end, section, kKeptKeyBytes, [this](TIniScanner& scanner, TIniToken& token) {
            Keep(scanner, token);
            return true;
        });
    }

    const std::string& Section() const { return m_section; }
    bool Failed() const { return m_failed; }

    // Unknown: the pass did not keep enough to tell.
    TAnswer Find(std::string_view key, std::size_t limit, TFound& found) const
    {
        const auto value = m_values.find(LowerAscii(key));
        if (value == m_values.end())
            return m_complete && key.size() < kKeptKeyBytes ? TAnswer::Missing : TAnswer::Unknown;
        const TFound& kept = value->second;
        if (kept.Cut && limit > kept.Text.size())
            return TAnswer::Unknown;
        found = Bounded(kept.Text, kept.Cut, limit);
        return TAnswer::Found;
    }

private:
    void Keep(TIniScanner& scanner, TIniToken& token)
    {
        if (token.Name.Cut() || m_values.size() == kKeptKeys) {
            m_complete = false;
            return;
        }
        std::string key = LowerAscii(token.Name.Text());
        if (m_values.contains(key))
            return;
        scanner.FinishKey(token, kKeptValueBytes);
        m_values.emplace(std::move(key), TFound{std::string(token.Value.Text()), token.Value.Cut()});
    }

    std::string m_section;
    std::unordered_map<std::string, TFound> m_values;
    bool m_complete{true};
    bool m_failed{false};
};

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

} // namespace

EIniFileException::EIniFileException(const QString& message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

struct TIniFile::TData {
    QFile file;
    qint64 size{0};
    bool exists{false};
    // The file exists but could not be read: replacing it would lose every
    // section and key it holds, so it is never written.
    bool unreadable{false};
    // The section read last, so its other keys need no further pass.
    std::optional<TSectionValues> kept;
    // Made by Write calls, stored by UpdateFile; one per section and key.
    std::vector<TIniWrite> writes;

    std::optional<TFound> Find(const QString& section, const QString& key, std::size_t limit);
};

TIniFile::TIniFile(const QString& fileName)
    : m_fileName(fileName)
    , m_data(std::make_unique<TData>())
{
}

TIniFile::~TIniFile() = default;

void TIniFile::Load()
{
    if (m_loaded) {
        return;
    }
    m_loaded = true;

    QFile& file = m_data->file;
    file.setFileName(m_fileName);
    if (!file.exists()) {
        return;
    }
    m_data->exists = true;
    // Unbuffered: the file is read through buffers of its readers' own, and
    // a rewrite reads it at two places in turn.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        m_data->unreadable = true;
        return;
    }
    m_data->size = file.size();
}

std::optional<TFound> TIniFile::TData::Find(const QString& section, const QString& key, std::size_t limit)
{
    const std::string sectionName = section.toStdString();
    const std::string keyName = key.toStdString();
    // A write not yet stored reads as it will read back.
    for (const TIniWrite& w : writes) {
        if (IsSameIniName(w.Section, sectionName) && IsSameIniName(w.Key, keyName)) {
            return Bounded(Trimmed(w.Value), false, limit);
        }
    }
    if (!exists || unreadable) {
        return std::nullopt;
    }

    const qint64 end = std::min(size, kLargestFile);
    if (!kept || !IsSameIniName(kept->Section(), sectionName)) {
        kept.emplace(file, end, sectionName);
    }
    bool failed = kept->Failed();
    std::optional<TFound> found;
    if (!failed) {
        TFound value;
        switch (kept->Find(keyName, limit, value)) {
        case TSectionValues::TAnswer::Found:
            found = std::move(value);
            break;
        case TSectionValues::TAnswer::Missing:
            break;
        case TSectionValues::TAnswer::Unknown:
            found = ScanFirstValue(file, end, sectionName, keyName, limit, failed);
            break;
        }
    }
    if (failed) {
        unreadable = true;
        return std::nullopt;
    }
    return found;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def, qsizetype maxLength)
{
    // Enough bytes for maxLength characters in any encoding the file may use.
    const std::size_t limit = maxLength < 0 ? kAnyLength : 4 * static_cast<std::size_t>(maxLength);
    Load();
    const std::optional<TFound> value = m_data->Find(section, key, limit);
    if (!value) {
        return def;
    }
    const std::string_view text = value->Cut ? WithoutPartialSequence(value->Text) : std::string_view(value->Text);
    return CutToLength(DecodeValue(text), maxLength);
}

std::int32_t TIniFile::ReadInteger(const QString& section, const QString& key, std::int32_t def)
{
    Load();
    const std::optional<TFound> value = m_data->Find(section, key, kNumberBytes);
    std::int32_t number = 0;
    return value && !value->Cut && ParseInt32(value->Text, number) ? number : def;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    std::string sectionName = section.toStdString();
    std::string keyName = key.toStdString();
    std::string bytes = ValueBytes(value);
    for (TIniWrite& w : m_data->writes) {
        if (IsSameIniName(w.Section, sectionName) && IsSameIniName(w.Key, keyName)) {
            w.Value = std::move(bytes);
            return;
        }
    }
    m_data->writes.push_back({std::move(sectionName), std::move(keyName), std::move(bytes)});
}

void TIniFile::WriteInteger(const QString& section, const QString& key, std::int32_t value)
{
    WriteString(section, key, QString::number(value));
}

void TIniFile::UpdateFile()
{
    Load();
    const EIniFileException failure(QString("Unable to write to %1").arg(m_fileName));
    // A file larger than is ever read would lose what lies beyond.
    if (m_data->unreadable || m_data->size > kLargestFile) {
        throw failure;
    }

    const QFileInfo info(m_fileName);
    if (!QDir().mkpath(info.absolutePath())) {
        throw failure;
    }

    // Writes go to a temporary file beside the target, renamed over it only
    // once complete; the target itself is never opened for writing.
    QSaveFile file(m_fileName);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        throw failure;
    }
    QIODevice* old = m_data->exists ? &m_data->file : nullptr;
    // The writes only fill a buffer; a full disk or the file size limit
    // shows when it is flushed. commit() flushes too but renames the
    // temporary file over the old one even when that flush failed, so a
    // truncated record would replace a whole one: flush first, and check.
    if (!RewriteIni(old, m_data->size, m_data->writes, file) || !file.flush()) {
        file.cancelWriting();
        throw failure;
    }
    if (!file.commit()) {
        throw failure;
    }
}
