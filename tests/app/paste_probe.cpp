// Another program pasting from the clipboard: prints the size of the image
// found there ("WxH") and, given a file name, writes the image there as PNG;
// exits 1 when there is none.
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QImage image = QGuiApplication::clipboard()->image();
    if (image.isNull())
        return 1;
    if (argc > 1 && !image.save(QString::fromLocal8Bit(argv[1]), "PNG"))
        return 1;
    std::printf("%dx%d\n", image.width(), image.height());
    return 0;
}
