// The entry point: builds the game and runs it until the window closes.
#include "engine/app.h"
#include "entry/entry.h"

int main() {
    eng::App app;
    entry::build_game(app);
    return app.run().code;
}
