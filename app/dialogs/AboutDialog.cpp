/*
 * Builds the fixed-size version box: the constructor makes icon, version line and OK button
 * children of the dialog, which deletes them with itself, and OK closes it through accept.
 */
#include "app/dialogs/AboutDialog.h"

#include <QLabel>
#include <QPushButton>

#include "app/AppResources.h"
#include "QuorvantVersion.h"
#include "app/dialogs/DialogUnits.h"

QString AboutVersionLine()
{
    return QStringLiteral("Quorvant Version %1").arg(QString::fromUtf8(kQuorvantVersion));
}

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Vantrelのﾊﾞｰｼﾞｮﾝ情報"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFont(DialogFont());
    // 235 x 55 units come to 412 x 83 pixels; the width is (235 * 797 + 227) / 455 = 412.
    setFixedSize(DialogUnitSize(235, 55));

    auto* icon = new QLabel(this);
    icon->setPixmap(ApplicationIcon().pixmap(32, 32));
    icon->setGeometry(DialogUnitsToPixelsX(11), DialogUnitsToPixelsY(17), 32, 32);

    auto* line = new QLabel(AboutVersionLine(), this);
    PlaceStatic(line, DialogUnitRect(40, 25, 119, 8));

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setGeometry(DialogUnitRect(178, 7, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}
