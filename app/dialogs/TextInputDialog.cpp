/*
 * Edits one line of text held as bytes of a code page. The caller sets `text`, exec() converts it
 * for display and selects it, and OnOK converts the field back, checks it and closes the dialog.
 * `text` is replaced only when both checks pass, so refusals and cancel keep the old bytes.
 */
#include "app/dialogs/TextInputDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/AppResources.h"
#include "app/dialogs/DialogUnits.h"
#include "platform/Messages.h"

std::string TooLongMessage(int limit)
{
    return QStringLiteral("%1 文字以内で入力してください。").arg(limit).toStdString();
}

std::string UnconvertibleMessage(CodePage codePage)
{
    if (codePage == CodePage::Cp932) return "入力されたテキストには Shift_JIS で表せない文字が含まれています。";
    return "入力されたテキストを UTF-8 に変換できません。";
}

TextInputDialog::TextInputDialog(CodePage codePage, QWidget* parent) : QDialog(parent), codePage_(codePage)
{
    setWindowTitle(QStringLiteral("入力"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFont(DialogFont());
    setFixedSize(DialogUnitSize(319, 70));

    auto* prompt = new QLabel(QStringLiteral("テキストを入力して下さい。"), this);
    PlaceStatic(prompt, DialogUnitRect(10, 10, 79, 8));

    field_ = new QLineEdit(this);
    field_->setObjectName(QString::number(kTextInputFieldId));
    field_->setGeometry(DialogUnitRect(10, 20, 300, 14));
    // Counts characters, not bytes: 200 full-width kana fit but take 400 bytes in CP932, so OnOK
    // still has to check the converted length.
    field_->setMaxLength(kTextInputMaxBytes);

    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setGeometry(DialogUnitRect(106, 45, 50, 14));
    ok_->setDefault(true);
    ok_->setAutoDefault(true);
    connect(ok_, &QPushButton::clicked, this, &TextInputDialog::accept);

    cancel_ = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    cancel_->setGeometry(DialogUnitRect(162, 45, 50, 14));
    // Keeps Cancel from becoming the default button when it gets the focus; OK stays the default.
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, &TextInputDialog::reject);

    field_->setFocus();
}

int TextInputDialog::exec()
{
    OnInitDialog();
    return QDialog::exec();
}

void TextInputDialog::OnInitDialog()
{
    field_->setText(QString::fromStdString(BytesToDisplay(text, codePage_)));
    field_->selectAll();
    field_->setFocus();
}

void TextInputDialog::OnOK()
{
    const std::optional<std::string> bytes = DisplayToBytes(field_->text().toStdString(), codePage_);
    // Conversion comes before the length check because the byte count is known only afterwards. No
    // value means the text can't be converted, which is different from an empty string.
    if (!bytes) {
        ShowPlainMessage(UnconvertibleMessage(codePage_));
        field_->setFocus();
        return;
    }
    if (bytes->size() > static_cast<size_t>(kTextInputMaxBytes)) {
        ShowPlainMessage(TooLongMessage(kTextInputMaxBytes));
        field_->setFocus();
        return;
    }
    text = *bytes;
    QDialog::accept();
}

void TextInputDialog::accept()
{
    // Leads the OK button to the checks in OnOK, which closes through the base class to avoid
    // calling itself again.
    OnOK();
}
