#include "app/EditorApp.h"
#include "app/player/PlayerFactory.h"

int main(int argc, char** argv)
{
    EditorApp app;
    return app.Run(argc, argv, CreateMoviePlayer);
}
