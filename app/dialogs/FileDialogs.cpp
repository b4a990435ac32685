#include "app/dialogs/FileDialogs.h"

#include <QFileDialog>
#include <QStringList>

#include "platform/Messages.h"
#include "swf/document/SwfDocument.h"

QString QtFilterFromPairs(const std::string& filter)
{
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList filters;
    // "SWFファイル|*.swf|" splits into three parts, the last one empty; i = 0 takes the pair, and at i
    // = 2 there is no partner left, so the loop ends.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        // A doubled bar at the end yields a pair of two empty parts, which would otherwise become
        // the filter " ()".
        if (parts[i].isEmpty() && parts[i + 1].isEmpty()) continue;
        QString patterns = parts[i + 1];
        // Qt separates the patterns of one filter by blanks: "*.a;*.b" becomes "*.a *.b".
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
    }
    return filters.join(QStringLiteral(";;"));
}

namespace {

void Configure(QFileDialog& dialog, const char* defaultExtension, const std::string& filter, const char* initialName)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setNameFilter(QtFilterFromPairs(filter));
    if (defaultExtension) dialog.setDefaultSuffix(QString::fromUtf8(defaultExtension));
    if (initialName) dialog.selectFile(QString::fromUtf8(initialName));
}

bool Run(QFileDialog& dialog, std::string& path, int* filterIndex)
{
    if (dialog.exec() != QDialog::Accepted) return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return false;
    const std::string full = chosen.first().toStdString();
    // The limit counts UTF-8 bytes, not characters; a path of exactly kMaxPathBytes still passes.
    if (full.size() > kMaxPathBytes) {
        ShowPlainMessage("ファイルのパスが長すぎます。");
        return false;
    }
    path = full;
    if (filterIndex) {
        const QStringList filters = dialog.nameFilters();
        *filterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    }
    return true;
}

}  // namespace

void ConfigureOpenDialog(QFileDialog& dialog, const char* defaultExtension, const std::string& filter,
                         const char* initialName)
{
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    Configure(dialog, defaultExtension, filter, initialName);
}

void ConfigureSaveDialog(QFileDialog& dialog, const char* defaultExtension, const std::string& filter,
                         const char* initialName)
{
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    Configure(dialog, defaultExtension, filter, initialName);
}

bool AskOpenFileName(const char* defaultExtension, const std::string& filter, std::string& path,
                     const char* initialName, int* filterIndex, QWidget* owner)
{
    QFileDialog dialog(owner);
    ConfigureOpenDialog(dialog, defaultExtension, filter, initialName);
    return Run(dialog, path, filterIndex);
}

bool AskSaveFileName(std::string& path, const char* defaultExtension, const std::string& filter, int* filterIndex,
                     const char* initialName, QWidget* owner)
{
    QFileDialog dialog(owner);
    ConfigureSaveDialog(dialog, defaultExtension, filter, initialName);
    return Run(dialog, path, filterIndex);
}
