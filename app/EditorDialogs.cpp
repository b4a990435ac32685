/*
 * Answers the editor's requests for file names, text, QR values, the about box and help by opening
 * the matching dialog or viewer for `owner_`.
 */
#include "app/EditorDialogs.h"

#include "app/AboutDialog.h"
#include "app/FileDialogs.h"
#include "app/TextInputDialog.h"
#include "app/help/HelpViewer.h"

bool QtEditorDialogs::AskOpenFileName(const std::string& defaultExtension, const std::string& filter,
                                      std::string& path)
{
    // The leading :: selects the free function; without it the name would resolve to this member.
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
    // A cancelled dialog leaves the caller's text as it was.
    if (dialog.exec() != QDialog::Accepted) return false;
    text = dialog.text;
    return true;
}

bool QtEditorDialogs::AskQr(QrValues& values)
{
    QrDialog dialog(owner_);
    // Only the image size is carried into the dialog; accepting it replaces the whole structure,
    // not just that field.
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
