// The careers' shifts: ranks and pay, the workplaces' placement, clocking in and out, the
// dispatch of the people call-outs, finishing a call-out, and the chip and uniform.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "careers/careers.h"
#include "characters/assets.h"
#include "characters/ragdoll.h"
#include "vehicles/spawn.h"
#include "economy/economy.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "entry/entry.h"
#include "fires/fires.h"
#include "mending/mending.h"
#include "player/boarding.h"
#include "support/app.h"
#include "support/layout.h"
#include "support/roads.h"
#include "tasks/tasks.h"
#include "vehicles/vehicles.h"
#include "wardrobe/wardrobe.h"

namespace {

using eng::Entity;
using careers::Careers;
using careers::JobSite;

constexpr float kIslandLevel = 5.0f;

// World-level commands and writers for the functions the systems share.
struct Direct {
    explicit Direct(eng::World& w) : world(w), commands(w, queue) {}
    ~Direct() { queue.apply(world); }
    template <typename T>
    eng::MessageWriter<T> writer() {
        return eng::MessageWriter<T>(&world.add_message<T>());
    }
    eng::World& world;
    eng::CommandQueue queue;
    eng::Commands commands;
};

std::vector<std::string> texts(const std::vector<common::Notify>& notices) {
    std::vector<std::string> out;
    for (const common::Notify& n : notices) out.push_back(n.text);
    return out;
}

bool has_text(const std::vector<common::Notify>& notices, const std::string& text) {
    return std::ranges::any_of(notices, [&](const common::Notify& n) { return n.text == text; });
}

}  // namespace

// ---- progress -----------------------------------------------------------------------------

TEST(CareersProgress, RanksRiseOnThe4th12th28th55thAnd100thCallOut) {
    struct Case {
        std::uint32_t completed;
        std::uint8_t rank;
    };
    for (const Case c : {Case{0, 0}, Case{3, 0}, Case{4, 1}, Case{11, 1}, Case{12, 2}, Case{27, 2}, Case{28, 3},
                         Case{54, 3}, Case{55, 4}, Case{99, 4}, Case{100, 5}, Case{4000000000u, 5}})
        EXPECT_EQ(careers::rank_index(c.completed), c.rank) << c.completed;
}

TEST(CareersProgress, PayAndShiftBonusesAreWorkedInF32) {
    const std::int64_t bonuses[] = {60, 94, 136, 184, 240, 301};
    for (std::uint8_t r = 0; r < 6; ++r) {
        EXPECT_EQ(careers::pay_multiplier(r), 1.5f * (1.0f + 0.15f * float(r))) << int(r);
        EXPECT_EQ(careers::shift_bonus(r), bonuses[r]) << int(r);
    }
    EXPECT_EQ(careers::whole_dollars(std::nanf("")), 0);
    EXPECT_EQ(careers::whole_dollars(-0.5f), -1);
    EXPECT_EQ(careers::whole_dollars(1e30f), std::numeric_limits<std::int64_t>::max());
    // The bus fare of a stop 900 m off at rank 1: floor(1.725 × 60).
    EXPECT_EQ(careers::whole_dollars(careers::pay_multiplier(1) * (30.0f + 900.0f / 30.0f)), 103);
}

TEST(CareersProgress, CountersAndTitlesFollowTheCatalogue) {
    economy::Stats stats;
    for (std::uint8_t k = 0; k < careers::kCareerCount; ++k) careers::job_counter(stats, k) = 100u + k;
    EXPECT_EQ(stats.jobmedic, 100u);
    EXPECT_EQ(stats.jobfire, 103u);
    EXPECT_EQ(stats.jobroad, 110u);
    stats.jobmedic = 4;
    EXPECT_EQ(careers::rank_title(0, stats), "Paramedic");
    EXPECT_EQ(careers::rank_title(9, stats), "Chief Pilot, Dorvel Air");
    EXPECT_EQ(careers::CAREERS[9].vehicle, vehicles::VehicleKind::WashingMachine);
    EXPECT_FALSE(careers::CAREERS[1].paint) << "the ice cream van keeps its own paint";
}

TEST(CareersProgress, ChipCountsCallsUpToFourAndNamesTheRank) {
    economy::Stats stats;
    careers::Shift shift;
    std::string out;
    careers::chip_text(out, shift, stats);
    EXPECT_EQ(out, "ON SHIFT  Paramedic  call 1/4  $0  (Trainee Bandage Holder)");
    shift.calls = 3;
    shift.earned = -12;
    shift.career = 5;
    careers::chip_text(out, shift, stats);
    EXPECT_EQ(out, "ON SHIFT  Bus Driver  call 4/4  $-12  (Ticket Puncher)");
    shift.calls = 4;
    careers::chip_text(out, shift, stats);
    EXPECT_EQ(out, "ON SHIFT  Bus Driver  call 4/4  $-12  (Ticket Puncher)") << "still 4 of 4 once all are done";
}

namespace {

struct Changes {
    int texts = 0;
    int nodes = 0;
};

struct LooksWorld : test::HeadlessApp {
    LooksWorld() {
        in_state(common::AppState::Playing);
        init_resource<Careers>();
        init_resource<economy::Stats>();
        init_resource<characters::CharacterAssets>();
        init_resource<wardrobe::LookDirty>();
        init_resource<Changes>();
        add_message<feedback::Stamp>();
        add_systems(eng::Update, eng::systems<careers::on_hud_column_added, careers::show_shift_chip,
                                              careers::wear_uniform>()
                                     .chain());
        add_systems(eng::Last,
                    eng::system("count_changes", [](eng::ResMut<Changes> changes,
                                                   eng::Query<eng::Entity, eng::Changed<eng::ui::Text>> texts,
                                                   eng::Query<eng::Entity, eng::Changed<eng::ui::Node>,
                                                              eng::With<careers::ShiftChip>>
                                                       nodes) {
                        changes->texts += int(texts.count());
                        changes->nodes += int(nodes.count());
                    }));
        collect<feedback::Stamp>();
    }
    Careers& careers() { return *world().resource_mut<Careers>(); }
    Changes& changes() { return *world().resource_mut<Changes>(); }
};

}  // namespace

// The chip shows and updates only when something changes; the uniform stamps once per
// clock-in and the own look comes back once.
TEST(CareersLooks, ChipWritesOnChangeAndTheUniformStampsOncePerShift) {
    LooksWorld app;
    app.world().spawn(hud::HudColumn{});
    app.frames(2);
    EXPECT_TRUE(app.collected<feedback::Stamp>().empty()) << "no stamp off shift on the first frames";
    EXPECT_FALSE(app.world().resource<wardrobe::LookDirty>()->dirty);
    const characters::Look own = app.world().resource<characters::CharacterAssets>()->player_look;
    app.changes() = {};

    careers::Shift shift;
    shift.career = 3;
    app.careers().shift = shift;
    app.frames(1);
    EXPECT_EQ(app.changes().nodes, 1) << "shown";
    EXPECT_EQ(app.changes().texts, 1);
    ASSERT_EQ(app.collected<feedback::Stamp>().size(), 1u);
    EXPECT_EQ(app.collected<feedback::Stamp>()[0].text, "UNIFORM ON: Firefighter");
    const characters::Look worn = app.world().resource<characters::CharacterAssets>()->player_look;
    EXPECT_EQ(worn.shirt, 3u);
    EXPECT_EQ(worn.hat_colour, 1u);
    EXPECT_EQ(worn.hat, 0);
    EXPECT_TRUE(worn.vest);
    EXPECT_TRUE(app.world().resource<wardrobe::LookDirty>()->dirty);
    std::string shown;
    app.world().query<const eng::ui::Text&, const eng::ui::TextColor&, eng::With<careers::ShiftText>>().each(
        [&](const eng::ui::Text& t, const eng::ui::TextColor& c) {
            shown = t.text;
            EXPECT_EQ(c.color, careers::hex_colour(0xFB8C00));
        });
    EXPECT_EQ(shown, "ON SHIFT  Firefighter  call 1/4  $0  (Hose Carrier)");

    app.world().resource_mut<wardrobe::LookDirty>()->dirty = false;
    app.changes() = {};
    app.frames(3);
    EXPECT_EQ(app.changes().texts, 0) << "the same text is not written again";
    EXPECT_EQ(app.changes().nodes, 0);
    EXPECT_EQ(app.collected<feedback::Stamp>().size(), 1u);
    EXPECT_FALSE(app.world().resource<wardrobe::LookDirty>()->dirty);

    app.careers().shift->earned = 45;
    app.frames(1);
    EXPECT_EQ(app.changes().texts, 1);

    app.careers().shift.reset();
    app.changes() = {};
    app.frames(2);
    EXPECT_EQ(app.changes().nodes, 1) << "hidden once";
    EXPECT_EQ(app.changes().texts, 0) << "the text keeps its last value off shift";
    EXPECT_EQ(app.world().resource<characters::CharacterAssets>()->player_look, own) << "own clothes back";
    EXPECT_TRUE(app.world().resource<wardrobe::LookDirty>()->dirty);
    EXPECT_EQ(app.collected<feedback::Stamp>().size(), 1u);
}

// ---- placement ----------------------------------------------------------------------------

namespace {

constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ull;

std::uint64_t mix(std::uint64_t z) { return SplitMix64{z - kGolden}.next_u64(); }
float unit(std::uint64_t z) { return float(mix(z) >> 40) * (1.0f / 16777216.0f); }

// A flat island with one town of radius 200 at the origin, a long straight road through it
// and a runway off to the east.
worldgen::IslandLayout site_layout(std::uint64_t seed = 1337) {
    worldgen::IslandLayout layout = test::flat_layout(1025, 1025, kIslandLevel);
    layout.seed = seed;
    layout.towns.push_back(worldgen::Town{.name = "Middling", .centre = {0.0f, 0.0f}, .radius = 200.0f});
    layout.roads.push_back(test::road({{-300.0f, kIslandLevel, 0.0f}, {300.0f, kIslandLevel, 0.0f}}));
    layout.runway = worldgen::Footprint{{600.0f, 400.0f}, {0.0f, 2.0f}, 400.0f, 40.0f, kIslandLevel};
    return layout;
}

const careers::RoomCheck kNothingInTheWay = [](glm::vec3) { return false; };

}  // namespace

// The first attempt's road, distance and side come from three separate mixes of the state,
// not from one running stream: a seed's first workplace lies where the scheme says.
TEST(CareersSites, TheSameSeedGivesTheSamePadsFromTheDrawScheme) {
    for (const std::uint64_t seed : {1ull, 1337ull, 0xDEADBEEFull}) {
        const worldgen::IslandLayout layout = site_layout(seed);
        const careers::SitePlan a = careers::plan_job_sites(layout, kNothingInTheWay);
        const careers::SitePlan b = careers::plan_job_sites(layout, kNothingInTheWay);
        ASSERT_EQ(a.placed.size(), 11u) << seed;
        for (std::size_t i = 0; i < a.placed.size(); ++i) EXPECT_EQ(a.placed[i].site.pad, b.placed[i].site.pad);

        // Replay career 0's attempts by the scheme.
        std::uint64_t s = seed ^ 0x9E3779B97F8052F7ull;
        std::optional<glm::vec3> expect;
        for (int i = 0; i < 160 && !expect; ++i) {
            s += 2 * kGolden;
            const float x = -300.0f + 8.0f + unit(s) * (600.0f - 16.0f);
            if (std::abs(x) > (i < 80 ? 120.0f : 220.0f)) continue;
            s += 3 * kGolden;
            const float side = unit(s) < 0.5f ? 1.0f : -1.0f;
            expect = glm::vec3(x, kIslandLevel, side * 7.6f);
        }
        ASSERT_TRUE(expect);
        const JobSite& first = a.placed[0].site;
        EXPECT_NEAR(first.pad.x, expect->x, 1e-3f) << seed;
        EXPECT_EQ(first.pad.z, expect->z) << seed;
        EXPECT_NEAR(first.vehicle_spot.z, expect->z > 0 ? 1.8f : -1.8f, 1e-5f) << "the lane nearer the workplace";
        EXPECT_EQ(first.vehicle_spot.y, kIslandLevel);
        EXPECT_NEAR(first.vehicle_yaw, -std::numbers::pi_v<float> / 2.0f, 1e-5f) << "facing along +x";
        for (std::size_t i = 0; i < a.placed.size(); ++i)
            for (std::size_t j = i + 1; j < a.placed.size(); ++j)
                if (a.placed[i].site.career != 9 && a.placed[j].site.career != 9) {
                    EXPECT_GE(glm::distance(a.placed[i].site.pad, a.placed[j].site.pad), 25.0f);
                }
    }
}

TEST(CareersSites, FarPointsAreAcceptedOnlyFromTheEightiethAttempt) {
    worldgen::IslandLayout layout = site_layout();
    layout.towns[0].radius = 100.0f;
    // Every point of the road lies between 0.6 and 1.1 of the radius from the centre.
    layout.roads = {test::road({{-40.0f, kIslandLevel, 75.0f}, {40.0f, kIslandLevel, 75.0f}})};
    const careers::SitePlan plan = careers::plan_job_sites(layout, kNothingInTheWay);
    ASSERT_FALSE(plan.placed.empty());
    EXPECT_EQ(plan.placed[0].site.career, 0);
    EXPECT_GT(plan.attempts[0], 80u);
}

TEST(CareersSites, RoadGroundIsRefusedAndThePilotNeedsNoRoad) {
    worldgen::IslandLayout layout = site_layout();
    std::fill(layout.ground_kinds.begin(), layout.ground_kinds.end(), worldgen::GroundKind::Road);
    const careers::SitePlan plan = careers::plan_job_sites(layout, kNothingInTheWay);
    ASSERT_EQ(plan.placed.size(), 1u);
    const JobSite& crew = plan.placed[0].site;
    EXPECT_EQ(crew.career, careers::kPilot);
    EXPECT_EQ(plan.missing.size(), 10u);
    EXPECT_EQ(plan.attempts[0], 160u);
    // The first candidate: 225 m back from the centre, on the +q side, W/2 + 14 off the axis.
    EXPECT_NEAR(crew.pad.x, 600.0f - 34.0f, 1e-3f);
    EXPECT_NEAR(crew.pad.z, 400.0f - 225.0f, 1e-3f);
    EXPECT_NEAR(crew.vehicle_spot.z, 400.0f - 200.0f + 40.0f, 1e-3f) << "40 m down from the runway's start";
    EXPECT_NEAR(plan.placed[0].out.x, -1.0f, 1e-6f);

    layout.runway.axis = {0.0f, 0.0f};
    const careers::SitePlan zero = careers::plan_job_sites(layout, kNothingInTheWay);
    ASSERT_EQ(zero.placed.size(), 1u) << "a runway without direction runs along +z";
}

TEST(CareersSites, ShortOrFarRoadsGiveUpAtOnceAndGapsKeepCareerOrder) {
    worldgen::IslandLayout layout = site_layout();
    layout.roads = {test::road({{-12.0f, kIslandLevel, 0.0f}, {12.0f, kIslandLevel, 0.0f}}),
                    test::road({{-300.0f, kIslandLevel, 170.0f}, {300.0f, kIslandLevel, 170.0f}})};
    const careers::SitePlan none = careers::plan_job_sites(layout, kNothingInTheWay);
    for (std::uint8_t k = 0; k < 11; ++k) EXPECT_EQ(none.attempts[k], 0u) << int(k);
    EXPECT_EQ(none.missing.size(), 10u);

    // A second town without roads: the careers it gets (odd ones) are missing.
    layout = site_layout();
    layout.towns.push_back(worldgen::Town{.name = "Nowhere", .centre = {-800.0f, -800.0f}, .radius = 100.0f});
    const careers::SitePlan gaps = careers::plan_job_sites(layout, kNothingInTheWay);
    std::vector<int> got;
    for (const careers::PlacedSite& p : gaps.placed) got.push_back(p.site.career);
    EXPECT_EQ(got, (std::vector<int>{0, 2, 4, 6, 8, 9, 10}));
    EXPECT_EQ(gaps.missing, (std::vector<std::uint8_t>{1, 3, 5, 7}));

    // Something in the way everywhere: nothing stands, and the overlap is asked last.
    int asked = 0;
    const careers::SitePlan blocked = careers::plan_job_sites(site_layout(), [&](glm::vec3 centre) {
        ++asked;
        EXPECT_NEAR(centre.y, kIslandLevel + 1.7f, 1e-5f);
        return true;
    });
    EXPECT_TRUE(blocked.placed.empty());
    EXPECT_GT(asked, 0);
}

TEST(CareersSites, EverySignHasItsEmblemOnTheBoardsFront) {
    const std::size_t bare = careers::sign_mesh(200).positions.size();
    EXPECT_EQ(bare, 4u * 24u) << "posts, board and stripe";
    for (std::uint8_t k = 0; k < careers::kCareerCount; ++k) {
        const meshgen::MeshBuilder m = careers::sign_mesh(k);
        EXPECT_GT(m.positions.size(), bare) << int(k);
        EXPECT_EQ(m.normals.size(), m.positions.size());
        EXPECT_EQ(m.colours.size(), m.positions.size());
        EXPECT_EQ(m.indices.size() % 3, 0u);
        float z = 0.0f;
        for (std::size_t i = bare; i < m.positions.size(); ++i) {
            const glm::vec3 p = m.positions[i];
            z += p.z;
            EXPECT_TRUE(std::isfinite(p.z) && std::abs(p.x) <= 1.6f && p.y >= 2.35f && p.y <= 3.45f)
                << "career " << int(k) << " vertex " << i << " at " << p.x << ", " << p.y;
        }
        EXPECT_GT(z / float(m.positions.size() - bare), 0.08f) << "career " << int(k) << ": in front of the board";
    }
}

// ---- clocking in and out ------------------------------------------------------------------

namespace {

struct ShiftWorld : test::HeadlessApp {
    explicit ShiftWorld(worldgen::IslandLayout layout = site_layout(), bool driver_check = true) {
        in_state(common::AppState::Playing);
        with_shared_messages();
        with_key_and_mouse_state();
        add_plugins(eng::TransformPlugin{});
        entry::add_game_physics(*this);
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        add_plugins(vehicles::VehiclePlugin{});
        init_resource<common::UiFocus>();
        init_resource<camera::CamRig>();
        init_resource<economy::Stats>();
        init_resource<fires::Fires>();
        init_resource<tasks::Tasks>();
        init_resource<Careers>();
        init_resource<mending::Mending>();
        init_resource<terrain::TerrainEdits>();
        add_message<terrain::DeformTerrain>();
        add_message<careers::JobRequest>().add_message<feedback::Stamp>().add_message<npc::Say>().add_message<economy::Earn>();
        insert_resource(std::move(layout));
        add_systems(eng::Startup, eng::systems<characters::build_character_assets>());
        add_systems(eng::Update, eng::systems<careers::clock_in_out, careers::dispatch_call_out>().chain());
        if (driver_check) add_systems(eng::PostUpdate, eng::systems<player::check_driver>());
        collect<common::Notify>();
        collect<common::PlaySfx>();
        collect<feedback::Stamp>();
        collect<economy::Earn>();
        world().spawn(eng::Collider::cuboid(4000.0f, 1.0f, 4000.0f), eng::RigidBody::Static,
                      eng::Transform::from_xyz(0.0f, kIslandLevel - 0.5f, 0.0f));
        const eng::Transform at = eng::Transform::from_xyz(0.0f, kIslandLevel + 0.9f, 20.0f);
        body = world().spawn(at, eng::GlobalTransform{at.matrix()}, player::Player{});
        player::PlayerState state;
        state.body = body;
        insert_resource(state);
        frames(1);
    }
    Careers& careers() { return *world().resource_mut<Careers>(); }
    player::PlayerState& player() { return *world().resource_mut<player::PlayerState>(); }
    std::vector<common::Notify>& notices() { return collected<common::Notify>(); }
    void request(std::uint8_t career) { world().write_message(careers::JobRequest{career}); }
    void press_g() {
        keys().press(eng::KeyCode::KeyG);
        frames(1);
        keys().release(eng::KeyCode::KeyG);
        keys().clear();
    }
    void stand_at(glm::vec3 at) {
        world().get_mut<eng::Transform>(body)->translation = at;
        frames(1);  // the global transform follows
    }
    void forget() {
        collected<common::Notify>().clear();
        collected<feedback::Stamp>().clear();
        collected<common::PlaySfx>().clear();
        collected<economy::Earn>().clear();
    }
    Entity body;
};

JobSite pad_at(std::uint8_t career, glm::vec3 pad) {
    JobSite s;
    s.career = career;
    s.pad = pad;
    s.vehicle_spot = pad + glm::vec3(0.0f, 0.0f, -8.0f);
    s.vehicle_yaw = 1.0f;
    return s;
}

}  // namespace

TEST(CareersClocking, RequestsInOneFrame) {
    ShiftWorld app;
    const std::uint64_t draws = app.careers().draws;
    app.request(2);
    app.request(0);
    app.frames(1);
    ASSERT_TRUE(app.careers().shift);
    EXPECT_EQ(app.careers().shift->career, 0) << "the later request wins";
    EXPECT_EQ(app.careers().draws, draws + 2) << "one for the vehicle, one for the dispatch's frame";
    EXPECT_EQ(texts(app.notices())[0], "ON SHIFT: Paramedic");
    EXPECT_EQ(app.collected<feedback::Stamp>()[0].text, "CLOCKED IN: Paramedic");
    const Entity van = app.careers().shift->vehicle;

    app.forget();
    app.request(4);
    app.frames(1);
    EXPECT_TRUE(has_text(app.notices(), "YOU'RE ALREADY ON SHIFT (Paramedic). END THAT ONE FIRST (L)."));
    EXPECT_EQ(app.careers().shift->career, 0);

    app.forget();
    app.request(careers::JobRequest::kEndShift);
    app.request(5);
    app.frames(1);
    EXPECT_TRUE(has_text(app.notices(), "CLOCKED OUT. SEE YOU TOMORROW. OR NOT."));
    ASSERT_TRUE(app.careers().shift);
    EXPECT_EQ(app.careers().shift->career, 5) << "clocked out, then in again";
    ASSERT_TRUE(app.world().get<careers::WorkVehicle>(van));
    EXPECT_TRUE(app.world().get<careers::WorkVehicle>(van)->left) << "the old van is left for the clean-up";

    app.forget();
    app.request(11);
    {
        eng::LogCapture log;
        app.frames(1);
        EXPECT_TRUE(log.contains(eng::LogLevel::Warn, "career 11"));
    }
    EXPECT_EQ(app.careers().shift->career, 5) << "11 is no career";
    EXPECT_TRUE(app.notices().empty());

    app.request(careers::JobRequest::kEndShift);
    app.frames(1);
    app.forget();
    app.request(careers::JobRequest::kEndShift);
    app.frames(1);
    EXPECT_TRUE(app.notices().empty()) << "clocking out off shift says nothing";
    EXPECT_TRUE(app.collected<common::PlaySfx>().empty());
}

TEST(CareersClocking, GReachesPadsWithinThreeMetresOnFootAndSevenInAVehicle) {
    ShiftWorld app;
    const glm::vec3 pad{0.0f, kIslandLevel + 0.9f, 50.0f};
    app.careers().sites = {pad_at(7, {100.0f, kIslandLevel, 100.0f}), pad_at(3, pad)};

    app.stand_at(pad + glm::vec3(3.0f, 0.0f, 0.0f));
    app.press_g();
    EXPECT_FALSE(app.careers().shift) << "3.0 m is out of reach";
    app.stand_at(pad + glm::vec3(2.9f, 0.0f, 0.0f));
    app.world().resource_mut<common::UiFocus>()->ui_open = true;
    app.press_g();
    EXPECT_FALSE(app.careers().shift) << "a screen holds the keys";
    app.world().resource_mut<common::UiFocus>()->ui_open = false;
    app.press_g();
    ASSERT_TRUE(app.careers().shift);
    EXPECT_EQ(app.careers().shift->career, 3);
    EXPECT_TRUE(app.world().resource<fires::Fires>()->player_on_duty) << "the town brigade stands down";
    app.frames(1);
    EXPECT_TRUE(app.careers().shift->boarded);
    const Entity truck = app.careers().shift->vehicle;
    EXPECT_EQ(app.player().vehicle, truck);
    const glm::vec3 spot = app.world().get<eng::Transform>(truck)->translation;
    EXPECT_NEAR(spot.z, 42.0f, 0.5f) << "at the workplace's own spot";

    // In the truck: 6.9 m from the other pad is another job; 7.0 m is nothing.
    const float high = kIslandLevel + 3.0f;  // the truck's centre, falling from there no more than millimetres
    app.careers().sites.push_back(pad_at(1, {0.0f, high, -50.0f}));
    app.forget();
    const auto drive_to = [&](glm::vec3 at) {
        app.world().get_mut<eng::Transform>(truck)->translation = at;
        app.world().get_mut<eng::Position>(truck)->value = at;
        app.world().get_mut<eng::LinearVelocity>(truck)->value = glm::vec3(0.0f);
        app.world().get_mut<eng::AngularVelocity>(truck)->value = glm::vec3(0.0f);
        app.frames(1);
    };
    drive_to({7.0f, high, -50.0f});
    app.press_g();
    EXPECT_TRUE(app.notices().empty());
    drive_to({6.9f, high, -50.0f});
    app.press_g();
    EXPECT_TRUE(has_text(app.notices(), "YOU'RE ALREADY ON SHIFT (Firefighter). ONE JOB AT A TIME."));

    drive_to(pad);
    app.press_g();
    EXPECT_FALSE(app.careers().shift) << "G at the shift's own pad clocks out";
    EXPECT_FALSE(app.world().resource<fires::Fires>()->player_on_duty);
    app.forget();
    app.press_g();
    EXPECT_TRUE(has_text(app.notices(), "PARK AND WALK IN. PROFESSIONALISM. (OR PICK A JOB FROM THE JOBS SCREEN: L)"));
    EXPECT_FALSE(app.careers().shift);
}

TEST(CareersClocking, ARequestedVehicleComesToTheNearestRoadOrThePlayersRight) {
    worldgen::IslandLayout layout;
    layout.roads = {test::road({{-100.0f, 2.0f, 80.0f}, {100.0f, 2.0f, 80.0f}}),
                    test::road({{-100.0f, 2.0f, 81.0f}, {100.0f, 2.0f, 81.0f}}, 7.0f)};
    const glm::vec3 north{0.0f, 0.0f, -1.0f};
    careers::VehicleSpot spot = careers::request_spot(layout, {0.0f, 0.0f, 0.0f}, north, 0, {});
    EXPECT_NEAR(spot.at.z, 80.0f + 2.3f, 1e-4f) << "exactly 80 m still counts; the right-hand lane";
    EXPECT_EQ(spot.at.y, 2.0f);
    EXPECT_NEAR(spot.yaw, -std::numbers::pi_v<float> / 2.0f, 1e-5f);

    spot = careers::request_spot(layout, {0.0f, 0.0f, -0.5f}, north, 0, {});
    EXPECT_NEAR(spot.at.x, 3.5f, 1e-5f) << "80.5 m: no road, to the player's right";
    EXPECT_EQ(spot.at.z, -0.5f);
    EXPECT_EQ(spot.yaw, 0.0f);
    spot = careers::request_spot(layout, {0.0f, 0.0f, -0.5f}, glm::vec3(0.0f), 0, {});
    EXPECT_EQ(spot.at, glm::vec3(3.5f, 0.0f, -0.5f));

    layout.roads = {test::road({{0.0f, 0.0f, 10.0f}, {6.0f, 0.0f, 10.0f}})};
    spot = careers::request_spot(layout, {0.0f, 0.0f, 0.0f}, north, 0, {});
    EXPECT_NEAR(spot.at.x, 4.0f, 1e-5f) << "a 6 m road gives s = 4";

    const std::vector<JobSite> sites{pad_at(0, {1, 0, 1}), pad_at(9, {900.0f, 0.0f, 900.0f})};
    spot = careers::request_spot(layout, {0.0f, 0.0f, 0.0f}, north, careers::kPilot, sites);
    EXPECT_EQ(spot.at, sites[1].vehicle_spot) << "the plane always comes out at the crew room";
    EXPECT_EQ(spot.yaw, 1.0f);
}

TEST(CareersClocking, TheOldCarIsLetGoInTheFrameThePlayerBoards) {
    ShiftWorld app;
    eng::CommandQueue queue;
    Entity car;
    {
        eng::Commands commands(app.world(), queue);
        car = vehicles::spawn_vehicle(commands, *app.world().resource<vehicles::VehicleModelCache>(),
                                      *app.world().resource_mut<eng::Assets<eng::Mesh>>(),
                                      *app.world().resource_mut<eng::Assets<eng::StandardMaterial>>(),
                                      vehicles::VehicleKind::BeigeSedan, {0.0f, kIslandLevel + 1.0f, 30.0f}, 0.0f,
                                      std::nullopt, vehicles::kPlayer, 9);
    }
    queue.apply(app.world());
    app.world().despawn(app.body);
    app.player().body.reset();
    app.player().vehicle = car;
    app.frames(2);

    eng::LogCapture log;
    app.request(6);
    app.frames(1);
    EXPECT_EQ(app.world().get<vehicles::Vehicle>(car)->controller, vehicles::kPlayer) << "kept until boarding";
    app.frames(1);
    ASSERT_TRUE(app.careers().shift && app.careers().shift->boarded);
    EXPECT_EQ(app.player().vehicle, app.careers().shift->vehicle);
    EXPECT_EQ(app.player().last_vehicle, car);
    EXPECT_EQ(app.world().get<vehicles::Vehicle>(car)->controller, vehicles::kNobody);
    EXPECT_EQ(app.world().get<vehicles::Vehicle>(app.careers().shift->vehicle)->controller, vehicles::kPlayer);
    app.frames(2);
    for (const eng::LogRecord& r : log.records()) EXPECT_NE(r.level, eng::LogLevel::Warn) << r.text;
}

// ---- dispatch -----------------------------------------------------------------------------

TEST(CareersDispatch, TheFirstCallComesOneAndAHalfSecondsAfterBoarding) {
    ShiftWorld app(site_layout(), false);
    app.request(0);
    app.frames(2);
    ASSERT_TRUE(app.careers().shift->boarded);
    const float waiting = app.careers().shift->next_call;
    EXPECT_LT(waiting, 1.5f) << "the countdown starts on the boarding frame";

    // Without a transform for the player's entity nothing counts down, not even the draws.
    const Entity van = *app.player().vehicle;
    app.player().vehicle = app.world().spawn(eng::Name{"nothing to stand on"});
    const std::uint64_t draws = app.careers().draws;
    app.frames(5);
    EXPECT_EQ(app.careers().shift->next_call, waiting);
    EXPECT_EQ(app.careers().draws, draws);
    app.player().vehicle = van;

    int frames = 0;
    while (!app.careers().shift->call && frames < 200) {
        app.frames(1);
        ++frames;
    }
    EXPECT_NEAR(float(frames) * 0.016f, waiting, 0.02f);
    ASSERT_TRUE(app.careers().shift->call);
    const auto& pickup = std::get<careers::Pickup>(*app.careers().shift->call);
    EXPECT_TRUE(has_text(app.notices(), "DISPATCH: Call-out #1: a casualty"));
    const tasks::Task& task = app.world().resource<tasks::Tasks>()->tasks.back();
    EXPECT_EQ(task.title, "Call-out #1: a casualty");
    EXPECT_EQ(task.label, "Job");
    EXPECT_EQ(task.reward, 45);
    EXPECT_EQ(task.radius, 6.0f);
    EXPECT_EQ(task.kind, tasks::code(tasks::TaskKind::Job));
    EXPECT_EQ(app.careers().shift->task_id, task.id);
    EXPECT_TRUE(app.careers().shift->task_live);
    ASSERT_TRUE(task.target);
    EXPECT_EQ(pickup.drop_at, *task.target) << "no hospital: dropped where picked up";
    const glm::vec3 van_at = app.world().get<eng::Transform>(van)->translation;
    EXPECT_GE(glm::distance(glm::vec2(task.target->x, task.target->z), glm::vec2(van_at.x, van_at.z)), 150.0f - 5.6f);
    app.frames(1);
    EXPECT_TRUE(app.world().get<careers::Patient>(pickup.person));
    EXPECT_TRUE(app.world().get<characters::Ragdoll>(pickup.person)) << "the casualty lies down";
}

TEST(CareersDispatch, AFullShiftEndsWithTheBonus) {
    ShiftWorld app;
    app.request(0);
    app.frames(2);
    careers::Shift& shift = *app.careers().shift;
    shift.calls = 4;
    shift.earned = 200;
    shift.next_call = 0.0f;
    app.forget();
    app.frames(1);
    EXPECT_FALSE(app.careers().shift);
    ASSERT_EQ(app.collected<economy::Earn>().size(), 1u);
    EXPECT_EQ(app.collected<economy::Earn>()[0].amount, 60);
    EXPECT_EQ(app.collected<economy::Earn>()[0].reason, "SHIFT BONUS");
    ASSERT_EQ(app.collected<feedback::Stamp>().size(), 1u);
    EXPECT_EQ(app.collected<feedback::Stamp>()[0].text, "SHIFT DONE: $260");
    EXPECT_TRUE(has_text(app.notices(), "SHIFT OVER: 4 CALLS, $260"));
    EXPECT_EQ(app.world().resource<economy::Stats>()->shifts, 1u);
}

TEST(CareersDispatch, SpeedersAreOrdinaryTrafficFrom120To520Metres) {
    struct Case {
        const char* why;
        std::uint8_t controller;
        vehicles::VehicleKind kind;
        bool wrecked, abandoned;
        float distance;
        bool taken;
    };
    using K = vehicles::VehicleKind;
    const std::uint8_t npc = vehicles::kNonPlayer;
    for (const Case& c : {Case{"120 m is in", npc, K::BeigeSedan, false, false, 120.0f, true},
                          Case{"119.9 m is too near", npc, K::BeigeSedan, false, false, 119.9f, false},
                          Case{"519.9 m is in", npc, K::BeigeSedan, false, false, 519.9f, true},
                          Case{"520 m is too far", npc, K::BeigeSedan, false, false, 520.0f, false},
                          Case{"a wreck", npc, K::BeigeSedan, true, false, 300.0f, false},
                          Case{"a police car", npc, K::PoliceCruiser, false, false, 300.0f, false},
                          Case{"nobody at the wheel", npc, K::BeigeSedan, false, true, 300.0f, false},
                          Case{"a parked car", vehicles::kNobody, K::BeigeSedan, false, false, 300.0f, false}}) {
        vehicles::Vehicle v;
        v.controller = c.controller;
        v.kind = c.kind;
        v.wrecked = c.wrecked;
        npc::TrafficAi ai;
        ai.abandoned = c.abandoned;
        EXPECT_EQ(careers::speeder_candidate(v, ai, c.distance), c.taken) << c.why;
    }
}

TEST(CareersDispatch, ThePeopleCallOuts) {
    worldgen::IslandLayout layout = site_layout();
    // A second town 600 m north with a pavement street through its middle.
    layout.towns.push_back(worldgen::Town{.name = "Upper Dorvel", .centre = {0.0f, -600.0f}, .radius = 100.0f,
                                          .base_height = kIslandLevel});
    layout.roads.push_back(test::road({{-60.0f, kIslandLevel, -600.0f}, {60.0f, kIslandLevel, -600.0f}}, 4.0f, true));
    ShiftWorld app(std::move(layout));
    app.request(0);
    app.frames(30);  // boarded, and the van has settled on the ground
    const Entity van = app.careers().shift->vehicle;
    const glm::vec3 at = app.world().get<eng::GlobalTransform>(van)->translation();
    // Traffic along the road: only the car at 300 m may be told to speed.
    std::vector<Entity> cars;
    for (const float d : {100.0f, 300.0f, 540.0f}) {
        vehicles::Vehicle v;
        v.controller = vehicles::kNonPlayer;
        const eng::Transform t = eng::Transform::from_translation(at + glm::vec3(0.0f, 0.0f, d));
        cars.push_back(app.world().spawn(std::move(v), npc::TrafficAi{}, t, eng::GlobalTransform{t.matrix()}));
    }

    struct Case {
        std::uint8_t career;
        std::string title;
    };
    for (const Case& c : {Case{4, "Speeder #1"}, Case{5, "Next stop: Upper Dorvel"}, Case{1, "Hot day in Upper Dorvel"},
                          Case{2, "Fare #1: pick them up"}, Case{7, ""}}) {
        careers::Shift& shift = *app.careers().shift;
        shift.career = c.career;
        shift.call.reset();
        shift.task_live = false;
        shift.next_call = 0.0f;
        app.forget();
        app.frames(1);
        if (c.title.empty()) {
            EXPECT_FALSE(app.careers().shift->call) << "no crop ground on this island";
            EXPECT_EQ(app.careers().shift->next_call, 2.0f);
            continue;
        }
        ASSERT_TRUE(app.careers().shift->call) << c.title;
        EXPECT_TRUE(has_text(app.notices(), "DISPATCH: " + c.title));
        const tasks::Task& task = app.world().resource<tasks::Tasks>()->tasks.back();
        EXPECT_EQ(task.title, c.title);
        EXPECT_EQ(app.careers().shift->task_id, task.id);
        const careers::CallOut& call = *app.careers().shift->call;
        if (c.career == 4) {
            EXPECT_EQ(std::get<careers::Pursuit>(call).car, cars[1]);
            EXPECT_EQ(app.world().get<npc::TrafficAi>(cars[1])->cruise_speed, 26.0f);
            app.frames(1);
            EXPECT_TRUE(app.world().get<careers::Speeder>(cars[1]));
            EXPECT_EQ(task.reward, 0);
        } else if (c.career == 5) {
            const auto& bus = std::get<careers::BusStop>(call);
            EXPECT_GE(bus.waiting.size(), 2u);
            EXPECT_LE(bus.waiting.size(), 4u);
            EXPECT_EQ(task.description, std::to_string(bus.waiting.size()) +
                                            " people waiting in Upper Dorvel. Pull up at the stop.");
            app.frames(1);
            std::size_t riders = 0;
            app.world().query<const careers::Rider&>().each([&](const careers::Rider&) { ++riders; });
            EXPECT_EQ(riders, bus.waiting.size());
            EXPECT_EQ(task.radius, 9.0f);
        } else if (c.career == 1) {
            const auto& cone = std::get<careers::IceCream>(call);
            EXPECT_EQ(cone.town, 1u) << "never the town the player stands in";
            EXPECT_EQ(task.goal, float(cone.quota));
            EXPECT_EQ(task.reward, careers::whole_dollars(1.5f * (41.0f + 7.0f * float(cone.quota - 3))));
            EXPECT_EQ(task.radius, 50.0f);
        } else {
            EXPECT_TRUE(std::get<careers::Pickup>(call).person != Entity{});
            EXPECT_EQ(task.reward, 35);
        }
    }
}

TEST(CareersDispatch, ThePlaceCallOuts) {
    worldgen::IslandLayout layout = site_layout();
    layout.towns.push_back(worldgen::Town{.name = "Upper Dorvel", .centre = {0.0f, -600.0f}, .radius = 100.0f,
                                          .base_height = kIslandLevel});
    // A house whose door, beside the road in front of it, is about 440 m from the van.
    layout.roads.push_back(test::road({{-100.0f, kIslandLevel, -446.5f}, {100.0f, kIslandLevel, -446.5f}}, 4.0f));
    layout.lots.push_back(worldgen::Lot{{0.0f, -426.5f}, {10.0f, 10.0f}, 1, 0.0f, worldgen::BuildingKind::House});
    layout.footprints.push_back(worldgen::Footprint{{-900.0f, -900.0f}, {1.0f, 0.0f}, 500.0f, 40.0f, kIslandLevel});
    layout.occupancy.assign(layout.grid_width * layout.grid_rows, 1);  // laid-out ground: craters can be on roads
    ShiftWorld app(std::move(layout));
    app.request(0);
    app.frames(30);
    {
        // Square the house up with where the van has come to rest: its door 440 m due north.
        const glm::vec3 van = app.world().get<eng::GlobalTransform>(app.careers().shift->vehicle)->translation();
        worldgen::IslandLayout& l = *app.world().resource_mut<worldgen::IslandLayout>();
        for (glm::vec3& p : l.roads.back().points) p = {p.x + van.x, p.y, van.z - 446.5f};
        l.lots.back().centre = {van.x, van.z - 426.5f};
    }
    struct Case {
        std::uint8_t career;
        std::string title;  // empty: nothing found, ask again in 2 s
        bool crater = false;  // an old crater 250 m off on the road
    };
    for (const Case& c : {Case{careers::kPizza, "Pizza #1 to Upper Dorvel: 70 s"},
                          Case{careers::kPilot, "Flight #1 to Dorvel Intercontinental"},
                          Case{careers::kFirefighter, ""},
                          Case{careers::kRoadCrew, "Hole #1: near Middling", true},
                          Case{careers::kRoadCrew, "Hole #1: near "}}) {
        careers::Shift& shift = *app.careers().shift;
        shift.career = c.career;
        shift.call.reset();
        shift.task_live = false;
        shift.next_call = 0.0f;
        app.world().resource_mut<mending::Mending>()->claimed.reset();
        app.world().resource_mut<terrain::TerrainEdits>()->craters.clear();
        const terrain::Crater old{{250.0f, kIslandLevel, 0.0f}, 3.0f, 1.2f};
        if (c.crater) app.world().resource_mut<terrain::TerrainEdits>()->craters.push_back(old);
        app.forget();
        app.frames(1);
        if (c.title.empty()) {
            EXPECT_FALSE(app.careers().shift->call) << "no trees to light";
            EXPECT_EQ(app.careers().shift->next_call, 2.0f);
            continue;
        }
        ASSERT_TRUE(app.careers().shift->call) << c.title;
        const tasks::Task& task = app.world().resource<tasks::Tasks>()->tasks.back();
        EXPECT_TRUE(task.title.starts_with(c.title)) << task.title;
        EXPECT_TRUE(has_text(app.notices(), "DISPATCH: " + task.title));
        const careers::CallOut& call = *app.careers().shift->call;
        if (c.career == careers::kPizza) {
            EXPECT_NEAR(std::get<careers::Pizza>(call).limit, 70.0f, 0.05f);
            EXPECT_EQ(task.reward, careers::whole_dollars(1.5f * 25.0f));
        } else if (c.career == careers::kPilot) {
            EXPECT_EQ(std::get<careers::FlightLeg>(call).airport, 1u) << "the first runway of the list";
            EXPECT_EQ(task.radius, 250.0f);
        } else {
            const auto& hole = std::get<careers::Pothole>(call);
            const terrain::Crater mine{hole.at, hole.radius, hole.depth};
            EXPECT_EQ(app.world().resource<mending::Mending>()->claimed, mine) << "claimed with the dispatch";
            EXPECT_EQ(task.goal, 6.0f);
            EXPECT_EQ(task.radius, hole.radius + 2.5f);
            if (c.crater) {
                EXPECT_EQ(mine, old) << "an old crater in range comes first";
                EXPECT_EQ(task.description,
                          "A crater in the road. Park, get out, and stand in it: you'll shovel it full.");
            } else {
                EXPECT_EQ(hole.radius, 2.6f);
                EXPECT_EQ(hole.depth, 1.0f);
                EXPECT_TRUE(hole.at.z == 0.0f || hole.at.z == app.world().resource<worldgen::IslandLayout>()->roads.back().points[0].z)
                    << "on a road's centre line";
                EXPECT_TRUE(task.description.starts_with("A pothole in the road."));
            }
        }
    }
}

TEST(CareersDispatch, PostingMakesRoomButSparesPostedKinds) {
    ShiftWorld app;
    tasks::Tasks& list = *app.world().resource_mut<tasks::Tasks>();
    const auto ordinary = [](std::uint32_t id, float progress, std::uint8_t kind) {
        tasks::Task t;
        t.id = id;
        t.progress = progress;
        t.goal = 1.0f;
        t.kind = kind;
        return t;
    };
    list.tasks = {ordinary(0, 0.35f, 6), ordinary(1, 0.1f, 7), ordinary(2, 0.0f, 8), ordinary(3, 0.0f, 9)};
    list.next_id = 4;
    {
        Direct d(app.world());
        const std::uint32_t id = careers::post_job_task(list, d.commands, "A", "a", 1, glm::vec3(0.0f), 6.0f, 1.0f);
        EXPECT_EQ(id, 4u);
    }
    std::vector<std::uint32_t> ids;
    for (const tasks::Task& t : list.tasks) ids.push_back(t.id);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{0, 2, 3, 4}));

    list.tasks = {ordinary(0, 0.0f, 27), ordinary(1, 0.0f, 28), ordinary(2, 0.0f, 29), ordinary(3, 0.0f, 29)};
    {
        Direct d(app.world());
        careers::post_job_task(list, d.commands, "B", "b", 1, glm::vec3(0.0f), 6.0f, 1.0f);
    }
    EXPECT_EQ(list.tasks.size(), 5u) << "fares, errands and jobs are never trimmed";
}

TEST(CareersDispatch, RoadsideSpotsKeepOffShortRoadsPortalsAndTheNearBand) {
    worldgen::IslandLayout layout = test::flat_layout(1025, 1025, kIslandLevel);
    layout.roads = {test::road({{0.0f, kIslandLevel, 0.0f}, {19.9f, kIslandLevel, 0.0f}}), worldgen::Road{}};
    SplitMix64 rng{7};
    EXPECT_FALSE(careers::roadside_spot(layout, rng, 0.0f, 0.0f, 0.0f, 1e9f)) << "roads under 20 m are no use";
    EXPECT_FALSE(careers::roadside_spot(worldgen::IslandLayout{}, rng, 0.0f, 0.0f, 0.0f, 1e9f)) << "no roads";

    layout.roads = {test::road({{-600.0f, kIslandLevel, 0.0f}, {600.0f, kIslandLevel, 0.0f}})};
    for (std::uint64_t seed = 0; seed < 40; ++seed) {
        SplitMix64 r{seed};
        const std::optional<glm::vec3> spot = careers::roadside_spot(layout, r, 0.0f, 0.0f, 150.0f, 500.0f);
        ASSERT_TRUE(spot) << seed;
        EXPECT_GE(std::abs(spot->x), 150.0f);
        EXPECT_LT(std::abs(spot->x), 500.0f);
        EXPECT_NEAR(std::abs(spot->z), 5.6f, 1e-4f) << "beside the road, half width + 1.6";
        EXPECT_EQ(spot->y, kIslandLevel);
    }
    // A tunnel mouth at each end of the band: its portal zone rules the spots out.
    layout.roads = {test::road({{150.0f, kIslandLevel, 0.0f}, {190.0f, kIslandLevel, 0.0f}})};
    layout.tunnels = {worldgen::Tunnel{{170.0f, kIslandLevel, 0.0f}, {400.0f, kIslandLevel, 0.0f}, 5.0f, 6.0f}};
    SplitMix64 r{3};
    EXPECT_FALSE(careers::roadside_spot(layout, r, 0.0f, 0.0f, 0.0f, 1e9f));
    layout.tunnels.clear();
    layout.heights.assign(layout.heights.size(), 0.2f);
    EXPECT_FALSE(careers::roadside_spot(layout, r, 0.0f, 0.0f, 0.0f, 1e9f)) << "not in the sea";
}

// ---- finishing ----------------------------------------------------------------------------

TEST(CareersFinishing, SuccessesPayAndPromoteFailuresOnlyCount) {
    ShiftWorld app;
    tasks::Tasks& list = *app.world().resource_mut<tasks::Tasks>();
    economy::Stats& stats = *app.world().resource_mut<economy::Stats>();
    stats.jobmedic = 3;
    careers::Shift shift;
    const auto post = [&] {
        Direct d(app.world());
        shift.task_id = careers::post_job_task(list, d.commands, "Call", "c", 45, glm::vec3(0.0f), 6.0f, 1.0f);
        shift.task_live = true;
        shift.call = careers::Pickup{};
    };
    const auto finish = [&](std::uint8_t outcome, std::int64_t pay) {
        Direct d(app.world());
        auto stamps = d.writer<feedback::Stamp>();
        auto notices = d.writer<common::Notify>();
        careers::finish_call_out(list, d.commands, shift, stats, outcome, pay, stamps, notices);
    };

    post();
    app.forget();
    finish(careers::kSucceeded, 80);
    app.frames(1);
    EXPECT_EQ(stats.jobmedic, 4u);
    EXPECT_EQ(shift.calls, 1u);
    EXPECT_EQ(shift.earned, 80);
    EXPECT_FALSE(shift.call);
    EXPECT_EQ(shift.next_call, 3.0f);
    EXPECT_EQ(list.tasks.back().reward, 80);
    EXPECT_EQ(list.tasks.back().progress, list.tasks.back().goal);
    ASSERT_EQ(app.collected<feedback::Stamp>().size(), 1u);
    EXPECT_EQ(app.collected<feedback::Stamp>()[0].text, "PROMOTED: Paramedic");
    EXPECT_TRUE(has_text(app.notices(), "PROMOTED TO Paramedic (PAY +15%)"));

    app.forget();
    finish(careers::kSucceeded, 80);
    EXPECT_EQ(shift.calls, 1u) << "a second call for the same call-out is a no-op";
    EXPECT_EQ(stats.jobmedic, 4u);

    post();
    app.forget();
    finish(careers::kSucceeded, 0);
    app.frames(1);
    EXPECT_EQ(stats.jobmedic, 5u) << "pay 0 still counts";
    EXPECT_EQ(list.tasks.back().reward, 0);
    EXPECT_TRUE(app.collected<feedback::Stamp>().empty()) << "the 5th promotes nobody";

    post();
    const std::size_t before = list.tasks.size();
    finish(2, 999);
    EXPECT_EQ(stats.jobmedic, 5u);
    EXPECT_EQ(shift.calls, 3u);
    EXPECT_EQ(shift.earned, 80);
    EXPECT_EQ(list.tasks.size(), before - 1) << "a failure drops its entry";
}

// ---- left work vehicles -------------------------------------------------------------------

TEST(CareersLooks, LeftVehiclesGoOnceThePlayerIsAwayOrAfter25Seconds) {
    test::HeadlessApp app;
    app.in_state(common::AppState::Playing);
    app.with_shared_messages();
    app.collect<common::SpawnFx>();
    app.add_systems(eng::Update, eng::systems<careers::clear_left_work_vehicles>());
    const auto put = [&](glm::vec3 at, bool left) {
        const eng::Transform t = eng::Transform::from_translation(at);
        return app.world().spawn(careers::WorkVehicle{0.0f, left}, t, eng::GlobalTransform{t.matrix()});
    };
    const Entity near = put({10.0f, 0.0f, 0.0f}, true);
    const Entity far = put({0.0f, 0.0f, 14.5f}, true);
    const Entity working = put({0.0f, 0.0f, 30.0f}, false);
    // The player sits in an ended shift's vehicle: the distances are measured from it.
    const Entity driven = put({0.0f, 0.0f, 0.0f}, true);
    player::PlayerState state;
    state.vehicle = driven;
    app.insert_resource(state);

    app.frames(187);  // 2.99 s
    EXPECT_TRUE(app.world().alive(far));
    app.frames(2);
    EXPECT_FALSE(app.world().alive(far)) << "past 3 s and more than 14 m away";
    ASSERT_EQ(app.collected<common::SpawnFx>().size(), 1u);
    EXPECT_EQ(app.collected<common::SpawnFx>()[0].at, glm::vec3(0.0f, 1.0f, 14.5f));
    EXPECT_EQ(app.collected<common::SpawnFx>()[0].count, 16u);
    EXPECT_TRUE(app.world().alive(near));

    app.frames(25 * 63);
    EXPECT_FALSE(app.world().alive(near)) << "gone after 25 s even beside the player";
    EXPECT_TRUE(app.world().alive(working)) << "its shift still runs";
    EXPECT_TRUE(app.world().alive(driven)) << "never under a driving player";
    EXPECT_EQ(app.world().get<careers::WorkVehicle>(driven)->idle, 0.0f) << "idle only counts while nobody is in it";
}
