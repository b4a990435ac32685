// The dialog of the QR command (dialog resource 150): the string, the image size and the
// margin of the QR picture.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

#include "qr/QrImageWriter.h"

class QLineEdit;
class QPushButton;

inline constexpr int kQrTextFieldId = 1061;
inline constexpr int kQrSizeFieldId = 1062;
inline constexpr int kQrMarginFieldId = 1063;
// The text, sizes and margins the dialog accepts are the QR picture's limits (kQrMaxTextBytes,
// kQrMinImageSize to kQrMaxImageSize, 0 to kQrMaxMargin).

// What the dialog gives back, and the command hands on to the picture writer.
struct QrValues {
    std::string text;  // bytes for the encoder (CP932 when every character has a form there, else UTF-8)
    int32_t imageSize = 0;
    int32_t margin = 0;
};

// A decimal number as the C library reads it: leading blanks and a sign are accepted, reading
// stops at the first character that is not a digit, a text without digits is 0. Values beyond
// 32 bits are held at the nearest 32-bit value.
int32_t ParseDecimal(const std::string& text);

// The refusal of an image size or margin outside the accepted range, or empty when both fit.
std::string QrValuesRefusal(int32_t imageSize, int32_t margin);

class QrDialog : public QDialog {
    Q_OBJECT
public:
    explicit QrDialog(QWidget* parent = nullptr);

    // Clears the text, sets the margin to 0 and shows the preset image size and the margin.
    int exec() override;
    void OnInitDialog();
    // OK: reads the three fields; a text longer than 1023 bytes or sizes outside the accepted
    // range are refused with a message and the dialog stays open.
    void OnOK();

    QLineEdit* TextField() const { return text_; }
    QLineEdit* SizeField() const { return size_; }
    QLineEdit* MarginField() const { return margin_; }
    QPushButton* OkButton() const { return ok_; }

    // Set the image size before showing the dialog; read all three after it closed with OK.
    QrValues values;

protected:
    void accept() override;

private:
    QLineEdit* text_;
    QLineEdit* size_;
    QLineEdit* margin_;
    QPushButton* ok_;
};
