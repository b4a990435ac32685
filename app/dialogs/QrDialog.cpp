/*
 * Asks for the text, image size and margin of a QR picture. exec() first resets the fields through
 * OnInitDialog, and each way of accepting runs through OnOK, which encodes and checks the input
 * and writes `values` only when all of it passed. A refused input shows a message, puts the focus
 * on the field at fault and leaves the dialog open.
 */
#include "app/dialogs/QrDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstdint>
#include <limits>

#include "app/AppResources.h"
#include "app/dialogs/DialogUnits.h"
#include "app/dialogs/TextInputDialog.h"
#include "platform/Messages.h"
#include "platform/TextCodec.h"

// " -12px" gives -12: the blank is skipped, the sign noted, 1 and 2 are read and the p ends the
// number. Only one sign is taken, so "+-5" is 0.
int32_t ParseDecimal(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Holding the value here at each digit keeps the next multiplication by 10 within 64 bits
        // however many digits follow. "99999999999" is held at 4294967296 and ends as 2147483647.
        if (value > int64_t{1} << 32) value = int64_t{1} << 32;  // already beyond any 32-bit value
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// The size is checked first, so when both numbers are out of range the message is about the size;
// OnOK picks the field to focus in the same order.
std::string QrValuesRefusal(int32_t imageSize, int32_t margin)
{
    if (!QrImageSizeFits(imageSize))
        return QStringLiteral("画像サイズは %1 から %2 までの数で入力して下さい。")
            .arg(kQrMinImageSize)
            .arg(kQrMaxImageSize)
            .toStdString();
    if (!QrMarginFits(margin))
        return QStringLiteral("マージンは 0 から %1 までの数で入力して下さい。").arg(kQrMaxMargin).toStdString();
    return {};
}

namespace {

QLabel* SunkenLabel(const QString& text, const QRect& rect, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setGeometry(rect);
    return label;
}

QLineEdit* Field(int id, const QRect& rect, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    // The id serves as the object name, so a field can be looked up by its number, such as "1061".
    field->setObjectName(QString::number(id));
    field->setGeometry(rect);
    return field;
}

}  // namespace

QrDialog::QrDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("QRコード文字列"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFont(DialogFont());
    setFixedSize(DialogUnitSize(343, 89));

    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setGeometry(DialogUnitRect(147, 68, 50, 14));
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QrDialog::accept);

    text_ = Field(kQrTextFieldId, DialogUnitRect(54, 20, 282, 14), this);
    // This limit counts characters, while the encoder's limit is in bytes: 600 full-width kana fit
    // the field but take 1200 bytes in CP932. OnOK therefore checks the encoded length again.
    text_->setMaxLength(kQrMaxTextBytes);
    SunkenLabel(QStringLiteral("QR文字列"), DialogUnitRect(7, 20, 41, 12), this);
    SunkenLabel(QStringLiteral("画像サイズ"), DialogUnitRect(7, 45, 41, 12), this);
    size_ = Field(kQrSizeFieldId, DialogUnitRect(54, 43, 35, 14), this);
    SunkenLabel(QStringLiteral("マージン"), DialogUnitRect(100, 44, 41, 12), this);
    margin_ = Field(kQrMarginFieldId, DialogUnitRect(144, 43, 35, 14), this);

    setTabOrder(text_, size_);
    setTabOrder(size_, margin_);
    setTabOrder(margin_, ok_);
}

int QrDialog::exec()
{
    // The fields are filled here and not in the constructor, because the caller sets
    // values.imageSize between the two.
    OnInitDialog();
    return QDialog::exec();
}

void QrDialog::OnInitDialog()
{
    values.text.clear();
    values.margin = 0;
    text_->clear();
    size_->setText(QString::number(values.imageSize));
    margin_->setText(QString::number(values.margin));
    text_->setFocus();
}

void QrDialog::OnOK()
{
    const std::string bytes = EncodeQrText(text_->text().toStdString());
    if (bytes.size() > static_cast<size_t>(kQrMaxTextBytes)) {
        ShowPlainMessage(TooLongMessage(kQrMaxTextBytes));
        text_->setFocus();
        return;
    }
    const int32_t imageSize = ParseDecimal(size_->text().toStdString());
    const int32_t margin = ParseDecimal(margin_->text().toStdString());
    // An empty text ends the command anyway; its numbers do not matter.
    const std::string refusal = bytes.empty() ? std::string() : QrValuesRefusal(imageSize, margin);
    if (!refusal.empty()) {
        ShowPlainMessage(refusal);
        (!QrImageSizeFits(imageSize) ? size_ : margin_)->setFocus();
        return;
    }
    // Nothing is stored before this point, so a refused attempt leaves `values` as OnInitDialog
    // set it.
    values.text = bytes;
    values.imageSize = imageSize;
    values.margin = margin;
    QDialog::accept();
}

void QrDialog::accept()
{
    // Overriding accept() sends the OK button, and Enter through it, to the checks. OnOK must
    // close with QDialog::accept(); a plain accept() would come back here without end.
    OnOK();
}
