/*
 * Loads bitmaps and icons from the compiled-in resources and supplies the dialog font and the
 * application title. Both picture loaders register the resource collection first, because its
 * paths resolve only after that.
 */
#include "app/AppResources.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

// The resources live in a static library: their registration must be pulled in by name.
static void InitArtworkResources()
{
    // The initialiser of a local static runs once, on the first call, so both loaders can call
    // this every time.
    static const bool done = [] {
        Q_INIT_RESOURCE(artwork);
        return true;
    }();
    (void)done;
}

QPixmap LoadResourceBitmap(int id)
{
    InitArtworkResources();
    return QPixmap(QStringLiteral(":/bitmaps/%1.png").arg(id));
}

QIcon ApplicationIcon()
{
    InitArtworkResources();
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/%1.png").arg(kIconApplication));
    icon.addFile(QStringLiteral(":/icons/%1-32.png").arg(kIconApplication));
    icon.addFile(QStringLiteral(":/icons/%1-16.png").arg(kIconApplication));
    return icon;
}

QFont DialogFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック"), QStringLiteral("Noto Sans CJK JP"),
                      QStringLiteral("Droid Sans Fallback"), QStringLiteral("sans-serif")});
    font.setPixelSize(12);
    return font;
}

QString ApplicationTitle()
{
    QString path = QCoreApplication::applicationFilePath();
    // Without a path the title falls back to the first program argument; with neither it is empty.
    if (path.isEmpty()) {
        const QStringList arguments = QCoreApplication::arguments();
        if (!arguments.isEmpty()) path = arguments.first();
    }
    // Only the last extension is cut: "/opt/My.Editor.bin" gives "My.Editor".
    return QFileInfo(path).completeBaseName();
}
