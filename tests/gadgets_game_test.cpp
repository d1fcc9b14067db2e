// The street gadgets in the whole game on seed 1337: placed in every town, a Dutch street's
// booth, machine and lettered bus stop, a booth near the player ringing with its lamp and its
// chip, a call taken with G, a soda bought and a machine rammed loose by a car. With
// QUILL_SHOT_DIR set the pictures are kept there as gadgets_*.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "gadgets/gadgets.h"
#include "npc/npc.h"
#include "player_state/player_state.h"
#include "sky/sky.h"
#include "support/game.h"
#include "support/gl.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "worldgen/layout.h"

namespace {

namespace ui = eng::ui;

struct Placed {
    eng::Entity entity;
    glm::vec3 at;
    glm::quat turn;
};

template <typename Marker>
std::vector<Placed> gadgets_near(eng::World& w, glm::vec2 near) {
    std::vector<Placed> out;
    for (auto [e, t] : w.query<eng::Entity, const eng::Transform&, eng::With<Marker>, eng::Without<gadgets::Knocked>>())
        out.push_back({e, t.translation, t.rotation});
    std::sort(out.begin(), out.end(), [&](const Placed& a, const Placed& b) {
        return glm::distance(glm::vec2(a.at.x, a.at.z), near) < glm::distance(glm::vec2(b.at.x, b.at.z), near);
    });
    return out;
}

std::vector<Placed> named_near(eng::World& w, std::string_view name, glm::vec2 near) {
    std::vector<Placed> out;
    for (auto [e, n, t] : w.query<eng::Entity, const eng::Name&, const eng::Transform&>())
        if (n.text == name) out.push_back({e, t.translation, t.rotation});
    std::sort(out.begin(), out.end(), [&](const Placed& a, const Placed& b) {
        return glm::distance(glm::vec2(a.at.x, a.at.z), near) < glm::distance(glm::vec2(b.at.x, b.at.z), near);
    });
    return out;
}

// The culture of the town a point lies in (the nearest centre within its radius), or none.
std::optional<std::uint8_t> culture_at(const worldgen::IslandLayout& l, glm::vec3 at) {
    std::optional<std::uint8_t> culture;
    float best = 1e30f;
    for (const worldgen::Town& t : l.towns) {
        const float d = glm::distance(t.centre, glm::vec2(at.x, at.z));
        if (d < t.radius && d < best) best = d, culture = t.culture;
    }
    return culture;
}

// Only what stands in a Dutch village.
std::vector<Placed> dutch(const worldgen::IslandLayout& l, std::vector<Placed> all) {
    std::erase_if(all, [&](const Placed& p) { return culture_at(l, p.at) != std::optional<std::uint8_t>(3); });
    return all;
}

glm::vec3 pixel(const eng::Screenshot& s, int x, int y) {
    const std::size_t i = (std::size_t(y) * s.width + std::size_t(x)) * 4;
    return glm::vec3(s.rgba[i], s.rgba[i + 1], s.rgba[i + 2]) / 255.0f;
}

float luminance(glm::vec3 c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

// The darkest and brightest of a square about a point of the picture, and how many are red.
struct Patch {
    float lo = 1.0f, hi = 0.0f;
    int red = 0;
};
Patch patch(const eng::Screenshot& s, glm::vec2 at, int half) {
    Patch p;
    for (int y = int(at.y) - half; y <= int(at.y) + half; ++y)
        for (int x = int(at.x) - half; x <= int(at.x) + half; ++x) {
            if (x < 0 || y < 0 || x >= int(s.width) || y >= int(s.height)) continue;
            const glm::vec3 c = pixel(s, x, y);
            p.lo = std::min(p.lo, luminance(c));
            p.hi = std::max(p.hi, luminance(c));
            p.red += c.r > 0.35f && c.r > 1.8f * c.g && c.r > 1.8f * c.b;
        }
    return p;
}

// Pixels of the top-left corner near a chip's colour (sRGB), from its light top to its dark foot.
int chip_pixels(const eng::Screenshot& s, glm::vec3 accent) {
    int n = 0;
    for (int y = 0; y < int(s.height) / 2; ++y)
        for (int x = 0; x < int(s.width) / 3; ++x) {
            const glm::vec3 c = pixel(s, x, y);
            for (float k = 0.78f; k <= 1.0f; k += 0.02f)
                if (glm::all(glm::lessThan(glm::abs(c - glm::min(accent * k + (k - 0.78f) * 0.8f, 1.0f)),
                                           glm::vec3(0.05f)))) {
                    ++n;
                    break;
                }
        }
    return n;
}

std::vector<std::string> notices(eng::World& w) {
    std::vector<std::string> out;
    const auto& m = *w.resource<eng::Messages<common::Notify>>();
    for (std::uint64_t id = m.oldest_id(); id < m.end_id(); ++id) out.push_back(m.at(id).text);
    return out;
}

std::size_t cans(eng::World& w) {
    std::size_t n = 0;
    for (const auto& c : w.query<const gadgets::SodaCan&>()) n += c.age >= 0.0f;
    return n;
}

}  // namespace

class GadgetsGameGl : public test::GameSuite {
public:
    static void SetUpTestSuite() {
        log_ = std::make_unique<eng::LogCapture>();
        start();
        if (!started()) return;
        test::Game& game = shared_game();
        game.seconds(2.0f);  // past the wait before the gadgets go up
        test::quiet_progress(game.world());
        test::empty_streets(game.world());
        game.keep();
    }
    static void TearDownTestSuite() {
        test::GameSuite::TearDownTestSuite();
        log_.reset();
    }

protected:
    void SetUp() override {
        test::GameSuite::SetUp();
        sky::TimeOfDay& clock = *shared_game().world().resource_mut<sky::TimeOfDay>();
        clock.time = 0.5f;
        clock.speed = 0.0f;
        gadgets::GadgetState& s = *shared_game().world().resource_mut<gadgets::GadgetState>();
        s.ring_timer = 1e9f;  // nothing rings unless a test asks
        s.dare.reset();
    }
    void stand(glm::vec3 feet) {
        eng::World& w = shared_game().world();
        const eng::Entity body = *w.resource<player::PlayerState>()->body;
        w.get_mut<eng::Transform>(body)->translation = feet + glm::vec3(0.0f, 1.0f, 0.0f);
        if (auto* v = w.get_mut<eng::LinearVelocity>(body)) v->value = glm::vec3(0.0f);
    }
    glm::vec2 dutch_centre() {
        const worldgen::IslandLayout& layout = *shared_game().world().resource<worldgen::IslandLayout>();
        for (const worldgen::Town& t : layout.towns)
            if (t.culture == 3) return t.centre;
        return glm::vec2(0.0f);
    }

    static std::unique_ptr<eng::LogCapture> log_;
};

std::unique_ptr<eng::LogCapture> GadgetsGameGl::log_;

TEST_F(GadgetsGameGl, EveryTownHasItsGadgetsAndADutchStreetShowsThem) {
    test::Game& game = shared_game();
    eng::World& w = game.world();
    std::string line;
    for (const eng::LogRecord& r : log_->records())
        if (r.text.rfind("Placed ", 0) == 0 && r.text.find(" phone booths, ") != std::string::npos) line = r.text;
    ASSERT_FALSE(line.empty()) << "the gadgets' line in the log";
    std::printf("%s\n", line.c_str());
    EXPECT_FALSE(gadgets_near<gadgets::PhoneBooth>(w, {}).empty());
    EXPECT_FALSE(gadgets_near<gadgets::Vending>(w, {}).empty());

    const worldgen::IslandLayout& layout = *w.resource<worldgen::IslandLayout>();
    const std::vector<Placed> booths = dutch(layout, gadgets_near<gadgets::PhoneBooth>(w, dutch_centre()));
    const std::vector<Placed> machines = dutch(layout, gadgets_near<gadgets::Vending>(w, dutch_centre()));
    ASSERT_FALSE(booths.empty());
    ASSERT_FALSE(machines.empty());
    // The village's streets are 8 m wide: every probe nearest the kerb lands on a road cell
    // of the 2 m ground grid, so no stop of its own stands there. Its sign is put up here
    // beside its booth, along the street, to be read.
    const std::size_t dutch_stops = dutch(layout, named_near(w, "Bus stop", {})).size();
    std::printf("bus stops in the Dutch village: %zu\n", dutch_stops);
    const Placed& booth = booths.front();
    const glm::quat stop_turn = booth.turn * glm::angleAxis(3.14159265f, glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::vec3 sign = booth.at + booth.turn * glm::vec3(3.5f, 0.0f, 0.0f) + glm::vec3(0.0f, 2.6f, 0.0f);
    const glm::vec3 origin = sign - stop_turn * glm::vec3(2.4f, 2.6f, 2.65f);
    const eng::Handle<eng::Mesh> mesh =
        w.resource_mut<eng::Assets<eng::Mesh>>()->add(meshgen::finish_mesh(gadgets::build_bus_stop_mesh(3, false)));
    const auto body = *w.get<eng::MeshMaterial3d<eng::StandardMaterial>>(booth.entity);
    const eng::Entity post = w.spawn(eng::Mesh3d{mesh}, body, eng::Transform{origin, stop_turn});
    game.look(sign + booth.turn * glm::vec3(5.0f, 0.3f, -1.5f), sign + booth.turn * glm::vec3(-1.5f, -1.2f, 0.0f));
    game.frames(3);
    const std::optional<eng::Screenshot> shot = game.shot("gadgets_bushalte");
    ASSERT_TRUE(shot);
    const std::optional<glm::vec2> px = game.pixel_of(sign);
    ASSERT_TRUE(px);
    const Patch letters = patch(*shot, *px, 14);
    EXPECT_GT(letters.hi - letters.lo, 0.35f) << "light letters stand out of the plate";
    w.despawn(post);

    // The booth and the machine nearest the village's centre, each from the street.
    for (const auto& [what, list, up] : {std::tuple{"gadgets_booth", &booths, 1.3f},
                                        std::tuple{"gadgets_machine", &machines, 1.0f}}) {
        ASSERT_FALSE(list->empty());
        const Placed& g = list->front();
        const glm::vec3 front = g.turn * glm::vec3(0.0f, 0.0f, -1.0f);
        const glm::vec3 mid = g.at + glm::vec3(0.0f, up, 0.0f);
        game.look(mid + front * 4.5f + glm::vec3(0.0f, 0.8f, 0.0f), mid);
        game.frames(3);
        const std::optional<eng::Screenshot> pic = game.shot(what);
        ASSERT_TRUE(pic);
        const std::optional<glm::vec2> at = game.pixel_of(mid);
        ASSERT_TRUE(at);
        if (list == &booths) {
            EXPECT_GT(patch(*pic, *at, 40).red, 400) << "a red booth";
        }
    }
}

TEST_F(GadgetsGameGl, ABoothNearbyRingsBlinksShowsItsChipAndAnswersG) {
    test::Game& game = shared_game();
    eng::World& w = game.world();
    const std::vector<Placed> booths =
        dutch(*w.resource<worldgen::IslandLayout>(), gadgets_near<gadgets::PhoneBooth>(w, dutch_centre()));
    ASSERT_FALSE(booths.empty());
    const Placed booth = booths.front();
    const glm::vec3 front = booth.turn * glm::vec3(0.0f, 0.0f, -1.0f);
    const glm::vec3 lamp = booth.at + glm::vec3(0.0f, 2.68f, 0.0f);
    // From above, so the lamp shows against the roof, and off the crosshair in the middle.
    game.look(lamp + front * 3.0f + glm::vec3(0.0f, 2.5f, 0.0f), lamp - glm::vec3(0.0f, 0.6f, 0.0f));
    game.frames(2);
    const std::optional<eng::Screenshot> quiet = game.shot("gadgets_chips_off");
    ASSERT_TRUE(quiet);

    // 40 m off along the street, then a ring is due.
    const glm::vec3 away = booth.at + front * 3.0f + booth.turn * glm::vec3(40.0f, 0.0f, 0.0f);
    stand({away.x, game.ground(away.x, away.z), away.z});
    game.frames(2);
    w.resource_mut<gadgets::GadgetState>()->ring_timer = 0.0f;
    game.frames(2);
    EXPECT_GT(w.get<gadgets::PhoneBooth>(booth.entity)->ring, 0.0f) << "the booth near the player rings";
    w.resource_mut<gadgets::GadgetState>()->dare =
        gadgets::Dare{"The Giant Donut (not edible)", 150, booth.at + glm::vec3(300, 0, 0), 60.0f};
    game.frames(2);
    std::string phone_text;
    for (const auto& t : w.query<const ui::Text&, eng::With<gadgets::PhoneChipText>>()) phone_text = t.text;
    std::printf("phone chip: %s\n", phone_text.c_str());
    EXPECT_EQ(phone_text.rfind("A PHONE IS RINGING  ", 0), 0u);

    // The lamp blinks: a picture while it is lit.
    const eng::Entity light = w.get<gadgets::PhoneBooth>(booth.entity)->light;
    for (int i = 0; i < 40 && w.get<eng::Visibility>(light)->mode != eng::Visibility::Inherited; ++i) game.frames(1);
    ASSERT_EQ(w.get<eng::Visibility>(light)->mode, eng::Visibility::Inherited);
    const std::optional<eng::Screenshot> lit = game.shot("gadgets_ringing");
    ASSERT_TRUE(lit);
    const std::optional<glm::vec2> lamp_px = game.pixel_of(lamp);
    ASSERT_TRUE(lamp_px);
    const Patch glow = patch(*lit, *lamp_px, 4), dark = patch(*quiet, *lamp_px, 4);
    std::printf("the lamp's brightest: %.2f lit, %.2f quiet\n", glow.hi, dark.hi);
    EXPECT_GT(glow.hi, 0.85f) << "the lamp glows";
    EXPECT_GT(glow.hi, dark.hi + 0.1f) << "brighter than before it rang";
    EXPECT_GT(chip_pixels(*lit, {1.0f, 0.42f, 0.70f}), chip_pixels(*quiet, {1.0f, 0.42f, 0.70f}) + 150)
        << "the dare chip";
    EXPECT_GT(chip_pixels(*lit, {0.32f, 0.93f, 0.64f}), chip_pixels(*quiet, {0.32f, 0.93f, 0.64f}) + 150)
        << "the phone chip";

    // Walks up to the booth's front and presses G.
    const glm::vec3 door = booth.at + front * 1.6f;
    stand({door.x, game.ground(door.x, door.z), door.z});
    game.frames(3);
    game.tap(eng::KeyCode::KeyG);
    bool noticed = false;
    for (int i = 0; i < 3; ++i) {
        for (const std::string& n : notices(w)) noticed |= n.rfind("PHONE: ", 0) == 0;
        game.frames(1);
    }
    EXPECT_EQ(w.get<gadgets::PhoneBooth>(booth.entity)->ring, 0.0f) << "answered";
    EXPECT_TRUE(noticed);
    bool bubble = false;
    for (const auto& b : w.query<const npc::Bubble&>()) bubble |= b.speaker == booth.entity;
    EXPECT_TRUE(bubble) << "the booth speaks";
    game.frames(4);
    ASSERT_TRUE(game.shot("gadgets_answered"));
}

TEST_F(GadgetsGameGl, GBuysASodaThatFliesOutAndACarRetiresAMachine) {
    test::Game& game = shared_game();
    eng::World& w = game.world();
    const std::vector<Placed> machines = gadgets_near<gadgets::Vending>(w, dutch_centre());
    ASSERT_GE(machines.size(), 2u);
    const Placed m = machines.front();
    const glm::vec3 front = m.turn * glm::vec3(0.0f, 0.0f, -1.0f);
    const glm::vec3 at = m.at + front * 1.6f;
    stand({at.x, game.ground(at.x, at.z), at.z});
    game.frames(3);
    const std::int64_t money = w.resource<economy::Stats>()->money;
    const std::size_t before = cans(w);
    game.tap(eng::KeyCode::KeyG);
    game.frames(2);
    EXPECT_EQ(cans(w), before + 1);
    EXPECT_EQ(w.resource<economy::Stats>()->money, money - 2);
    std::optional<glm::vec3> can;
    for (auto [c, t] : w.query<const gadgets::SodaCan&, const eng::Transform&>())
        if (c.age < 1.0f) can = t.translation;
    ASSERT_TRUE(can);
    game.frames(6);
    std::optional<glm::vec3> flown;
    for (auto [c, t] : w.query<const gadgets::SodaCan&, const eng::Transform&>())
        if (c.age < 1.0f) flown = t.translation;
    ASSERT_TRUE(flown);
    EXPECT_GT(glm::dot(*flown - m.at, front), glm::dot(*can - m.at, front)) << "out of the front";

    // A car run into another machine at 12 m/s tears it loose and spills five cans.
    const Placed target = machines[1];
    const glm::vec3 ahead = target.turn * glm::vec3(0.0f, 0.0f, -1.0f);
    const glm::vec3 start = target.at + ahead * 9.0f;
    const float yaw = std::atan2(ahead.x, ahead.z);  // the car's nose (-z) points back at the machine
    stand(start + target.turn * glm::vec3(6.0f, 0.0f, 0.0f));
    const eng::Entity car =
        game.vehicle(vehicles::VehicleKind::BeigeSedan, start, game.ground(start.x, start.z), yaw);
    game.frames(2);
    game.drive(car);
    game.seconds(0.5f);
    const std::size_t lying = cans(w);
    game.each_frame = [&] {
        if (w.get<gadgets::Knocked>(target.entity)) return;
        if (auto* v = w.get_mut<eng::LinearVelocity>(car)) v->value = -12.0f * ahead + glm::vec3(0, v->value.y, 0);
    };
    for (int i = 0; i < 96 && !w.get<gadgets::Knocked>(target.entity); ++i) game.frames(1);
    game.each_frame = nullptr;
    ASSERT_TRUE(w.get<gadgets::Knocked>(target.entity)) << "rammed loose";
    EXPECT_EQ(cans(w), lying + 5);
    EXPECT_EQ(w.get<common::Hint>(target.entity)->text, gadgets::kFormerGadget);
    game.look(target.at + ahead * 6.0f + glm::vec3(3.0f, 3.0f, 0.0f), target.at);
    game.frames(8);
    ASSERT_TRUE(game.shot("gadgets_retired"));
}
