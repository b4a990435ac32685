/*
 * Turns each message into a message box that blocks in exec() until it is dismissed.
 */
#include "app/QtMessages.h"

#include <QApplication>
#include <QMessageBox>

#include "app/AppResources.h"

QWidget* QtMessages::Owner() const
{
    // Looked up for each message: a box owned by the main window while a modal dialog is open
    // could end up behind that dialog.
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    return mainWindow_;
}

void QtMessages::ShowPlainMessage(const std::string& text)
{
    QMessageBox box(QMessageBox::Warning, ApplicationTitle(), QString::fromStdString(text), QMessageBox::Ok, Owner());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void QtMessages::ShowErrorReport(const std::string& text)
{
    QMessageBox box(QMessageBox::Warning, ApplicationTitle(), QString::fromStdString(text), QMessageBox::Ok, Owner());
    box.setWindowModality(Qt::ApplicationModal);
    // Changing a window flag hides a visible widget, so this comes before exec().
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.exec();
}

void QtMessages::ShowOwnerlessMessage(const std::string& caption, const std::string& text)
{
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok);
    box.exec();
}
