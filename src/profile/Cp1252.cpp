/*
 * Decodes Windows-1252 text by mapping each byte to one QChar.
 */
#include "profile/Cp1252.h"

QString FromCp1252(std::string_view text)
{
    QString result;
    result.reserve(static_cast<qsizetype>(text.size()));
    // Where char is signed, bytes from 0x80 up are negative without the cast.
    for (const char c : text)
        result.append(QChar(Cp1252Char(static_cast<unsigned char>(c))));
    return result;
}
