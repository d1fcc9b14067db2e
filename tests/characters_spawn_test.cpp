// People: looks drawn from a seed, a person put together from a look, and the wardrobe's figure.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <ostream>
#include <vector>

#include "characters/characters.h"
#include "characters/look.h"
#include "characters/spawn.h"
#include "characters/wardrobe_model.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "common/common.h"
#include "support/app.h"
#include "support/character_assets.h"

namespace characters {
void PrintTo(const Look& l, std::ostream* os) {
    *os << "{skin " << l.skin << ", shirt " << l.shirt << ", trousers " << l.trousers << ", hat colour "
        << l.hat_colour << ", glasses " << int(l.glasses) << ", face " << int(l.face_piece) << ", back "
        << int(l.back_piece) << ", hat " << int(l.hat) << ", vest " << l.vest << "}";
}
}  // namespace characters

namespace {

using characters::Look;
using eng::Entity;
namespace hat = characters::hat;

// ---------------------------------------------------------------- looks

constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ull;

// Every step adds the same constant to the state, so the distance counts the steps (-1: too far).
int steps_between(std::uint64_t from, std::uint64_t to) {
    for (std::uint64_t n = 0; n < 64; ++n)
        if (from + n * kGolden == to) return static_cast<int>(n);
    return -1;
}

TEST(CharacterLooks, FixedStatesGiveTheirPinnedLooks) {
    struct Case {
        std::uint64_t state;
        Look look;
        int steps;
    };
    const Case cases[] = {
        {0, {.skin = 1, .shirt = 0, .trousers = 4, .hat_colour = 1, .glasses = 1, .hat = hat::kHardHat}, 10},
        {1, {.skin = 5, .shirt = 9, .trousers = 0, .hat_colour = 3, .hat = hat::kBaseballCap}, 9},
        {42, {.skin = 1, .shirt = 1, .trousers = 3, .hat_colour = 4, .hat = hat::kNone}, 9},
        {1337, {.skin = 1, .shirt = 3, .trousers = 0, .hat_colour = 0, .face_piece = 3, .hat = hat::kNone}, 10},
        {0xDEADBEEF, {.skin = 1, .shirt = 4, .trousers = 4, .back_piece = 1, .hat = hat::kTrafficCone}, 10},
        {331,
         {.skin = 5, .shirt = 5, .hat_colour = 4, .glasses = 4, .face_piece = 3, .back_piece = 1, .hat = hat::kBaseballCap},
         12},
        {0x0123456789ABCDEF, {.skin = 3, .shirt = 3, .trousers = 1, .hat_colour = 2, .hat = hat::kHardHat, .vest = true}, 9},
        {~std::uint64_t{0}, {.skin = 2, .shirt = 9, .trousers = 1, .hat = hat::kBaseballCap}, 9},
    };
    for (const Case& c : cases) {
        std::uint64_t state = c.state;
        EXPECT_EQ(characters::random_look(state), c.look) << "from " << c.state;
        EXPECT_EQ(steps_between(c.state, state), c.steps) << "from " << c.state;
        std::uint64_t again = c.state;
        characters::random_look(again);
        EXPECT_EQ(again, state) << "from " << c.state;
    }
}

// The published generator written out once more, to follow state 0's draws by hand.
std::uint64_t step_by_hand(std::uint64_t& state) {
    state += kGolden;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
float chance_by_hand(std::uint64_t output) { return std::ldexp(static_cast<float>(output >> 40), -24); }

TEST(CharacterLooks, StateZeroFollowsTheGeneratorStepByStep) {
    std::uint64_t state = 0;
    std::array<std::uint64_t, 10> out{};
    for (std::uint64_t& o : out) o = step_by_hand(state);
    ASSERT_EQ(out[0], 0xE220A8397B1DCDAFull);  // the generator's well-known first output from 0

    Look by_hand;
    by_hand.skin = out[0] % 6;
    by_hand.shirt = out[1] % 10;
    by_hand.trousers = out[2] % 5;
    by_hand.hat = std::array<std::uint8_t, 7>{1, 3, 3, 2, 0, 4, 1}[out[3] % 7];
    by_hand.hat_colour = out[4] % 6;
    by_hand.vest = chance_by_hand(out[5]) < 0.12f;
    ASSERT_LT(chance_by_hand(out[6]), 0.18f);  // glasses: one more draw picks them
    by_hand.glasses = std::array<std::uint8_t, 5>{1, 2, 2, 3, 4}[out[7] % 5];
    ASSERT_GE(chance_by_hand(out[8]), 0.14f);  // no face piece
    ASSERT_GE(chance_by_hand(out[9]), 0.10f);  // no back piece

    std::uint64_t drawn = 0;
    EXPECT_EQ(characters::random_look(drawn), by_hand);
    EXPECT_EQ(drawn, state);
}

TEST(CharacterLooks, ACrowdDrawnInARowKeepsToTheEverydayChoices) {
    constexpr int kDraws = 20000;
    std::uint64_t state = 7;
    int vests = 0, bare_heads = 0, fancy_hats = 0, special_pieces = 0, miscounted_steps = 0, wrong_colours = 0;
    for (int i = 0; i < kDraws; ++i) {
        const std::uint64_t before = state;
        const Look look = characters::random_look(state);
        const int accessories = (look.glasses != 0) + (look.face_piece != 0) + (look.back_piece != 0);
        miscounted_steps += steps_between(before, state) != 9 + accessories;
        fancy_hats += look.hat > hat::kTrafficCone;
        // No star glasses, clown nose, cape, jetpack, wings or feathers for passers-by.
        special_pieces += look.glasses > 4 || look.face_piece > 3 || look.back_piece == 2 || look.back_piece == 3 ||
                          look.back_piece > 4;
        wrong_colours += look.skin >= 6 || look.shirt >= 10 || look.trousers >= 5 || look.hat_colour >= 6;
        vests += look.vest;
        bare_heads += look.hat == hat::kNone;
    }
    EXPECT_EQ(miscounted_steps, 0);
    EXPECT_EQ(fancy_hats, 0);
    EXPECT_EQ(special_pieces, 0);
    EXPECT_EQ(wrong_colours, 0);
    EXPECT_NEAR(vests / double(kDraws), 0.12, 0.01);
    EXPECT_NEAR(bare_heads / double(kDraws), 2.0 / 7.0, 0.015);
}

// ---------------------------------------------------------------- spawning

using TestAssets = test::TestCharacterAssets;

// A world to spawn into, with the commands flushed by hand.
struct SpawnWorld {
    eng::World world;
    eng::CommandQueue queue;
    eng::Commands commands{world, queue};
    TestAssets assets;

    void flush() { queue.apply(world); }

    // The entity and everything below it, parents before children.
    std::vector<Entity> tree(Entity root) {
        std::vector<Entity> out{root};
        for (std::size_t i = 0; i < out.size(); ++i)
            if (const eng::Children* children = world.get<eng::Children>(out[i]))
                out.insert(out.end(), children->begin(), children->end());
        return out;
    }
    std::vector<Entity> with_mesh(Entity root, const eng::Handle<eng::Mesh>& mesh) {
        std::vector<Entity> out;
        for (Entity e : tree(root))
            if (const eng::Mesh3d* m = world.get<eng::Mesh3d>(e); m && m->mesh == mesh) out.push_back(e);
        return out;
    }
    template <typename T>
    std::vector<Entity> having(Entity root) {
        std::vector<Entity> out;
        for (Entity e : tree(root))
            if (world.has<T>(e)) out.push_back(e);
        return out;
    }
    Entity parent(Entity e) { return world.get<eng::ChildOf>(e)->parent; }
    const eng::Handle<eng::StandardMaterial>& material(Entity e) {
        return world.get<eng::MeshMaterial3d<eng::StandardMaterial>>(e)->material;
    }
    glm::vec3 translation(Entity e) { return world.get<eng::Transform>(e)->translation; }
};

TEST(CharacterSpawn, LooksPickTheirPartsAndColours) {
    struct Case {
        const char* name;
        Look look;
        std::optional<std::uint8_t> hat;  // the style shown
        std::size_t hat_material;
        float hat_height;
        std::optional<std::size_t> glasses, face, back;  // indices into the lists
        std::size_t shirt;
    };
    const Case cases[] = {
        {"bare", Look{}, {}, 0, 0, {}, {}, {}, 0},
        {"no hat, with everything else",
         Look{.glasses = 1, .face_piece = 4, .back_piece = 2, .hat = hat::kNone, .vest = true}, {}, 0, 0, 0, 3, 1, 0},
        {"one past the lists, and the last back piece",
         Look{.glasses = 6, .face_piece = 5, .back_piece = 8, .hat = hat::kHardHat}, hat::kHardHat, 0, 0.14f, {}, {}, 7, 0},
        {"colours wrap round their palettes", Look{.shirt = 17, .hat_colour = 7, .hat = hat::kTopHat}, hat::kTopHat, 1,
         0.19f, {}, {}, {}, 3},
        {"the last style's height", Look{.hat = hat::kTyroleanHat}, hat::kTyroleanHat, 0, 0.13f, {}, {}, {}, 0},
        {"a style the set lacks", Look{.glasses = 5, .hat = 200}, {}, 0, 0, 4, {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpawnWorld s;
        const characters::CharacterAssets& a = s.assets.set;
        const Entity root = characters::spawn_character(s.commands, a, {0, 1, 0}, 0.0f, c.look);
        s.flush();
        const characters::Character& person = *s.world.get<characters::Character>(root);

        const std::size_t accessories = c.glasses.has_value() + c.face.has_value() + c.back.has_value();
        EXPECT_EQ(s.tree(root).size(), 15 + c.hat.has_value() + c.look.vest + accessories);

        const std::vector<Entity> hats = s.having<characters::HatSlot>(root);
        ASSERT_EQ(hats.size(), c.hat.has_value());
        if (c.hat) {
            EXPECT_EQ(s.world.get<eng::Mesh3d>(hats[0])->mesh, a.hat_meshes.at(*c.hat));
            EXPECT_EQ(s.material(hats[0]), a.hat_materials[c.hat_material]);
            EXPECT_EQ(s.parent(hats[0]), person.head);
            EXPECT_EQ(s.translation(hats[0]), glm::vec3(0.0f, c.hat_height, 0.0f));
        }

        const std::vector<Entity> vests = s.with_mesh(root, a.vest_mesh);
        ASSERT_EQ(vests.size(), c.look.vest);
        if (c.look.vest) {
            EXPECT_EQ(s.parent(vests[0]), person.visual);
        }

        // Glasses, face piece, back piece, in that order, each on its parent in that parent's frame.
        struct Piece {
            const eng::Handle<eng::Mesh>* mesh;
            Entity parent;
        };
        std::vector<Piece> expected;
        if (c.glasses) expected.push_back({&a.glasses[*c.glasses], person.head});
        if (c.face) expected.push_back({&a.face_pieces[*c.face], person.head});
        if (c.back) expected.push_back({&a.back_pieces[*c.back], person.visual});
        // A fresh world hands out indices in the order of the spawns.
        std::vector<Entity> pieces = s.having<characters::AccessorySlot>(root);
        std::sort(pieces.begin(), pieces.end(), [](Entity l, Entity r) { return l.index < r.index; });
        ASSERT_EQ(pieces.size(), expected.size());
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(s.world.get<eng::Mesh3d>(pieces[i])->mesh, *expected[i].mesh) << i;
            EXPECT_EQ(s.parent(pieces[i]), expected[i].parent) << i;
            EXPECT_EQ(s.material(pieces[i]), a.accessory_material);
            EXPECT_EQ(s.translation(pieces[i]), glm::vec3(0.0f));
            EXPECT_FALSE(s.world.has<eng::RenderLayers>(pieces[i]));
        }

        for (Entity e : s.with_mesh(root, a.torso_mesh)) EXPECT_EQ(s.material(e), a.shirt_materials[c.shirt]);
        for (Entity e : s.with_mesh(root, a.arm_mesh)) EXPECT_EQ(s.material(e), a.shirt_materials[c.shirt]);
    }
}

TEST(CharacterSpawn, HatHeightsOutsideTheTableAreTheUsualOne) {
    EXPECT_FLOAT_EQ(characters::hat_height(hat::kTopHat), 0.19f);
    EXPECT_FLOAT_EQ(characters::hat_height(hat::kCowboyHat), 0.12f);
    for (std::uint8_t style : {hat::kHardHat, hat::kBaseballCap, std::uint8_t{14}, std::uint8_t{255}})
        EXPECT_FLOAT_EQ(characters::hat_height(style), 0.14f) << int(style);
}

TEST(CharacterSpawn, EveryPartHangsOnTheRightParentWithItsMarkers) {
    SpawnWorld s;
    const characters::CharacterAssets& a = s.assets.set;
    const Look look{.skin = 9, .trousers = 10};
    const Entity first = characters::spawn_character(s.commands, a, {0, 1, 0}, 0.0f, look);
    const Entity second = characters::spawn_character(s.commands, a, {5, 1, 0}, 0.0f, look);
    EXPECT_FALSE(s.world.alive(first));  // nothing exists before the flush
    s.flush();

    for (Entity root : {first, second}) {
        SCOPED_TRACE(root.bits());
        ASSERT_TRUE(s.world.has<characters::Character>(root));
        const characters::Character& person = *s.world.get<characters::Character>(root);
        const std::vector<Entity> own = s.tree(root);
        for (Entity e : {person.visual, person.head, person.neck})
            EXPECT_NE(std::find(own.begin(), own.end(), e), own.end()) << e.bits();

        EXPECT_EQ(s.world.get<eng::Name>(root)->text, "Character");
        EXPECT_TRUE(s.world.has<characters::CharacterVisual>(person.visual));
        EXPECT_EQ(s.parent(person.visual), root);
        EXPECT_EQ(s.world.get<eng::Mesh3d>(person.head)->mesh, a.head_mesh);
        EXPECT_EQ(s.parent(person.head), person.visual);
        EXPECT_EQ(s.world.get<eng::Mesh3d>(person.neck)->mesh, a.neck_mesh);
        EXPECT_EQ(s.world.get<eng::Transform>(person.neck)->scale, glm::vec3(1.0f, 0.16f, 1.0f));
        EXPECT_EQ(s.material(person.head), a.skin_materials[1]);

        const std::vector<Entity> pupils = s.having<characters::Pupil>(root);
        ASSERT_EQ(pupils.size(), 2u);
        for (Entity p : pupils) {
            const characters::Pupil& pupil = *s.world.get<characters::Pupil>(p);
            EXPECT_EQ(pupil.owner, root);
            EXPECT_EQ(pupil.home, s.translation(p));
            EXPECT_EQ(s.parent(p), person.head);
        }
        EXPECT_EQ(s.with_mesh(root, a.eye_mesh).size(), 2u);

        // The legs, then the arms, each with its hand.
        const std::vector<Entity> limbs = s.having<characters::Limb>(root);
        ASSERT_EQ(limbs.size(), 4u);
        for (std::uint8_t kind = 0; kind < 4; ++kind) {
            const Entity limb = limbs[kind];
            EXPECT_EQ(s.world.get<characters::Limb>(limb)->kind, kind);
            EXPECT_EQ(s.parent(limb), person.visual);
            EXPECT_EQ(s.world.get<eng::Mesh3d>(limb)->mesh, kind < 2 ? a.leg_mesh : a.arm_mesh);
            EXPECT_EQ(s.material(limb), kind < 2 ? a.trouser_materials[2] : a.shirt_materials[0]);
            // The left ones on the left (-X).
            EXPECT_EQ(s.translation(limb).x < 0.0f, kind % 2 == 0);
        }
        for (Entity hand : s.with_mesh(root, a.hand_mesh)) {
            const Entity arm = s.parent(hand);
            ASSERT_TRUE(s.world.has<characters::Limb>(arm));
            EXPECT_GE(s.world.get<characters::Limb>(arm)->kind, 2);
        }
    }
}

TEST(CharacterSpawn, TheFacingTurnsOnlyTheVisual) {
    SpawnWorld s;
    const glm::vec3 at{3.0f, 2.0f, -1.0f};
    const float quarter = std::numbers::pi_v<float> / 2.0f;
    const Entity root = characters::spawn_character(s.commands, s.assets.set, at, quarter, Look{});
    s.flush();

    const eng::Transform& body = *s.world.get<eng::Transform>(root);
    EXPECT_EQ(body.translation, at);
    EXPECT_EQ(body.rotation, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    const characters::Character& person = *s.world.get<characters::Character>(root);
    EXPECT_EQ(person.yaw, quarter);
    EXPECT_EQ(person.target_yaw, quarter);

    // A quarter turn about +Y points the face (-Z) at -X; the feet are at the capsule's bottom.
    const eng::Transform& visual = *s.world.get<eng::Transform>(person.visual);
    const glm::vec3 face = visual.rotation * glm::vec3(0.0f, 0.0f, -1.0f);
    EXPECT_NEAR(face.x, -1.0f, 1e-6f);
    EXPECT_NEAR(face.z, 0.0f, 1e-6f);
    EXPECT_NEAR(visual.translation.y, -0.83f, 1e-6f);
}

// The physics body: a 1.66 m capsule that rests on its bottom, stays upright when pushed, weighs
// 80 kg and is met by rays that look for people (mask 4) only.
TEST(CharacterSpawn, TheBodyStandsOnTheGroundAndStaysUpright) {
    test::HeadlessApp app(eng::Duration(15'625'000));
    app.add_plugins(eng::TransformPlugin{}, eng::PhysicsPlugin{});
    app.world().spawn(eng::Collider::cuboid(40, 2, 40), eng::RigidBody::Static, eng::Transform::from_xyz(0, -1, 0));
    TestAssets assets;
    eng::CommandQueue queue;
    eng::Commands commands(app.world(), queue);
    const Entity root = characters::spawn_character(commands, assets.set, {0.0f, 2.0f, 0.0f}, 1.0f, Look{});
    queue.apply(app.world());
    app.frames(1);
    app.world().insert(root, eng::ExternalForces{});
    app.world().get_mut<eng::ExternalForces>(root)->apply_impulse({60.0f, 0.0f, 0.0f});
    app.frames(150);

    const eng::Transform& body = *app.world().get<eng::Transform>(root);
    EXPECT_NEAR(body.translation.y, 0.83f, 0.02f);
    EXPECT_GT(body.translation.x, 0.5f);  // it slid
    EXPECT_NEAR(std::abs(body.rotation.w), 1.0f, 1e-4f);
    const characters::Character& person = *app.world().get<characters::Character>(root);
    EXPECT_NEAR(app.world().get<eng::GlobalTransform>(person.visual)->translation().y, 0.0f, 0.02f);
    EXPECT_NEAR(app.world().get<eng::MassProperties>(root)->mass, 80.0f, 1e-3f);

    const eng::PhysicsWorld& physics = *app.world().resource<eng::PhysicsWorld>();
    const glm::vec3 from{body.translation.x, 5.0f, 0.0f};
    eng::QueryFilter people_only;
    people_only.mask = 4;
    const auto people = physics.raycast(from, {0, -1, 0}, 10.0f, people_only);
    ASSERT_TRUE(people.has_value());
    EXPECT_EQ(people->entity, root);
    eng::QueryFilter all_but_people;
    all_but_people.mask = ~4u;
    const auto others = physics.raycast(from, {0, -1, 0}, 10.0f, all_but_people);
    ASSERT_TRUE(others.has_value());
    EXPECT_NE(others->entity, root);
}

// ---------------------------------------------------------------- the wardrobe's figure

TEST(CharacterWardrobeModel, AFigureOfPlainPartsOnItsOwnLayers) {
    struct Case {
        const char* name;
        Look look;
        std::size_t entities;
    };
    const Case cases[] = {
        {"bare", Look{}, 13},
        {"a hat", Look{.hat = hat::kCrown}, 14},
        {"a vest", Look{.vest = true}, 14},
        {"everything", Look{.glasses = 5, .face_piece = 4, .back_piece = 8, .hat = hat::kGnomeHat, .vest = true}, 18},
        {"a style the set lacks, pieces past the lists", Look{.glasses = 6, .back_piece = 9, .hat = 99}, 13},
    };
    const eng::RenderLayers layers = eng::RenderLayers::layer(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpawnWorld s;
        const glm::vec3 at{1.0f, 0.5f, -2.0f};
        const Entity root = characters::spawn_wardrobe_model(s.commands, s.assets.set, c.look, layers, at);
        s.flush();

        EXPECT_EQ(s.world.get<eng::Name>(root)->text, "Wardrobe model");
        EXPECT_EQ(s.world.get<eng::Transform>(root)->translation, at);
        const std::vector<Entity> all = s.tree(root);
        EXPECT_EQ(all.size(), c.entities);
        for (Entity e : all) {
            ASSERT_NE(s.world.get<eng::RenderLayers>(e), nullptr) << e.bits();
            EXPECT_EQ(*s.world.get<eng::RenderLayers>(e), layers);
        }
        // Nothing for the animation, the physics or the hat and wardrobe swaps to find.
        EXPECT_TRUE(s.having<characters::Character>(root).empty());
        EXPECT_TRUE(s.having<characters::CharacterVisual>(root).empty());
        EXPECT_TRUE(s.having<characters::Limb>(root).empty());
        EXPECT_TRUE(s.having<characters::Pupil>(root).empty());
        EXPECT_TRUE(s.having<characters::HatSlot>(root).empty());
        EXPECT_TRUE(s.having<eng::Collider>(root).empty());
        EXPECT_TRUE(s.with_mesh(root, s.assets.set.neck_mesh).empty());
        const std::size_t pieces = (c.look.glasses >= 1 && c.look.glasses <= 5) +
                                   (c.look.face_piece >= 1 && c.look.face_piece <= 4) +
                                   (c.look.back_piece >= 1 && c.look.back_piece <= 8);
        EXPECT_EQ(s.having<characters::AccessorySlot>(root).size(), pieces);
    }
}

// Upright, facing -Z, the arms hanging at the sides: the same places as on a person's visual.
TEST(CharacterWardrobeModel, StandsLikeAPersonFromTheFeetUp) {
    SpawnWorld s;
    const characters::CharacterAssets& a = s.assets.set;
    const Look look{.hat = hat::kTopHat};
    const Entity model =
        characters::spawn_wardrobe_model(s.commands, a, look, eng::RenderLayers::layer(3), glm::vec3(0.0f));
    const Entity person = characters::spawn_character(s.commands, a, glm::vec3(0.0f), 0.0f, look);
    s.flush();
    const Entity visual = s.world.get<characters::Character>(person)->visual;
    for (const eng::Handle<eng::Mesh>* mesh : {&a.torso_mesh, &a.head_mesh, &a.leg_mesh, &a.arm_mesh, &a.hand_mesh,
                                               &a.eye_mesh, &a.pupil_mesh, &a.hat_meshes.at(hat::kTopHat)}) {
        const std::vector<Entity> shown = s.with_mesh(model, *mesh);
        const std::vector<Entity> worn = s.with_mesh(visual, *mesh);
        ASSERT_EQ(shown.size(), worn.size());
        for (std::size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(s.translation(shown[i]), s.translation(worn[i]));
            EXPECT_EQ(s.material(shown[i]), s.material(worn[i]));
            EXPECT_EQ(s.world.get<eng::Transform>(shown[i])->rotation, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
        }
    }
}

// The animation moves a walking person beside it and leaves every part of the figure where it
// was spawned.
TEST(CharacterWardrobeModel, TheAnimationNeverTouchesIt) {
    test::HeadlessApp app(eng::Duration(15'625'000));
    app.in_state(common::AppState::Playing);
    app.init_resource<eng::Assets<eng::Mesh>>();
    app.init_resource<eng::Assets<eng::StandardMaterial>>();
    app.add_plugins(eng::TransformPlugin{}, eng::PhysicsPlugin{}, characters::CharactersPlugin{});
    app.world().spawn(eng::Collider::cuboid(40, 2, 40), eng::RigidBody::Static, eng::Transform::from_xyz(0, -1, 0));
    app.frames(1);  // the start-up pass builds the real asset set
    const characters::CharacterAssets& assets = *app.world().resource<characters::CharacterAssets>();
    const Look look{.glasses = 1, .back_piece = 2, .hat = hat::kCowboyHat};
    eng::CommandQueue queue;
    eng::Commands commands(app.world(), queue);
    const Entity model =
        characters::spawn_wardrobe_model(commands, assets, look, eng::RenderLayers::layer(5), {3.0f, 0.0f, 0.0f});
    const Entity person = characters::spawn_character(commands, assets, {0.0f, 0.9f, 0.0f}, 0.0f, look);
    queue.apply(app.world());
    app.frames(1);  // the body joins the physics

    const auto transforms = [&](Entity root) {
        std::vector<eng::Transform> out;
        std::vector<Entity> all{root};
        for (std::size_t i = 0; i < all.size(); ++i) {
            out.push_back(*app.world().get<eng::Transform>(all[i]));
            if (const eng::Children* children = app.world().get<eng::Children>(all[i]))
                all.insert(all.end(), children->begin(), children->end());
        }
        return out;
    };
    const std::vector<eng::Transform> figure = transforms(model);
    const std::vector<eng::Transform> standing = transforms(person);
    for (int i = 0; i < 60; ++i) {
        app.world().insert(person, eng::LinearVelocity{{0.0f, 0.0f, -3.0f}});  // walking
        app.world().get_mut<characters::Character>(person)->target_yaw = 1.0f;
        app.frames(1);
    }
    const std::vector<eng::Transform> moved = transforms(person);
    std::size_t changed = 0;
    for (std::size_t i = 0; i < moved.size(); ++i)
        changed += moved[i].rotation != standing[i].rotation || moved[i].translation != standing[i].translation;
    EXPECT_GT(changed, 4u);  // the person walked, turned and swung its limbs
    const std::vector<eng::Transform> after = transforms(model);
    ASSERT_EQ(after.size(), figure.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].translation, figure[i].translation) << i;
        EXPECT_EQ(after[i].rotation, figure[i].rotation) << i;
        EXPECT_EQ(after[i].scale, figure[i].scale) << i;
    }
}

}  // namespace
