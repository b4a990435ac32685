/*
 * Answers the editor's questions with modal dialogs over owner_. Each method builds its dialog on
 * the stack, runs it and copies the answer out only after it was confirmed, so a cancelled dialog
 * leaves the caller's text or QR values as they were. The file questions go on to the free
 * functions of the same names.
 */
#include "app/dialogs/EditorDialogs.h"

#include <QMessageBox>
#include <QPushButton>

#include "app/AppResources.h"
#include "app/dialogs/AboutDialog.h"
#include "app/dialogs/FileDialogs.h"
#include "app/dialogs/TextInputDialog.h"
#include "app/help/HelpViewer.h"

bool QtEditorDialogs::AskOpenFileName(const std::string& defaultExtension, const std::string& filter,
                                      std::string& path)
{
    // The leading :: is needed: inside the class the plain name would find this member and hide
    // the free function.
    return ::AskOpenFileName(defaultExtension.c_str(), filter, path, nullptr, nullptr, owner_);
}

bool QtEditorDialogs::AskSaveFileName(std::string& path, const std::string& defaultExtension,
                                      const std::string& filter)
{
    return ::AskSaveFileName(path, defaultExtension.c_str(), filter, nullptr, nullptr, owner_);
}

bool QtEditorDialogs::AskText(CodePage codePage, std::string& text)
{
    TextInputDialog dialog(codePage, owner_);
    dialog.text = text;
    if (dialog.exec() != QDialog::Accepted) return false;
    text = dialog.text;
    return true;
}

bool QtEditorDialogs::AskQr(QrValues& values)
{
    QrDialog dialog(owner_);
    // Only the size is worth presetting, since exec() clears the text and sets the margin to 0.
    dialog.values.imageSize = values.imageSize;
    if (dialog.exec() != QDialog::Accepted) return false;
    values = dialog.values;
    return true;
}

void QtEditorDialogs::ShowAbout()
{
    AboutDialog dialog(owner_);
    dialog.exec();
}

void QtEditorDialogs::ShowHelp(const std::string& chmPath, const std::string& topic)
{
    ShowHelpTopic(owner_, chmPath, topic);
}

LeaveAnswer QtEditorDialogs::AskLeave(const std::string& question, bool canSave)
{
    QMessageBox box(QMessageBox::Question, ApplicationTitle(), QString::fromStdString(question), QMessageBox::NoButton,
                    owner_);
    box.setObjectName(QString::fromLatin1(kLeaveQuestionName));
    box.setWindowModality(Qt::ApplicationModal);
    QPushButton* save = canSave ? box.addButton(QString::fromUtf8(kLeaveSaveText), QMessageBox::AcceptRole) : nullptr;
    QPushButton* discard = box.addButton(QString::fromUtf8(kLeaveDiscardText), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QString::fromUtf8(kLeaveCancelText), QMessageBox::RejectRole);
    // Without a save button Enter falls on cancel, so that it can't discard the work.
    box.setDefaultButton(save ? save : cancel);
    box.setEscapeButton(cancel);
    box.exec();
    // save is null when canSave is false; testing it first keeps a null clickedButton() from
    // passing as Save.
    if (save && box.clickedButton() == save) return LeaveAnswer::Save;
    if (box.clickedButton() == discard) return LeaveAnswer::Discard;
    return LeaveAnswer::Cancel;
}
