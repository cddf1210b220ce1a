#pragma once
// The profile (INI) file, read and written as the original platform's profile
// functions do: sections and keys match regardless of case, a missing file,
// section or key reads as the caller's default, and writing keeps every other
// section, key and comment. Unlike those functions, writes are buffered and
// UpdateFile() stores them all at once, atomically, so a failure never leaves
// half a record or a truncated file.
//
// Whatever the file holds, it costs little: it is streamed, never held whole;
// reading a section's keys passes over it once; and only its first 16 MiB
// are read. A file larger than that is never written over, since what lies
// beyond would be lost.

#include <QString>

#include <cstdint>
#include <memory>
#include <stdexcept>

class EIniFileException : public std::runtime_error {
public:
    explicit EIniFileException(const QString& message);
    const QString& Message() const { return m_message; }

private:
    QString m_message;
};

class TIniFile final {
public:
    // Does not touch the file; it is read at the first Read call.
    explicit TIniFile(const QString& fileName);
    ~TIniFile();
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    // A present but empty value reads as the empty text. Values that are not
    // valid UTF-8 come from older files written in a Windows code page and
    // are read as Windows-1252. With maxLength, a longer value is cut to
    // that many UTF-16 code units (never between the two of a surrogate
    // pair) and loses the blanks at the end of what remains; only what that
    // needs is read.
    static constexpr qsizetype AnyLength = -1;
    QString ReadString(const QString& section, const QString& key, const QString& def,
                       qsizetype maxLength = AnyLength);
    // Empty, not a whole number (decimal, or hexadecimal after "0x"), out of
    // the signed 32-bit range, or longer than 64 characters: the default.
    std::int32_t ReadInteger(const QString& section, const QString& key, std::int32_t def);

    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, std::int32_t value);

    // Stores the writes made so far: the directory is created if missing and
    // the file replaced through a temporary file and a rename. Throws
    // EIniFileException "Unable to write to <file name>" on any failure
    // (also for a file that could not be read, or one above 16 MiB), and
    // the old file then stays exactly as it was.
    void UpdateFile();

private:
    void Load();

    struct TData;
    QString m_fileName;
    std::unique_ptr<TData> m_data;
    bool m_loaded{false};
};
