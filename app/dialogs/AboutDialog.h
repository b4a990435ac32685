// The version dialog of the About entry (dialog resource 100).
#pragma once

#include <QDialog>

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);
};

// The dialog's second line.
QString AboutVersionLine();
