// The journal and the trophy case at 1600 x 900: each page's rebuild (the old tree despawned,
// the new one spawned and laid out) with a player well into the game and nine posts on the
// profile, and a frame with the trophy case open and the wheel turning.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "audio/audio_settings.h"
#include "chatter/chatter.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/render.h"
#include "engine/input.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "explore/explore.h"
#include "menu/menu.h"
#include "menu/rebuild.h"
#include "menu_state/menu_state.h"
#include "settings_values/settings_values.h"
#include "ui_nodes.h"
#include "worldgen/layout.h"
#include "zerorivazi/zerorivazi.h"

namespace {

namespace ui = eng::ui;

using bench::count_nodes;

// Lines the log and the gags hold, long enough to wrap now and then.
constexpr std::string_view kWords[] = {"Is that a cow on the roof again?", "Nobody parks like that on purpose.",
                                       "My cousin saw the sea serpent. Twice.", "The mayor jogs. Allegedly."};

// Forty running gags, kept for the run: the catalogue's lines point into them.
const std::vector<std::string>& gags() {
    static const std::vector<std::string> all = [] {
        std::vector<std::string> out;
        for (int i = 0; i < 40; ++i) out.push_back(fmt::format("{} (number {})", kWords[i % 4], i));
        return out;
    }();
    return all;
}

void page_app(eng::App& app, menu::MenuState::Screen screen) {
    app.add_plugins(eng::TransformPlugin{}, ui::UiPlugin{});
    app.insert_resource(ui::UiTarget{{1600.0f, 900.0f}, 1.0f});
    economy::Stats stats;
    stats.trophies = {0x5555'5555'5555'5555ull, 0x0F0Full};
    stats.overheard = 340;
    stats.conversations = 51;
    chatter::ChatterState talk;
    std::vector<std::string_view> lines(gags().begin(), gags().end());
    talk.rows.push_back(chatter::LineRow{lines, 0, 30, chatter::kAnyCulture, 1});
    for (const std::string& g : gags()) stats.catchphrases.push_back(chatter::identity_hash(g));
    app.insert_resource(stats);
    app.insert_resource(std::move(talk));
    chatter::Overheard log;
    for (int i = 0; i < 12; ++i) log.lines.push_back({std::string(kWords[i % 4]), "a local"});
    app.insert_resource(std::move(log));
    explore::Discoveries found;
    found.land_cells = 40000;
    found.revealed_land_cells = 13000;
    found.visited = 0b1011;
    found.secrets = 0x3F0F;
    found.sightings = 0b101;
    app.insert_resource(std::move(found));
    worldgen::IslandLayout layout;
    for (int i = 0; i < 9; ++i) layout.towns.push_back(worldgen::Town{fmt::format("Town {}", i)});
    app.insert_resource(std::move(layout));
    app.init_resource<eng::Assets<eng::Image>>();
    zerorivazi::Profile profile;
    for (std::uint32_t i = 0; i < zerorivazi::kMaxPosts; ++i) {
        const eng::Handle<eng::Image> picture = app.world().resource_mut<eng::Assets<eng::Image>>()->add(
            eng::Image::filled(zerorivazi::kPictureWidth, zerorivazi::kPictureHeight, {90, 140, 200, 255}));
        profile.posts.push_back({fmt::format("{} Nobody asked for this photo.", kWords[i % 4]), picture, 40 * i, i});
    }
    app.insert_resource(std::move(profile));
    app.insert_resource(audio::AudioSettings{});
    app.insert_resource(settings::Settings{});
    menu::MenuState menu;
    menu.screen = screen;
    menu.rebuild = true;
    app.insert_resource(menu);
    app.add_systems(eng::Update, eng::systems<menu::rebuild_menu>());
    app.update();
}

void rebuild_journal_page(benchmark::State& state, menu::MenuState::Screen screen) {
    eng::App app;
    page_app(app, screen);
    for (auto _ : state) {
        app.world().resource_mut<menu::MenuState>()->rebuild = true;
        app.update();
    }
    state.counters["nodes"] = double(count_nodes(app.world()));
}

void BM_MenuJournal(benchmark::State& state) { rebuild_journal_page(state, menu::MenuState::Journal); }
BENCHMARK(BM_MenuJournal)->Unit(benchmark::kMillisecond);

void BM_MenuTrophyCase(benchmark::State& state) { rebuild_journal_page(state, menu::MenuState::TrophyCase); }
BENCHMARK(BM_MenuTrophyCase)->Unit(benchmark::kMillisecond);

// A frame with the case open and the wheel scrolling it (arg 1), against one with the menu
// closed (arg 0): the difference is what the open page costs.
void BM_MenuTrophyCaseFrame(benchmark::State& state) {
    eng::App app;
    const bool open = state.range(0) != 0;
    page_app(app, open ? menu::MenuState::TrophyCase : menu::MenuState::Closed);
    app.add_message<eng::MouseWheel>();
    app.insert_resource(eng::ButtonInput<eng::KeyCode>{});
    app.add_systems(eng::Update, eng::systems<menu::scroll_menu>());
    app.update();
    float way = -1.0f;
    int n = 0;
    for (auto _ : state) {
        if (++n % 40 == 0) way = -way;  // down a while, then back up
        app.world().write_message(eng::MouseWheel{eng::ScrollUnit::Line, 0.0f, way});
        app.update();
    }
}
BENCHMARK(BM_MenuTrophyCaseFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
