#include "app/Glyphs.h"

#include <QString>

#include <initializer_list>

namespace {

QIcon FromResources(const char* name, std::initializer_list<int> sizes)
{
    QIcon icon;
    for (int size : sizes)
        icon.addFile(QStringLiteral(":/pictures/%1-%2.png").arg(QLatin1String(name)).arg(size), QSize(size, size));
    return icon;
}

} // namespace

// The buttons show 16-pixel glyphs; the 32-pixel ones serve a pixel ratio of 2.
QIcon RestartGlyph()
{
    return FromResources("restart", {16, 32});
}

QIcon ExitGlyph()
{
    return FromResources("exit", {16, 32});
}

QIcon WindowIcon()
{
    return FromResources("icon", {16, 32, 48, 64, 128});
}
