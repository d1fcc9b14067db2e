// Het Rad: where the stand goes, the painted table, the daily lock, the spin's slowing and ticks,
// the pointer's segment being the one paid, the prizes and the prompt.
#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>

#include <cmath>
#include <set>
#include <string>

#include "prizewheel/systems.h"
#include "save/save.h"
#include "support/app.h"

namespace {

using prizewheel::PrizeKind;
using prizewheel::PrizeWheel;
using prizewheel::Spin;

constexpr std::size_t kCells = 1025;
constexpr std::uint64_t kToday = 20000;

worldgen::IslandLayout flat_island(float height) {
    worldgen::IslandLayout l;
    l.grid_width = l.grid_rows = kCells;
    l.heights.assign(kCells * kCells, height);
    l.ground_kinds.assign(kCells * kCells, worldgen::GroundKind::Grass);
    l.seed = 1337;
    return l;
}

PrizeWheel built() {
    PrizeWheel w;
    w.position = glm::vec3(5.0f, 1.0f, -3.0f);
    w.wheel = eng::Entity{3, 0};
    w.facing = {0.0f, 0.0f, 1.0f};
    return w;
}

// Spins to a stop at 60 frames a second; the segment it stopped on.
std::size_t spin_out(PrizeWheel& w) {
    for (int i = 0; i < 60 * 30; ++i)
        if (const prizewheel::TurnStep s = prizewheel::turn_step(w, 1.0f / 60.0f); s.stopped) return *s.stopped;
    ADD_FAILURE() << "the wheel never stopped";
    return 0;
}

}  // namespace

TEST(PrizeWheelSite, CentresOnTheCapitalsPlazaOrTheTownsCentre) {
    struct Case {
        const char* what;
        worldgen::TownKind kind;
        float angle;
        glm::vec2 expect;
    };
    for (const Case& c : {Case{"capital, unturned", worldgen::TownKind::Capital, 0.0f, {122.0f, 72.0f}},
                          Case{"capital, quarter turn", worldgen::TownKind::Capital, glm::half_pi<float>(), {78.0f, 72.0f}},
                          Case{"a town", worldgen::TownKind::Town, 0.7f, {100.0f, 50.0f}},
                          Case{"a village", worldgen::TownKind::Village, 0.0f, {100.0f, 50.0f}}}) {
        worldgen::Town t;
        t.centre = {100.0f, 50.0f};
        t.kind = c.kind;
        t.angle = c.angle;
        const glm::vec2 s = prizewheel::search_centre(t);
        EXPECT_NEAR(s.x, c.expect.x, 1e-4f) << c.what;
        EXPECT_NEAR(s.y, c.expect.y, 1e-4f) << c.what;
    }
}

TEST(PrizeWheelSite, TakesGroundHighAndLevelEnoughAndFacesTheCentre) {
    struct Case {
        float lowest, highest;
        bool ok;
    };
    for (const Case& c : {Case{0.5f, 0.5f, true}, Case{0.49f, 0.49f, false}, Case{0.5f, 1.0f, true},
                          Case{0.5f, 1.01f, false}})
        EXPECT_EQ(prizewheel::ground_ok(c.lowest, c.highest), c.ok) << c.lowest << " .. " << c.highest;

    const glm::vec2 centre{10.0f, 0.0f};
    const auto open = [](glm::vec3, glm::vec3, glm::quat) { return false; };
    const std::optional<prizewheel::Site> s = prizewheel::find_site(flat_island(0.5f), centre, open);
    ASSERT_TRUE(s.has_value()) << "exactly 0.5 m takes it";
    EXPECT_FLOAT_EQ(s->at.y, 0.5f);
    const glm::vec2 to = centre - glm::vec2(s->at.x, s->at.z);
    EXPECT_GE(glm::length(to), 8.0f);
    EXPECT_NEAR(glm::dot(glm::normalize(to), glm::vec2(s->facing.x, s->facing.z)), 1.0f, 1e-5f);
    EXPECT_FALSE(prizewheel::find_site(flat_island(0.49f), centre, open).has_value());

    // The stand's box, turned as the stand, its bottom 0.1 m over the lowest sample.
    const auto box = prizewheel::find_site(flat_island(2.0f), centre, [](glm::vec3 half, glm::vec3 at, glm::quat) {
        EXPECT_EQ(half, glm::vec3(1.8f, 2.0f, 1.0f));
        EXPECT_FLOAT_EQ(at.y - half.y, 2.1f);
        return false;
    });
    EXPECT_TRUE(box.has_value());
}

TEST(PrizeWheelTable, LabelsPayTheirPrizes) {
    for (std::size_t i = 0; i < prizewheel::SEGMENTS.size(); ++i)
        for (std::size_t j = 0; j < prizewheel::SEGMENTS.size(); ++j)
            if (prizewheel::SEGMENTS[i].label == prizewheel::SEGMENTS[j].label) {
                EXPECT_EQ(prizewheel::SEGMENTS[i].prize.kind, prizewheel::SEGMENTS[j].prize.kind);
                EXPECT_EQ(prizewheel::SEGMENTS[i].prize.dollars, prizewheel::SEGMENTS[j].prize.dollars);
            }
    struct Case {
        std::size_t segment;
        const char* stamp;
        std::int64_t earn;
        std::uint32_t plushies, jackpots;
        bool notice, cow, again;
    };
    for (const Case& c : {Case{0, "$10!", 10, 0, 0, false, false, false}, Case{1, "$25!", 25, 0, 0, false, false, false},
                          Case{2, "A PLUSH TOY!", 0, 1, 0, true, false, false},
                          Case{3, "$5!", 5, 0, 0, false, false, false}, Case{4, "$50!", 50, 0, 0, false, false, false},
                          Case{5, "YOU WIN... A COW", 0, 0, 0, true, true, false},
                          Case{6, "$10!", 10, 0, 0, false, false, false}, Case{7, "$100!", 100, 0, 0, false, false, false},
                          Case{8, "$25!", 25, 0, 0, false, false, false},
                          Case{9, "SPIN AGAIN!", 0, 0, 0, false, false, true},
                          Case{10, "$5!", 5, 0, 0, false, false, false},
                          Case{11, "JACKPOT! $500!", 500, 0, 1, false, false, false}}) {
        PrizeWheel w = built();
        economy::Stats stats;
        const prizewheel::Payout p = prizewheel::pay(w, stats, c.segment);
        EXPECT_EQ(p.stamp, c.stamp) << c.segment;
        EXPECT_EQ(p.earn ? p.earn->amount : 0, c.earn) << c.segment;
        if (p.earn) {
            EXPECT_FALSE(p.earn->at.has_value());
        }
        EXPECT_EQ(stats.plushies, c.plushies) << c.segment;
        EXPECT_EQ(stats.wheel_jackpots, c.jackpots) << c.segment;
        EXPECT_EQ(p.notice.has_value(), c.notice) << c.segment;
        EXPECT_EQ(p.cow, c.cow) << c.segment;
        EXPECT_EQ(w.bonus_spin, c.again) << c.segment;
        EXPECT_EQ(p.jackpot, c.segment == 11) << c.segment;
    }
    PrizeWheel w = built();
    economy::Stats stats;
    EXPECT_EQ(prizewheel::pay(w, stats, 11).earn->reason, "HET RAD JACKPOT");
    EXPECT_EQ(prizewheel::pay(w, stats, 7).earn->reason, "HET RAD");
}

TEST(PrizeWheelTable, PlacesTheCowBesideThePlayerAlongTheStandsX) {
    PrizeWheel w = built();
    w.facing = {1.0f, 0.0f, 0.0f};  // +X of the stand is then (0, 0, -1)
    EXPECT_EQ(prizewheel::cow_spot(w, glm::vec3(10.0f, 2.0f, 10.0f)), glm::vec3(10.0f, 2.8f, 8.0f));
    EXPECT_EQ(prizewheel::cow_spot(w, std::nullopt), glm::vec3(8.0f, 1.8f, -5.0f)) << "3 m in front of the stand";
}

TEST(PrizeWheelSpin, LocksADayWithOneMoreForAgain) {
    PrizeWheel w = built();
    economy::Stats stats;
    EXPECT_EQ(prizewheel::try_spin(w, stats, 4.01f, kToday, 99), Spin::Ignored) << "4.01 m: not even a refusal";
    EXPECT_EQ(stats.wheel_spins, 0u);
    EXPECT_EQ(prizewheel::try_spin(w, stats, 4.0f, kToday, 99), Spin::Started) << "4.0 m";
    EXPECT_EQ(stats.wheel_day, kToday);
    EXPECT_EQ(prizewheel::try_spin(w, stats, 1.0f, kToday, 99), Spin::Ignored) << "while it spins";
    spin_out(w);
    EXPECT_EQ(prizewheel::try_spin(w, stats, 1.0f, kToday, 99), Spin::Refused) << "the same day";
    EXPECT_EQ(stats.wheel_spins, 1u) << "a refusal changes nothing";
    EXPECT_EQ(prizewheel::prompt_text(w, stats, kToday), "Het Rad: you've had today's spin. Come back tomorrow");
    prizewheel::pay(w, stats, 9);
    EXPECT_EQ(prizewheel::prompt_text(w, stats, kToday), "Het Rad: G for your free spin today");
    EXPECT_EQ(prizewheel::try_spin(w, stats, 1.0f, kToday, 99), Spin::Started) << "AGAIN: one more";
    EXPECT_FALSE(w.bonus_spin);
    EXPECT_EQ(prizewheel::prompt_text(w, stats, kToday), "Het Rad: round it goes...");
    spin_out(w);
    w.bonus_spin = false;
    EXPECT_EQ(prizewheel::try_spin(w, stats, 1.0f, kToday, 99), Spin::Refused) << "only one more";

    // Through a save and back the lock holds; the next day opens it.
    save::SaveState state;
    state.seed = 1337;
    state.stats = &stats;
    const std::optional<save::SaveData> read = save::parse_save_text(save::save_text(state));
    ASSERT_TRUE(read);
    economy::Stats loaded;
    save::apply_counters(read->counters, loaded);
    EXPECT_EQ(loaded.wheel_day, kToday);
    PrizeWheel fresh = built();
    EXPECT_EQ(prizewheel::try_spin(fresh, loaded, 1.0f, kToday, 5), Spin::Refused);
    EXPECT_EQ(prizewheel::prompt_text(fresh, loaded, kToday + 1), "Het Rad: G for your free spin today");
    EXPECT_EQ(prizewheel::try_spin(fresh, loaded, 1.0f, kToday + 1, 5), Spin::Started);
    EXPECT_EQ(loaded.wheel_day, kToday + 1);

    PrizeWheel far = built();
    economy::Stats late;
    EXPECT_EQ(prizewheel::try_spin(far, late, 1.0f, 1ull << 40, 5), Spin::Started);
    EXPECT_EQ(late.wheel_day, 0xFFFFFFFFu) << "saturates in 32 bits";
    PrizeWheel none;
    EXPECT_EQ(prizewheel::try_spin(none, late, 1.0f, kToday + 9, 5), Spin::Ignored) << "no wheel";
}

TEST(PrizeWheelSpin, PaysTheSegmentUnderThePointer) {
    // Over many start speeds the paid segment is the one the turned wheel shows at the top.
    std::set<std::size_t> landed;
    for (std::uint64_t secs = 1'700'000'000; secs < 1'700'000'000 + 200; ++secs) {
        PrizeWheel w = built();
        w.facing = glm::normalize(glm::vec3(0.3f, 0.0f, -1.0f));
        w.angle = float(secs % 7);
        economy::Stats stats;
        ASSERT_EQ(prizewheel::try_spin(w, stats, 0.0f, kToday, secs), Spin::Started);
        EXPECT_GE(w.speed, 9.0f);
        EXPECT_LT(w.speed, 14.0f);
        const float from = w.angle, v = w.speed;
        const std::size_t n = spin_out(w);
        EXPECT_NEAR(w.angle - from, v * v / 4.8f, 0.35f) << "a steady 2.4 rad/s²";
        landed.insert(n);
        // The segment centre's direction on the face, turned with the wheel, points up.
        const float t = float(n) * glm::pi<float>() / 6.0f;
        const glm::vec3 up = prizewheel::wheel_rotation(w.facing, w.angle) * glm::vec3(-std::sin(t), std::cos(t), 0.0f);
        EXPECT_GT(up.y, std::cos(glm::pi<float>() / 12.0f) - 1e-4f) << secs;
    }
    EXPECT_GT(landed.size(), 8u) << "the start speeds spread over the wheel";
    EXPECT_EQ(prizewheel::segment_at(-0.1f), 0u);
    EXPECT_EQ(prizewheel::segment_at(-glm::pi<float>() / 6.0f), 11u) << "non-negative modulo";
    EXPECT_EQ(prizewheel::segment_at(std::nanf("")), 0u);
}

TEST(PrizeWheelSpin, TicksEachBoundaryAndStepsAtMostFiftyMilliseconds) {
    PrizeWheel w = built();
    w.spinning = true;
    w.speed = 10.0f;
    int ticks = prizewheel::turn_step(w, 1.0f).tick ? 1 : 0;
    EXPECT_FLOAT_EQ(w.angle, 0.5f) << "a long frame turns 0.05 s";
    EXPECT_FLOAT_EQ(w.speed, 10.0f - 2.4f * 0.05f);
    while (w.spinning) ticks += prizewheel::turn_step(w, 1.0f / 60.0f).tick ? 1 : 0;
    const int boundaries = int(std::floor((w.angle + glm::pi<float>() / 12.0f) / (glm::pi<float>() / 6.0f)));
    EXPECT_EQ(ticks, boundaries) << "one tick per boundary passed";
}

// The stand's prompt in an app: rewritten as the wheel and the lock change, left alone otherwise.
TEST(PrizeWheelPrompt, WritesTheHintOnlyWhenItsTextChanges) {
    test::HeadlessApp app;
    app.in_state(common::AppState::Playing);
    app.insert_resource(built());
    app.init_resource<economy::Stats>();
    app.insert_resource(prizewheel::Clock{[] { return kToday; }, nullptr});
    app.add_systems(eng::Update, eng::systems<prizewheel::update_prompt>());
    eng::World& w = app.world();
    const eng::Entity stand = w.spawn(prizewheel::Stand{}, common::Hint{"Het Rad: G for your free spin today"});
    const eng::Entity other = w.spawn(common::Hint{"someone else's"});
    const auto hint_tick = [&] {
        std::optional<eng::Tick> t;
        for (const auto& h : w.query<eng::Ref<common::Hint>, eng::With<prizewheel::Stand>>()) t = h.last_changed();
        return t;
    };
    app.frames(2);
    const std::optional<eng::Tick> first = hint_tick();
    w.resource_mut<economy::Stats>()->money += 1;  // a change, but not to the text
    app.frames(2);
    EXPECT_EQ(hint_tick(), first) << "an equal text is left alone";
    w.resource_mut<economy::Stats>()->wheel_day = std::uint32_t(kToday);
    app.frames(1);
    EXPECT_EQ(w.get<common::Hint>(stand)->text, "Het Rad: you've had today's spin. Come back tomorrow");
    EXPECT_NE(hint_tick(), first);
    w.resource_mut<PrizeWheel>()->spinning = true;
    app.frames(1);
    EXPECT_EQ(w.get<common::Hint>(stand)->text, "Het Rad: round it goes...");
    EXPECT_EQ(w.get<common::Hint>(other)->text, "someone else's") << "only the stand's hint";
}
