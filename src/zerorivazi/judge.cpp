#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "daily/daily.h"
#include "economy/economy.h"
#include "engine/numeric.h"
#include "landmark_sites/landmark_sites.h"
#include "landmarks/landmarks.h"
#include "noise/noise.h"
#include "zerorivazi/zerorivazi.h"

namespace zerorivazi {
namespace {

using postcards::PhotoScene;

constexpr float kCone = 0.82f;  // about 35 degrees round the line of sight
constexpr std::uint64_t kSeed = 0x9E3779B97F4A7AB1ull;

// The kinds that are meant to leave the ground.
constexpr bool flies(std::uint8_t kind) { return kind == 11 || kind == 27 || kind == 28; }
constexpr std::uint8_t kHelicopter = 28;

constexpr std::string_view kKindNames[] = {"Lighthouse", "Turbine",   "Windmill",   "FerrisWheel",
                                           "Donut",      "Billboard", "Welcome",    "Cannon",
                                           "ZiplineTop", "ZiplineBottom", "Clearance"};
constexpr std::string_view kFilterNames[] = {"DORVEL", "GOLDEN HOUR", "POSTCARD", "NOIR", "OLD PHOTO", "TOY BOX"};

bool in_view(const PhotoScene& scene, glm::vec3 p, float far) { return postcards::in_cone(scene, p, 0.5f, far, kCone); }

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::size_t count_in_view(const PhotoScene& scene, const std::vector<glm::vec3>& points, float far) {
    return static_cast<std::size_t>(
        std::count_if(points.begin(), points.end(), [&](glm::vec3 p) { return in_view(scene, p, far); }));
}

bool first_in_view(const PhotoScene& scene, const std::vector<glm::vec3>& points, float far) {
    return std::any_of(points.begin(), points.end(), [&](glm::vec3 p) { return in_view(scene, p, far); });
}

std::string landmark_caption(std::uint8_t kind) {
    if (const std::optional<landmarks::LandmarkKind> k = landmarks::landmark_kind(kind)) {
        const std::string_view famous = landmarks::famous_name(*k);
        if (!famous.empty()) return lower(famous);
    }
    return kind < std::size(kKindNames) ? "the " + lower(kKindNames[kind]) : std::string("the landmark");
}

}  // namespace

std::size_t todays_theme() { return theme_of_day(daily::day_number()); }

std::vector<PhotoSubject> find_subjects(const PhotoScene& scene) {
    std::vector<PhotoSubject> out;
    const auto add = [&](std::string_view label, std::string caption, float base) {
        out.push_back({label, std::move(caption), base});
    };

    if (const std::size_t n = count_in_view(scene, scene.cows, 70.0f)) {
        add("COWS", n == 1 ? "a cow. that's it. that's the post" : fmt::format("{} cows, all looking at me", n),
            float(std::min<std::size_t>(n, 6)) * 28.0f + 40.0f);
    }
    if (const std::size_t n = count_in_view(scene, scene.walkers, 35.0f)) {
        add("PEOPLE", n == 1 ? "a stranger, candid" : fmt::format("{} strangers, candid", n),
            float(std::min<std::size_t>(n, 6)) * 14.0f);
    }
    if (first_in_view(scene, scene.pets, 30.0f)) add("PET", "the best one", 130.0f);
    if (first_in_view(scene, scene.gnomes, 30.0f)) add("GNOME", "found him. he knows", 220.0f);
    if (first_in_view(scene, scene.fires, 90.0f)) add("FIRE", "this is fine", 160.0f);

    std::size_t traffic = 0;
    for (const postcards::SceneVehicle& v : scene.vehicles) {
        if (!in_view(scene, v.position, 90.0f)) continue;
        if (v.kind == kHelicopter && v.rotor > 0.3f) {
            add("HELICOPTER", "whirlybird", 120.0f);
        } else if (v.grounded_wheels == 0 && glm::length(v.velocity) > 6.0f && !flies(v.kind)) {
            add("AIRBORNE", "cars can't fly. this one didn't know", 260.0f);
        } else if (glm::length(v.position - scene.camera) < 40.0f) {
            ++traffic;
        }
    }
    if (traffic >= 1) add("CARS", "traffic, artistically", float(std::min<std::size_t>(traffic, 6)) * 8.0f);

    for (const postcards::SceneSite& site : scene.sites) {
        if (in_view(scene, site.position + glm::vec3(0.0f, 8.0f, 0.0f), 320.0f)) {
            add("LANDMARK", landmark_caption(site.kind), 90.0f);
            break;
        }
    }
    if (scene.controlled && in_view(scene, *scene.controlled + glm::vec3(0.0f, 1.0f, 0.0f), 9.0f))
        add("SELFIE", "me", 60.0f);

    const float e = postcards::sun_elevation(scene.time_of_day);
    if (e >= 0.0f && e < 0.22f) add("GOLDEN HOUR", "golden hour", 100.0f);
    else if (e < -0.05f) add("NIGHT", "night out", 40.0f);

    if (scene.storm) {
        const postcards::SceneStorm& s = *scene.storm;
        if (s.clock - s.last_strike < 0.6f) add("LIGHTNING", "caught the lightning. on camera. unreal", 320.0f);
        if (s.rainbow_state == 1 && s.rainbow_strength > 0.0f &&
            in_view(scene, s.rainbow_centre + glm::vec3(0.0f, 0.9f * s.rainbow_radius, 0.0f), 1500.0f))
            add("RAINBOW", "a rainbow!! (double? no. single. still.)", 220.0f);
    }
    if (scene.kite && scene.kite->flying && in_view(scene, scene.kite->position, 120.0f))
        add("KITE", "go fly a kite (I did)", 110.0f);
    if (scene.coaster) {
        const std::vector<glm::vec3>& track = scene.coaster->track;
        bool seen = false;
        for (std::size_t i = 0; i < track.size() && !seen; i += 20) seen = in_view(scene, track[i], 200.0f);
        if (seen) {
            if (scene.coaster->ride_state == 2) add("COASTER", "the dorvelator. it's not dorvel", 90.0f);
            else add("COASTER", "mid-ride selfie. regret nothing", 180.0f);
        }
    }
    if (scene.sandcastles) {
        for (const postcards::SceneSandcastle& c : *scene.sandcastles) {
            if (c.stage >= 3 && in_view(scene, c.position + glm::vec3(0.0f, 0.4f, 0.0f), 25.0f)) {
                add("SANDCASTLE", "built this. no regrets. the sea has regrets", 110.0f);
                break;
            }
        }
    }
    if (scene.plots) {
        for (const postcards::ScenePlot& p : *scene.plots) {
            if (p.planted == 1 && p.crop_size >= 4 && in_view(scene, p.position + glm::vec3(0.0f, 0.6f, 0.0f), 30.0f)) {
                add("GIANT VEG", "grew this myself. no, it's not photoshopped. yes, it's heavy", 160.0f);
                break;
            }
        }
    }
    if (scene.carousel && scene.carousel->built &&
        in_view(scene, scene.carousel->position + glm::vec3(0.0f, 2.5f, 0.0f), 35.0f))
        add("CAROUSEL", "the cows go round. i go round. we're all going round", 70.0f);
    if (scene.rain > 0.4f) add("RAIN", "moody weather", 50.0f);
    const float ground = std::max(0.0f, postcards::ground_at(scene, scene.camera.x, scene.camera.z));
    if (scene.camera.y - ground > 60.0f) add("AERIAL", "from up here", 120.0f);

    const std::uint8_t filter = scene.look % 6;
    if (filter == 3) {
        add("NOIR", "#noir #art #cow", 60.0f);
    } else if (filter != 0) {
        std::string tag = "#";
        for (const char c : lower(kFilterNames[filter]))
            if (c != ' ') tag += c;
        add("FILTER", std::move(tag), 25.0f);
    }
    return out;
}

std::uint8_t nearest_culture(const PhotoScene& scene) {
    if (!scene.layout) return 0;
    std::uint8_t culture = 0;
    float best = std::numeric_limits<float>::max();
    for (const worldgen::Town& town : scene.layout->towns) {
        const float d = glm::length(glm::vec2(scene.camera.x, scene.camera.z) - town.centre);
        if (d < best) {
            best = d;
            culture = town.culture;
        }
    }
    return culture;
}

Judgement judge(const PhotoScene& scene, Zerorivazi& app, const economy::Stats& stats, std::size_t theme,
                const CommentSource& comments) {
    const std::vector<PhotoSubject> subjects = find_subjects(scene);
    const std::string_view theme_label = THEMES[theme % THEMES.size()].label;

    Judgement j;
    std::vector<std::uint32_t> points(subjects.size());
    float total = 0.0f;
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        const PhotoSubject& s = subjects[i];
        const auto seen_before = std::count_if(app.recent.begin(), app.recent.end(), [&](const auto& labels) {
            return std::find(labels.begin(), labels.end(), s.label) != labels.end();
        });
        const float novelty = std::max(0.15f, std::pow(0.6f, float(seen_before)));
        const bool on_theme = s.label == theme_label;
        const float p = novelty * s.base * (on_theme ? 3.0f : 1.0f);
        points[i] = eng::saturating_cast<std::uint32_t>(p);
        total += p;
        j.themed = j.themed || on_theme;
        j.card.scores.emplace_back(std::string(s.label), points[i]);
        j.labels.emplace_back(s.label);
    }

    if (!app.rng) app.rng = kSeed ^ std::uint64_t(stats.dg_posts) ^ (std::uint64_t(stats.followers) << 20);
    SplitMix64 rng{*app.rng};
    const float followers = static_cast<float>(stats.followers);
    if (subjects.empty()) {
        j.likes = eng::round_to<std::uint32_t>(0.02f * followers + 2.0f);
    } else {
        const float r = rng.next_unit();
        j.likes = eng::round_to<std::uint32_t>((r * 0.45f + 0.8f) * (0.05f * followers + (followers / 500.0f + 1.0f) * total));
    }
    j.new_followers = j.likes / 8;

    if (subjects.empty()) {
        j.card.caption = "is this... the floor?";
    } else if (subjects.size() == 1) {
        j.card.caption = subjects[0].caption;
    } else {
        std::vector<std::size_t> order(subjects.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return points[a] > points[b]; });
        j.card.caption = fmt::format("{} + {}", subjects[order[0]].caption, subjects[order[1]].caption);
    }

    const std::uint8_t culture = nearest_culture(scene);
    const std::uint64_t k = rng.next_u64() % 10;
    for (std::uint64_t m = 0; m < 2; ++m) {
        const std::uint64_t draw = rng.next_u64();
        const Commenter& who = COMMENTERS[(3 * m + k + draw % 3) % 10];
        if (!comments) continue;
        if (std::optional<std::string> line = comments(who.speaker_kind, culture))
            j.card.comments.push_back({std::string(who.handle), std::move(*line)});
    }
    app.rng = rng.state;
    return j;
}

void record(Judgement judgement, Zerorivazi& app, economy::Stats& stats) {
    app.recent.push_back(std::move(judgement.labels));
    while (app.recent.size() > kRecentPhotos) app.recent.erase(app.recent.begin());
    const auto add = [](std::uint32_t a, std::uint32_t b) {
        return b > std::numeric_limits<std::uint32_t>::max() - a ? std::numeric_limits<std::uint32_t>::max() : a + b;
    };
    stats.dg_posts = add(stats.dg_posts, 1);
    stats.dg_likes = add(stats.dg_likes, judgement.likes);
    stats.dg_best = std::max(stats.dg_best, judgement.likes);
    if (judgement.themed) stats.dg_themed = add(stats.dg_themed, 1);

    app.card_timer = kCardDelay;
    app.pending_card = std::move(judgement.card);
    app.likes = judgement.likes;
    app.new_followers = judgement.new_followers;
    app.themed = judgement.themed;
}

}  // namespace zerorivazi
