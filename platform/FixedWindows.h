#pragma once

// Keeps every window of a fixed size (the main window, the directory, the message boxes) at its
// size whatever the window manager or compositor asks of it: maximised, full screen, resized or
// tiled, the window goes back to its own size and the program goes on. Once, at start-up.
void HoldFixedWindows();
