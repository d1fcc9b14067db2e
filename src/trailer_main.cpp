// The filming build: the whole game in trailer mode. Its arguments name the shots to film
// (none: all twenty); it films them, one video each, and exits.
#include <string>
#include <vector>

#include "engine/app.h"
#include "entry/entry.h"
#include "trailer_mode/trailer_mode.h"

int main(int argc, char** argv) {
    // Before anything reads it: the settings, the glass and the trailer must all agree.
    trailer::switch_on_trailer_mode();
    const std::optional<save::FolderClaim> saves = entry::claim_saves_folder();
    if (!saves) return entry::kAlreadyRunning;
    entry::Options options;
    for (int i = 1; i < argc; ++i) options.trailer_shots.emplace_back(argv[i]);
    eng::App app;
    entry::build_game(app, options);
    return app.run().code;
}
