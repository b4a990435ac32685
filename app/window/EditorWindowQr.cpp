// The QR command: a string becomes a JPEG of its QR Code that replaces the selected bitmap.
#include <QSlider>
#include <algorithm>

#include "app/window/EditorWindow.h"
#include "app/window/WorkingFiles.h"
#include "platform/Messages.h"
#include "qr/QrImageWriter.h"

void EditorWindow::GenerateQrImage()
{
    if (!document_) return;
    const ImageEntry* entry = document_->images.At(imageSlider_->sliderPosition());
    if (!entry) return;

    QrValues values;
    values.imageSize = std::min(entry->width, entry->height);
    if (!dialogs_->AskQr(values)) return;
    if (values.text.empty()) return;
    if (!QrValuesRefusal(values.imageSize, values.margin).empty()) return;

    // The writer removes the pictures of an earlier QR command first, so that they never
    // stand in for one that could not be made.
    const std::string outputPath = JoinFolder(startFolder_, kQrPictureName);
    {
        QrImageWriter writer(values.imageSize, outputPath);
        writer.Generate(values.text, values.margin);
    }
    if (!IsRegularFile(outputPath)) {
        ShowPlainMessage(kQrFailedMessage);
        return;
    }
    ReplaceImage(outputPath);
}
