// The one-line text dialog of the URL and text commands (dialog resource 103).
#pragma once

#include <QDialog>
#include <string>

#include "platform/TextCodec.h"
#include "swf/document/SwfDocument.h"

class QLineEdit;
class QPushButton;

inline constexpr int kTextInputFieldId = 1061;
// The dialog takes the URLs and the texts of the records, which hold the same number of bytes.
static_assert(kMaxUrlBytes == kMaxTextBytes);
inline constexpr int kTextInputMaxBytes = static_cast<int>(kMaxTextBytes);

class TextInputDialog : public QDialog {
    Q_OBJECT
public:
    // Typed text is stored in the movie's code page.
    explicit TextInputDialog(CodePage codePage, QWidget* parent = nullptr);

    // Shows `text` in the field and runs the dialog.
    int exec() override;
    // Fills the field from `text`, selected so that typing replaces it.
    void OnInitDialog();
    // OK: refuses a text of more than 255 bytes (or one the code page cannot hold) and keeps
    // the dialog open; otherwise stores the field's content in `text` and closes with OK.
    void OnOK();

    QLineEdit* Field() const { return field_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

    // Movie bytes; on OK the field's content. Left as it was on cancel.
    std::string text;

protected:
    void accept() override;

private:
    CodePage codePage_;
    QLineEdit* field_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

// "%1 文字以内で入力してください。" with the limit for %1.
std::string TooLongMessage(int limit);
// The refusal of a text that has no form in the code page.
std::string UnconvertibleMessage(CodePage codePage);
