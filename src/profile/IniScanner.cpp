#include "profile/IniScanner.h"

#include <QIODevice>

#include <algorithm>

namespace {

constexpr std::string_view kUtf8Bom{"\xEF\xBB\xBF"};
constexpr std::size_t kBufferSize = 64 * 1024;

constexpr bool IsBlank(int c) { return c == ' ' || c == '\t'; }
constexpr bool IsLineBreak(int c) { return c == '\n' || c == '\r'; }
constexpr bool IsLineBreakByte(char c) { return c == '\n' || c == '\r' || c == '\0'; }
constexpr bool IsCommentStart(int c) { return c == ';' || c == '#'; }

} // namespace

void TBoundedText::Reset(std::size_t limit)
{
    m_text.clear();
    m_limit = limit;
    m_trimmed = 0;
    m_cut = false;
}

void TBoundedText::Add(char c)
{
    if (m_cut)
        return;
    if (m_text.size() < m_limit) {
        m_text.push_back(c);
        if (!IsBlank(c))
            m_trimmed = m_text.size();
    } else if (!IsBlank(c)) {
        // Blanks past the limit count only if more text follows them.
        m_cut = true;
    }
}

std::string_view TBoundedText::Text() const
{
    const std::string_view text(m_text);
    return m_cut ? text : text.substr(0, m_trimmed);
}

bool IsSameIniName(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&lower](char x, char y) { return lower(x) == lower(y); });
}

bool IsIniName(const TBoundedText& name, std::string_view wanted)
{
    return !name.Cut() && IsSameIniName(name.Text(), wanted);
}

TIniScanner::TIniScanner(QIODevice& device, qint64 end)
    : m_device(device)
    , m_end(end)
    , m_buffer(kBufferSize)
{
    SkipByteOrderMarks();
}

bool TIniScanner::Fill()
{
    m_bufferOffset += static_cast<qint64>(m_size);
    m_pos = 0;
    m_size = 0;
    const qint64 wanted = std::min(static_cast<qint64>(m_buffer.size()), m_end - m_bufferOffset);
    if (wanted <= 0)
        return false;
    const qint64 got = m_device.read(m_buffer.data(), wanted);
    if (got <= 0) {
        // Shorter than it was a moment ago, or unreadable: either way the
        // text is not what it claims to be.
        m_failed = true;
        return false;
    }
    m_size = static_cast<std::size_t>(got);
    return true;
}

// The file is stripped of one mark, and the text that remains of another.
void TIniScanner::SkipByteOrderMarks()
{
    for (int mark = 0; mark < 2 && Peek() >= 0; ++mark) {
        const std::string_view rest(m_buffer.data() + m_pos, m_size - m_pos);
        if (!rest.starts_with(kUtf8Bom))
            break;
        m_pos += kUtf8Bom.size();
    }
    m_textStart = Offset();
    m_lineStart = m_textStart;
}

void TIniScanner::SkipBlanksAndLineBreaks()
{
    for (;;) {
        const int c = Peek();
        if (IsBlank(c)) {
            Advance();
        } else if (IsLineBreak(c)) {
            SkipLineBreak();
            m_lineStart = Offset();
        } else {
            return;
        }
    }
}

void TIniScanner::SkipToLineBreakOr(char stop)
{
    while (m_pos < m_size || Fill()) {
        const char* begin = m_buffer.data() + m_pos;
        const char* end = m_buffer.data() + m_size;
        const char* hit = std::find_if(begin, end, [stop](char c) { return c == stop || IsLineBreakByte(c); });
        m_pos += static_cast<std::size_t>(hit - begin);
        if (hit != end)
            return;
    }
}

void TIniScanner::SkipLineBreak()
{
    const int c = Peek();
    if (!IsLineBreak(c))
        return;
    Advance();
    std::string_view kind = c == '\r' ? "\r" : "\n";
    if (c == '\r' && Peek() == '\n') {
        Advance();
        kind = "\r\n";
    }
    if (m_firstLineBreak.empty())
        m_firstLineBreak = kind;
}

void TIniScanner::EndLine(TIniToken& token)
{
    token.End = Offset();
    SkipLineBreak();
    token.Next = Offset();
    m_lineStart = token.Next;
}

// Splits the text as the profile file has always been read: blanks and line
// breaks before a token are skipped; ";" or "#" starts a comment; "[" a
// section, whose name may start on a later line but must end with "]" on
// its own; anything else is "key=value" when it holds "=" after at least one
// byte. Names and values are trimmed of blanks at their end; a NUL byte
// breaks the line.
bool TIniScanner::Next(TIniToken& token, std::size_t nameLimit)
{
    if (m_keyOpen)
        FinishKey(token, 0);
    SkipBlanksAndLineBreaks();
    const int first = Peek();
    if (first < 0)
        return false;
    token.LineStart = m_lineStart;
    token.Start = Offset();
    token.Name.Reset(nameLimit);
    token.Value.Reset(0);

    const auto readName = [this, &token](char stop) {
        for (int c = Peek(); c >= 0 && c != stop && !IsLineBreak(c); c = Peek()) {
            if (token.Name.Cut()) {
                SkipToLineBreakOr(stop);
                return;
            }
            token.Name.Add(static_cast<char>(c));
            Advance();
        }
    };

    if (IsCommentStart(first)) {
        token.Kind = TIniTokenKind::Comment;
        SkipToLineBreak();
    } else if (first == '[') {
        Advance();
        SkipBlanksAndLineBreaks();
        readName(']');
        token.Kind = Peek() == ']' ? TIniTokenKind::Section : TIniTokenKind::BadSection;
        if (token.Kind == TIniTokenKind::Section)
            SkipToLineBreak();
    } else {
        readName('=');
        token.Kind = Peek() == '=' ? TIniTokenKind::Key : TIniTokenKind::Other;
        if (token.Kind == TIniTokenKind::Key && token.Name.Empty()) {
            token.Kind = TIniTokenKind::Other;
            SkipToLineBreak();
        }
    }
    if (token.Kind != TIniTokenKind::Key) {
        EndLine(token);
        return true;
    }
    Advance(); // the "="
    while (IsBlank(Peek()))
        Advance();
    m_keyOpen = true;
    return true;
}

void TIniScanner::FinishKey(TIniToken& token, std::size_t valueLimit)
{
    m_keyOpen = false;
    token.Value.Reset(valueLimit);
    for (int c = Peek(); c >= 0 && !IsLineBreak(c); c = Peek()) {
        if (token.Value.Cut()) {
            SkipToLineBreak();
            break;
        }
        token.Value.Add(static_cast<char>(c));
        Advance();
    }
    EndLine(token);
}
