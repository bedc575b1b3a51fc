// Writes the application icon into a hicolor icon theme tree at the sizes a menu uses:
//   okunicons <icon.ico> <output folder> <name> <size>...
// makes <output folder>/<size>x<size>/apps/<name>.png for each size. The icon's one image is
// centred on a square canvas of its larger side and scaled down with smoothing.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

namespace {

QImage squareIcon(const QString &path)
{
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull())
        throw std::runtime_error("cannot read " + path.toStdString() + ": " + reader.errorString().toStdString());
    const int side = std::max(image.width(), image.height());
    QImage square(side, side, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    QPainter painter(&square);
    painter.drawImage((side - image.width()) / 2, (side - image.height()) / 2, image);
    return square;
}

int run(int argc, char **argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: okunicons <icon.ico> <output folder> <name> <size>...\n");
        return 2;
    }
    QCoreApplication application(argc, argv);
    const QImage icon = squareIcon(QString::fromLocal8Bit(argv[1]));
    const QDir output(QString::fromLocal8Bit(argv[2]));
    const QString name = QString::fromLocal8Bit(argv[3]);
    for (int i = 4; i < argc; ++i) {
        const int size = std::stoi(argv[i]);
        if (size <= 0 || size > icon.width())
            throw std::runtime_error("size " + std::to_string(size) + " is not between 1 and the icon's own "
                                     + std::to_string(icon.width()));
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        if (!output.mkpath(folder))
            throw std::runtime_error("cannot make " + output.filePath(folder).toStdString());
        const QString file = output.filePath(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
        const QImage scaled = icon.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                  .convertToFormat(QImage::Format_ARGB32);
        if (!scaled.save(file, "PNG"))
            throw std::runtime_error("cannot write " + file.toStdString());
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    try {
        return run(argc, argv);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "okunicons: %s\n", error.what());
        return 1;
    }
}
