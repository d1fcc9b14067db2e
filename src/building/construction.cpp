// A paid-for house rises in its scaffolding while the crew hammers; finished, it turns solid,
// gets a bed and joins the houses the save keeps. The next start puts the saved ones back.
#include <cmath>

#include <fmt/format.h>

#include "building/helpers.h"
#include "building/systems.h"
#include "engine/log.h"
#include "engine/unicode.h"

namespace building {
namespace {

constexpr float kHammerGap = 0.55f;
constexpr std::uint32_t kOwnLayer = 0x00000001u;
constexpr std::uint32_t kAllLayers = 0xffffffffu;

std::string whole_position(glm::vec3 p) { return fmt::format("[{:.0f}, {:.0f}, {:.0f}]", p.x, p.y, p.z); }

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

eng::Collider house_collider(std::size_t design) {
    std::vector<eng::ColliderPart> parts;
    for (const ColliderBox& b : house_mesh(design).colliders)
        parts.push_back(eng::ColliderPart{b.centre, glm::quat{1.0f, 0.0f, 0.0f, 0.0f},
                                          eng::Collider::cuboid(2.0f * b.half.x, 2.0f * b.half.y, 2.0f * b.half.z)});
    return eng::Collider::compound(std::move(parts));
}

void spawn_bed(eng::Commands& commands, std::size_t design, glm::vec3 at, glm::quat rotation) {
    const HouseDesign& d = HOUSE_DESIGNS[design];
    const glm::vec3 p = at + rotation * glm::vec3{d.half_width - 1.3f, 0.6f, d.half_depth - 1.45f};
    commands.spawn(eng::Name{"Your bed"}, HouseBed{}, common::Interactable{}, kBedUse,
                   common::Hint{"Your bed: G to sleep (the night goes by, the game's saved)"},
                   eng::Transform::from_translation(p));
}

// Faces the crew member toward the house; (0, -1) when it stands on the centre.
float facing(glm::vec3 from, glm::vec3 centre) {
    glm::vec2 d{centre.x - from.x, centre.z - from.z};
    const float inv = 1.0f / glm::length(d);
    d = std::isfinite(inv) && inv > 0.0f ? d * inv : glm::vec2{0.0f, -1.0f};
    return std::atan2(d.x, d.y);
}

}  // namespace

void advance_construction(
    eng::Commands commands, eng::Res<eng::Time> time, VcMaterial shared, eng::ResMut<economy::Stats> stats,
    eng::ResMut<BuiltHouses> built, eng::Query<eng::Entity, eng::With<UsesVc>> recolour,
    eng::Query<eng::Entity, Construction&, eng::Mut<eng::Transform>> houses,
    eng::Query<npc::Pedestrian&, characters::Character&, const eng::GlobalTransform&> crew,
    eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::PlaySfx> sounds,
    eng::MessageWriter<npc::Say> says, eng::MessageWriter<feedback::Stamp> stamps,
    eng::MessageWriter<common::GameEvent> events) {
    const eng::Handle<eng::StandardMaterial> material = shared ? (*shared)->prop_material : eng::Handle<eng::StandardMaterial>{};
    if (shared) {
        recolour.each([&](eng::Entity e) {
            commands.entity(e).insert(eng::MeshMaterial3d<eng::StandardMaterial>{material}).remove<UsesVc>();
        });
    }

    const float dt = time->delta_secs();
    houses.each([&](eng::Entity house, Construction& c, eng::Mut<eng::Transform> transform) {
        c.elapsed += dt;
        c.hammer -= dt;
        const float t = std::clamp(c.elapsed / c.duration, 0.0f, 1.0f);
        const glm::vec3 centre = transform->translation;
        const glm::quat rotation = transform->rotation;
        transform.write().scale.y = rise_scale(c.elapsed, c.duration);

        for (std::size_t i = 0; i < c.builders.size(); ++i) {
            auto found = crew.get(c.builders[i]);
            if (!found) continue;
            auto& [walker, character, at] = *found;
            const glm::vec3 p = at.translation();
            walker.target = {p.x, p.z};
            walker.wander_timer = 6.0f;
            character.target_yaw = facing(p, centre);
            if (c.hammer <= 0.0f && builder_swings(i, c.elapsed)) character.punch = 1.0f;
        }

        const HouseDesign& d = HOUSE_DESIGNS[clamp_design(c.design)];
        if (c.hammer <= 0.0f) {
            c.hammer = kHammerGap;
            const glm::vec3 p = centre + rotation * glm::vec3{d.half_width * std::sin(3.1f * c.elapsed), 0.3f,
                                                              d.half_depth * std::cos(2.3f * c.elapsed)};
            effects.write(common::SpawnFx{p, glm::vec3{0.0f}, 3, 0.8f, common::FxKind::Dust});
            sounds.write(common::PlaySfx{p, 0.5f, 1.3f, hammer_sound(c.elapsed)});
        }
        if (t < 1.0f) return;

        commands.entity(c.scaffold).despawn();
        transform.write().scale = glm::vec3{1.0f};
        const std::size_t design = clamp_design(c.design);
        commands.entity(house).remove<Construction>();
        commands.entity(house).insert(BuiltHouse{design}, eng::RigidBody::Static, house_collider(design),
                                      eng::CollisionLayers{kOwnLayer, kAllLayers});
        spawn_bed(commands, design, centre, rotation);
        for (const eng::Entity b : c.builders) {
            if (auto found = crew.get(b)) {
                auto& [walker, character, at] = *found;
                walker.wander_timer = 0.0f;
                walker.dodge_timer = 2.0f;
            }
        }
        if (!c.builders.empty() && crew.get(c.builders.front()))
            says.write(npc::Say{"ALL DONE! MIND THE PAINT.", c.builders.front(), 2.3f});
        stamps.write(feedback::Stamp{"HOME SWEET HOME: " + eng::unicode::to_upper(d.name), {0.32f, 0.93f, 0.64f, 1.0f}});
        events.write(common::GameEvent{common::event::Text{"somebody just built a " + lower(d.name) +
                                                   " out of nothing. new neighbours! (please be dorvel)"}});
        sounds.write(common::PlaySfx{std::nullopt, 1.0f, 1.0f, common::Sfx::Success});
        effects.write(common::SpawnFx{centre + glm::vec3{0.0f, 3.0f, 0.0f}, glm::vec3{0.0f}, 50, 1.0f,
                                      common::FxKind::Confetti});
        stats->xp += 40;
        stats->built += 1;

        // It was saved as going up since it was paid for: it moves over, never listed twice.
        std::erase_if(built->going_up, [&](const auto& entry) { return entry.first == house; });
        built->houses.push_back(HouseRecord{design, centre.x, centre.y, centre.z, yaw_of(rotation)});
        houses_save_text(*built);
        eng::log_info("[build] {} built at {}", d.name, whole_position(centre));
    });
}

void rebuild_saved_houses(eng::Commands commands, std::optional<eng::Res<save::LoadedSave>> loaded,
                          eng::Res<worldgen::IslandLayout> layout, std::optional<eng::Res<BuildAssets>> assets,
                          VcMaterial shared, eng::ResMut<BuiltHouses> built) {
    // Each world starts its own list; a slot left from another world must not leak into this one.
    *built = BuiltHouses{};
    save::context().houses.publish({});
    if (!loaded || !assets || (*loaded)->save.seed != layout->seed) return;
    const eng::Handle<eng::StandardMaterial> material = shared ? (*shared)->prop_material : eng::Handle<eng::StandardMaterial>{};
    for (const save::House& saved : (*loaded)->save.houses) {
        const std::optional<HouseRecord> record = saved_house(saved.id, saved.values);
        if (!record) {
            built->kept.push_back(KeptRecord{saved.id, saved.values});
            continue;
        }
        const std::size_t design = record->design;
        const glm::vec3 at{record->x, record->y, record->z};
        const glm::quat rotation = about_y(record->yaw);
        auto house = commands.spawn(eng::Name{"House (" + std::string(HOUSE_DESIGNS[design].name) + ")"},
                                    BuiltHouse{design}, eng::Mesh3d{(*assets)->house_meshes[design]},
                                    eng::MeshMaterial3d<eng::StandardMaterial>{material},
                                    eng::Transform{at, rotation, glm::vec3{1.0f}}, eng::RigidBody::Static,
                                    house_collider(design), eng::CollisionLayers{kOwnLayer, kAllLayers});
        if (!shared) house.insert(UsesVc{});
        spawn_bed(commands, design, at, rotation);
        built->houses.push_back(*record);
    }
    houses_save_text(*built);
    if (!built->houses.empty()) eng::log_info("[build] {} of your houses", built->houses.size());
}

}  // namespace building
