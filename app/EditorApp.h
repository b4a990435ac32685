// The application object: start-up runs the one editor window and ends when it closes.
#pragma once

#include "app/window/EditorWindow.h"

class EditorApp {
public:
    // Runs the program: the window, opened with the movie named by the first argument when
    // there is one (as if it had been dropped on the window). The result is the exit status.
    int Run(int argc, char** argv, const EditorWindow::PlayerFactory& playerFactory);
};
