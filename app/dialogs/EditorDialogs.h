// The questions the editor window asks the user, behind one interface so that a test can
// answer them.
#pragma once

#include <string>

#include "app/dialogs/QrDialog.h"
#include "platform/TextCodec.h"

class QWidget;

// What the user wants done with unsaved work when the window is about to close.
enum class LeaveAnswer { Save, Discard, Cancel };
// The question box of that moment: its object name, and its buttons.
inline constexpr const char* kLeaveQuestionName = "LeaveQuestion";
inline constexpr const char* kLeaveSaveText = "保存する";
inline constexpr const char* kLeaveDiscardText = "保存しない";
inline constexpr const char* kLeaveCancelText = "キャンセル";

class EditorDialogs {
public:
    virtual ~EditorDialogs() = default;
    // The open dialog; true and the chosen path when the user confirmed.
    virtual bool AskOpenFileName(const std::string& defaultExtension, const std::string& filter,
                                 std::string& path) = 0;
    // The save dialog, with the overwrite question; true and the chosen path when confirmed.
    virtual bool AskSaveFileName(std::string& path, const std::string& defaultExtension,
                                 const std::string& filter) = 0;
    // The text dialog; `text` (movie bytes) is shown first and on OK replaced by what was typed.
    virtual bool AskText(CodePage codePage, std::string& text) = 0;
    // The QR dialog; `values.imageSize` is the preset, the three values are read on OK.
    virtual bool AskQr(QrValues& values) = 0;
    virtual void ShowAbout() = 0;
    // Shows the topic of the compiled help file.
    virtual void ShowHelp(const std::string& chmPath, const std::string& topic) = 0;
    // The question before closing with unsaved work; without `canSave` there is no save button.
    virtual LeaveAnswer AskLeave(const std::string& question, bool canSave) = 0;
};

// The real dialogs, modal over their owner.
class QtEditorDialogs : public EditorDialogs {
public:
    explicit QtEditorDialogs(QWidget* owner) : owner_(owner) {}
    bool AskOpenFileName(const std::string& defaultExtension, const std::string& filter, std::string& path) override;
    bool AskSaveFileName(std::string& path, const std::string& defaultExtension, const std::string& filter) override;
    bool AskText(CodePage codePage, std::string& text) override;
    bool AskQr(QrValues& values) override;
    void ShowAbout() override;
    void ShowHelp(const std::string& chmPath, const std::string& topic) override;
    LeaveAnswer AskLeave(const std::string& question, bool canSave) override;

private:
    QWidget* owner_;
};
