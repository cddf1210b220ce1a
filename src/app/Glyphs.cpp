#include "app/Glyphs.h"

#include <QImage>
#include <QPixmap>
#include <QResource>
#include <QString>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <initializer_list>

namespace {

// The picture of `name` drawn at size x size, from its pixels as built in.
QImage Picture(QLatin1String name, int size)
{
    const QResource pixels(QStringLiteral(":/pictures/raw/%1-%2.argb").arg(name).arg(size));
    QImage picture(size, size, QImage::Format_ARGB32_Premultiplied);
    assert(pixels.compressionAlgorithm() == QResource::NoCompression);
    assert(pixels.size() == picture.sizeInBytes());
    // copied, as the built-in bytes need not be aligned for QImage
    std::memcpy(picture.bits(), pixels.data(),
                static_cast<std::size_t>(std::min(pixels.size(), picture.sizeInBytes())));
    return picture;
}

QIcon FromPictures(QLatin1String name, std::initializer_list<int> sizes)
{
    QIcon icon;
    for (const int size : sizes)
        icon.addPixmap(QPixmap::fromImage(Picture(name, size)));
    return icon;
}

} // namespace

// The buttons show 16-pixel glyphs; the 32-pixel ones serve a pixel ratio of 2.
QIcon RestartGlyph()
{
    return FromPictures(QLatin1String("restart"), {16, 32});
}

QIcon ExitGlyph()
{
    return FromPictures(QLatin1String("exit"), {16, 32});
}

// The sizes a window icon is shown at, and twice them; the desktop's own
// menus and docks take the installed theme icons instead.
QIcon WindowIcon()
{
    return FromPictures(QLatin1String("icon"), {16, 32, 48, 64, 128});
}
