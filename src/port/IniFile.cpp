#include "port/IniFile.h"
#include "port/Cp1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <SimpleIni.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace {

// CSimpleIniA compares section and key names without regard to ASCII case,
// as the platform's profile functions do. (CSimpleIniCaseA is the
// case-sensitive one, despite its name.)
using TDocument = CSimpleIniA;

constexpr std::string_view kUtf8Bom{"\xEF\xBB\xBF"};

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

bool IsLineBreak(char c) { return c == '\n' || c == '\r'; }

bool IsCommentStart(char c) { return c == ';' || c == '#'; }

bool IsBlankLine(std::string_view line) { return std::all_of(line.begin(), line.end(), IsBlank); }

bool IsCommentLine(std::string_view line)
{
    const std::string_view body = Trimmed(line);
    return !body.empty() && IsCommentStart(body.front());
}

// The line that starts at pos, without its line break; pos moves past it.
std::string_view NextLine(std::string_view text, std::size_t& pos)
{
    const std::size_t start = pos;
    while (pos < text.size() && !IsLineBreak(text[pos])) {
        ++pos;
    }
    const std::string_view line = text.substr(start, pos - start);
    if (pos < text.size()) {
        pos += (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;
    }
    return line;
}

// The document drops comment lines that follow the last entry of the file,
// so they are kept aside and written back at the end.
std::string TrailingComment(std::string_view text)
{
    std::size_t pos = 0;
    std::size_t runStart = 0;
    while (pos < text.size()) {
        const std::string_view line = NextLine(text, pos);
        if (!IsBlankLine(line) && !IsCommentLine(line)) {
            runStart = pos;
        }
    }

    pos = runStart;
    // A file of comments alone: the document already keeps its opening block,
    // the lines from the very top that start with a comment character.
    if (runStart == 0 && !text.empty() && IsCommentStart(text.front())) {
        while (pos < text.size()) {
            std::size_t next = pos;
            const std::string_view line = NextLine(text, next);
            if (line.empty() || !IsCommentStart(line.front())) {
                break;
            }
            pos = next;
        }
    }

    // Blank lines between the comment lines stay; those around them do not.
    std::string comment;
    std::string blankLines;
    while (pos < text.size()) {
        const std::string_view line = NextLine(text, pos);
        if (IsBlankLine(line)) {
            if (!comment.empty()) {
                blankLines.push_back('\n');
            }
            continue;
        }
        comment.append(blankLines);
        blankLines.clear();
        comment.append(line);
        comment.push_back('\n');
    }
    return comment;
}

// The first occurrence in the file wins, as with the platform's reader. The
// document keeps duplicates in file order, but the order is checked here
// rather than relying on which duplicate its lookup happens to find.
std::optional<std::string_view> FirstValue(const TDocument& document, const QString& section, const QString& key)
{
    const std::string sectionName = section.toStdString();
    const std::string keyName = key.toStdString();
    TDocument::TNamesDepend values;
    if (!document.GetAllValues(sectionName.c_str(), keyName.c_str(), values) || values.empty()) {
        return std::nullopt;
    }
    const auto first = std::min_element(values.begin(), values.end(),
        [](const TDocument::Entry& a, const TDocument::Entry& b) { return a.nOrder < b.nOrder; });
    return Trimmed(first->pItem);
}

} // namespace

EIniFileException::EIniFileException(const QString& message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

struct TIniFile::TData {
    TDocument document;
    std::string trailingComment;
    // The file exists but could not be read: replacing it would lose every
    // section and key it holds, so it is never written.
    bool unreadable{false};
    // A write the document could not take (out of memory) must not pass
    // for stored.
    bool writeLost{false};
};

TIniFile::TIniFile(const QString& fileName)
    : m_fileName(fileName)
    , m_data(std::make_unique<TData>())
{
    TDocument& document = m_data->document;
    // A duplicated key must stay readable as its first occurrence, which a
    // document holding only one value per key would not allow.
    document.SetMultiKey(true);
    // Names may begin with "<<<" or be quoted; both must stay text.
    document.SetMultiLine(false);
    document.SetQuotes(false);
    document.SetAllowKeyOnly(false);
    // "Key=Value", as the platform writes it.
    document.SetSpaces(false);
}

TIniFile::~TIniFile() = default;

void TIniFile::Load()
{
    if (m_loaded) {
        return;
    }
    m_loaded = true;

    QFile file(m_fileName);
    if (!file.exists()) {
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        m_data->unreadable = true;
        return;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        m_data->unreadable = true;
        return;
    }

    if (bytes.startsWith(QByteArrayView(kUtf8Bom.data(), static_cast<qsizetype>(kUtf8Bom.size())))) {
        bytes.remove(0, static_cast<qsizetype>(kUtf8Bom.size()));
    }
    // The parser stops at the first NUL byte; as a line break it costs only
    // the damaged line instead of everything after it.
    bytes.replace('\0', '\n');

    TDocument& document = m_data->document;
    if (document.LoadData(bytes.constData(), static_cast<std::size_t>(bytes.size())) < 0) {
        document.Reset();
        m_data->unreadable = true;
        return;
    }
    m_data->trailingComment =
        TrailingComment(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def)
{
    Load();
    const std::optional<std::string_view> text = FirstValue(m_data->document, section, key);
    return text ? DecodeValue(*text) : def;
}

std::int32_t TIniFile::ReadInteger(const QString& section, const QString& key, std::int32_t def)
{
    Load();
    const std::optional<std::string_view> text = FirstValue(m_data->document, section, key);
    std::int32_t value = 0;
    return text && ParseInt32(*text, value) ? value : def;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    Load();
    const std::string sectionName = section.toStdString();
    const std::string keyName = key.toStdString();
    const std::string bytes = ValueBytes(value);
    // Replacing every occurrence leaves the key once, in its first place.
    if (m_data->document.SetValue(sectionName.c_str(), keyName.c_str(), bytes.c_str(), nullptr, true) < 0) {
        m_data->writeLost = true;
    }
}

void TIniFile::WriteInteger(const QString& section, const QString& key, std::int32_t value)
{
    WriteString(section, key, QString::number(value));
}

void TIniFile::UpdateFile()
{
    Load();
    const EIniFileException failure(QString("Unable to write to %1").arg(m_fileName));
    if (m_data->unreadable || m_data->writeLost) {
        throw failure;
    }

    const QFileInfo info(m_fileName);
    if (!QDir().mkpath(info.absolutePath())) {
        throw failure;
    }

    std::string text;
    if (m_data->document.Save(text, false) < 0) {
        throw failure;
    }
    if (!m_data->trailingComment.empty()) {
        if (!text.empty()) {
            text.push_back('\n');
        }
        text.append(m_data->trailingComment);
    }

    // Writes go to a temporary file beside the target, renamed over it only
    // once complete; the target itself is never opened for writing.
    QSaveFile file(m_fileName);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        throw failure;
    }
    const auto size = static_cast<qint64>(text.size());
    // The write only fills a buffer; a full disk or the file size limit
    // shows when it is flushed. commit() flushes too but renames the
    // temporary file over the old one even when that flush failed, so a
    // truncated record would replace a whole one: flush first, and check.
    if (file.write(text.data(), size) != size || !file.flush()) {
        file.cancelWriting();
        throw failure;
    }
    if (!file.commit()) {
        throw failure;
    }
}
