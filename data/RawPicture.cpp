// Build tool: writes the pixels of a PNG picture the way the program keeps
// them in memory, premultiplied ARGB32 in the machine's byte order, row after
// row. The program wraps them as they are, so it shows its glyphs and icon
// without decoding an image, or loading Qt's image plugins to find a decoder.
//
//   raw_picture IN.png OUT.argb

#include <QFile>
#include <QImage>
#include <QString>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IN.png OUT.argb\n", argv[0]);
        return 2;
    }
    const QImage picture = QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull()) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    const qint64 rowBytes = qint64(picture.width()) * 4;
    for (int y = 0; y < picture.height(); ++y)
        if (out.write(reinterpret_cast<const char*>(picture.constScanLine(y)), rowBytes) != rowBytes)
            return 1;
    return out.flush() ? 0 : 1;
}
