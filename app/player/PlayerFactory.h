#pragma once
#include <memory>
class QWidget; class MoviePlayer;
// The player shown in the window; `parent` is the host widget at the player's place, and the
// player's view is a child of it (the host keeps its children at its own full size).
std::unique_ptr<MoviePlayer> CreateMoviePlayer(QWidget* parent);
// The process settings the player's engine reads when it starts, made by main() before the
// application object exists: QtWebEngine's sandbox cannot run as root (CI), so it is
// switched off for root (unless QTWEBENGINE_DISABLE_SANDBOX is set already) and stays on for
// everyone else.
void PreparePlayerProcess();
