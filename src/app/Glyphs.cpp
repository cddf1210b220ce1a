#include "app/Glyphs.h"

#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QResource>
#include <QString>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <vector>

namespace {

// The pictures of one glyph or icon, drawn at several sizes. A picture is
// taken the first time a size calls for it, so the start takes only what the
// first frame shows. The window system learns of the announced sizes
// alone: on X11 it is sent every size it learns of, at once.
class TPicturesEngine final : public QIconEngine {
public:
    TPicturesEngine(const char* name, std::vector<int> sizes, std::vector<int> announced)
        : m_name(QLatin1String(name))
        , m_sizes(std::move(sizes))
        , m_announced(std::move(announced))
    {
    }

    // size in device pixels, as QIcon asks for it
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Taken(size).pixmap(size, 1.0, mode, state);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int drawn = DrawnSizeFor(size);
        return QSize(drawn, drawn).boundedTo(size);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatio() : 1.0;
        Taken(rect.size() * ratio).paint(painter, rect, Qt::AlignCenter, mode, state);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (int s : m_announced)
            sizes << QSize(s, s);
        return sizes;
    }

    QIconEngine* clone() const override { return new TPicturesEngine(*this); }
    QString key() const override { return QStringLiteral("TPicturesEngine"); }

private:
    // The picture Qt's own engine would take: the smallest that is at least
    // as large as asked for, else the largest.
    int DrawnSizeFor(const QSize& size) const
    {
        const int wanted = std::max(size.width(), size.height());
        const auto fits = std::find_if(m_sizes.begin(), m_sizes.end(), [wanted](int s) { return s >= wanted; });
        return fits != m_sizes.end() ? *fits : m_sizes.back();
    }

    // The picture drawn at size x size, from its pixels as built in.
    QImage Picture(int size) const
    {
        const QResource pixels(QStringLiteral(":/pictures/raw/%1-%2.argb").arg(m_name).arg(size));
        QImage picture(size, size, QImage::Format_ARGB32_Premultiplied);
        assert(pixels.compressionAlgorithm() == QResource::NoCompression);
        assert(pixels.size() == picture.sizeInBytes());
        // copied, as the built-in bytes need not be aligned for QImage
        std::memcpy(picture.bits(), pixels.data(),
                    static_cast<std::size_t>(std::min(pixels.size(), picture.sizeInBytes())));
        return picture;
    }

    // The pictures taken so far, with the one `size` calls for among them.
    const QIcon& Taken(const QSize& size)
    {
        const int drawn = DrawnSizeFor(size);
        if (std::find(m_taken.begin(), m_taken.end(), drawn) == m_taken.end()) {
            m_icon.addPixmap(QPixmap::fromImage(Picture(drawn)));
            m_taken.push_back(drawn);
        }
        return m_icon;
    }

    QString m_name;
    std::vector<int> m_sizes; // ascending
    std::vector<int> m_announced;
    QIcon m_icon;
    std::vector<int> m_taken;
};

QIcon FromResources(const char* name, std::vector<int> sizes, std::vector<int> announced)
{
    return QIcon(new TPicturesEngine(name, std::move(sizes), std::move(announced)));
}

} // namespace

// The buttons show 16-pixel glyphs; the 32-pixel ones serve a pixel ratio of 2.
QIcon RestartGlyph()
{
    return FromResources("restart", {16, 32}, {16});
}

QIcon ExitGlyph()
{
    return FromResources("exit", {16, 32}, {16});
}

// The window manager scales the one size it is given; the desktop's own
// menus and docks take the installed theme icons instead.
QIcon WindowIcon()
{
    return FromResources("icon", {16, 32, 48, 64, 128}, {48});
}
