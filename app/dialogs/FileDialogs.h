// The open and save file dialogs.
//
// A filter is written as name|pattern| pairs, for example "SWFファイル|*.swf|"; every
// vertical bar stands for the separator between a name and its pattern.
#pragma once

#include <QString>
#include <string>

class QFileDialog;
class QWidget;

// "SWFファイル|*.swf|" becomes the Qt filter "SWFファイル (*.swf)"; several pairs are joined by ";;".
QString QtFilterFromPairs(const std::string& filter);

// The open dialog with the filter and the default extension; neither the typed file nor its
// folder has to exist. True and the full path when the user confirmed. `filterIndex` gets the
// 1-based index of the filter the user had selected.
bool AskOpenFileName(const char* defaultExtension, const std::string& filter, std::string& path,
                     const char* initialName = nullptr, int* filterIndex = nullptr, QWidget* owner = nullptr);
// The save dialog: asks before overwriting an existing file and gives a name typed without
// an extension the default extension.
bool AskSaveFileName(std::string& path, const char* defaultExtension, const std::string& filter,
                     int* filterIndex = nullptr, const char* initialName = nullptr, QWidget* owner = nullptr);

// The dialog objects the two functions run (tests drive them through these).
void ConfigureOpenDialog(QFileDialog& dialog, const char* defaultExtension, const std::string& filter,
                         const char* initialName);
void ConfigureSaveDialog(QFileDialog& dialog, const char* defaultExtension, const std::string& filter,
                         const char* initialName);
