// The treasure hunt in play: the survey, the bottles lying about, reading one, digging the
// chest, and the clue's chip and X.
#include <fmt/format.h>

#include <bit>
#include <cmath>
#include <tuple>

#include <glm/gtc/quaternion.hpp>

#include "attractions/attractions.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/numeric.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "feedback/feedback.h"
#include "hud/hud.h"
#include "meshgen/meshgen.h"
#include "noise/yaw.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "terrain_parts/terrain_parts.h"
#include "treasure/treasure.h"
#include "ui_kit/ui_kit.h"

namespace treasure {
namespace {

// A washed-up bottle is a place to use G at, within the reading reach.
constexpr common::UsePlace kBottleUse{2.4f, "bottle"};

namespace ui = eng::ui;

constexpr float kSurveyAfter = 5.0f;
constexpr float kFirstBottleAt = 130.0f;  // 20 s after the survey
constexpr float kChestRise = 0.9f;
const glm::vec3 kUp{0.0f, 1.0f, 0.0f};
const glm::vec3 kGold{1.0f, 0.83f, 0.26f};
const glm::quat kLevel{1.0f, 0.0f, 0.0f, 0.0f};
const glm::quat kOnItsSide{0.7071068f, 0.0f, 0.0f, 0.7071068f};  // 90 degrees about z: along x

glm::vec4 lin(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f)); }

meshgen::MeshBuilder bottle_mesh() {
    meshgen::MeshBuilder m;
    const glm::vec4 glass = lin(0.25f, 0.6f, 0.35f), cork = lin(0.6f, 0.42f, 0.25f), paper = lin(0.95f, 0.9f, 0.75f);
    meshgen::add_cylinder(m, {0.0f, 0.07f, 0.0f}, kOnItsSide, 0.07f, 0.07f, 0.15f, 10, glass, glass, true);
    meshgen::add_cylinder(m, {0.2f, 0.07f, 0.0f}, kOnItsSide, 0.03f, 0.03f, 0.06f, 8, glass, glass, true);
    meshgen::add_cylinder(m, {0.27f, 0.07f, 0.0f}, kOnItsSide, 0.032f, 0.032f, 0.02f, 8, cork, cork, true);
    meshgen::add_cylinder(m, {-0.02f, 0.07f, 0.0f}, kOnItsSide, 0.03f, 0.03f, 0.1f, 8, paper, paper, true);
    return m;
}

meshgen::MeshBuilder chest_mesh() {
    meshgen::MeshBuilder m;
    const glm::vec4 wood = lin(0.45f, 0.28f, 0.14f), iron = lin(0.25f, 0.25f, 0.28f), gold = lin(1.0f, 0.82f, 0.25f);
    meshgen::add_box(m, {0.0f, 0.25f, 0.0f}, {0.45f, 0.25f, 0.3f}, kLevel, wood, 1.0f);
    meshgen::add_cylinder(m, {0.0f, 0.5f, 0.0f}, kOnItsSide, 0.3f, 0.3f, 0.45f, 12, wood, wood, true);
    for (float x : {-0.3f, 0.3f}) meshgen::add_box(m, {x, 0.4f, 0.0f}, {0.04f, 0.42f, 0.31f}, kLevel, iron, 1.0f);
    meshgen::add_box(m, {0.0f, 0.48f, 0.31f}, {0.06f, 0.07f, 0.02f}, kLevel, gold, 1.0f);
    for (int i = 0; i < 7; ++i) {
        const float f = static_cast<float>(i);
        const glm::quat tilt = glm::angleAxis(0.3f * f, glm::vec3(1.0f, 0.0f, 0.0f));
        meshgen::add_cylinder(m, {0.25f * std::cos(0.9f * f), 0.78f + 0.03f * static_cast<float>(i % 3), 0.12f * std::sin(0.9f * f)},
                              tilt, 0.05f, 0.05f, 0.008f, 8, gold, gold, true);
    }
    return m;
}

std::optional<glm::vec3> on_foot(const player::PlayerState& player, eng::Query<const eng::GlobalTransform&>& placed) {
    if (player.vehicle || !player.body) return std::nullopt;
    const eng::GlobalTransform* body = placed.get(*player.body);
    if (!body) return std::nullopt;
    return body->translation();
}

bool g_pressed(const std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>>& keys,
               const std::optional<eng::Res<common::UiFocus>>& focus) {
    return keys && keys->read().just_pressed(eng::KeyCode::KeyG) && !(focus && (*focus)->ui_open);
}

void survey_beach_spots(eng::Res<eng::Time> time, eng::ResMut<Treasure> treasure,
                        std::optional<eng::Res<worldgen::IslandLayout>> layout) {
    if (treasure.read().surveyed || !layout) return;
    Treasure& t = *treasure;
    t.bottle_timer += time->delta_secs();
    if (t.bottle_timer < kSurveyAfter) return;
    t.surveyed = true;
    t.bottle_timer = kFirstBottleAt;
    t.spots = survey_beaches(**layout);
    eng::log_info("[treasure] {} beaches for bottles", t.spots.size());
}

void spawn_bottles(eng::Res<eng::Time> time, eng::ResMut<Treasure> treasure, eng::Res<player::PlayerState> player,
                   eng::Query<const eng::GlobalTransform&> placed, eng::Query<eng::Entity, eng::With<Bottle>> bottles,
                   std::optional<eng::Res<props::PropAssets>> assets, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                   eng::Local<std::optional<eng::Handle<eng::Mesh>>> mesh, eng::Commands commands) {
    if (treasure.read().spots.empty() || !assets) return;
    Treasure& t = *treasure;
    std::erase_if(t.washed_up, [&](const WashedUp& w) { return !bottles.contains(w.bottle); });
    if (t.washed_up.size() >= kMaxBottles) return;
    t.bottle_timer += time->delta_secs();
    if (t.bottle_timer < kBottleEvery) return;
    t.bottle_timer = 0.0f;
    if (!t.rng_seeded) {
        t.rng_seeded = true;
        t.rng.state = std::uint64_t{t.spots.size()} ^ 0x9e3779b97f4a7c15ull ^
                      eng::saturating_cast<std::uint64_t>(time->elapsed_secs_f64() * 1000.0);
    }
    const glm::vec3 spot = t.spots[t.rng.next_u64() % t.spots.size()];
    const glm::vec3 p = player::driven_or_body_position(*player, placed).value_or(glm::vec3(0.0f));
    if (glm::length(spot - p) < 60.0f) return;
    for (const WashedUp& w : t.washed_up)
        if (glm::length(spot - w.at) < 20.0f) return;
    const float phase = t.rng.next_unit() * 6.0f;
    const float yaw = t.rng.next_unit() * 6.28f;
    if (!*mesh) *mesh = meshes->add(meshgen::finish_mesh(bottle_mesh()));
    eng::Transform at = eng::Transform::from_translation(spot);
    at.rotation = glm::angleAxis(yaw, kUp);
    const eng::Entity e = commands
                              .spawn(eng::Name{"Message in a bottle"}, Bottle{phase, spot}, eng::Mesh3d{**mesh},
                                     eng::MeshMaterial3d<eng::StandardMaterial>{(*assets)->prop_material}, at,
                                     common::Interactable{}, kBottleUse,
                                     common::Hint{"A message in a bottle: G to read it"})
                              .id();
    t.washed_up.push_back({e, spot});
}

void bob_bottles(eng::Res<eng::Time> time, eng::Query<const Bottle&, eng::Transform&> bottles) {
    const float t = time->elapsed_secs();
    bottles.each([&](const Bottle& b, eng::Transform& at) {
        at.translation = b.rest + glm::vec3(0.0f, 0.02f + 0.02f * std::sin(1.7f * t + b.phase), 0.0f);
        at.rotation = glm::angleAxis(yaw_of(at.rotation), kUp) *
                      glm::angleAxis(0.15f * std::sin(1.3f * t + b.phase), glm::vec3(1.0f, 0.0f, 0.0f));
    });
}

void offer_bottle(std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
                  eng::Query<const eng::GlobalTransform&> placed, eng::Res<Treasure> treasure,
                  std::optional<eng::Res<worldgen::IslandLayout>> layout, common::OfferedPlaces offered) {
    std::optional<glm::vec3> at;
    if (const std::optional<glm::vec3> p = on_foot(*player, placed); p && layout && !(focus && (*focus)->ui_open))
        if (const std::optional<std::size_t> pick = bottle_in_reach(treasure->washed_up, *p))
            at = treasure->washed_up[*pick].at;
    common::offer_use(offered, kBottleUse.taker, at);
}

void read_bottle(std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>> keys,
                 std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
                 eng::Query<const eng::GlobalTransform&> placed, common::UsePlaces uses, eng::ResMut<Treasure> treasure,
                 std::optional<eng::Res<worldgen::IslandLayout>> layout,
                 std::optional<eng::Res<landmarks::LandmarkSites>> sites, eng::ResMut<economy::Stats> stats,
                 eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
                 eng::Commands commands) {
    if (!g_pressed(keys, focus) || !layout) return;
    const std::optional<glm::vec3> p = on_foot(*player, placed);
    if (!p) return;
    const std::optional<std::size_t> pick = bottle_in_reach(treasure.read().washed_up, *p);
    if (!pick || !common::nearest_use(uses, kBottleUse.taker, *p, treasure.read().washed_up[*pick].at)) return;
    (*keys)->consume(eng::KeyCode::KeyG);
    Treasure& t = *treasure;
    if (t.current) {
        notices.write({"ONE TREASURE AT A TIME. THE LAST MAP SAYS:", 1});
        notices.write({t.current->message, 2});
        return;
    }
    const WashedUp bottle = t.washed_up[*pick];
    t.washed_up.erase(t.washed_up.begin() + static_cast<std::ptrdiff_t>(*pick));
    commands.entity(bottle.bottle).despawn();
    SplitMix64 rng{(std::uint64_t{stats.read().bottles} * 7919u + std::bit_cast<std::uint32_t>(bottle.at.x)) ^
                   0x9e3779b97f4a7c15ull};
    static const std::vector<landmarks::LandmarkSite> kNoSites;
    t.current = plan_treasure(**layout, sites ? (*sites)->sites : kNoSites, bottle.at.x, bottle.at.z, rng);
    const std::string where = fmt::format("[{}, {}, {}]", bottle.at.x, bottle.at.y, bottle.at.z);
    if (!t.current) {
        eng::log_info("[treasure] a soggy message at {}", where);
        notices.write({"THE MESSAGE IS SOGGY. YOU CAN MAKE OUT 'ARR' AND A DRAWING OF A COW.", 1});
        return;
    }
    stats->bottles += 1;
    eng::log_info("[treasure] a bottle read at {}: {}", where, t.current->message);
    notices.write({"A MESSAGE IN A BOTTLE", 0});
    notices.write({t.current->message, 2});
    notices.write({"THERE'S AN X ON YOUR MAP NOW. ROUGHLY.", 1});
    sounds.write({std::nullopt, 1.0f, 0.7f, common::Sfx::Pop});
}

void dig_chest(eng::MessageReader<common::Punch> punches, eng::Query<const terrain::TerrainColliderChunk&> ground,
               eng::ResMut<Treasure> treasure, eng::ResMut<economy::Stats> stats,
               std::optional<eng::Res<props::PropAssets>> assets, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
               eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<feedback::Stamp> stamps,
               eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::SpawnFx> effects,
               eng::MessageWriter<common::PlaySfx> sounds, eng::Commands commands) {
    for (const common::Punch& punch : punches.read()) {
        if (!treasure.read().current) break;
        if (!ground.contains(punch.target)) continue;
        const glm::vec3 site = treasure.read().current->position;
        if (!(glm::length(glm::vec2(punch.at.x - site.x, punch.at.z - site.z)) <= kDigReach)) continue;
        const float base = treasure.read().current->base_distance;
        treasure->current.reset();
        economy::Stats& s = *stats;
        s.chests += 1;
        const ChestLoot loot = open_chest(s.chests, site.x, base);
        earnings.write({loot.jackpot ? "PIRATE JACKPOT" : "BURIED TREASURE", std::nullopt, loot.amount, false});
        stamps.write({loot.jackpot ? fmt::format("X MARKS THE SPOT: ${}!!!", loot.amount) : "X MARKS THE SPOT",
                      glm::vec4(kGold, 1.0f)});
        s.resources[3] = s.resources[3] > UINT32_MAX - loot.gold ? UINT32_MAX : s.resources[3] + loot.gold;
        if (loot.parrot) {
            s.plushies += 1;
            notices.write({fmt::format("In the chest: ${}, {} gold, and a plush parrot (the pirate's, presumably). "
                                       "That's {} plush things at home.",
                                       loot.amount, loot.gold, s.plushies),
                           2});
        } else {
            notices.write({fmt::format("In the chest: ${} and {} gold. Arr.", loot.amount, loot.gold), 2});
        }
        effects.write({site + glm::vec3(0.0f, 1.0f, 0.0f), {0.0f, 6.0f, 0.0f}, 60, 1.0f, common::FxKind::Confetti});
        effects.write({site + glm::vec3(0.0f, 0.8f, 0.0f), glm::vec3(0.0f), 24, 1.0f, common::FxKind::Glitter});
        sounds.write({site, 1.0f, 1.1f, common::Sfx::Coin});
        sounds.write({std::nullopt, 1.0f, 1.3f, common::Sfx::Fanfare});
        if (!assets) continue;
        const glm::vec3 rest = site - glm::vec3(0.0f, kChestRise, 0.0f);
        commands.spawn(eng::Name{"Treasure chest"}, Chest{0.0f, rest},
                       eng::Mesh3d{meshes->add(meshgen::finish_mesh(chest_mesh()))},
                       eng::MeshMaterial3d<eng::StandardMaterial>{(*assets)->prop_material},
                       eng::Transform::from_translation(rest), common::Lifetime{90.0f, 1.0f, glm::vec3(1.0f)});
    }
}

void raise_chest(eng::Res<eng::Time> time, eng::Query<Chest&, eng::Transform&> chests) {
    const float dt = time->delta_secs();
    chests.each([&](Chest& c, eng::Transform& at) {
        c.age += dt;
        const float p = std::min(c.age / kChestRise, 1.0f) - 1.0f;
        const float k = 1.0f + 2.9f * p * p * p + 1.9f * p * p;
        at.translation = c.rest + glm::vec3(0.0f, kChestRise * k, 0.0f);
        at.rotation = glm::angleAxis(2.0f * std::min(c.age, kChestRise), kUp);
    });
}

void build_treasure_chip(eng::Commands& commands, eng::Entity column) {
    ui::Node n;
    n.display = ui::Display::None;
    n.max_width = ui::Val::px(460.0f);
    n.padding = ui::UiRect::axes(ui::Val::px(10.0f), ui::Val::px(4.0f));
    const eng::Entity chip = std::apply(
        [&](auto&&... parts) {
            return commands.spawn(std::move(parts)..., TreasureChip{}, eng::ChildOf{column}).id();
        },
        ui_kit::panel_node(n, 12.0f, eng::srgb_to_linear(glm::vec4(kGold, 1.0f))));
    commands.spawn(TreasureText{}, ui::Node{}, ui::Text{std::string()}, ui::TextFont{nullptr, 13.0f},
                   ui::TextColor{attractions::chip_ink(kGold)}, eng::ChildOf{chip});
}

void add_treasure_chip(eng::Commands commands, eng::Query<eng::Entity, eng::Added<hud::HudColumn>> columns) {
    columns.each([&](eng::Entity column) { build_treasure_chip(commands, column); });
}

void update_treasure_text(eng::Res<Treasure> treasure, eng::Res<player::PlayerState> player,
                          eng::Query<const eng::GlobalTransform&> placed,
                          eng::Query<eng::Mut<ui::Node>, eng::With<TreasureChip>> chips,
                          eng::Query<eng::Mut<ui::Text>, eng::With<TreasureText>> texts, eng::Local<std::string> line) {
    const std::optional<glm::vec3> p = player::driven_or_body_position(*player, placed);
    const std::optional<TreasureSite>& site = treasure->current;
    if (!site || !p) {
        attractions::show_line<TreasureChip, TreasureText>(std::nullopt, chips, texts);
        return;
    }
    const float d = glm::length(glm::vec2(p->x - site->position.x, p->z - site->position.z));
    *line = fmt::format("TREASURE MAP ({}): {}", warmth_word(d), site->message);
    attractions::show_line<TreasureChip, TreasureText>(*line, chips, texts);
}

void place_map_pin(eng::ResMut<Treasure> treasure, eng::Query<eng::Entity, eng::With<hud::Minimap>> maps,
                   eng::Commands commands) {
    const Treasure& now = treasure.read();
    const bool active = now.current.has_value();
    if (!active && !now.pin_shown) return;
    if (active && now.pin_shown && now.pin_mark == now.current->mark) return;
    Treasure& t = *treasure;
    if (t.pin) commands.entity(*t.pin).despawn();
    t.pin.reset();
    t.pin_shown = active;
    t.pin_mark = active ? t.current->mark : glm::vec2(0.0f);
    if (!active) return;
    const std::optional<eng::Entity> map = maps.single();
    if (!map) return;
    t.pin = attractions::spawn_map_pin(commands, *map, t.pin_mark.x, t.pin_mark.y, "Treasure (somewhere round here)",
                                       attractions::PinLook{"X", {1.0f, 0.4f, 0.32f}, 2.0f});
}

}  // namespace

void TreasurePlugin::build(eng::App& app) const {
    common::order_use_sets(app);
    app.init_resource<Treasure>().add_systems(
        eng::Update, eng::systems<survey_beach_spots, spawn_bottles, bob_bottles, read_bottle, dig_chest, raise_chest,
                                  place_map_pin, add_treasure_chip, update_treasure_text>()
                         .in_set(common::UseThings)
                         .run_if(eng::in_state(common::AppState::Playing)));
    app.add_systems(eng::Update, eng::systems<offer_bottle>()
                                     .in_set(common::UseOffer)
                                     .run_if(eng::in_state(common::AppState::Playing))
                                     .run_if(eng::condition<common::use_key_down>()));
}

}  // namespace treasure
