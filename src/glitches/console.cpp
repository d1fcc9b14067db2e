// The developer console: a green panel where the player types the commands the developers
// "forgot" to take out. It edits one line, runs it, logs it and answers in the game's voice.
#include "glitches/console.h"
#include "glitches/systems.h"

#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "engine/unicode.h"
#include "realities/realities.h"

namespace glitches {
namespace {

bool accepted(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) return false;
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ' ' || c == '-' ||
           c == '_' || c == '?';
}

bool is_key(const eng::KeyboardInput& key, eng::NamedKey named, eng::KeyCode code) {
    return key.logical_key.named == named || key.key_code == code;
}

void append_char(std::string& line, char c) {
    if (line.size() < kConsoleLineBytes) line.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
}

constexpr std::string_view kDenied = "noclip: permission denied. Try it the old-fashioned way: walls. Or holes.";

struct Destination {
    std::string_view word;
    std::uint8_t level;
};
constexpr std::array<Destination, 11> kDestinations{{{"dev", 0},
                                                     {"level0", 1},
                                                     {"level 0", 1},
                                                     {"backrooms", 1},
                                                     {"pool", 2},
                                                     {"pools", 2},
                                                     {"poolrooms", 2},
                                                     {"void", 3},
                                                     {"synthwave", 4},
                                                     {"1986", 4},
                                                     {"neon", 4}}};
constexpr std::array<std::string_view, 5> kPlaceNames{"THE DEV ROOM", "THE BACKROOMS", "THE POOL ROOMS", "THE VOID",
                                                       "THE SYNTHWAVE ZONE"};

// The unlocked commands, each by the feature that unlocks it, in the order help lists them.
struct Unlock {
    std::string_view name;
    std::uint8_t feature;
};
constexpr std::array<Unlock, 8> kUnlocks{{{"bighead", kBigHeadFeature},
                                          {"noodle", kNoodleFeature},
                                          {"kraken", kKrakenFeature},
                                          {"helicopter", kHelicopterFeature},
                                          {"tpose", kTPoseFeature},
                                          {"cows", kCowFeature},
                                          {"wheels", kWheelFeature},
                                          {"noclip", kOutOfBoundsFeature}}};

template <std::size_t N>
bool one_of(std::string_view line, const std::array<std::string_view, N>& words) {
    return std::find(words.begin(), words.end(), line) != words.end();
}

void close(ConsoleContext& ctx) {
    if (ctx.menu) ctx.menu->open(menu::MenuState::Closed);
}

bool bit(std::uint32_t set, std::uint8_t n) { return (set >> n) & 1u; }

std::optional<glm::vec3> player_position(ConsoleContext& ctx) {
    if (!ctx.player) return std::nullopt;
    return player::driven_or_body_position(*ctx.player, ctx.placed);
}

std::uint8_t destination_of(std::string_view line) {
    constexpr std::string_view kPrefix = "noclip";
    while (line.starts_with(kPrefix)) line.remove_prefix(kPrefix.size());
    line = eng::unicode::trim(line);
    for (const Destination& d : kDestinations)
        if (d.word == line) return d.level;
    return 255;
}

std::vector<std::string> help(const ConsoleContext& ctx) {
    std::vector<std::string> out{"Commands: help, clear, exit, patch, gravity"};
    std::string unlocked;
    for (const Unlock& u : kUnlocks) {
        if (!bit(features_seen(ctx.stats), u.feature)) continue;
        if (!unlocked.empty()) unlocked += ", ";
        unlocked += u.name;
    }
    if (!unlocked.empty()) out.push_back("Unlocked: " + unlocked);
    out.emplace_back("Other commands: classified. The pedestrians gossip. Listen to them.");
    return out;
}

std::vector<std::string> tpose(ConsoleContext& ctx) {
    std::size_t n = 0;
    if (const std::optional<glm::vec3> p = player_position(ctx)) {
        ctx.pedestrians.each([&](eng::Entity e, const eng::GlobalTransform& t) {
            if (!(glm::distance(t.translation(), *p) < 150.0f)) return;
            ctx.commands.entity(e).insert(characters::TPose{30.0f});
            ++n;
        });
    }
    if (ctx.player && !ctx.player->vehicle && ctx.player->body)
        ctx.commands.entity(*ctx.player->body).insert(characters::TPose{12.0f});
    ctx.seen.write(FeatureSeen{kTPoseFeature});
    close(ctx);
    return {"Animations unloaded for " + std::to_string(n) + " citizen(s). And you."};
}

std::vector<std::string> helicopter(ConsoleContext& ctx) {
    if (!ctx.player || ctx.player->vehicle || !ctx.player->body)
        return {"Get out of the vehicle first. Helicopters don't fit in cars."};
    const eng::Entity me = *ctx.player->body;
    if (ctx.ragdolls.contains(me)) return {"You are currently a ragdoll. Please stand up to become a helicopter."};
    ::SplitMix64 rng{layer_seed(++ctx.glitches.rng_counter, 0x9E3779B97F4A78F4ull)};
    Helicopter h;
    h.altitude = 16.0f;
    h.heading = rng.next_unit() * glm::two_pi<float>();
    h.countdown = 24.0f;
    h.player_controlled = true;
    ctx.commands.entity(me).insert(characters::TPose{}, h);
    ctx.seen.write(FeatureSeen{kHelicopterFeature});
    close(ctx);
    return {"You are now a helicopter."};
}

std::vector<std::string> cows(ConsoleContext& ctx) {
    constexpr std::size_t kMostCows = 20;
    ::SplitMix64 rng{layer_seed(++ctx.glitches.rng_counter, 0x9E3779B97F4A7CD5ull)};
    std::size_t n = 0;
    const std::optional<glm::vec3> p = player_position(ctx);
    if (p && ctx.props) {
        ctx.cows.each([&](const eng::Transform& t) {
            if (n == kMostCows) return;
            const glm::vec3 q = t.translation;
            if (!(glm::distance(q, *p) < 90.0f)) return;
            const float yaw = rng.next_unit() * glm::two_pi<float>();
            const glm::vec3 v = random_unit(rng);
            props::spawn_cow(ctx.commands, *ctx.props, q + glm::vec3(0.0f, 2.5f, 0.0f), yaw)
                .insert(eng::LinearVelocity{{2.0f * v.x, 2.0f * v.y + 6.0f, 2.0f * v.z}},
                        common::Lifetime{240.0f, 2.0f, glm::vec3(1.0f)});
            ++n;
        });
    }
    if (n == 0) return {"No cows nearby. Cows cannot be duplicated from nothing. That would be absurd."};
    ctx.seen.write(FeatureSeen{kCowFeature});
    close(ctx);
    return {"Duplicated " + std::to_string(n) + " cow(s)."};
}

std::vector<std::string> wheels(ConsoleContext& ctx) {
    const std::optional<glm::vec3> p = player_position(ctx);
    if (!p) return {};
    ::SplitMix64 rng{layer_seed(++ctx.glitches.rng_counter, 0x9E3779B97F4A7C2Bull)};
    const bool below = realities::room_index_at(*p) != realities::kNoRoom;
    for (int i = 0; i < 3; ++i) {
        const float a = rng.next_unit() * glm::two_pi<float>();
        const float d = 12.0f + 8.0f * rng.next_unit();
        const float x = p->x + std::cos(a) * d, z = p->z + std::sin(a) * d;
        const float ground = ctx.layout ? worldgen::height_at(*ctx.layout, x, z) : 0.0f;
        const float y = below ? -418.8f : std::max(ground, 0.0f) + 1.2f;
        spawn_free_range_wheel(ctx.commands, ctx.assets, ctx.people, {x, y, z}, rng);
    }
    ctx.seen.write(FeatureSeen{kWheelFeature});
    close(ctx);
    return {"Three wheels have been released. They know where you live."};
}

std::vector<std::string> noclip(std::string_view line, ConsoleContext& ctx) {
    const std::uint8_t to = destination_of(line);
    const std::optional<glm::vec3> p = player_position(ctx);
    if (!p) return {std::string(kDenied)};
    if (realities::room_index_at(*p) != realities::kNoRoom)
        return {"You are already out of bounds. Further out is just... more out."};
    if (!bit(features_seen(ctx.stats), kOutOfBoundsFeature)) return {std::string(kDenied)};
    ctx.trips.write(EnterDevRoom{*p, to});
    close(ctx);
    if (to < kPlaceNames.size()) return {"Leaving the game for " + std::string(kPlaceNames[to]) + "..."};
    return {"Leaving the game... (noclip backrooms / pool / void / synthwave: pick where)"};
}

}  // namespace

bool edit_console_line(std::string& line, const eng::KeyboardInput& key) {
    if (key.state != eng::ButtonState::Pressed) return false;
    if (is_key(key, eng::NamedKey::Enter, eng::KeyCode::Enter) || key.key_code == eng::KeyCode::NumpadEnter)
        return true;
    if (is_key(key, eng::NamedKey::Backspace, eng::KeyCode::Backspace)) {
        if (!line.empty()) line.pop_back();
        return false;
    }
    if (!key.text.empty()) {
        // Every byte of a character beyond ASCII is dropped, so the whole character goes.
        for (const char c : key.text)
            if (accepted(c)) append_char(line, c);
        return false;
    }
    if (is_key(key, eng::NamedKey::Space, eng::KeyCode::Space)) append_char(line, ' ');
    return false;
}

bool console_cursor_on(double real_secs) {
    const double halves = std::floor(2.0 * real_secs);
    // Saturated, so a clock run wild still blinks on something.
    if (!(halves >= 0.0)) return true;
    if (halves >= 9.0e15) return true;
    return static_cast<std::int64_t>(halves) % 2 == 0;
}

void console_panel_text(const std::deque<std::string>& log, std::string_view input, bool cursor, std::string& out) {
    out.clear();
    out += kConsoleHeader;
    out += '\n';
    const std::size_t first = log.size() > kConsoleShownLines ? log.size() - kConsoleShownLines : 0;
    for (std::size_t i = first; i < log.size(); ++i) {
        out += log[i];
        out += '\n';
    }
    out += "> ";
    out += input;
    out += cursor ? '_' : ' ';
}

std::vector<std::string> run_console_command(std::string_view raw, ConsoleContext& ctx) {
    static constexpr std::array<std::string_view, 2> kHelp{"help", "?"};
    static constexpr std::array<std::string_view, 2> kClear{"cls", "clear"};
    static constexpr std::array<std::string_view, 3> kExit{"exit", "quit", "close"};
    static constexpr std::array<std::string_view, 3> kGod{"god", "godmode", "iddqd"};
    static constexpr std::array<std::string_view, 5> kMoney{"money", "rosebud", "kaching", "motherlode",
                                                            "showmethemoney"};
    static constexpr std::array<std::string_view, 3> kPatch{"patch", "hotfix", "update"};
    static constexpr std::array<std::string_view, 3> kHeli{"heli", "helicopter", "chopper"};
    static constexpr std::array<std::string_view, 2> kCows{"cows", "moo"};

    const std::string_view line = eng::unicode::trim(raw);
    Glitches& g = ctx.glitches;
    if (line.empty()) return {};
    if (one_of(line, kHelp)) return help(ctx);
    if (one_of(line, kClear)) {
        g.console_log.clear();
        return {};
    }
    if (one_of(line, kExit)) {
        close(ctx);
        return {};
    }
    if (one_of(line, kGod)) return {"You are already QUILLMOOR."};
    if (one_of(line, kMoney)) {
        ctx.stats.money += 1;
        return {"Added $1. Inflation has been prevented."};
    }
    if (line == "gravity") {
        ctx.world_events.write(events::TriggerEvent{4});
        close(ctx);
        return {"Gravity has been set to 'optional'."};
    }
    if (one_of(line, kPatch)) {
        ctx.hotfixes.write(StartHotfix{kAnyHotfix});
        close(ctx);
        return {"Deploying a hotfix to production on a Friday..."};
    }
    if (line == "kraken") {
        g.kraken_requested = true;
        close(ctx);
        return {"Releasing the Kraken..."};
    }
    if (line == "noodle") {
        g.noodle_mode = !g.noodle_mode;
        ctx.seen.write(FeatureSeen{kNoodleFeature});
        close(ctx);
        return {std::string("Bones: ") + (g.noodle_mode ? "OPTIONAL" : "REQUIRED")};
    }
    if (line == "bighead") {
        feature_toggles(ctx.stats) ^= 1u << kBigHeadFeature;
        const bool big = !switched_off(ctx.stats, kBigHeadFeature);
        ctx.seen.write(FeatureSeen{kBigHeadFeature});
        ctx.notices.write(common::Notify{big ? "BIG HEAD MODE" : "REGULAR HEAD MODE", 1});
        close(ctx);
        return {std::string("Big Head Mode: ") + (big ? "ON" : "OFF")};
    }
    if (line == "tpose") return tpose(ctx);
    if (one_of(line, kHeli)) return helicopter(ctx);
    if (one_of(line, kCows)) return cows(ctx);
    if (line == "wheels") return wheels(ctx);
    if (line == "noclip" || line.starts_with("noclip ")) return noclip(line, ctx);
    if (line.size() >= 4 && line.starts_with("sudo")) return {"Nice try."};
    return {"'" + std::string(line) + "' is not recognised. This incident will be reported."};
}

void console_input(eng::MessageReader<eng::KeyboardInput> keys, std::optional<eng::ResMut<menu::MenuState>> menu,
                   eng::ResMut<Glitches> glitches, eng::ResMut<economy::Stats> stats, Opt<player::PlayerState> player,
                   Opt<worldgen::IslandLayout> layout, Opt<props::PropAssets> props, Opt<GlitchAssets> assets,
                   Opt<characters::CharacterAssets> people, ConsolePlaced placed, ConsolePedestrians pedestrians,
                   ConsoleCows cows, ConsoleRagdolls ragdolls, eng::Commands commands,
                   eng::MessageWriter<FeatureSeen> seen, eng::MessageWriter<common::Notify> notices,
                   eng::MessageWriter<events::TriggerEvent> world_events, eng::MessageWriter<StartHotfix> hotfixes,
                   eng::MessageWriter<EnterDevRoom> trips, eng::Local<bool> was_open) {
    const bool open = menu && menu->read().screen == menu::MenuState::Console;
    const bool opening = open && !*was_open;
    *was_open = open;
    if (!open || opening) {
        keys.clear();
        if (!opening) return;
        // The Enter or backquote that opened the console never reaches the line.
        seen.write(FeatureSeen{kConsoleFeature});
        if (!glitches.read().console_input.empty()) glitches->console_input.clear();
        return;
    }
    if (keys.is_empty()) return;

    Glitches& g = *glitches;
    bool run = false;
    for (const eng::KeyboardInput& key : keys.read())
        if (key.state == eng::ButtonState::Pressed) run = edit_console_line(g.console_input, key) || run;
    if (!run) return;

    const std::string line = std::move(g.console_input);
    g.console_input.clear();
    g.console_log.push_back("> " + line);
    ConsoleContext ctx{g,
                       *stats,
                       player ? &**player : nullptr,
                       &**menu,
                       layout ? &**layout : nullptr,
                       props ? &**props : nullptr,
                       assets ? &**assets : nullptr,
                       people ? &**people : nullptr,
                       placed,
                       pedestrians,
                       cows,
                       ragdolls,
                       commands,
                       seen,
                       notices,
                       world_events,
                       hotfixes,
                       trips};
    for (std::string& reply : run_console_command(line, ctx)) g.console_log.push_back(std::move(reply));
    while (g.console_log.size() > kConsoleLogLines) g.console_log.pop_front();
}

void draw_console(Opt<menu::MenuState> menu, eng::Res<Glitches> glitches, eng::Res<eng::RealTime> real,
                  eng::Query<eng::Mut<eng::Visibility>, eng::With<ConsoleRoot>> roots,
                  eng::Query<eng::Mut<eng::ui::Text>, eng::With<ConsoleText>> texts, eng::Local<std::string> scratch) {
    const bool open = menu && (*menu)->screen == menu::MenuState::Console;
    const eng::Visibility::Mode mode = open ? eng::Visibility::Inherited : eng::Visibility::Hidden;
    roots.each([&](eng::Mut<eng::Visibility> v) {
        if (v->mode != mode) v.write().mode = mode;
    });
    if (!open) return;
    const Glitches& g = *glitches;
    console_panel_text(g.console_log, g.console_input, console_cursor_on(real->elapsed_secs_f64()), *scratch);
    texts.each([&](eng::Mut<eng::ui::Text> text) {
        if (text->text != *scratch) text.write().text = *scratch;
    });
}

}  // namespace glitches
