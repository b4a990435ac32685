// The editor's player loading a movie, as a whole process, for bench_editor_render: the
// player shown on Qt's offscreen platform, the movie handed to it, and the process ends as
// soon as the player has it on screen.
#include <QApplication>

#include <cstdio>

#include "app/player/PlayerFactory.h"
#include "app/player/RufflePlayer.h"
#include "support/PlayerPage.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: player_load_probe MOVIE WIDTH HEIGHT\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    PreparePlayerProcess();
    QApplication app(argc, argv);
    RufflePlayer player;
    player.resize(std::atoi(argv[2]), std::atoi(argv[3]));
    player.show();
    if (!playerpage::WaitUntil([&] { return player.IsReady(); }, 30000)) return 1;
    player.Movie(argv[1]);
    return playerpage::WaitUntil([&] { return player.IsSettled(); }, 30000) ? 0 : 1;
}
