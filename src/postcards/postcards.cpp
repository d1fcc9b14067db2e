#include "postcards/postcards.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "balloons/balloons.h"
#include "common/common.h"
#include "desert/desert.h"
#include "economy/economy.h"
#include "engine/log.h"
#include "engine/os.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "landmark_sites/landmark_sites.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "save/save.h"
#include "sky/sky.h"
#include "snow/snow.h"
#include "spectacle/spectacle.h"
#include "worldgen/woods.h"

namespace postcards {
namespace {

constexpr glm::vec4 kGold{1.0f, 0.83f, 0.26f, 1.0f};
constexpr float kCone = 0.88f;  // about 28 degrees round the line of sight

bool seen(const PhotoScene& scene, glm::vec3 point, float far) { return in_cone(scene, point, 1.0f, far, kCone); }

// A site of `kind` whose point `lift` m above its ground is seen within `far` m.
bool site_seen(const PhotoScene& scene, std::uint8_t kind, float lift, float far) {
    return std::any_of(scene.sites.begin(), scene.sites.end(), [&](const SceneSite& s) {
        return s.kind == kind && seen(scene, s.position + glm::vec3(0.0f, lift, 0.0f), far);
    });
}

bool any_seen(const PhotoScene& scene, const std::vector<glm::vec3>& points, float lift, float far) {
    return std::any_of(points.begin(), points.end(),
                       [&](glm::vec3 p) { return seen(scene, p + glm::vec3(0.0f, lift, 0.0f), far); });
}

// The corner of the town's square where its big ornament stands, `lift` m above the ground.
bool town_corner_seen(const PhotoScene& scene, std::string_view name, float lift) {
    if (!scene.layout) return false;
    for (const worldgen::Town& town : scene.layout->towns) {
        if (town.name != name) continue;
        const float c = std::cos(town.angle), s = std::sin(town.angle);
        const float x = town.centre.x + 26.0f * c - 26.0f * s;
        const float z = town.centre.y + 26.0f * s + 26.0f * c;
        return seen(scene, {x, ground_at(scene, x, z) + lift, z}, 140.0f);
    }
    return false;
}

bool deep_in_woods(const PhotoScene& scene) {
    if (!scene.layout || !scene.layout->woods_area) return false;
    const worldgen::WoodsArea& woods = *scene.layout->woods_area;
    if (!(woods.radii.x > 0.0f && woods.radii.y > 0.0f)) return false;
    const float q = glm::length(glm::vec2((scene.camera.x - woods.centre.x) / woods.radii.x,
                                          (scene.camera.z - woods.centre.y) / woods.radii.y));
    const float s = std::clamp((1.06f - q) / 0.16f, 0.0f, 1.0f);
    return s * s * (3.0f - 2.0f * s) > 0.7f && scene.camera.y - ground_at(scene, scene.camera.x, scene.camera.z) < 12.0f;
}

}  // namespace

std::uint32_t sights_in_view(const PhotoScene& scene) {
    const glm::vec3 q = scene.controlled.value_or(scene.camera);
    bool met[kPostcardCount] = {};
    met[0] = site_seen(scene, 0, 12.0f, 160.0f) && sun_elevation(scene.time_of_day) < -0.05f;
    met[1] = site_seen(scene, 3, 14.0f, 160.0f);
    met[2] = site_seen(scene, 2, 7.0f, 120.0f);
    met[3] = site_seen(scene, 1, 24.0f, 220.0f);
    met[4] = site_seen(scene, 4, 10.0f, 90.0f);
    met[5] = q.y - ground_at(scene, q.x, q.z) > 40.0f;
    met[6] = any_seen(scene, scene.balloon_cows, 0.0f, 70.0f);
    met[7] = scene.fog > 0.6f;
    met[8] = glm::length(scene.controlled_velocity) * 3.6f > 120.0f;
    met[9] = any_seen(scene, scene.giant_cows, 15.0f, 250.0f);
    met[10] = scene.aurora && *scene.aurora > 0.3f && scene.forward.y > 0.05f;
    met[11] = town_corner_seen(scene, "Lagom", 4.0f);
    if (scene.layout && !scene.layout->tunnels.empty()) {
        const worldgen::Tunnel& t = scene.layout->tunnels.front();
        const glm::vec3 up(0.0f, 5.0f, 0.0f);
        met[12] = seen(scene, t.start + up, 150.0f) || seen(scene, t.end + up, 150.0f);
    }
    met[13] = town_corner_seen(scene, "Bad Dorvel", 10.0f);
    met[14] = deep_in_woods(scene);
    if (scene.campsite) {
        const glm::vec2 c = *scene.campsite;
        met[15] = seen(scene, {c.x, ground_at(scene, c.x, c.y) + 2.0f, c.y}, 120.0f);
    }
    met[16] = scene.arch && seen(scene, *scene.arch + glm::vec3(0.0f, 9.0f, 0.0f), 160.0f);

    std::uint32_t bits = 0;
    for (std::uint32_t i = 0; i < kPostcardCount; ++i)
        if (met[i]) bits |= 1u << i;
    return bits;
}

std::vector<std::uint32_t> collect(std::uint32_t sights, std::uint32_t& collected) {
    std::vector<std::uint32_t> fresh;
    for (std::uint32_t i = 0; i < kPostcardCount; ++i) {
        const std::uint32_t bit = 1u << i;
        if ((sights & bit) && !(collected & bit)) {
            collected |= bit;
            fresh.push_back(i);
        }
    }
    return fresh;
}

glm::uvec2 fit_size(std::uint32_t w, std::uint32_t h, std::uint32_t max_w, std::uint32_t max_h) {
    if (w == 0 || h == 0) return {0, 0};
    if (w <= max_w && h <= max_h) return {w, h};
    const double f = std::min(double(max_w) / w, double(max_h) / h);
    const auto side = [&](std::uint32_t v) {
        return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(v * f)));
    };
    return {std::min(side(w), max_w), std::min(side(h), max_h)};
}

eng::Picture fit_picture(const eng::Picture& frame, std::uint32_t max_w, std::uint32_t max_h) {
    eng::Picture out = eng::scale_down(frame, max_w, max_h);
    for (std::size_t i = 3; i < out.pixels.size(); i += 4) out.pixels[i] = 255;
    return out;
}

std::filesystem::path postcards_dir() { return save::context().saves_dir / "postcards"; }

std::filesystem::path picture_path(std::uint32_t postcard) {
    return postcards_dir() / fmt::format("postcard_{}.png", postcard);
}

namespace {

void load_album(eng::ResMut<Album> album, eng::ResMut<eng::Assets<eng::Image>> images) {
    for (std::uint32_t i = 0; i < kPostcardCount; ++i) {
        const eng::Expected<std::string> bytes = eng::os::read_file(picture_path(i));
        if (!bytes) continue;
        const auto data = std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
        const eng::Expected<eng::Picture> picture = eng::decode_png(data);
        if (!picture) continue;
        album->pictures[i] = images->add(eng::to_gpu_image(*picture));
    }
}

PhotoScene view_scene(const eng::GlobalTransform& camera) {
    PhotoScene scene;
    scene.camera = camera.translation();
    scene.forward = camera.forward();
    return scene;
}

void check_postcards(eng::MessageReader<PhotoTaken> photos,
                     eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                     std::optional<eng::Res<player::PlayerState>> player,
                     eng::Query<const eng::GlobalTransform&, const eng::LinearVelocity*> bodies,
                     std::optional<eng::Res<sky::TimeOfDay>> clock, std::optional<eng::Res<sky::Weather>> weather,
                     std::optional<eng::Res<landmarks::LandmarkSites>> sites,
                     std::optional<eng::Res<worldgen::IslandLayout>> layout,
                     std::optional<eng::Res<snow::Snowfall>> snowfall, std::optional<eng::Res<desert::ArchSite>> arch,
                     eng::Query<const balloons::Balloon&> balloons,
                     eng::Query<const eng::GlobalTransform&, eng::With<props::Cow>> cows,
                     eng::Query<const eng::GlobalTransform&, eng::With<spectacle::GiantCow>> giant_cows,
                     eng::ResMut<economy::Stats> stats,
                     eng::ResMut<Album> album, eng::MessageWriter<feedback::Stamp> stamps,
                     eng::MessageWriter<common::Notify> notices, eng::MessageWriter<economy::Earn> earnings) {
    if (photos.is_empty()) return;
    photos.clear();
    const eng::GlobalTransform* camera = cameras.single();
    if (!camera) return;

    PhotoScene scene = view_scene(*camera);
    if (player) {
        const std::optional<eng::Entity> mine = (*player)->vehicle ? (*player)->vehicle : (*player)->body;
        if (mine) {
            if (auto found = bodies.get(*mine)) {
                const auto& [at, velocity] = *found;
                scene.controlled = at.translation();
                if (velocity) scene.controlled_velocity = velocity->value;
            }
        }
    }
    if (clock) scene.time_of_day = (*clock)->time;
    if (weather) {
        scene.rain = (*weather)->rain;
        scene.fog = (*weather)->fog;
    }
    if (sites) {
        for (const landmarks::LandmarkSite& s : (*sites)->sites)
            scene.sites.push_back({s.position, static_cast<std::uint8_t>(s.kind)});
    }
    if (layout) scene.layout = &**layout;
    if (const std::optional<woods::Campsite> camp = woods::CAMPSITE.copy()) scene.campsite = camp->position;
    if (snowfall) scene.aurora = (*snowfall)->aurora;
    if (arch) scene.arch = (*arch)->centre;
    // The cows that balloons are tied to.
    for (const balloons::Balloon& b : balloons)
        if (const eng::GlobalTransform* cow = cows.get(b.anchor)) scene.balloon_cows.push_back(cow->translation());
    for (const eng::GlobalTransform& g : giant_cows) scene.giant_cows.push_back(g.translation());

    const std::uint32_t sights = sights_in_view(scene);
    std::uint32_t bits = stats.read().postcards;
    const std::vector<std::uint32_t> fresh = collect(sights, bits);
    if (fresh.empty()) return;
    std::uint32_t before = stats.read().postcards;
    for (const std::uint32_t i : fresh) {
        before |= 1u << i;
        stats->postcards = before;
        album->collected_new.push_back(i);
        stamps.write({fmt::format("POSTCARD {}/{}", std::popcount(before), kPostcardCount), kGold});
        notices.write({fmt::format("NEW POSTCARD: {}", POSTCARDS[i].title), 0});
        economy::Earn pay;
        pay.reason = "POSTCARD";
        pay.amount = kPostcardPay;
        earnings.write(std::move(pay));
    }
}

void save_postcard_pictures(eng::ResMut<Album> album, eng::ResMut<eng::Assets<eng::Image>> images) {
    if (album.read().frames.empty()) return;
    Album& a = *album;
    const std::shared_ptr<const eng::Picture> frame = std::move(a.frames.back());
    a.frames.clear();
    if (a.collected_new.empty()) return;
    if (!frame || frame->empty()) {
        a.collected_new.clear();
        return;
    }
    const eng::Picture picture = fit_picture(*frame, kPictureWidth, kPictureHeight);
    const eng::Expected<std::vector<std::uint8_t>> png = eng::encode_png(picture, eng::PngChannels::Rgb);
    (void)eng::os::create_dirs(postcards_dir());
    const std::vector<std::uint32_t> fresh = std::move(a.collected_new);
    a.collected_new.clear();
    for (const std::uint32_t i : fresh) {
        if (i >= kPostcardCount) continue;
        if (!png) {
            eng::log_warn("Couldn't save the postcard: {}", png.error());
        } else {
            const std::string_view bytes(reinterpret_cast<const char*>(png->data()), png->size());
            if (const eng::Expected<void> wrote = eng::os::write_file_atomic(picture_path(i), bytes); !wrote)
                eng::log_warn("Couldn't save the postcard: {}", wrote.error());
        }
        a.pictures[i] = images->add(eng::to_gpu_image(picture));
    }
}

}  // namespace

void PostcardsPlugin::build(eng::App& app) const {
    app.init_resource<Album>()
        .add_message<PhotoTaken>()
        .add_systems(eng::Startup, eng::systems<load_album>())
        .add_systems(eng::Update, eng::systems<check_postcards, save_postcard_pictures>()
                                      .chain()
                                      .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace postcards
