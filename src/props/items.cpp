// The items the player places: built from the hotbar's request (or the save's quiet replay),
// remembered while they last so the save can put them back, and taken back with C for part of
// their price. Punching the bare ground digs it.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "common/common.h"
#include "engine/kind.h"
#include "engine/log.h"
#include "props/items.h"
#include "props/pieces.h"
#include "props/play.h"
#include "worldgen/queries.h"
#include "worldgen/rooms.h"

namespace props {
namespace {

constexpr std::array<std::string_view, 9> kItemNames{"Block", "Ramp",      "Booster Pad", "Trampoline", "TNT",
                                                     "Fuel Pump", "Cow", "Auto-Miner",  "Balloon"};
constexpr std::array<std::string_view, 6> kMaterialNames{"Wood", "Stone", "Iron", "Gold", "Alien Goo", "Stuff"};
constexpr std::uint8_t kStone = 1, kIron = 2, kAlienGoo = 4, kStuff = 5;
constexpr float kReach = 8.0f;
constexpr float kSameSpot = 0.05f;

std::string capitals(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

struct Refund {
    std::optional<std::uint8_t> material;
    std::uint32_t count = 0;
    std::int64_t money = 0;
};

Refund refund_of(ItemKind kind) {
    switch (kind) {
    case ItemKind::Block: return {kStone, 1, 0};
    case ItemKind::Ramp: return {kWood, 3, 0};
    case ItemKind::BoosterPad: return {kIron, 2, 0};
    case ItemKind::Trampoline:
    case ItemKind::Tnt: return {kStuff, 2, 0};
    case ItemKind::FuelPump: return {kIron, 3, 0};
    case ItemKind::Cow: return {kAlienGoo, 1, 0};
    case ItemKind::AutoMiner: return {kIron, 3, 600};
    case ItemKind::Balloon: return {std::nullopt, 0, 30};
    }
    return {};
}

std::string placed_notice(ItemKind kind, std::uint32_t miner) {
    switch (kind) {
    case ItemKind::Tnt: return "TNT PLACED. RUN.";
    case ItemKind::Cow: return "IT'S A COW";
    case ItemKind::AutoMiner: return "AUTO-MINER #" + std::to_string(miner) + " ONLINE";
    default: return capitals(item_display_name(kind)) + " PLACED";
    }
}

eng::EntityCommands static_item(eng::Commands& commands, std::string_view name, const eng::Handle<eng::Mesh>& mesh,
                                const eng::Handle<eng::StandardMaterial>& material, eng::Transform at,
                                eng::Collider collider) {
    return commands.spawn(eng::Name{std::string(name)}, eng::Mesh3d{mesh},
                          eng::MeshMaterial3d<eng::StandardMaterial>{material}, at, eng::RigidBody::Static,
                          std::move(collider), eng::CollisionLayers{kGroundLayer, kAllLayers});
}

eng::Collider ramp_collider(const PropAssets& assets) {
    if (assets.ramp_collider) return *assets.ramp_collider;
    eng::Expected<eng::Collider> hull = eng::Collider::convex_hull(assets.ramp_hull);
    return hull ? std::move(*hull) : eng::Collider::cuboid(4.0f, 1.8f, 6.0f);
}

}  // namespace

std::string_view item_display_name(ItemKind kind) {
    const auto i = static_cast<std::size_t>(eng::code_of(kind));
    return i < kItemNames.size() ? kItemNames[i] : std::string_view("Item");
}

std::size_t block_material_index(float x, float z) {
    const double v = 3.0 * std::fabs(static_cast<double>(z)) + std::fabs(static_cast<double>(x));
    std::uint64_t n = 0;
    if (v >= 18446744073709551615.0) {
        n = std::numeric_limits<std::uint64_t>::max();
    } else if (v > 0.0) {
        n = static_cast<std::uint64_t>(v);
    }
    return static_cast<std::size_t>(n % 6u);
}

std::optional<eng::Entity> spawn_placed_item(eng::Commands& commands, const PropAssets& assets, ItemKind kind,
                                             glm::vec3 pos, float yaw) {
    const glm::quat turn = about_y(yaw);
    using C = eng::Collider;
    switch (kind) {
    case ItemKind::Block: {
        const std::size_t m = block_material_index(pos.x, pos.z);
        const eng::Handle<eng::StandardMaterial> material =
            m < assets.block_materials.size() ? assets.block_materials[m] : assets.prop_material;
        return static_item(commands, "Block", assets.block, material, eng::Transform::from_translation(pos),
                           C::cuboid(1.0f, 1.0f, 1.0f))
            .insert(player::PlacedBlock{}, common::Breakable{8.0f, 0.75f})
            .id();
    }
    case ItemKind::Ramp:
        return static_item(commands, "Ramp", assets.ramp, assets.prop_material, eng::Transform{pos, turn},
                           ramp_collider(assets))
            .id();
    case ItemKind::BoosterPad:
    case ItemKind::Trampoline: {
        const bool booster = kind == ItemKind::BoosterPad;
        C collider = booster ? C::cuboid(3.2f, 0.16f, 3.2f)
                             : C::compound({eng::ColliderPart{{0.0f, 0.2f, 0.0f}, kNoTurn, C::cylinder(1.45f, 0.4f)}});
        return static_item(commands, item_display_name(kind), booster ? assets.booster_pad : assets.trampoline,
                           assets.prop_material, eng::Transform{pos, turn}, std::move(collider))
            .insert(Pad{{}, glm::vec3(-std::sin(yaw), 0.0f, -std::cos(yaw)), eng::code_of(kind)})
            .id();
    }
    case ItemKind::Tnt:
        return commands
            .spawn(eng::Name{"TNT"}, eng::Mesh3d{assets.tnt},
                   eng::MeshMaterial3d<eng::StandardMaterial>{assets.prop_material}, eng::Transform{pos, turn},
                   eng::RigidBody::Dynamic, C::cuboid(0.62f, 0.72f, 0.26f), eng::Mass{12.0f},
                   eng::CollisionLayers{kStreetLayer, kAllLayers}, Tnt{3.2f}, common::Grabbable{"TNT (lit)"})
            .id();
    case ItemKind::FuelPump:
        return spawn_street_prop(commands, assets, StreetKind::GasPump, pos - glm::vec3(0.0f, 0.9f, 0.0f), yaw).id();
    case ItemKind::Cow: return spawn_cow(commands, assets, pos - glm::vec3(0.0f, 0.8f, 0.0f), yaw).id();
    case ItemKind::AutoMiner:
        return static_item(commands, "Auto-Miner", assets.auto_miner, assets.prop_material,
                           eng::Transform{pos - glm::vec3(0.0f, 1.4f, 0.0f), turn},
                           C::compound({eng::ColliderPart{{0.0f, 0.95f, 0.0f}, kNoTurn, C::cuboid(2.4f, 1.9f, 2.4f)}}))
            .insert(AutoMiner{}, common::Breakable{14.0f, 0.4f})
            .id();
    case ItemKind::Balloon: break;
    }
    return std::nullopt;
}

void place_items(eng::MessageReader<items::PlaceItem> requests, eng::ResMut<PlacedItems> placed,
                 eng::Res<PropAssets> assets, eng::Commands commands, eng::MessageWriter<common::GameEvent> events,
                 eng::MessageWriter<common::SpawnFx> fx, eng::MessageWriter<common::Notify> notices) {
    for (const items::PlaceItem& r : requests.read()) {
        const std::optional<ItemKind> kind = eng::kind_from<ItemKind>(r.kind);
        if (!kind) {
            eng::log_warn("[props] No placeable item number {}; nothing placed", r.kind);
            continue;
        }
        // Loose balloons float off with the balloons, not here.
        if (*kind == ItemKind::Balloon) continue;
        const std::optional<eng::Entity> e = spawn_placed_item(commands, *assets, *kind, r.position, r.yaw);
        if (!e) continue;
        if (*kind != ItemKind::Tnt && *kind != ItemKind::Cow) {
            if (*kind == ItemKind::AutoMiner) {
                placed->miners += 1;
                commands.entity(*e).insert(AutoMiner{placed->miners, 0.0f, false});
            }
            // The rooms under the island are another world's: what is left there stays there.
            if (!worldgen::in_rooms_volume(r.position)) {
                placed->items.push_back(PlacedEntry{r.position, *kind, r.yaw});
                commands.entity(*e).insert(Placed{*kind, r.position});
            }
        }
        if (r.quiet) continue;
        events.write(common::event::Placed{item_display_name(*kind), r.position});
        fx.write(common::SpawnFx{r.position, glm::vec3(0.0f), 6, 0.6f, common::FxKind::Dust});
        notices.write(common::Notify{placed_notice(*kind, placed->miners), kPlayNotice});
    }
}

std::optional<std::size_t> find_placed_entry(const std::vector<PlacedEntry>& items, const Placed& placed) {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].kind == placed.kind && glm::distance(items[i].pos, placed.pos) <= kSameSpot) return i;
    return std::nullopt;
}

std::string refund_placed_item(ItemKind kind, economy::Stats& stats) {
    const Refund r = refund_of(kind);
    stats.money += r.money;
    std::string text;
    if (r.material) {
        std::uint32_t& have = stats.resources[*r.material];
        have = have > std::numeric_limits<std::uint32_t>::max() - r.count ? std::numeric_limits<std::uint32_t>::max()
                                                                           : have + r.count;
        text = "+" + std::to_string(r.count) + " " + std::string(kMaterialNames[*r.material]);
        if (r.money > 0) text += " +$" + std::to_string(r.money);
    } else {
        text = "+$" + std::to_string(r.money);
    }
    return text;
}

void pick_up_placed(std::optional<eng::Res<eng::ButtonInput<eng::KeyCode>>> keys,
                    std::optional<eng::Res<common::UiFocus>> focus, std::optional<eng::Res<player::PlayerState>> player,
                    eng::ResMut<PlacedItems> placed, eng::ResMut<economy::Stats> stats,
                    eng::Query<const Placed&, const eng::GlobalTransform&> items,
                    eng::Query<const eng::GlobalTransform&> places, eng::Commands commands,
                    eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::SpawnFx> fx,
                    eng::MessageWriter<common::PlaySfx> sounds) {
    if (!keys || !(*keys)->just_pressed(eng::KeyCode::KeyC)) return;
    if (focus && (*focus)->ui_open) return;
    if (!player) return;
    const player::PlayerState& p = **player;
    if (p.vehicle || !p.aim) return;
    const auto found = items.get(p.aim->entity);
    if (!found) return;
    const auto& [item, at] = *found;
    if (p.body)
        if (const eng::GlobalTransform* body = places.get(*p.body))
            if (!(glm::distance(p.aim->point, body->translation()) <= kReach)) return;
    const Placed what = item;
    const glm::vec3 where = at.translation();
    if (const std::optional<std::size_t> i = find_placed_entry(placed->items, what))
        placed->items.erase(placed->items.begin() + static_cast<std::ptrdiff_t>(*i));
    commands.entity(p.aim->entity).despawn();
    const std::string refund = refund_placed_item(what.kind, *stats);
    notices.write(
        common::Notify{"PICKED UP: " + capitals(item_display_name(what.kind)) + " (" + refund + ")", kPlayNotice});
    fx.write(common::SpawnFx{where, glm::vec3(0.0f), 8, 0.6f, common::FxKind::Dust});
    sounds.write(common::PlaySfx{std::nullopt, 1.0f, 1.4f, common::Sfx::Pop});
}

void dig_ground(eng::MessageReader<common::Punch> punches, eng::Local<std::uint32_t> count,
                std::optional<eng::Res<worldgen::IslandLayout>> layout,
                eng::Query<eng::Entity, eng::With<terrain::TerrainColliderChunk>> ground,
                eng::MessageWriter<terrain::DeformTerrain> dents, eng::MessageWriter<common::GameEvent> events,
                eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::SpawnFx> fx) {
    for (const common::Punch& punch : punches.read()) {
        if (!ground.get(punch.target)) continue;
        dents.write(terrain::DeformTerrain{punch.at, 1.3f, 0.35f});
        fx.write(common::SpawnFx{punch.at, glm::vec3(0.0f), 6, 0.6f, common::FxKind::Dust});
        *count += 1;
        if (*count % 3 != 0) continue;
        const worldgen::GroundKind k =
            layout ? worldgen::ground_kind_at(**layout, punch.at.x, punch.at.z) : worldgen::GroundKind::Grass;
        const std::uint8_t material =
            k == worldgen::GroundKind::Rock || k == worldgen::GroundKind::Snow ? kStone : kStuff;
        events.write(common::event::Mined{1, punch.at, material});
        notices.write(common::Notify{"+1 " + std::string(kMaterialNames[material]), kPlayNotice});
    }
}

}  // namespace props
