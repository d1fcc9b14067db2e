// The listening build of the game for the end-to-end test: the whole game, playing into a
// capture instead of the sound device, which logs each sound as it starts and writes what was
// heard to the WAV file named by its one argument when the window closes.
#include <cstdio>

#include "engine/app.h"
#include "entry/entry.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quillmoor_listen HEARD.wav\n");
        return 2;
    }
    eng::App app;
    entry::build_game(app, entry::Options{.capture_audio = argv[1]});
    return app.run().code;
}
