#pragma once
#include <memory>
class QWidget; class MoviePlayer;
// The player shown in the window; `parent` is the host widget at the player's place, and the
// player's view is a child of it (the host keeps its children at its own full size).
std::unique_ptr<MoviePlayer> CreateMoviePlayer(QWidget* parent);
