// The filming build: the whole game in trailer mode. Its arguments name the shots to film
// (none: all twenty); it films them, one video each, and exits. "--draft" films them on the
// cheapest picture settings, for checking a run.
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
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--draft") trailer::film_in_draft(true);
        else options.trailer_shots.push_back(arg);
    }
    eng::App app;
    entry::build_game(app, options);
    return app.run().code;
}
