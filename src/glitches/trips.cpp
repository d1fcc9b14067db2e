// Out of the game and back: the dig and the hard landing that lead out, the developer room
// (built the first time), the levels below, the lunch, the catch for a fall and the portals.
#include "glitches/trips.h"

#include <cmath>

#include "characters/look.h"
#include "characters/spawn.h"
#include "engine/numeric.h"
#include "glitches/helpers.h"
#include "vehicles/cache.h"
#include "vehicles/spawn.h"
#include "voxel/voxel.h"

namespace glitches {
namespace {

constexpr glm::vec3 kRoomRoot{0.0f, -420.0f, 0.0f};
constexpr glm::vec3 kLunchAt{37.0f, -418.9f, -12.0f};
constexpr float kFallLimit = -440.0f;
constexpr float kTripsReach = 2.6f;


const std::array<Arrival, 5> kArrivals{{
    {{0.0f, -398.0f, 22.0f}, -414.0f, "YOU HAVE LEFT THE GAME",
     "This area is not part of the game. The exit is at the far end. Please don't touch anything. (Touch "
     "everything.)"},
    {{276.0f, -418.8f, 24.0f}, -418.6f, "YOU NOCLIPPED OUT OF REALITY",
     "Level 0. The carpet is damp. The lights hum. The green arrows on the floor point the way out. Probably."},
    {{-300.0f, -414.0f, 24.0f}, -417.0f, "THIS IS THE POOL ROOMS",
     "Warm water, white tiles, nobody around. It's very relaxing. It shouldn't be. The way out is at the far end."},
    {{0.0f, -404.0f, 368.5f}, -414.0f, "THIS PART OF THE WORLD NEVER LOADED",
     "You're in the bit of the map that didn't load. Don't fall off the edge. The ring at the far end leads back."},
    {{0.0f, -410.0f, -294.2f}, -416.0f, "WELCOME TO 1986",
     "Everything is neon and nothing matters. The ring under the sun takes you home. Drive fast. Look cool."},
}};

// The player's body: the car he drives, else the person.
std::optional<eng::Entity> body_of(const player::PlayerState& p) { return p.vehicle ? p.vehicle : p.body; }

// Puts the body at `to` with `velocity`; false when it lacks any of the three parts.
bool put(TripBodies& bodies, eng::Entity body, glm::vec3 to, glm::vec3 velocity) {
    auto found = bodies.get(body);
    if (!found) return false;
    auto [position, transform, linear] = *found;
    if (!position || !transform || !linear) return false;
    position->value = to;
    transform->translation = to;
    linear->value = velocity;
    return true;
}

void spawn_dev_room(eng::Commands& commands, realities::LevelKit& kit, const GlitchAssets& assets,
                    const economy::Stats& stats, const characters::CharacterAssets* people,
                    const vehicles::VehicleModelCache* cars) {
    const eng::Entity root =
        commands
            .spawn(eng::Name{"Out Of Bounds"}, eng::Transform::from_translation(kRoomRoot), eng::Visibility{},
                   eng::RigidBody::Static,
                   eng::Collider::compound({
                       {{0.0f, -1.0f, 0.0f}, kNone, eng::Collider::cuboid(92.0f, 2.0f, 92.0f)},
                       {{0.0f, 37.0f, 0.0f}, kNone, eng::Collider::cuboid(92.0f, 2.0f, 92.0f)},
                       {{-45.0f, 18.0f, 0.0f}, kNone, eng::Collider::cuboid(2.0f, 36.0f, 88.0f)},
                       {{45.0f, 18.0f, 0.0f}, kNone, eng::Collider::cuboid(2.0f, 36.0f, 88.0f)},
                       {{0.0f, 18.0f, -45.0f}, kNone, eng::Collider::cuboid(88.0f, 36.0f, 2.0f)},
                       {{0.0f, 18.0f, 45.0f}, kNone, eng::Collider::cuboid(88.0f, 36.0f, 2.0f)},
                   }),
                   eng::CollisionLayers{1u, 0xFFFFFFFFu})
            .id();
    commands.spawn(eng::Transform{}, eng::Visibility{}, eng::Mesh3d{kit.meshes.add(meshgen::finish_mesh(dev_room_floor()))},
                   eng::MeshMaterial3d<eng::StandardMaterial>{kit.surface}, eng::ChildOf{root});
    commands.spawn(eng::Transform{}, eng::Visibility{}, eng::Mesh3d{kit.meshes.add(meshgen::finish_mesh(dev_room_walls()))},
                   eng::MeshMaterial3d<eng::StandardMaterial>{kit.glow}, eng::NotShadowCaster{}, eng::ChildOf{root});
    const glm::vec3 white(srgb(1.0f, 0.96f, 0.92f));
    commands.spawn(eng::Transform::from_xyz(0.0f, 31.0f, 0.0f), eng::Visibility{},
                   eng::PointLight{white, 160'000'000.0f, 150.0f, 0.0f}, eng::ChildOf{root});
    for (const glm::vec3 at : {glm::vec3(-24.0f, 14.0f, -20.0f), glm::vec3(24.0f, 14.0f, 20.0f)})
        commands.spawn(eng::Transform::from_translation(at), eng::Visibility{},
                       eng::PointLight{white, 30'000'000.0f, 70.0f, 0.0f}, eng::ChildOf{root});

    struct Sign {
        std::string_view text;
        glm::vec3 at;
        float yaw, size;
        std::uint8_t material;
        std::uint32_t id;
    };
    constexpr float pi = glm::pi<float>();
    const Sign signs[] = {
        {"YOU ARE NOT SUPPOSED TO BE HERE", {0.0f, -407.0f, 43.8f}, 0.0f, 0.45f, 15, 900001},
        {"EXIT TO REALITY", {0.0f, -411.6f, -43.8f}, pi, 0.4f, 31, 900002},
        {"CUT CONTENT", {-43.8f, -413.0f, 8.0f}, -pi / 2.0f, 0.4f, 16, 900003},
        {"DEV LUNCH - DO NOT TAKE", {43.8f, -415.0f, -12.0f}, pi / 2.0f, 0.3f, 30, 900004},
        {"PHYSICS TEST 47", {43.8f, -415.0f, 16.0f}, pi / 2.0f, 0.3f, 16, 900005},
        {"TODO - FINISH GAME", {0.0f, -398.0f, 0.0f}, pi, 0.35f, 30, 900006},
    };
    for (const Sign& s : signs)
        realities::spawn_voxel_sign(commands, kit.meshes, kit.voxels, s.text, s.material, s.at, s.yaw, s.size, s.id);

    realities::spawn_portal(commands, kit, realities::kPortals[0]);

    if (!dev_lunch_taken(stats)) {
        const eng::Entity lunch =
            commands
                .spawn(eng::Name{"Developer's lunch"}, DevLunch{}, eng::Mesh3d{assets.lunch_mesh},
                       eng::MeshMaterial3d<eng::StandardMaterial>{kit.surface},
                       eng::Transform::from_translation(kLunchAt), eng::Visibility{})
                .id();
        commands.spawn(eng::Transform::from_xyz(0.0f, 1.0f, 0.0f), eng::Visibility{},
                       eng::PointLight{glm::vec3(srgb(1.0f, 0.8f, 0.4f)), 3'000'000.0f, 8.0f, 0.0f},
                       eng::ChildOf{lunch});
    }

    if (people) {
        std::uint64_t look_state = 0x0D0D0D0D;
        const characters::Look look = characters::random_look(look_state);
        const eng::Entity dummy =
            characters::spawn_character(commands, *people, {-14.0f, -418.97f, -6.0f}, 0.0f, look);
        commands.entity(dummy).insert(eng::Name{"Test Dummy"}, characters::TPose{}, DevDummy{});
    }
    if (kit.props) {
        eng::EntityCommands cow = props::spawn_cow(commands, *kit.props, {-26.0f, -419.9f, 12.0f}, 0.6f);
        cow.insert(eng::Name{"COW_FINAL_v2_REAL"}, eng::MeshMaterial3d<eng::StandardMaterial>{kit.placeholder});
        props::spawn_placed_item(commands, *kit.props, props::ItemKind::Ramp, {20.0f, -419.1f, 2.0f}, 0.0f);
        props::spawn_placed_item(commands, *kit.props, props::ItemKind::Trampoline, {-8.0f, -419.7f, 18.0f}, 0.0f);
    }
    if (cars)
        vehicles::spawn_vehicle(commands, *cars, kit.meshes, kit.materials, vehicles::VehicleKind{2},
                                {20.0f, -418.6f, 24.0f}, 0.0f, srgb(0.62f, 0.62f, 0.64f), 0, 3567);

    for (int r = 0; r < 5; ++r) {
        const int n = 5 - r;
        for (int i = 0; i < n; ++i) {
            const glm::vec3 at(34.0f + 1.25f * (static_cast<float>(i) - static_cast<float>(n - 1) / 2.0f),
                               -420.0f + 0.61f + 1.21f * static_cast<float>(r), 16.0f);
            commands.spawn(eng::Name{"Test cube"}, eng::Mesh3d{assets.test_cube_mesh},
                           eng::MeshMaterial3d<eng::StandardMaterial>{kit.surface}, eng::Transform::from_translation(at),
                           eng::Visibility{}, eng::RigidBody::Dynamic, eng::Collider::cuboid(1.2f, 1.2f, 1.2f),
                           eng::Mass{35.0f}, eng::Friction{0.7f}, eng::CollisionLayers{16u, 0xFFFFFFFFu},
                           common::Grabbable{"test cube"});
        }
    }
}

}  // namespace

const Arrival& arrival(std::uint8_t destination) { return kArrivals[destination < 5 ? destination : 0]; }

std::uint8_t random_destination(std::uint64_t counter, std::uint8_t last) {
    std::array<std::uint8_t, 5> choices{};
    std::size_t n = 0;
    for (std::uint8_t d = 0; d < 5; ++d)
        if (d != last) choices[n++] = d;
    ::SplitMix64 rng{layer_seed(counter, 0x9E3779B97F4A7C19ull)};
    return choices[rng.next_u64() % n];
}

glm::vec3 return_point_at(const worldgen::IslandLayout* layout, glm::vec3 from) {
    const float ground = layout ? worldgen::height_at(*layout, from.x, from.z) : 0.0f;
    // A NaN ground reads as the sea.
    return {from.x, (ground > 0.0f ? ground : 0.0f) + 0.83f + 2.0f, from.z};
}

meshgen::MeshBuilder dev_room_floor() {
    meshgen::MeshBuilder m;
    const glm::vec4 light = srgb(0.44f, 0.44f, 0.46f), dark = srgb(0.36f, 0.36f, 0.38f);
    for (int i = 0; i < 44; ++i)
        for (int j = 0; j < 44; ++j) {
            const float x0 = 2.0f * static_cast<float>(j) - 44.0f, z0 = 2.0f * static_cast<float>(i) - 44.0f;
            const float x1 = x0 + 2.0f, z1 = z0 + 2.0f;
            meshgen::add_quad(m, {x0, 0.0f, z0}, {x0, 0.0f, z1}, {x1, 0.0f, z1}, {x1, 0.0f, z0},
                              (i + j) % 2 == 0 ? light : dark);
        }
    const glm::vec4 orange = srgb(1.0f, 0.45f, 0.08f);
    for (int k = 0; k < 12; ++k) {
        const float t = -44.0f + 8.0f * static_cast<float>(k);
        meshgen::add_quad(m, {t - 0.05f, 0.01f, -44.0f}, {t - 0.05f, 0.01f, 44.0f}, {t + 0.05f, 0.01f, 44.0f},
                          {t + 0.05f, 0.01f, -44.0f}, orange);
        meshgen::add_quad(m, {-44.0f, 0.01f, t - 0.05f}, {-44.0f, 0.01f, t + 0.05f}, {44.0f, 0.01f, t + 0.05f},
                          {44.0f, 0.01f, t - 0.05f}, orange);
    }
    return m;
}

meshgen::MeshBuilder dev_room_walls() {
    meshgen::MeshBuilder m;
    ::SplitMix64 rng{3559ull ^ 0x9E3779B97F4A7C15ull};
    auto panel = [&](glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d) {
        const float u1 = rng.next_unit(), u2 = rng.next_unit();
        glm::vec4 colour;
        if (u1 < 0.03f) colour = u2 < 0.5f ? glm::vec4(2.2f, 0.0f, 2.2f, 1.0f) : srgb(0.0f, 0.0f, 0.0f);
        else colour = u2 < 0.5f ? srgb(0.05f, 0.05f, 0.075f) : srgb(0.07f, 0.07f, 0.10f);
        meshgen::add_quad(m, a, b, c, d, colour);
    };
    for (int col = 0; col < 22; ++col) {
        const float a = 4.0f * static_cast<float>(col) - 44.0f, b = a + 4.0f;
        for (int r = 0; r < 9; ++r) {
            const float y0 = 4.0f * static_cast<float>(r), y1 = y0 + 4.0f;
            panel({a, y0, -44.0f}, {b, y0, -44.0f}, {b, y1, -44.0f}, {a, y1, -44.0f});
            panel({b, y0, 44.0f}, {a, y0, 44.0f}, {a, y1, 44.0f}, {b, y1, 44.0f});
            panel({-44.0f, y0, b}, {-44.0f, y0, a}, {-44.0f, y1, a}, {-44.0f, y1, b});
            panel({44.0f, y0, a}, {44.0f, y0, b}, {44.0f, y1, b}, {44.0f, y1, a});
        }
        for (int k = 0; k < 22; ++k) {
            const float e = 4.0f * static_cast<float>(k) - 44.0f;
            panel({a, 36.0f, e}, {b, 36.0f, e}, {b, 36.0f, e + 4.0f}, {a, 36.0f, e + 4.0f});
        }
    }
    const glm::vec4 cyan{0.2f, 2.5f, 3.0f, 1.0f};
    meshgen::add_quad(m, {-44.0f, 0.0f, -43.98f}, {44.0f, 0.0f, -43.98f}, {44.0f, 0.25f, -43.98f},
                      {-44.0f, 0.25f, -43.98f}, cyan);
    meshgen::add_quad(m, {44.0f, 0.0f, 43.98f}, {-44.0f, 0.0f, 43.98f}, {-44.0f, 0.25f, 43.98f},
                      {44.0f, 0.25f, 43.98f}, cyan);
    meshgen::add_quad(m, {-43.98f, 0.0f, 44.0f}, {-43.98f, 0.0f, -44.0f}, {-43.98f, 0.25f, -44.0f},
                      {-43.98f, 0.25f, 44.0f}, cyan);
    meshgen::add_quad(m, {43.98f, 0.0f, -44.0f}, {43.98f, 0.0f, 44.0f}, {43.98f, 0.25f, 44.0f},
                      {43.98f, 0.25f, -44.0f}, cyan);
    return m;
}

bool in_portal(glm::vec3 p, glm::vec3 centre, float s) {
    const glm::vec3 d = p - centre;
    return std::abs(d.z) / s < 1.3f && std::sqrt(d.x * d.x + d.y * d.y) / s < 3.0f;
}

void dig_through_world(Opt<player::PlayerState> player, eng::Res<economy::Stats> stats, eng::ResMut<Glitches> glitches,
                       eng::Query<const eng::GlobalTransform&, const eng::LinearVelocity&> bodies,
                       eng::MessageReader<common::Punch> punches, eng::MessageWriter<EnterDevRoom> trips,
                       eng::MessageWriter<common::Notify> notices) {
    Glitches& g = *glitches;
    using Found = decltype(bodies.get(eng::Entity{}));
    const bool on_foot = player && (*player)->body && !(*player)->vehicle;
    const Found found = on_foot ? bodies.get(*(*player)->body) : Found{};
    if (!found) {
        g.last_vertical_speed = 0.0f;
        for (const common::Punch& p : punches.read()) (void)p;
        return;
    }
    const glm::vec3 P = std::get<0>(*found).translation();
    const float vy = std::get<1>(*found).value.y;
    const bool off = switched_off(*stats, kOutOfBoundsFeature);
    const bool in_levels = realities::room_index_at(P) != realities::kNoRoom;

    if (!off && !in_levels && vy > -8.0f && g.last_vertical_speed < -34.0f) {
        const std::uint64_t c = ++g.rng_counter;
        ::SplitMix64 rng{layer_seed(c, 0x9E3779B97F4A7C1Eull)};
        if (rng.next_unit() < 0.35f) {
            trips.write(EnterDevRoom{P, 255});
            notices.write(common::Notify{"YOU CLIPPED THROUGH THE WORLD", 3});
        }
    }
    g.last_vertical_speed = vy;

    for (const common::Punch& punch : punches.read()) {
        // Only the player digs: a punch thrown by anyone else, or by nobody known, leaves the count.
        if (off || in_levels || punch.by != (*player)->body) continue;
        const glm::vec2 at(punch.at.x, punch.at.z);
        if (!(glm::distance(at, g.dig_column) < 1.6f)) {
            g.dig_column = at;
            g.dig_count = 1;
        }
        const std::uint32_t n = g.dig_count;
        g.dig_count = n == UINT32_MAX ? n : n + 1;
        if (n == 5) notices.write(common::Notify{"THE GROUND FEELS THIN HERE", 1});
        if (n == 8) notices.write(common::Notify{"NEVER DIG STRAIGHT DOWN", 1});
        if (n >= 11 && glm::distance(glm::vec2(P.x, P.z), g.dig_column) < 4.5f) {
            g.dig_count = 0;
            trips.write(EnterDevRoom{punch.at, 255});
            notices.write(common::Notify{"YOU DUG STRAIGHT DOWN", 3});
        }
    }
}

void enter_dev_room(eng::MessageReader<EnterDevRoom> trips, Opt<player::PlayerState> player,
                    Opt<worldgen::IslandLayout> layout, eng::Res<economy::Stats> stats,
                    eng::ResMut<Glitches> glitches, std::optional<eng::ResMut<camera::CamRig>> rig, TripBodies bodies,
                    std::optional<eng::ResMut<eng::Assets<eng::Mesh>>> meshes,
                    std::optional<eng::ResMut<eng::Assets<eng::StandardMaterial>>> materials,
                    Opt<GlitchAssets> assets, Opt<voxel::VoxelMaterials> voxels, Opt<props::PropAssets> props,
                    Opt<characters::CharacterAssets> people, Opt<vehicles::VehicleModelCache> cars,
                    eng::Commands commands, eng::MessageWriter<FeatureSeen> seen,
                    eng::MessageWriter<common::GameEvent> events, eng::MessageWriter<common::Notify> notices,
                    eng::MessageWriter<common::PlaySfx> sounds) {
    std::optional<EnterDevRoom> trip;
    for (const EnterDevRoom& t : trips.read()) trip = t;
    if (!trip || !player) return;
    const std::optional<eng::Entity> body = body_of(**player);
    if (!body) return;
    const bool driving = (*player)->vehicle.has_value();
    Glitches& g = *glitches;

    std::uint8_t d = trip->destination < 5 ? trip->destination : 255;
    if (d == 255) d = g.dev_room_trips == 0 ? 0 : random_destination(++g.rng_counter, g.last_destination);
    g.dev_room_trips = g.dev_room_trips == UINT32_MAX ? g.dev_room_trips : g.dev_room_trips + 1;
    g.last_destination = d;

    if (meshes && materials && assets) {
        realities::LevelKit kit{**meshes,
                                **materials,
                                voxels ? &**voxels : nullptr,
                                props ? &**props : nullptr,
                                (*assets)->portal_ring_mesh,
                                (*assets)->portal_disc_mesh,
                                (*assets)->surface_material,
                                (*assets)->glow_material,
                                (*assets)->portal_material,
                                (*assets)->placeholder_material};
        if (d == 0 && !g.dev_room_built) {
            spawn_dev_room(commands, kit, **assets, *stats, people ? &**people : nullptr, cars ? &**cars : nullptr);
            g.dev_room_built = true;
        }
        realities::build_level(commands, kit, d, g.levels_built);
    }

    g.return_point = return_point_at(layout ? &**layout : nullptr, trip->from);
    const Arrival& where = arrival(d);
    const glm::vec3 to = where.at(driving);
    put(bodies, *body, to, {0.0f, -4.0f, 0.0f});
    if (rig) {
        (*rig)->snapped = false;
        (*rig)->scenic = false;
    }
    g.glitch_flash = 0.8f;
    seen.write(FeatureSeen{kOutOfBoundsFeature});
    events.write(common::GameEvent{common::event::GlitchSeen{to}});
    notices.write(common::Notify{std::string(where.title), 0});
    notices.write(common::Notify{std::string(where.text), 2});
    sounds.write(common::PlaySfx{std::nullopt, 1.0f, 1.0f, common::Sfx::Glitch});
    sounds.write(common::PlaySfx{std::nullopt, 1.0f, 0.5f, common::Sfx::Whoosh});
}

void run_dev_room(eng::Res<eng::Time> time, Opt<player::PlayerState> player, eng::ResMut<Glitches> glitches,
                  eng::ResMut<economy::Stats> stats, std::optional<eng::ResMut<camera::CamRig>> rig,
                  eng::Query<eng::Transform&, eng::With<DevSwirl>, eng::Without<DevLunch>> swirls,
                  eng::Query<eng::Entity, eng::Transform&, eng::With<DevLunch>, eng::Without<DevSwirl>> lunches,
                  TripBodies bodies, eng::Commands commands, eng::MessageWriter<economy::Earn> earnings,
                  eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
                  eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::GameEvent> events) {
    Glitches& g = *glitches;
    if (!g.dev_room_built && g.levels_built == 0) return;
    const float t = time->elapsed_secs();
    swirls.each([&](eng::Transform& tr) {
        tr.rotation = glm::quat(std::cos(-1.1f * t), 0.0f, std::sin(-1.1f * t), 0.0f);
        tr.scale = glm::vec3(1.0f + 0.04f * std::sin(3.0f * t));
    });
    if (!player) return;
    const std::optional<eng::Entity> body = body_of(**player);
    if (!body) return;
    const bool driving = (*player)->vehicle.has_value();
    auto found = bodies.get(*body);
    if (!found) return;
    {
        auto [position, transform, linear] = *found;
        if (!position || !transform || !linear) return;
    }
    const glm::vec3 p = std::get<0>(*found)->value;

    // A car that left a floor edge fast quits its box before the catch below; nothing of the
    // game lies deeper than the volume's floor, so once a trip was made anything under it is
    // caught too.
    const bool bottomless = g.dev_room_trips > 0 && p.y < kBottomless;
    const std::uint8_t room = realities::room_index_at(p);
    if (room == realities::kNoRoom && !bottomless) return;

    lunches.each([&](eng::Entity e, eng::Transform& tr) {
        tr.rotation = glm::angleAxis(1.5f * t, glm::vec3(0.0f, 1.0f, 0.0f));
        tr.translation.y = -418.9f + 0.15f * std::sin(2.0f * t);
        if (!(glm::distance(tr.translation, p) < kTripsReach) || dev_lunch_taken(*stats)) return;
        stats->feature_flags = 1;
        commands.entity(e).despawn();
        earnings.write(economy::Earn{"DEVELOPER'S LUNCH MONEY", std::nullopt, 1000, false});
        notices.write(common::Notify{"THEY WON'T MISS IT. (THEY WILL.)", 1});
        effects.write(common::SpawnFx{kLunchAt, glm::vec3(0.0f), 80, 1.0f, common::FxKind::Confetti});
    });

    if (p.y < kFallLimit) {
        const glm::vec3 back = arrival(g.last_destination).at(driving);
        put(bodies, *body, back, glm::vec3(0.0f));
        if (rig) (*rig)->snapped = false;
        notices.write(common::Notify{"TOO FAR. EVEN FOR US.", 1});
        return;
    }
    const realities::PortalPlace portal = realities::kPortals[room];
    if (!in_portal(p, portal.centre, portal.scale)) return;
    put(bodies, *body, g.return_point, glm::vec3(0.0f));
    if (rig) (*rig)->snapped = false;
    g.glitch_flash = 0.6f;
    sounds.write(common::PlaySfx{std::nullopt, 1.0f, 1.0f, common::Sfx::Glitch});
    notices.write(common::Notify{"WELCOME BACK TO THE GAME", 0});
    notices.write(common::Notify{"Reality has been restored. Please don't do that again. (Do it again.)", 2});
    events.write(common::GameEvent{common::event::GlitchSeen{g.return_point}});
}

}  // namespace glitches
