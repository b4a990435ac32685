// The player of builds without the real one: a blank area.
#include "app/player/PlayerFactory.h"

#include "app/player/NullPlayer.h"

std::unique_ptr<MoviePlayer> CreateMoviePlayer(QWidget* parent)
{
    return std::make_unique<NullPlayer>(parent);
}

void PreparePlayerProcess() {}
