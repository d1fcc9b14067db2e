// The mainland in the whole game: seed 1337 at midday, the camera 500 m above the strait looking
// east over the coast at the desert, a town's streets and the road across. With QUILL_SHOT_DIR
// set the picture is kept there as worldgen_strait.png. Then, in the same game, the island's
// secrets: the chair on the summit found on foot, the door walked through, the door, the crashed
// UFO and the shrine in the picture, and three apparitions forced ahead of the camera.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <tuple>
#include <vector>
#include <string>
#include <string_view>

#include "camera/camera.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "feedback/feedback.h"
#include "player_state/player_state.h"
#include "secrets/secrets.h"
#include "sightings/sightings.h"
#include "sky/sky.h"
#include "worldgen/queries.h"
#include "support/game.h"
#include "support/gl.h"
#include "support/saves.h"
#include "worldgen/layout.h"

namespace {

std::optional<eng::Entity> named(eng::World& w, std::string_view name) {
    std::optional<eng::Entity> found;
    w.query<eng::Entity, const eng::Name&>().each([&](eng::Entity e, const eng::Name& n) {
        if (!found && n.text == name) found = e;
    });
    return found;
}

// Puts the player's body at `to`, at rest, as a teleport does.
void teleport(eng::World& w, glm::vec3 to) {
    const eng::Entity body = *w.resource<player::PlayerState>()->body;
    w.get_mut<eng::Transform>(body)->translation = to;
    if (eng::Position* p = w.get_mut<eng::Position>(body)) p->value = to;
    if (eng::LinearVelocity* v = w.get_mut<eng::LinearVelocity>(body)) v->value = glm::vec3(0.0f);
}

// Pixels within `half` of `centre` that differ clearly between two pictures of one view.
std::size_t changed_near(const eng::Screenshot& a, const eng::Screenshot& b, glm::vec2 centre, int half) {
    std::size_t n = 0;
    for (int y = int(centre.y) - half; y <= int(centre.y) + half; ++y)
        for (int x = int(centre.x) - half; x <= int(centre.x) + half; ++x) {
            if (x < 0 || y < 0 || x >= int(a.width) || y >= int(a.height)) continue;
            const std::size_t i = (std::size_t(y) * a.width + std::size_t(x)) * 4;
            int d = 0;
            for (int c = 0; c < 3; ++c) d += std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c]));
            n += d > 40;
        }
    return n;
}

// How much of the picture round `thing` goes when it is hidden: proof that it is drawn there.
std::size_t drawn_pixels(test::Game& game, eng::Entity thing, glm::vec3 from, glm::vec3 at, std::string_view name) {
    eng::World& w = game.world();
    game.look(from, at);
    game.frames(3);
    const std::optional<eng::Screenshot> seen = game.shot(name);
    w.insert(thing, eng::Visibility{eng::Visibility::Hidden});
    game.frames(2);
    const std::optional<eng::Screenshot> gone = game.shot(std::string(name) + "_hidden");
    w.insert(thing, eng::Visibility{eng::Visibility::Inherited});
    const std::optional<glm::vec2> px = game.pixel_of(at);
    if (!seen || !gone || !px) return 0;
    return changed_near(*seen, *gone, *px, 40);
}

// The camera 12 m off a site, 5 m up, looking at it from the island's side.
std::pair<glm::vec3, glm::vec3> view_of(test::Game& game, glm::vec3 site, float lift = 0.8f) {
    glm::vec2 in{-site.x, -site.z};
    in = glm::length(in) > 0.0f ? glm::normalize(in) : glm::vec2(1.0f, 0.0f);
    const glm::vec2 eye = glm::vec2(site.x, site.z) + 12.0f * in;
    return {{eye.x, std::max(game.ground(eye.x, eye.y), site.y) + 5.0f, eye.y}, site + glm::vec3(0.0f, lift, 0.0f)};
}

// Walks the player with W held towards `target` until `done` or `secs` run out.
template <typename Done>
bool walk_to(test::Game& game, glm::vec3 target, float secs, Done done) {
    eng::World& w = game.world();
    const auto aim = [&] {
        const glm::vec3 d = target - game.player_position();
        w.resource_mut<camera::CamRig>()->yaw = std::atan2(-d.x, -d.z);
    };
    aim();
    game.key(eng::KeyCode::KeyW, true);
    bool ok = false;
    for (int i = 0; i < int(secs / test::Game::kFrameSecs) && !ok; ++i) {
        aim();
        game.frames(1);
        ok = done();
    }
    game.key(eng::KeyCode::KeyW, false);
    game.frames(2);
    return ok;
}

// A camera spot (x, z) and a look along the ground from which most points 100 m to 190 m ahead,
// within 0.9 rad of the look, are ground that `fits`; far from the player, who would scare it off.
std::pair<glm::vec2, glm::vec2> best_view(const std::function<bool(float, float)>& fits, glm::vec3 player) {
    std::pair<glm::vec2, glm::vec2> best{glm::vec2(0.0f), glm::vec2(1.0f, 0.0f)};
    int best_score = -1;
    for (float x = -900.0f; x <= 900.0f; x += 100.0f)
        for (float z = -900.0f; z <= 900.0f; z += 100.0f) {
            if (glm::length(glm::vec2(x - player.x, z - player.z)) < 400.0f) continue;
            for (int k = 0; k < 8; ++k) {
                const float heading = float(k) * 0.785398f;
                int score = 0;
                for (float turn = -0.9f; turn <= 0.91f; turn += 0.3f)
                    for (float reach = 100.0f; reach <= 190.0f; reach += 30.0f) {
                        const float a = heading + turn;
                        const float px = x + std::cos(a) * reach, pz = z + std::sin(a) * reach;
                        score += std::abs(px) < 1000.0f && std::abs(pz) < 1000.0f && fits(px, pz);
                    }
                if (score > best_score) {
                    best_score = score;
                    best = {{x, z}, {std::cos(heading), std::sin(heading)}};
                }
            }
        }
    return best;
}

void secrets_and_sightings(test::Game& game, const eng::LogCapture& log) {
    eng::World& w = game.world();
    std::size_t hid = 0;
    for (const eng::LogRecord& r : log.records())
        hid += r.text.find("Hid ") != std::string::npos && r.text.find(" secrets") != std::string::npos;
    EXPECT_EQ(hid, 1u) << "the sites are hidden once";
    const secrets::SecretSites& sites = *w.resource<secrets::SecretSites>();
    ASSERT_EQ(sites.positions.size(), secrets::kSiteCount);
    game.draw_world(false);
    w.resource_mut<camera::CamRig>()->override_pose.reset();

    test::Heard<feedback::Stamp> stamps;
    test::Heard<common::Notify> notices;
    test::Heard<economy::Earn> earned;
    const auto listen = [&] {
        stamps.take(w);
        notices.take(w);
        earned.take(w);
    };
    listen();
    game.each_frame = listen;

    // The Lonely Chair, walked up to on the summit from 11.5 m off, on the gentlest side.
    const glm::vec3 chair = sites.positions[0];
    glm::vec3 start{0.0f};
    float gentlest = 1e9f;
    for (int k = 0; k < 8; ++k) {
        const glm::vec2 p = glm::vec2(chair.x, chair.z) + 11.5f * glm::vec2(std::cos(0.785398f * float(k)), std::sin(0.785398f * float(k)));
        const float drop = std::abs(game.ground(p.x, p.y) - chair.y);
        if (drop < gentlest) {
            gentlest = drop;
            start = {p.x, game.ground(p.x, p.y), p.y};
        }
    }
    teleport(w, start + glm::vec3(0.0f, 1.2f, 0.0f));
    game.frames(4);
    const bool found = walk_to(game, chair, 4.0f, [&] {
        return stamps.any([](const feedback::Stamp& s) { return s.text == "SECRET FOUND!"; });
    });
    EXPECT_TRUE(found) << "walking up to the chair at " << chair.x << ", " << chair.y << ", " << chair.z << " from "
                       << start.x << ", " << start.y << ", " << start.z << "; got to " << game.player_position().x << ", "
                       << game.player_position().y << ", " << game.player_position().z;
    EXPECT_TRUE(notices.any([](const common::Notify& n) { return n.text == "The Lonely Chair  (1/30)"; }));
    EXPECT_TRUE(earned.any([](const economy::Earn& e) { return e.reason == "SECRET: The Lonely Chair" && e.amount == 150; }));

    // The door: in at its front, out somewhere else.
    const std::optional<eng::Entity> door = named(w, "The Door to Nowhere");
    ASSERT_TRUE(door);
    const eng::Transform door_at = *w.get<eng::Transform>(*door);
    const glm::vec3 through = door_at.rotation * glm::vec3(0.0f, 0.0f, 1.0f);
    teleport(w, door_at.translation - 2.5f * through + glm::vec3(0.0f, 1.2f, 0.0f));
    game.frames(4);
    const bool opened = walk_to(game, door_at.translation + 3.0f * through, 4.0f, [&] {
        return notices.any([](const common::Notify& n) { return n.text == "THE DOOR OPENED ONTO SOMEWHERE ELSE ENTIRELY."; });
    });
    EXPECT_TRUE(opened);
    game.frames(3);
    const glm::vec3 arrived = game.player_position();
    EXPECT_GT(glm::length(glm::vec2(arrived.x - door_at.translation.x, arrived.z - door_at.translation.z)), 400.0f);
    game.each_frame = nullptr;

    // The door, the crashed UFO and the shrine, in the picture at noon.
    struct Site {
        std::size_t row;
        std::string_view shot;
        float lift;
    };
    for (const Site& s : {Site{7, "secret_door", 1.1f}, Site{10, "secret_ufo", 0.6f}, Site{28, "secret_shrine", 0.7f}}) {
        const std::optional<eng::Entity> site = named(w, secrets::SITES[s.row].name);
        ASSERT_TRUE(site) << secrets::SITES[s.row].name;
        const auto [from, at] = view_of(game, sites.positions[s.row], s.lift);
        const std::size_t drawn = drawn_pixels(game, *site, from, at, s.shot);
        std::printf("%s: %zu pixels drawn round it\n", std::string(s.shot).c_str(), drawn);
        EXPECT_GT(drawn, 300u) << secrets::SITES[s.row].name;
    }

    // The sea serpent forced ahead of a camera looking out to sea, seen and paid for.
    teleport(w, w.resource<worldgen::IslandLayout>()->spawn_point + glm::vec3(0.0f, 1.0f, 0.0f));
    game.frames(2);
    listen();
    game.each_frame = listen;
    struct Forced {
        std::size_t kind;
        glm::vec3 from, at;
        std::string_view shot;
    };
    const worldgen::IslandLayout& layout = *w.resource<worldgen::IslandLayout>();
    const glm::vec3 player_at = game.player_position();
    // Woods away from the towns, where no house stands in the camera's way.
    const auto forest = [&](float x, float z) {
        const std::optional<worldgen::TownDistance> town = worldgen::nearest_town(layout, x, z);
        if (town && town->distance < layout.towns[town->town].radius + 150.0f) return false;
        return worldgen::height_at(layout, x, z) > 2.0f &&
               worldgen::forest_mask_at(std::uint32_t(layout.seed), x, z) > 0.45f && worldgen::occupied_at(layout, x, z) == 0;
    };
    const auto sea = [&](float x, float z) { return worldgen::height_at(layout, x, z) < -4.0f; };
    const auto hills = [&](float x, float z) { return worldgen::height_at(layout, x, z) > 3.0f; };
    std::vector<Forced> forced;
    for (const auto& [kind, fits, up, shot] :
         {std::tuple{sightings::kSeaSerpent, std::function<bool(float, float)>(sea), 30.0f, "sighting_serpent"},
          std::tuple{sightings::kBigfoot, std::function<bool(float, float)>(forest), 40.0f, "sighting_bigfoot"},
          std::tuple{sightings::kAstronaut, std::function<bool(float, float)>(hills), 60.0f, "sighting_astronaut"}}) {
        const auto [from, look] = best_view(fits, player_at);
        const glm::vec3 eye{from.x, std::max(worldgen::height_at(layout, from.x, from.y), 0.0f) + up, from.y};
        forced.push_back(Forced{kind, eye, eye + glm::vec3(look.x, 0.0f, look.y) * 100.0f, shot});
    }
    for (const Forced& f : forced) {
        game.look(f.from, f.at);
        game.frames(2);
        sightings::SightingDirector& director = *w.resource_mut<sightings::SightingDirector>();
        director.forced_kind = f.kind;
        director.force = true;
        game.frames(3);
        std::optional<eng::Entity> out;
        glm::vec3 where{0.0f};
        w.query<eng::Entity, const sightings::Apparition&, const eng::GlobalTransform&>().each(
            [&](eng::Entity e, const sightings::Apparition& a, const eng::GlobalTransform& g) {
                if (a.kind == f.kind && !a.leaving) out = e, where = g.translation();
            });
        ASSERT_TRUE(out) << sightings::SIGHTINGS[f.kind].name << " placed ahead";
        const float size = sightings::kind_scale(f.kind);
        const glm::vec3 body = where + glm::vec3(0.0f, 1.2f * size, 0.0f);
        glm::vec3 back = f.from - where;
        back.y = 0.0f;
        back = glm::normalize(back);
        const glm::vec3 eye = body + back * (10.0f * size) + glm::vec3(0.0f, 4.0f * size, 0.0f);
        if (f.kind == sightings::kSeaSerpent) {
            // Watched from where it was forced: 0.8 s in view and it counts.
            const auto sighted = [&] {
                return stamps.any([](const feedback::Stamp& s) { return s.text == "SIGHTING!"; });
            };
            game.look(f.from, where + glm::vec3(0.0f, 1.5f, 0.0f));
            for (int i = 0; i < 64 && !sighted(); ++i) {
                w.query<const sightings::Apparition&, const eng::GlobalTransform&>().each(
                    [&](const sightings::Apparition&, const eng::GlobalTransform& g) { where = g.translation(); });
                game.look(f.from, where + glm::vec3(0.0f, 1.5f, 0.0f));
                game.frames(1);
            }
            EXPECT_TRUE(sighted());
            EXPECT_TRUE(notices.any([](const common::Notify& n) {
                return n.kind == 2 && n.text == "Something is breaking the surface out at sea...";
            }));
            EXPECT_TRUE(earned.any([](const economy::Earn& e) {
                return e.reason == "SIGHTING: The Sea Serpent" && e.amount == 100;
            }));
        }
        const std::size_t drawn = drawn_pixels(game, *out, eye, body, f.shot);
        std::printf("%s: %zu pixels drawn round it\n", std::string(f.shot).c_str(), drawn);
        EXPECT_GT(drawn, 300u) << sightings::SIGHTINGS[f.kind].name;
    }
    game.each_frame = nullptr;
}

}  // namespace

namespace {

TEST(WorldgenStraitGameGl, MiddayShowsTheMainlandThenTheIslandKeepsItsSecretsAndSightings) {
    ASSERT_TRUE(test::has_gl());
    test::TempSaves saves;  // the default seed's island, whatever another run saved
    eng::LogCapture log;
    test::Game game;
    ASSERT_TRUE(game.playing());
    eng::World& w = game.world();
    const worldgen::IslandLayout& layout = *w.resource<worldgen::IslandLayout>();
    ASSERT_EQ(layout.seed, common::DefaultWorldSeed{}.value);
    for (std::size_t i = layout.island_town_count; i < layout.towns.size(); ++i)
        std::printf("mainland town %s at (%.0f, %.0f), %.0f m across\n", layout.towns[i].name.c_str(),
                    layout.towns[i].centre.x, layout.towns[i].centre.y, 2.0f * layout.towns[i].radius);

    std::size_t told = 0;
    // Its generation's line; the desert's scenery has a line of its own under the same heading.
    for (const eng::LogRecord& r : log.records())
        told += r.text.find("The Mainland: ") != std::string::npos && r.text.find(" towns, ") != std::string::npos;
    EXPECT_EQ(told, 1u) << "the mainland is made once";

    sky::TimeOfDay& clock = *w.resource_mut<sky::TimeOfDay>();
    clock.time = 0.5f;
    clock.speed = 0.0f;
    game.look({900.0f, 500.0f, 0.0f}, {1600.0f, 0.0f, 0.0f});
    game.frames(3);
    const std::optional<eng::Screenshot> shot = game.shot("worldgen_strait");
    ASSERT_TRUE(shot);

    // Below the horizon the land, not only sea: warm sand and ground outweigh blue water.
    std::size_t land = 0, all = 0;
    for (std::uint32_t y = shot->height / 2; y < shot->height; y += 2)
        for (std::uint32_t x = 0; x < shot->width; x += 2, ++all) {
            const std::size_t i = (std::size_t(y) * shot->width + x) * 4;
            land += shot->rgba[i] > shot->rgba[i + 2] + 12;
        }
    std::printf("%.0f %% of the lower half is land\n", 100.0 * double(land) / double(all));
    EXPECT_GT(land, all / 4) << "the mainland fills much of the view";

    secrets_and_sightings(game, log);
}

}  // namespace
