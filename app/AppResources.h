// The program's resources: the bitmaps and the icon compiled in with the Qt resource
// system (looked up by their numeric ids), the dialog font and the application title.
#pragma once

#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

inline constexpr int kIconApplication = 128;
inline constexpr int kBitmapBackground = 134;
inline constexpr int kBitmapExitNormal = 136;
inline constexpr int kBitmapExitPressed = 137;
inline constexpr int kBitmapTitleNormal = 138;    // help, open, save
inline constexpr int kBitmapPreviewNormal = 140;  // apply, stop, play
inline constexpr int kBitmapImageNormal = 142;    // image, QR
inline constexpr int kBitmapSoundNormal = 144;
inline constexpr int kBitmapUrlNormal = 146;
inline constexpr int kBitmapTextNormal = 148;
// Each captioned face is followed by its pressed face: 139, 141 ... 149.

// The bitmap resource with that id; a null pixmap when there is none.
QPixmap LoadResourceBitmap(int id);
// The application icon, resource 128.
QIcon ApplicationIcon();

// The proportional Gothic at 9 points (12 pixels at 96 dots per inch), falling back to the
// system's Japanese sans.
QFont DialogFont();

// The caption of every message box: the program file's name without folder and extension.
QString ApplicationTitle();
