#pragma once
// The profile (INI) file: sections and keys match regardless of case, a
// missing file, section or key reads as the caller's default, and writing
// keeps every byte of the file that the writes do not change. Writes are kept
// until UpdateFile() stores them all at once, atomically, so a failure never
// leaves half a record or a truncated file.
//
// The file is read into memory whole, but never more than its first 16 MiB;
// a larger file is never written over, since what lies beyond would be lost.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class EIniFileException : public std::runtime_error {
public:
    explicit EIniFileException(const QString& message);
    const QString& Message() const { return m_message; }

private:
    QString m_message;
};

// One key to set. The value is one line: no line break, no NUL.
struct TIniWrite {
    std::string section;
    std::string key;
    std::string value;
};

class TIniFile final {
public:
    // Does not touch the file; it is read at the first Read call. Anything
    // but a regular file, a name that is not absolute (what it meant would
    // depend on the folder the game was started in), and a file that
    // another account could change (TrustedPath.h; said in one line on
    // standard error) read as a file that cannot be read.
    explicit TIniFile(QString fileName);

    // A present but empty value reads as the empty text. Values that are not
    // valid UTF-8 come from older files written in a Windows code page and
    // are read as Windows-1252. With maxLength, a longer value is cut to
    // that many UTF-16 code units (never between the two of a surrogate
    // pair) and loses the blanks at the end of what remains.
    static constexpr qsizetype AnyLength = -1;
    QString ReadString(const QString& section, const QString& key, const QString& def, qsizetype maxLength = AnyLength);
    // Empty, not a whole number (decimal, or hexadecimal after "0x"), out of
    // the signed 32-bit range, or longer than 64 characters: the default.
    std::int32_t ReadInteger(const QString& section, const QString& key, std::int32_t def);
    // Several whole numbers of one section, each read as ReadInteger reads
    // it, all found in one pass over the file.
    struct TIntegerKey {
        QString key;
        std::int32_t def;
    };
    std::vector<std::int32_t> ReadIntegers(const QString& section, std::span<const TIntegerKey> keys);

    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, std::int32_t value);

    // Stores the writes made so far: the folder is found and checked again,
    // created (for the user alone) if missing, and the file replaced through
    // a temporary file in it and a rename; a link of the user's own is
    // written through and stays a link. Throws
    // EIniFileException "Unable to write to <file name>" on any failure
    // (also for a file that could not be read, or one above 16 MiB), and
    // the old file then stays exactly as it was.
    void UpdateFile();

private:
    enum class TState { NotRead, Missing, Read, Unreadable };

    void Load();
    std::string_view Text() const { return {m_bytes.constData(), static_cast<std::size_t>(m_bytes.size())}; }
    // The values of keys, in their order, found in one pass.
    std::vector<std::optional<std::string_view>> Find(const QString& section, std::span<const QString> keys);

    QString m_fileName;
    TState m_state{TState::NotRead};
    QByteArray m_bytes;     // the file, up to its first 16 MiB
    bool m_tooLarge{false}; // and there was more
    // Where the lines of the section looked in last lie, as far as that look
    // found out: its next keys are looked for there alone, so the keys of a
    // record cost one pass over a section late in a large file, not two.
    struct TSectionSpan {
        std::string section;
        std::size_t begin{0};
        std::size_t end{0};
    };
    std::optional<TSectionSpan> m_span;
    // Made by Write calls, stored by UpdateFile; one per section and key.
    std::vector<TIniWrite> m_writes;
};
