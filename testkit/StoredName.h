#pragma once
// What a name becomes on its way through the profile file and back: a value
// is one line, so line breaks and NULs turn into spaces, and the blanks
// around it are not part of it. At most 255 characters reach the file.

#include <QString>

inline bool IsBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

inline QString StoredName(const QString& answer)
{
    QString name = answer.left(255);
    for (QChar& c : name)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0))
            c = QLatin1Char(' ');
    qsizetype begin = 0;
    qsizetype end = name.size();
    while (begin < end && IsBlank(name[begin]))
        ++begin;
    while (end > begin && IsBlank(name[end - 1]))
        --end;
    return name.mid(begin, end - begin);
}
