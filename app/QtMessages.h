// The editor's message sink: every message of the program becomes a message box.
#pragma once

#include "platform/Messages.h"

class QWidget;

// Plain messages and error reports carry the exclamation-mark (warning) icon, an OK button
// and the application title as caption. A plain message is owned by the main window (or by
// the modal dialog that is open over it); an error report stays on top of everything.
// Owner-less messages have their own caption and no icon.
class QtMessages : public Messages {
public:
    void ShowPlainMessage(const std::string& text) override;
    void ShowErrorReport(const std::string& text) override;
    void ShowOwnerlessMessage(const std::string& caption, const std::string& text) override;

    // The window that owns plain messages when no modal dialog is open; null for none.
    void SetMainWindow(QWidget* window) { mainWindow_ = window; }

private:
    QWidget* Owner() const;
    QWidget* mainWindow_ = nullptr;
};
