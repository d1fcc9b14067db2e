// The entry point: reads its few options, builds the game and runs it until the window closes.
#include <cstdio>
#include <string_view>
#include <vector>

#include "engine/app.h"
#include "entry.h"

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const eng::Expected<entry::Options> options = entry::parse_options(args);
    if (!options) {
        std::fprintf(stderr, "quillmoor: %s\n%s\n", options.error().c_str(), entry::kUsage.data());
        return 2;
    }
    eng::App app;
    entry::build_game(app, options.value());
    return app.run().code;
}
