/*
 * The view is grabbed as an image, repacked into a bottom-up 24-bit texture, and from there
 * written straight out as BMP or turned back into top-down RGB for other picture files and the
 * clipboard. The texture is all that passes between these steps, so a capture can be taken well
 * before its file is written. The clipboard copy captures, converts and hands over in that order
 * and stops at the first step that fails.
 */
#include "app/controllers/pictureout.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <cstring>

#include "core/base/ui.h"
#include "core/formats/picturefile.h"

namespace vox::app {

bool CaptureView(ViewSurface& surface, CTexture& texture)
{
    WaitCursor wait;
    const QImage image = surface.grabView().convertToFormat(QImage::Format_RGB888);
    if (image.isNull())
        return false;
    // Packed rows, top row first, then the captured layout: bottom-up, blue-green-red.
    std::vector<std::uint8_t> rgb(std::size_t(image.width()) * std::size_t(image.height()) * 3);
    const std::size_t row = std::size_t(image.width()) * 3;
    // QImage pads its scan lines to four bytes, so rows are copied one by one: a row of 101 pixels
    // has 303 bytes of colour but takes 304 in the image.
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(rgb.data() + row * std::size_t(y), image.constScanLine(y), row);
    const std::vector<std::uint8_t> bgr = BgrBottomUpFromRgbTopDown(rgb.data(), image.width(), image.height());
    return ShowResult(texture.CreateFromPixels(bgr.data(), image.width(), image.height(), 24));
}

bool WriteCapturedPicture(const CTexture& texture, const QString& path)
{
    const std::string file = QFile::encodeName(path).toStdString();
    if (PictureFormatOf(file) == PictureFormat::Bmp)
        return ShowResult(texture.WriteBmp(file)); // the part that failed
    const std::vector<std::uint8_t> rgb = RgbTopDownFromTexture(texture);
    std::string error;
    if (rgb.empty() || !WritePicture(file, rgb.data(), texture.width, texture.height, &error)) {
        Ui::message("JPG图形文件写入失败！\n" + path.toStdString());
        return false;
    }
    return true;
}

QMimeData* PictureMimeData(const CTexture& texture)
{
    const std::vector<std::uint8_t> rgb = RgbTopDownFromTexture(texture);
    const std::vector<std::uint8_t> dib = texture.ToGlobalDib();
    // Tested before the QMimeData is allocated, so the null return leaves nothing to free.
    if (rgb.empty() || dib.empty())
        return nullptr;
    // This QImage only wraps rgb, and copy() below gives the clipboard pixels that outlive the
    // vector. The stride is passed because these rows carry no padding.
    const QImage image(rgb.data(), texture.width, texture.height, texture.width * 3, QImage::Format_RGB888);
    auto* data = new QMimeData;
    data->setImageData(image.copy());
    data->setData(QStringLiteral("image/bmp"),
                  QByteArray(reinterpret_cast<const char*>(dib.data()), qsizetype(dib.size())));
    return data;
}

void CopyPictureToClipboard(const ControllerContext& c)
{
    if (!c.view.dataShown())
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    CTexture texture;
    if (!CaptureView(c.surface, texture))
        return;
    // The whole content is ready before the clipboard's old content goes.
    QMimeData* data = PictureMimeData(texture);
    if (!data)
        return;
    // The clipboard takes ownership of data, so it is not deleted here.
    clipboard->setMimeData(data);
}

} // namespace vox::app
