#pragma once
// The profile (INI) file, read and written as the original platform's profile
// functions do: sections and keys match regardless of case, a missing file,
// section or key reads as the caller's default, and writing keeps every other
// section, key and comment. Unlike those functions, writes are buffered and
// UpdateFile() stores them all at once, atomically, so a failure never leaves
// half a record or a truncated file.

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
    // are read as Windows-1252.
    QString ReadString(const QString& section, const QString& key, const QString& def);
    // Empty, not a whole number (decimal, or hexadecimal after "0x"), or out
    // of the signed 32-bit range: the default.
    std::int32_t ReadInteger(const QString& section, const QString& key, std::int32_t def);

    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, std::int32_t value);

    // Stores the writes made so far: the directory is created if missing and
    // the file replaced through a temporary file and a rename. Throws
    // EIniFileException "Unable to write to <file name>" on any failure, and
    // the old file then stays exactly as it was.
    void UpdateFile();

private:
    void Load();

    struct TData;
    QString m_fileName;
    std::unique_ptr<TData> m_data;
    bool m_loaded{false};
};
