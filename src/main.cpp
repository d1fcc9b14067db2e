// The entry point: claims the saves folder, builds the game and runs it until the window
// closes.
#include "engine/app.h"
#include "entry/entry.h"

int main() {
    // Held until the process ends, so no second copy plays on the same saves.
    const std::optional<save::FolderClaim> saves = entry::claim_saves_folder();
    if (!saves) return entry::kAlreadyRunning;
    eng::App app;
    entry::build_game(app);
    return app.run().code;
}
