#pragma once
// The profile file as a stream of tokens, read through a small buffer so that
// a file of any size costs the same memory: sections, keys with their values,
// comments and lines that mean nothing. It splits the text exactly as the
// profile file has always been parsed (see Next()); what a token's names and
// value hold is cut to a limit the caller chooses.

#include <QtGlobal>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class QIODevice;

// A name or a value as far as the caller wants it: the blanks at its end are
// not part of it, and no more than a limit of bytes is kept. Cut() tells that
// more text followed, and Text() then holds exactly the first limit bytes.
class TBoundedText {
public:
    void Reset(std::size_t limit);
    void Add(char c);
    std::string_view Text() const;
    bool Cut() const { return m_cut; }
    bool Empty() const { return m_text.empty() && !m_cut; }

private:
    std::string m_text;
    std::size_t m_limit{0};
    std::size_t m_trimmed{0}; // m_text without its trailing blanks
    bool m_cut{false};
};

// Section and key names match without regard to the case of ASCII letters,
// as the profile file's names always have; a name that was cut matches none.
bool IsSameIniName(std::string_view a, std::string_view b);
bool IsIniName(const TBoundedText& name, std::string_view wanted);

enum class TIniTokenKind {
    Section,    // "[name]", and whatever follows on its line
    BadSection, // a "[" without its "]": what follows belongs to no section
    Key,        // "key=value"
    Comment,    // a line that starts with ";" or "#"
    Other,      // a line without "=", or with nothing before it
};

// Offsets are those of the file's bytes.
struct TIniToken {
    TIniTokenKind Kind{TIniTokenKind::Other};
    qint64 LineStart{0}; // where the token's line starts (blanks may precede Start)
    qint64 Start{0};     // its first byte
    qint64 End{0};       // after its last byte, before the line break
    qint64 Next{0};      // after the line break; End where there is none
    TBoundedText Name;   // of a section or a key
    TBoundedText Value;  // of a key, once FinishKey has read it
};

class TIniScanner {
public:
    // Reads device from its start up to end bytes. One or two UTF-8
    // byte-order marks at the start are not part of the text.
    TIniScanner(QIODevice& device, qint64 end);

    // The next token, with at most nameLimit bytes of its name kept; false at
    // the end of the text. Blank lines between tokens are skipped. A key's
    // value is read by FinishKey, or passed over by the next call.
    bool Next(TIniToken& token, std::size_t nameLimit);
    // Reads the value of the key token that Next returned, keeping at most
    // valueLimit bytes, and sets its End and Next.
    void FinishKey(TIniToken& token, std::size_t valueLimit);

    // The device failed to deliver a byte before the end.
    bool Failed() const { return m_failed; }
    // Where the text starts, after the byte-order marks.
    qint64 TextStart() const { return m_textStart; }
    // The kind of line break the text uses first: "\r\n", "\r" or "\n".
    std::string_view FirstLineBreak() const { return m_firstLineBreak; }

private:
    // The byte at the read position, a NUL read as a line break; -1 at the end.
    int Peek()
    {
        if (m_pos == m_size && !Fill())
            return -1;
        const char c = m_buffer[m_pos];
        return c == '\0' ? '\n' : static_cast<unsigned char>(c);
    }
    void Advance() { ++m_pos; }
    qint64 Offset() const { return m_bufferOffset + static_cast<qint64>(m_pos); }
    bool Fill();
    void SkipByteOrderMarks();
    void SkipBlanksAndLineBreaks();
    // Up to the next line break (or stop byte) without looking at the bytes
    // on the way; a NUL is a line break.
    void SkipToLineBreakOr(char stop);
    void SkipToLineBreak() { SkipToLineBreakOr('\n'); }
    // Past one line break ("\r\n" or a single one), if there is one here.
    void SkipLineBreak();
    void EndLine(TIniToken& token);

    QIODevice& m_device;
    qint64 m_end;
    std::vector<char> m_buffer;
    std::size_t m_pos{0};
    std::size_t m_size{0};
    qint64 m_bufferOffset{0};
    qint64 m_textStart{0};
    qint64 m_lineStart{0};
    std::string_view m_firstLineBreak;
    bool m_keyOpen{false};
    bool m_failed{false};
};
