// Hotfixes: a new build with a joke patch note bends one rule for a minute, then it is rolled
// back with a shrug.
#include <fmt/format.h>

#include <cmath>

#include "engine/log.h"
#include "glitches/helpers.h"
#include "glitches/systems.h"

namespace glitches {
namespace {

constexpr std::uint8_t kBigHeadFix = 1;
constexpr std::uint8_t kNoodleFix = 2;
constexpr std::uint8_t kWheelFix = 5;

}  // namespace

void run_hotfixes(eng::MessageReader<StartHotfix> starts, eng::Res<eng::Time> time, eng::ResMut<Glitches> glitches,
                  Opt<player::PlayerState> player, Opt<worldgen::IslandLayout> layout, Opt<GlitchAssets> assets,
                  Opt<characters::CharacterAssets> people, eng::Query<const eng::GlobalTransform&> placed,
                  eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
                  eng::MessageWriter<FeatureSeen> seen, eng::Commands commands) {
    Glitches& g = *glitches;
    for (const StartHotfix& start : starts.read()) {
        ::SplitMix64 rng{layer_seed(++g.rng_counter, 0x9E3779B97F4A3C6Aull)};
        const std::uint8_t kind = start.kind == kAnyHotfix ? random_hotfix(rng, g.last_hotfix) : start.kind;
        const std::optional<std::string_view> note = patch_note(kind);
        if (!note) {
            eng::log_warn("[glitches] hotfix kind {} has no patch note; ignored", kind);
            continue;
        }
        ++g.hotfix_build;
        g.active_hotfix = kind;
        g.hotfix_time_left = hotfix_duration(kind);
        g.last_hotfix = kind;
        g.glitch_flash = std::max(g.glitch_flash, 0.35f);
        notices.write(common::Notify{fmt::format("HOTFIX v1.0.{} DEPLOYED", g.hotfix_build), 0});
        notices.write(common::Notify{fmt::format("Patch notes: {}", *note), 2});
        sounds.write(common::PlaySfx{std::nullopt, 1.0f, 1.0f, common::Sfx::NoticeChime});
        if (kind == kBigHeadFix) seen.write(FeatureSeen{kBigHeadFeature});
        if (kind == kKrakenFix) g.kraken_timer = 2.0f;
        if (kind != kWheelFix || !player) continue;
        const std::optional<glm::vec3> centre = player::driven_or_body_position(**player, placed);
        if (!centre) continue;
        const GlitchAssets* looks = assets ? &**assets : nullptr;
        const characters::CharacterAssets* eyes = people ? &**people : nullptr;
        for (int i = 0; i < 3; ++i) {
            const float a = 2.0f * glm::pi<float>() * rng.next_unit();
            const float r = 18.0f + 12.0f * rng.next_unit();
            const float x = centre->x + r * std::cos(a), z = centre->z + r * std::sin(a);
            const float ground = layout ? worldgen::height_at(**layout, x, z) : 0.0f;
            spawn_free_range_wheel(commands, looks, eyes, {x, std::max(ground, 0.0f) + 1.2f, z}, rng);
        }
    }
    if (g.active_hotfix == kNoHotfix) return;
    g.hotfix_time_left -= time->delta_secs();
    if (g.hotfix_time_left > 0.0f) return;
    const std::uint8_t ended = g.active_hotfix;
    g.active_hotfix = kNoHotfix;
    g.hotfix_time_left = 0.0f;
    notices.write(common::Notify{
        ended == kWheelFix ? std::string("Hotfix rolled back. The wheels remain at large.")
                           : fmt::format("Hotfix v1.0.{} has been rolled back. Nobody knows why.", g.hotfix_build),
        2});
}

void apply_character_mods(eng::Res<economy::Stats> stats, eng::Res<Glitches> glitches,
                          eng::ResMut<characters::CharacterMods> mods) {
    const bool big = glitches->active_hotfix == kBigHeadFix || !switched_off(*stats, kBigHeadFeature);
    const bool noodle = glitches->noodle_mode || glitches->active_hotfix == kNoodleFix;
    if (mods.read().big_heads != big) mods->big_heads = big;
    if (mods.read().noodle_limbs != noodle) mods->noodle_limbs = noodle;
}

}  // namespace glitches
