#pragma once
// The picture leaving the window: the capture of the view into a CTexture,
// BMP and JPEG files of it, and the clipboard copy ("复制").
#include <QString>

#include "app/controllers/context.h"
#include "core/formats/texture.h"

class QMimeData;

namespace vox::app {

// The view's whole area drawn offscreen into a 24-bit texture (rows
// bottom-up, blue-green-red). False when nothing could be drawn or no
// memory was had (the message was shown).
bool CaptureView(ViewSurface& surface, CTexture& texture);

// Writes the captured picture as a BMP or JPEG file by the path's extension.
// A failure shows its message and keeps an existing file.
bool WriteCapturedPicture(const CTexture& texture, const QString& path);

// The clipboard content of a picture: the image itself, which other programs
// paste, and its device-independent bitmap (header and rows) under "image/bmp".
QMimeData* PictureMimeData(const CTexture& texture);

// "复制(&C)" (57634): while data is shown, the view's picture on the clipboard.
void CopyPictureToClipboard(const ControllerContext& c);

} // namespace vox::app
