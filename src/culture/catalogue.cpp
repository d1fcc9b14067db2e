// The street decor catalogue: what each culture puts on a spot, and the meshes of the
// items the builders do not make.
#include <array>
#include <cmath>
#include <initializer_list>

#include "culture/paint.h"
#include "culture/pass.h"
#include "snowman/snowman.h"

namespace culture::pass {
namespace {

void box(meshgen::MeshBuilder& b, glm::vec3 c, glm::vec3 half, glm::vec4 colour, glm::quat turn = kNoTurn) {
    meshgen::add_box(b, c, half, turn, colour, 1.0f);
}
void tube(meshgen::MeshBuilder& b, glm::vec3 c, glm::quat turn, float r, float half, std::uint32_t sides, glm::vec4 colour,
          bool caps) {
    meshgen::add_cylinder(b, c, turn, r, r, half, sides, colour, colour, caps);
}
void ball(meshgen::MeshBuilder& b, glm::vec3 c, glm::vec3 radii, std::uint32_t rings, std::uint32_t segments,
          glm::vec4 top, glm::vec4 bottom) {
    meshgen::add_ellipsoid(b, c, radii, rings, segments, top, bottom, 0.0f, 0);
}

meshgen::MeshBuilder torii() {
    meshgen::MeshBuilder b;
    const glm::vec4 red = srgb(0.82f, 0.12f, 0.07f), black = srgb(0.07f, 0.07f, 0.08f);
    for (const float s : {-1.0f, 1.0f}) {
        tube(b, {6.4f * s, 3.3f, 0.0f}, kNoTurn, 0.36f, 3.3f, 12, red, false);
        tube(b, {6.4f * s, 0.2f, 0.0f}, kNoTurn, 0.44f, 0.2f, 12, black, true);
    }
    box(b, {0.0f, 5.2f, 0.0f}, {7.3f, 0.22f, 0.2f}, red);
    box(b, {0.0f, 6.55f, 0.0f}, {7.8f, 0.26f, 0.34f}, red);
    box(b, {0.0f, 6.92f, 0.0f}, {8.2f, 0.14f, 0.42f}, black);
    for (const float s : {-1.0f, 1.0f}) box(b, {8.6f * s, 7.08f, 0.0f}, {0.5f, 0.13f, 0.42f}, black, about_z(0.28f * s));
    box(b, {0.0f, 5.9f, 0.0f}, {0.25f, 0.5f, 0.22f}, black);
    return b;
}

meshgen::MeshBuilder stone_lantern() {
    meshgen::MeshBuilder b;
    const glm::vec4 stone = srgb(0.55f, 0.54f, 0.5f);
    box(b, {0.0f, 0.15f, 0.0f}, {0.42f, 0.15f, 0.42f}, stone);
    tube(b, {0.0f, 0.75f, 0.0f}, kNoTurn, 0.14f, 0.45f, 8, stone, false);
    box(b, {0.0f, 1.25f, 0.0f}, {0.34f, 0.06f, 0.34f}, stone);
    meshgen::add_cone(b, {0.0f, 1.72f, 0.0f}, kNoTurn, 0.55f, 0.45f, 6, stone, stone);
    ball(b, {0.0f, 2.22f, 0.0f}, glm::vec3(0.1f), 4, 6, stone, stone);
    return b;
}

meshgen::MeshBuilder lit_box(glm::vec3 c, glm::vec3 half) {
    meshgen::MeshBuilder b;
    box(b, c, half, glm::vec4(1.0f));
    return b;
}

meshgen::MeshBuilder flower_pot(meshgen::Detail detail) {
    meshgen::MeshBuilder b = meshgen::builder_of(detail);
    const glm::vec4 terracotta = srgb(0.72f, 0.36f, 0.18f);
    meshgen::add_cylinder(b, {0.0f, 0.3f, 0.0f}, kNoTurn, 0.26f, 0.36f, 0.3f, 10, times(terracotta, 0.8f), terracotta, true);
    meshgen::add_ellipsoid(b, {0.0f, 0.75f, 0.0f}, {0.38f, 0.3f, 0.38f}, 5, 7, srgb(0.25f, 0.5f, 0.18f),
                           srgb(0.18f, 0.38f, 0.12f), 0.2f, 7);
    const std::array<glm::vec4, 3> blooms{srgb(0.95f, 0.2f, 0.55f), srgb(1.0f, 0.85f, 0.2f), srgb(0.95f, 0.35f, 0.6f)};
    for (int j = 0; j < 3; ++j) {
        const float a = 2.1f * static_cast<float>(j);
        ball(b, {0.2f * std::cos(a), 0.92f, 0.2f * std::sin(a)}, glm::vec3(0.09f), 3, 5, blooms[static_cast<std::size_t>(j)],
             blooms[static_cast<std::size_t>(j)]);
    }
    return b;
}

meshgen::MeshBuilder cafe_table() {
    meshgen::MeshBuilder b;
    const glm::vec4 white = srgb(0.95f, 0.95f, 0.93f), dark = srgb(0.15f, 0.15f, 0.16f);
    tube(b, {0.0f, 0.74f, 0.0f}, kNoTurn, 0.4f, 0.03f, 12, white, true);
    tube(b, {0.0f, 0.37f, 0.0f}, kNoTurn, 0.04f, 0.37f, 6, dark, false);
    for (int k = 0; k < 2; ++k) {
        const float a = kPi * static_cast<float>(k);
        const float c = std::cos(a), s = std::sin(a);
        box(b, {0.75f * c, 0.45f, 0.75f * s}, {0.2f, 0.03f, 0.2f}, dark);
        box(b, {0.75f * c, 0.22f, 0.75f * s}, {0.03f, 0.22f, 0.03f}, dark);
        box(b, {0.9375f * c, 0.7f, 0.9375f * s}, {0.2f, 0.25f, 0.02f}, dark, about_y(kPi / 2.0f - a));
    }
    tube(b, {0.0f, 1.4f, 0.0f}, kNoTurn, 0.03f, 0.7f, 6, white, false);
    meshgen::add_cone(b, {0.0f, 1.95f, 0.0f}, kNoTurn, 1.3f, 0.45f, 12, srgb(0.2f, 0.4f, 0.85f), white);
    return b;
}

meshgen::MeshBuilder bike_rack(meshgen::Detail detail) {
    meshgen::MeshBuilder b = meshgen::builder_of(detail);
    const glm::vec4 steel = srgb(0.6f, 0.62f, 0.66f);
    box(b, {0.0f, 0.45f, 0.0f}, {1.6f, 0.03f, 0.03f}, steel);
    for (const float x : {-1.6f, 1.6f}) box(b, {x, 0.22f, 0.0f}, {0.03f, 0.22f, 0.03f}, steel);
    const std::array<glm::vec4, 3> frames{srgb(0.12f, 0.12f, 0.13f), srgb(0.75f, 0.15f, 0.12f), srgb(0.2f, 0.45f, 0.7f)};
    for (int k = 0; k < 3; ++k) {
        const float x = static_cast<float>(k) - 1.0f;
        const glm::vec4 frame = frames[static_cast<std::size_t>(k)];
        for (const float z : {-0.55f, 0.55f})
            meshgen::add_torus(b, {x, 0.35f, z}, about_y(kPi / 2.0f), 0.33f, 0.035f, 14, 5, glm::vec4(0.05f, 0.05f, 0.05f, 1.0f));
        box(b, {x, 0.55f, 0.0f}, {0.03f, 0.03f, 0.5f}, frame, about_x(0.2f));
        box(b, {x, 0.52f, -0.25f}, {0.03f, 0.22f, 0.03f}, frame, about_x(0.35f));
        box(b, {x, 0.82f, -0.4f}, {0.12f, 0.04f, 0.08f}, srgb(0.1f, 0.08f, 0.06f));
        box(b, {x, 0.9f, 0.5f}, {0.3f, 0.02f, 0.02f}, steel);
        box(b, {x, 0.65f, 0.5f}, {0.03f, 0.25f, 0.03f}, frame);
    }
    return b;
}

meshgen::MeshBuilder tulip_bed(SplitMix64& tulips, meshgen::Detail detail) {
    meshgen::MeshBuilder b = meshgen::builder_of(detail);
    const glm::vec4 soil = srgb(0.28f, 0.18f, 0.1f), stem = srgb(0.2f, 0.5f, 0.15f);
    const std::array<glm::vec4, 6> blooms{srgb(0.95f, 0.12f, 0.15f), srgb(1.0f, 0.8f, 0.1f),  srgb(0.95f, 0.4f, 0.7f),
                                          srgb(1.0f, 0.5f, 0.1f),   srgb(0.6f, 0.2f, 0.75f), srgb(0.97f, 0.97f, 0.95f)};
    box(b, {0.0f, 0.08f, 0.0f}, {3.0f, 0.08f, 1.1f}, soil);
    for (int r = 0; r < 4; ++r) {
        const float z = 0.53f * static_cast<float>(r) - 0.8f;
        const glm::vec4 colour = blooms[static_cast<std::size_t>(r) + tulips.next_u64() % 3];
        for (int l = 0; l < 14; ++l) {
            const float x = 0.42f * static_cast<float>(l) - 2.7f;
            // A stem is a tenth of a far pixel across: the far bed shows its blooms alone.
            if (detail == meshgen::Detail::Near) box(b, {x, 0.34f, z}, {0.02f, 0.18f, 0.02f}, stem);
            ball(b, {x, 0.58f, z}, {0.08f, 0.11f, 0.08f}, 3, 5, colour, times(colour, 0.8f));
        }
    }
    return b;
}

meshgen::MeshBuilder flamingo() {
    meshgen::MeshBuilder b;
    const glm::vec4 pink = srgb(1.0f, 0.42f, 0.62f), leg = srgb(0.9f, 0.35f, 0.5f);
    ball(b, {0.0f, 0.62f, 0.0f}, {0.14f, 0.12f, 0.22f}, 5, 8, pink, times(pink, 0.85f));
    const std::array<glm::vec3, 4> neck{glm::vec3(0.0f, 0.72f, -0.16f), glm::vec3(0.0f, 0.84f, -0.2f),
                                        glm::vec3(0.0f, 0.96f, -0.14f), glm::vec3(0.0f, 1.06f, -0.18f)};
    for (std::size_t i = 0; i + 1 < neck.size(); ++i) {
        const glm::vec3 seg = neck[i + 1] - neck[i];
        const float length = glm::length(seg);
        tube(b, (neck[i] + neck[i + 1]) * 0.5f, turn_onto({0, 1, 0}, seg / length, {0, 0, 1}), 0.03f,
             0.01f + length / 2.0f, 6, pink, false);
    }
    ball(b, {0.0f, 1.1f, -0.2f}, glm::vec3(0.06f), 4, 6, pink, pink);
    box(b, {0.0f, 1.08f, -0.3f}, {0.02f, 0.02f, 0.06f}, srgb(0.1f, 0.1f, 0.1f), about_x(0.5f));
    box(b, {0.0f, 0.26f, 0.02f}, {0.012f, 0.26f, 0.012f}, leg);
    box(b, {0.0f, 0.42f, 0.05f}, {0.012f, 0.012f, 0.1f}, leg, about_x(0.8f));
    return b;
}

meshgen::MeshBuilder barrel() {
    meshgen::MeshBuilder b;
    const glm::vec4 wood = srgb(0.5f, 0.32f, 0.18f), iron = srgb(0.2f, 0.2f, 0.22f);
    tube(b, {0.0f, 0.5f, 0.0f}, kNoTurn, 0.34f, 0.5f, 12, wood, true);
    for (const float y : {0.18f, 0.82f}) tube(b, {0.0f, y, 0.0f}, kNoTurn, 0.355f, 0.04f, 12, iron, false);
    return b;
}

meshgen::MeshBuilder hitching_post() {
    meshgen::MeshBuilder b;
    const glm::vec4 wood = srgb(0.52f, 0.36f, 0.22f);
    for (const float x : {-1.0f, 1.0f}) box(b, {x, 0.5f, 0.0f}, {0.07f, 0.5f, 0.07f}, wood);
    box(b, {0.0f, 0.92f, 0.0f}, {1.15f, 0.05f, 0.05f}, times(wood, 0.85f));
    return b;
}

meshgen::MeshBuilder hydrant() {
    meshgen::MeshBuilder b;
    const glm::vec4 red = srgb(0.85f, 0.1f, 0.08f), yellow = srgb(0.95f, 0.85f, 0.2f);
    tube(b, {0.0f, 0.05f, 0.0f}, kNoTurn, 0.2f, 0.05f, 10, red, true);
    tube(b, {0.0f, 0.38f, 0.0f}, kNoTurn, 0.14f, 0.3f, 10, red, false);
    ball(b, {0.0f, 0.7f, 0.0f}, {0.15f, 0.1f, 0.15f}, 3, 10, yellow, red);
    for (const float x : {-0.17f, 0.17f}) tube(b, {x, 0.46f, 0.0f}, about_z(kPi / 2.0f), 0.06f, 0.06f, 8, yellow, true);
    return b;
}

meshgen::MeshBuilder newspaper_box() {
    meshgen::MeshBuilder b;
    box(b, {0.0f, 0.6f, 0.0f}, {0.24f, 0.42f, 0.22f}, srgb(0.12f, 0.3f, 0.7f));
    box(b, {0.0f, 0.75f, -0.225f}, {0.17f, 0.12f, 0.005f}, srgb(0.8f, 0.85f, 0.9f));
    for (const float x : {-0.18f, 0.18f}) box(b, {x, 0.1f, 0.0f}, {0.03f, 0.1f, 0.18f}, srgb(0.2f, 0.2f, 0.22f));
    return b;
}

meshgen::MeshBuilder hot_dog_cart() {
    meshgen::MeshBuilder b;
    const glm::vec4 steel = srgb(0.78f, 0.8f, 0.82f), red = srgb(0.9f, 0.15f, 0.1f);
    const glm::vec4 yellow = srgb(1.0f, 0.82f, 0.1f), tyre = srgb(0.06f, 0.06f, 0.06f);
    box(b, {0.0f, 0.7f, 0.0f}, {0.8f, 0.35f, 0.42f}, steel);
    box(b, {0.0f, 0.75f, -0.425f}, {0.6f, 0.12f, 0.005f}, red);
    for (const float x : {-0.55f, 0.55f}) tube(b, {x, 0.22f, 0.0f}, about_x(kPi / 2.0f), 0.22f, 0.46f, 12, tyre, true);
    tube(b, {0.0f, 1.45f, 0.0f}, kNoTurn, 0.025f, 0.4f, 6, steel, false);
    meshgen::add_cone(b, {0.0f, 1.8f, 0.0f}, kNoTurn, 1.1f, 0.4f, 10, red, yellow);
    return b;
}

meshgen::MeshBuilder kicksled() {
    meshgen::MeshBuilder b;
    const glm::vec4 metal = srgb(0.55f, 0.57f, 0.6f), red = srgb(0.7f, 0.1f, 0.08f), wood = srgb(0.5f, 0.33f, 0.2f);
    for (const float x : {-0.22f, 0.22f}) {
        box(b, {x, 0.03f, 0.35f}, {0.02f, 0.02f, 1.05f}, metal);
        box(b, {x, 0.45f, -0.45f}, {0.025f, 0.45f, 0.025f}, wood, about_x(-0.12f));
    }
    box(b, {0.0f, 0.5f, -0.3f}, {0.24f, 0.03f, 0.2f}, red);
    box(b, {0.0f, 0.72f, -0.48f}, {0.24f, 0.2f, 0.025f}, red, about_x(-0.12f));
    box(b, {0.0f, 0.95f, -0.55f}, {0.3f, 0.025f, 0.025f}, wood);
    return b;
}

meshgen::MeshBuilder milk_churn() {
    meshgen::MeshBuilder b;
    const glm::vec4 steel = srgb(0.72f, 0.74f, 0.77f), lid = srgb(0.2f, 0.3f, 0.6f);
    tube(b, {0.0f, 0.3f, 0.0f}, kNoTurn, 0.2f, 0.3f, 10, steel, true);
    meshgen::add_cylinder(b, {0.0f, 0.68f, 0.0f}, kNoTurn, 0.2f, 0.1f, 0.08f, 10, steel, steel, false);
    tube(b, {0.0f, 0.8f, 0.0f}, kNoTurn, 0.1f, 0.05f, 10, steel, true);
    tube(b, {0.0f, 0.87f, 0.0f}, kNoTurn, 0.12f, 0.025f, 10, lid, true);
    return b;
}

const eng::Handle<eng::Mesh>& pick_variant(const MeshHandles& list, SplitMix64& rng) {
    return list[rng.next_u64() % list.size()];
}

}  // namespace
}  // namespace culture::pass

namespace culture {

StreetPick pick_street_item(std::uint8_t culture, float u) {
    struct Bound {
        float below;
        StreetPick pick;
    };
    auto tree = [](std::uint8_t kind) { return StreetPick{Item::Tree, kind}; };
    auto item = [](Item i) { return StreetPick{i, 0}; };
    // The last entry takes the rest of the roll.
    auto roll = [u](std::initializer_list<Bound> bounds) {
        for (const Bound& b : bounds)
            if (u < b.below) return b.pick;
        return std::data(bounds)[bounds.size() - 1].pick;
    };
    constexpr float kRest = 2.0f;
    switch (culture) {
        case 1: return roll({{0.35f, tree(5)}, {0.65f, item(Item::StoneLantern)}, {kRest, item(Item::VendingMachine)}});
        case 2: return roll({{0.35f, tree(6)}, {0.75f, item(Item::FlowerPot)}, {kRest, item(Item::CafeTable)}});
        case 3: return roll({{0.45f, item(Item::BikeRack)}, {0.75f, item(Item::Tulips)}, {kRest, tree(2)}});
        case 4: return roll({{0.4f, tree(3)}, {0.7f, item(Item::MarketStall)}, {kRest, item(Item::Flamingos)}});
        case 5:
            return roll({{0.3f, item(Item::FireHydrant)}, {0.55f, item(Item::NewspaperBox)},
                         {0.7f, item(Item::HotDogCart)}, {kRest, tree(2)}});
        case 6:
            return roll({{0.4f, item(Item::Cactus)}, {0.6f, item(Item::Barrel)}, {0.78f, item(Item::HitchingPost)},
                         {kRest, item(Item::Tumbleweed)}});
        case 7:
            return roll({{0.3f, tree(7)}, {0.62f, item(Item::Snowman)}, {0.82f, item(Item::Kicksled)},
                         {kRest, item(Item::DalaHorse)}});
        case 8:
            return roll({{0.28f, tree(8)}, {0.56f, item(Item::Geraniums)}, {0.82f, item(Item::BeerGardenBench)},
                         {kRest, item(Item::MilkChurn)}});
        default: return {};
    }
}

}  // namespace culture

namespace culture::pass {

DecorMeshes build_decor_meshes(eng::Assets<eng::Mesh>& meshes, std::uint64_t world_seed) {
    auto add = [&](const meshgen::MeshBuilder& b) { return meshes.add(meshgen::finish_mesh(b)); };
    constexpr meshgen::Detail kNear = meshgen::Detail::Near, kFar = meshgen::Detail::Far;
    SplitMix64 tulips = seeded(world_seed ^ 0x7011u);
    SplitMix64 far_tulips = tulips;
    DecorMeshes d{
        .torii = add(torii()),
        .stone_lantern = add(stone_lantern()),
        .lantern_light = add(lit_box({0.0f, 1.49f, 0.0f}, {0.24f, 0.18f, 0.24f})),
        .vending_panel = add(lit_box({0.0f, 1.47f, -0.385f}, {0.42f, 0.36f, 0.005f})),
        .flower_pot = add(flower_pot(kNear)),
        .cafe_table = add(cafe_table()),
        .bike_rack = add(bike_rack(kNear)),
        .tulip_bed = add(tulip_bed(tulips, kNear)),
        .flamingo = add(flamingo()),
        .barrel = add(barrel()),
        .hitching_post = add(hitching_post()),
        .tumbleweed = add(build_tumbleweed_mesh(world_seed ^ 0x7B1u)),
        .hydrant = add(hydrant()),
        .newspaper_box = add(newspaper_box()),
        .hot_dog_cart = add(hot_dog_cart()),
        .kicksled = add(kicksled()),
        .dala_horse = add(build_dala_horse_mesh()),
        .beer_bench = add(build_cafe_table_mesh()),
        .geraniums = add(build_flower_tub_mesh(7)),
        .milk_churn = add(milk_churn()),
        .vending = {},
        .fruit = {},
        .cacti = {},
        .snowmen = {},
        .far = {},
    };
    const std::array<glm::vec4, 3> bodies{srgb(0.85f, 0.12f, 0.12f), srgb(0.2f, 0.45f, 0.85f), srgb(0.95f, 0.95f, 0.95f)};
    vending_machine_meshes(meshes, bodies, d.vending);
    const std::array<std::pair<glm::vec4, glm::vec4>, 3> parasols{
        std::pair{srgb(1.0f, 0.85f, 0.1f), srgb(0.1f, 0.55f, 0.85f)},
        std::pair{srgb(0.95f, 0.25f, 0.45f), srgb(0.97f, 0.97f, 0.95f)},
        std::pair{srgb(0.2f, 0.75f, 0.55f), srgb(1.0f, 0.6f, 0.15f)}};
    fruit_stand_meshes(meshes, parasols, d.fruit);
    cactus_meshes(meshes, world_seed, 0, 3, d.cacti);
    snowman_meshes(meshes, world_seed, 0, 3, d.snowmen);
    d.far[d.bike_rack.id()] = add(bike_rack(kFar));
    d.far[d.flower_pot.id()] = add(flower_pot(kFar));
    for (std::size_t i = 0; i < bodies.size(); ++i)
        d.far[d.vending[i].id()] = add(build_vending_machine_mesh(bodies[i], kFar));
    d.far[d.tulip_bed.id()] = add(tulip_bed(far_tulips, kFar));
    return d;
}

void spawn_street_item(Run& run, std::uint8_t culture, glm::vec3 at, float yaw, SplitMix64& street) {
    const DecorMeshes& m = run.decor;
    const StreetPick pick = pick_street_item(culture, street.next_unit());
    const glm::vec3 lifted = at + glm::vec3(0.0f, 0.02f, 0.0f);
    const float along = yaw + kPi / 2.0f;
    auto breakable = [&](const eng::Handle<eng::Mesh>& mesh, glm::vec3 p, float turn, eng::Collider c,
                         std::string_view name) {
        const eng::Entity e = spawn_decor(run, mesh, p, turn, std::move(c), name);
        make_breakable(run, e);
        return e;
    };
    switch (pick.item) {
        case Item::Tree: spawn_culture_tree(run, pick.tree_kind, at - glm::vec3(0.0f, 0.1f, 0.0f), street); break;
        case Item::StoneLantern: {
            const eng::Entity e = breakable(m.stone_lantern, at, yaw, cylinder_at({0, 1.1f, 0}, 1.1f, 0.42f), "Stone lantern");
            add_lit_part(run, e, m.lantern_light);
            break;
        }
        case Item::VendingMachine: {
            const eng::Handle<eng::Mesh>& body = pick_variant(m.vending, street);
            const eng::Entity e = spawn_grabbable(run, body, lifted, yaw, cuboid_at({0, 0.95f, 0}, {0.48f, 0.95f, 0.38f}),
                                                  260.0f, "vending machine");
            add_lit_part(run, e, m.vending_panel);
            break;
        }
        case Item::FlowerPot:
            spawn_grabbable(run, m.flower_pot, lifted, yaw, cylinder_at({0, 0.4f, 0}, 0.4f, 0.34f), 40.0f, "flower pot");
            break;
        case Item::CafeTable: breakable(m.cafe_table, at, yaw, cylinder_at({0, 0.4f, 0}, 0.4f, 0.45f), "Cafe table"); break;
        case Item::BikeRack:
            breakable(m.bike_rack, at, along, cuboid_at({0, 0.45f, 0}, {1.65f, 0.45f, 0.65f}), "Bike rack");
            break;
        case Item::Tulips:
            add_far_twin(run,
                         run.commands
                             .spawn(eng::Name{"Tulips"}, eng::Mesh3d{m.tulip_bed},
                                    eng::MeshMaterial3d<eng::StandardMaterial>{run.assets.prop_material},
                                    eng::Transform{at, about_y(along)}, props::Settle{})
                             .id(),
                         m.tulip_bed);
            break;
        case Item::MarketStall: {
            const eng::Handle<eng::Mesh>& stall = pick_variant(m.fruit, street);
            breakable(stall, at, yaw, cuboid_at({0, 0.5f, 0}, {1.2f, 0.5f, 0.6f}), "Market stall");
            break;
        }
        case Item::Flamingos: {
            const glm::quat turn = about_y(yaw);
            for (int i = 0; i < 3; ++i) {
                const float a = street.next_unit();
                const float b = street.next_unit();
                const glm::vec3 offset{0.6f * static_cast<float>(i) - 0.6f, 0.02f, 0.6f * a - 0.3f};
                spawn_grabbable(run, m.flamingo, at + turn * offset, yaw + 1.2f * b - 0.6f,
                                cuboid_at({0, 0.6f, 0}, {0.15f, 0.6f, 0.25f}), 3.0f, "plastic flamingo");
            }
            break;
        }
        case Item::FireHydrant: breakable(m.hydrant, at, yaw, cylinder_at({0, 0.4f, 0}, 0.4f, 0.2f), "Fire hydrant"); break;
        case Item::NewspaperBox:
            spawn_grabbable(run, m.newspaper_box, lifted, yaw, cuboid_at({0, 0.55f, 0}, {0.25f, 0.55f, 0.225f}), 35.0f,
                            "newspaper box");
            break;
        case Item::HotDogCart:
            breakable(m.hot_dog_cart, at, along, cuboid_at({0, 0.55f, 0}, {0.85f, 0.55f, 0.45f}), "Hot dog cart");
            break;
        case Item::Cactus: {
            const eng::Handle<eng::Mesh>& cactus = pick_variant(m.cacti, street);
            const float turn = kTau * street.next_unit();
            breakable(cactus, at, turn, cylinder_at({0, 1.6f, 0}, 1.6f, 0.32f), "Cactus");
            break;
        }
        case Item::Barrel:
            spawn_grabbable(run, m.barrel, lifted, yaw, cylinder_at({0, 0.5f, 0}, 0.5f, 0.36f), 60.0f, "barrel");
            break;
        case Item::HitchingPost:
            breakable(m.hitching_post, at, along, cuboid_at({0, 0.5f, 0}, {1.1f, 0.5f, 0.1f}), "Hitching post");
            break;
        case Item::Tumbleweed: {
            const float turn = kTau * street.next_unit();
            const eng::Entity e = spawn_grabbable(run, m.tumbleweed, at + glm::vec3(0.0f, 0.6f, 0.0f), turn,
                                                  eng::Collider::sphere(0.55f), 2.0f, "tumbleweed");
            run.commands.entity(e).insert(Tumbleweed{});
            break;
        }
        case Item::Snowman: {
            const eng::Handle<eng::Mesh>& snowman = pick_variant(m.snowmen, street);
            const float wobble = street.next_unit();
            const eng::Entity e = spawn_grabbable(run, snowman, lifted, yaw + wobble - 0.5f,
                                                  one_part({0, 0.8f, 0}, eng::Collider::capsule(0.42f, 0.7f)), 40.0f,
                                                  "snowman");
            run.commands.entity(e).insert(snowman::Snowman{});
            break;
        }
        case Item::Kicksled: {
            const float turn = along + 0.6f * street.next_unit() - 0.3f;
            spawn_grabbable(run, m.kicksled, at + glm::vec3(0.0f, 0.05f, 0.0f), turn,
                            cuboid_at({0, 0.4f, 0}, {0.25f, 0.4f, 0.8f}), 12.0f, "kicksled");
            break;
        }
        case Item::DalaHorse:
            breakable(m.dala_horse, at, along, cuboid_at({0, 0.55f, 0}, {0.125f, 0.55f, 0.45f}), "Dala horse");
            break;
        case Item::Geraniums:
            spawn_grabbable(run, m.geraniums, lifted, yaw, cylinder_at({0, 0.35f, 0}, 0.35f, 0.44f), 60.0f,
                            "tub of geraniums");
            break;
        case Item::BeerGardenBench:
            breakable(m.beer_bench, at, along, cuboid_at({0, 0.4f, 0}, {1.1f, 0.4f, 0.75f}), "Beer garden bench");
            break;
        case Item::MilkChurn:
            spawn_grabbable(run, m.milk_churn, lifted, yaw, cylinder_at({0, 0.45f, 0}, 0.45f, 0.2f), 25.0f, "milk churn");
            break;
        case Item::Nothing: break;
    }
}

}  // namespace culture::pass
