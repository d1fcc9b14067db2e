// The trailer's shots in the whole game on a real window: a shot is set up and directed frame
// by frame as the director does it, but at the window's size and without a video, and one of
// its filmed frames of the scene is kept for a person to look at. Each must show something, its subject in
// the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "engine/render.h"
#include "glass/glass.h"
#include "engine/app.h"
#include "engine/transform.h"
#include "support/game.h"
#include "support/gl.h"
#include "support/picture.h"
#include "trailer/trailer.h"

namespace {

constexpr float kFilmFrame = 1.0f / 30.0f;

// The spread of brightness over a grid of the picture: a blank one has none.
float brightness_spread(const eng::Screenshot& shot) {
    const test::Picture pic{shot};
    double sum = 0.0, sum2 = 0.0;
    int n = 0;
    for (int y = 4; y < int(shot.height); y += 16)
        for (int x = 4; x < int(shot.width); x += 16, ++n) {
            const glm::vec3 c = pic.at(x, y);
            const double v = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
            sum += v;
            sum2 += v * v;
        }
    const double mean = sum / n;
    return float(std::sqrt(std::max(0.0, sum2 / n - mean * mean)));
}

class TrailerShotsGameGl : public test::GameSuite {
public:
    static void SetUpTestSuite() { start({}, kFilmFrame); }

protected:
    // Sets shot `shot` up and directs it through its warm-up (unseen but for its last frames)
    // up to filmed frame `last`; the picture of that frame is kept as `name`.
    struct Filmed {
        trailer::Director director;
        std::optional<eng::Screenshot> picture;
    };
    Filmed film(std::uint8_t shot, std::int32_t last, std::string_view name) {
        test::Game& game = shared_game();
        eng::World& world = game.world();
        const trailer::ShotSpec& spec = trailer::shot_table()[shot];
        Filmed out;
        trailer::Director& d = out.director;
        d.frame = -spec.warmup;
        trailer::apply_shot_environment(world, spec);
        trailer::stage_shot(world, d, shot);
        game.draw_world(false);
        // The scene image, as the director films it: the world without the interface over it.
        std::uint64_t asked = 0;
        for (int waited = 0; !out.picture && waited < 12; ++d.frame) {
            trailer::apply_shot_environment(world, spec);
            trailer::direct_shot(world, d, shot, float(d.frame) * kFilmFrame);
            world.resource_mut<eng::VirtualTime>()->set_relative_speed(d.time_scale);
            if (d.frame >= -12) game.draw_world(true);
            if (d.frame == last) {
                asked = world.resource<eng::Messages<eng::ScreenshotCaptured>>()->end_id();
                world.spawn(eng::ScreenshotRequest{eng::RenderTarget::to_image(glass::kSceneImage)});
            }
            game.frames(1);
            if (d.frame < last) continue;
            ++waited;
            const auto& got = *world.resource<eng::Messages<eng::ScreenshotCaptured>>();
            for (std::uint64_t id = std::max(asked, got.oldest_id()); id < got.end_id(); ++id)
                if (got.at(id).shot.target.kind == eng::RenderTarget::Kind::Image) out.picture = got.at(id).shot;
        }
        if (out.picture)
            if (const char* dir = std::getenv("QUILL_SHOT_DIR")) {
                std::filesystem::create_directories(dir);
                (void)eng::save_screenshot(*out.picture, std::filesystem::path(dir) / (std::string(name) + ".png"));
            }
        return out;
    }
    // As the director ends a shot: its actors gone, the lens and the clock back.
    void end(Filmed& f) {
        eng::World& world = shared_game().world();
        for (const eng::Entity e : f.director.spawned)
            if (world.alive(e)) world.despawn(e);
        trailer::set_depth_of_field(world, trailer::DepthOfFieldRequest{});
        world.resource_mut<eng::VirtualTime>()->set_relative_speed(1.0);
        trailer::reset_player_on_foot(world);
    }
    // The subject is drawn inside the picture and the picture is not one flat colour.
    void expect_shown(const Filmed& f, glm::vec3 subject, std::string_view what) {
        ASSERT_TRUE(f.picture) << what;
        EXPECT_GT(brightness_spread(*f.picture), 0.03f) << what << ": a blank picture";
        const std::optional<glm::vec2> at = shared_game().pixel_of(subject);
        ASSERT_TRUE(at) << what << ": behind the camera";
        EXPECT_TRUE(test::Picture{*f.picture}.inside(*at)) << what << " at " << at->x << ", " << at->y;
    }
    glm::vec3 position_of(eng::Entity e) {
        const auto* g = shared_game().world().get<eng::GlobalTransform>(e);
        return g ? g->translation() : glm::vec3(NAN);
    }
};

TEST_F(TrailerShotsGameGl, DawnLooksOverTheLighthouseToTheSea) {
    Filmed f = film(0, 60, "trailer_dawn");
    const auto lighthouse = trailer::find_landmark(shared_game().world(), 0);
    ASSERT_TRUE(lighthouse);
    expect_shown(f, lighthouse->position + glm::vec3(0.0f, 8.0f, 0.0f), "the lighthouse");
    end(f);
}

TEST_F(TrailerShotsGameGl, TheChaseFollowsTheSupercar) {
    Filmed f = film(6, 50, "trailer_chase");
    ASSERT_TRUE(f.director.hero);
    expect_shown(f, position_of(*f.director.hero), "the supercar");
    end(f);
}

TEST_F(TrailerShotsGameGl, TheMeteorComesDownInFrontOfTheStand) {
    Filmed f = film(8, 60, "trailer_meteor");
    ASSERT_EQ(f.director.road_s, 1.0f) << "a stand was chosen";
    EXPECT_GT(f.director.beat, 0u) << "the meteor hit";
    expect_shown(f, f.director.spot2 + glm::vec3(0.0f, 4.0f, 0.0f), "the impact");
    end(f);
}

TEST_F(TrailerShotsGameGl, TheSaucerLiftsTheCows) {
    Filmed f = film(14, 60, "trailer_ufo");
    ASSERT_TRUE(f.director.hero);
    expect_shown(f, position_of(*f.director.hero), "the saucer");
    end(f);
}

}  // namespace
