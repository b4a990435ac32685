/*
 * Sets up the Qt application and the message sink, then runs the editor window until it closes.
 * The application object comes first because the title, icon and font need it, and the sink is
 * declared before the window so that it outlives it.
 */
#include "app/EditorApp.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <QTranslator>
#include <QTimer>
#include <vector>

#include "app/AppResources.h"
#include "app/QtMessages.h"

int EditorApp::Run(int argc, char** argv, const EditorWindow::PlayerFactory& playerFactory)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(ApplicationTitle());
    QApplication::setWindowIcon(ApplicationIcon());
    QApplication::setFont(DialogFont());

    // The standard dialogs (file choosers, their overwrite question) speak Japanese like the rest.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Japanese, QLocale::Japan), "qtbase", "_",
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qtTranslator);
    }

    QtMessages messages;
    ScopedMessages scoped(messages);

    std::vector<std::string> opened;
    const QStringList arguments = QApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) opened.push_back(arguments[i].toStdString());

    {
        EditorWindow window(playerFactory);
        messages.SetMainWindow(&window);
        if (!opened.empty()) {
            // The zero timer fires once exec() runs the event loop. `opened` is captured by
            // reference, so it has to stay declared outside the window's block.
            QTimer::singleShot(0, &window, [&window, &opened] { window.OnDropFiles(opened); });
        }
        window.exec();
        // Cleared while the window still exists, so that a message raised during its destruction
        // does not take it as owner.
        messages.SetMainWindow(nullptr);
    }
    return 0;
}
