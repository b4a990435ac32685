#include <cstdio>
#include <cstdlib>

#include "app/EditorApp.h"
#include "app/player/PlayerFactory.h"

namespace {

// The editor is a window: without a display (and without a platform asked for explicitly,
// as the tests do with the offscreen one) say so instead of letting Qt abort.
bool HasDisplay()
{
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

}  // namespace

int main(int argc, char** argv)
{
    if (!HasDisplay()) {
        std::fprintf(stderr,
                     "quorvant: no display to open the editor's window on (neither DISPLAY nor WAYLAND_DISPLAY is "
                     "set).\nStart it from a desktop session, or on a virtual screen: xvfb-run -a %s\n",
                     argv[0]);
        return 1;
    }
    PreparePlayerProcess();
    EditorApp app;
    return app.Run(argc, argv, CreateMoviePlayer);
}
