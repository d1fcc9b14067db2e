// Cow bowling: ten cows in a rack, a six-second count once they tumble, and fresh cows after.
#include <cmath>
#include <utility>

#include "attractions/attractions.h"
#include "bowling/lane.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "player_state/player_state.h"
#include "props/props.h"

namespace bowling {
namespace {

namespace ui = eng::ui;

constexpr float kHeadOut = 62.0f;
constexpr float kDownUp = 0.55f;
constexpr float kDownShove = 2.0f;
constexpr float kScoredReset = 7.0f, kAwayReset = 5.0f;
constexpr float kMarkLift = 0.08f;

glm::vec3 across(glm::vec3 d) { return {-d.z, 0.0f, d.x}; }

common::PlaySfx sound(common::Sfx s, float pitch) { return {std::nullopt, 1.0f, pitch, s}; }

}  // namespace

void frame_lane(Bowling& b, const worldgen::IslandLayout& layout, glm::vec2 field) {
    const float inv = 1.0f / glm::length(field);
    const glm::vec2 d = std::isfinite(inv) && inv > 0.0f ? -field * inv : glm::vec2(1.0f, 0.0f);
    const glm::vec2 h = field + kHeadOut * d;
    b.lane = {h.x, worldgen::height_at(layout, h.x, h.y), h.y};
    b.dir = {d.x, 0.0f, d.y};
}

std::vector<glm::vec3> rack_spots(const worldgen::IslandLayout& layout, glm::vec3 head, glm::vec3 dir) {
    const glm::vec3 p = across(dir);
    std::vector<glm::vec3> spots;
    spots.reserve(10);
    for (int row = 0; row < 4; ++row)
        for (int k = 0; k <= row; ++k) {
            const float side = 1.2f * static_cast<float>(2 * k - row);
            glm::vec3 at = head + 2.8f * static_cast<float>(row) * dir + side * p;
            at.y = worldgen::height_at(layout, at.x, at.z) + 0.05f;
            spots.push_back(at);
        }
    return spots;
}

meshgen::MeshBuilder lane_marks(const worldgen::IslandLayout& layout, glm::vec3 head, glm::vec3 dir) {
    meshgen::MeshBuilder b;
    const glm::vec3 p = across(dir);
    const auto quad = [&](glm::vec3 c, float half_across, float half_along) {
        c.y = worldgen::height_at(layout, c.x, c.z) + kMarkLift;
        const glm::vec3 a = half_across * p, l = half_along * dir;
        meshgen::add_quad(b, c - a - l, c + a - l, c + a + l, c - a + l, glm::vec4(1.0f));
    };
    quad(head - 40.0f * dir, 6.0f, 0.25f);
    for (int i = 0; i < 7; ++i) quad(head - (32.0f - 3.5f * static_cast<float>(i)) * dir, 0.2f, 0.7f);
    return b;
}

bool cow_down(glm::vec3 up_axis, glm::vec3 at, glm::vec3 home) {
    if (glm::normalize(up_axis).y < kDownUp) return true;
    return glm::length(glm::vec2(at.x - home.x, at.z - home.z)) > kDownShove;
}

BowlResult score_bowl(std::uint32_t n, std::uint32_t best) {
    BowlResult r;
    const auto cows = static_cast<std::int64_t>(n);
    if (n == 10) {
        r = {"STRIKE!!!", attractions::kGold, 1000};
    } else if (n >= 7 && n <= 9) {
        r = {std::to_string(n) + " COWS!", attractions::kGreen, 60 * cows};
    } else if (n >= 1 && n <= 6) {
        r = {std::to_string(n) + " COWS. GUTTER-ISH.", attractions::kBlue, 40 * cows};
    } else {
        r = {"THE COWS ARE UNIMPRESSED", attractions::kGrey, 0};
    }
    r.new_best = n > best;
    if (r.new_best)
        r.text += "  NEW BEST";
    else
        r.money /= 3;
    return r;
}

void BowlOutput::clear() {
    reset = false;
    stamps.clear();
    earnings.clear();
    effects.clear();
    sounds.clear();
}

void step_bowling(Bowling& b, economy::Stats& stats, std::optional<glm::vec3> player, std::uint32_t down, float dt,
                  BowlOutput& out) {
    if (b.pins.empty()) return;
    b.near = player && glm::length(*player - b.lane) < kNear;
    if (b.reset_delay > 0.0f) {
        b.reset_delay -= dt;
        if (b.reset_delay > 0.0f) return;
        out.reset = true;
        for (const glm::vec3& spot : b.pins)
            out.effects.push_back({spot + glm::vec3(0.0f, 1.5f, 0.0f), glm::vec3(0.0f), 4, 1.0f, common::FxKind::Confetti});
        return;
    }
    if (b.count_timer) {
        *b.count_timer += dt;
        if (!(*b.count_timer > kCountWindow)) return;
        b.count_timer.reset();
        b.reset_delay = kScoredReset;
        b.last = down;
        BowlResult r = score_bowl(down, stats.bowling);
        if (r.new_best) stats.bowling = down;
        out.stamps.push_back({std::move(r.text), attractions::opaque(r.colour)});
        if (r.money > 0) out.earnings.push_back({"COW BOWLING", player ? *player : b.lane, r.money, false});
        if (down == 10) {
            out.effects.push_back({b.lane + glm::vec3(0.0f, 3.0f, 0.0f), {0.0f, 9.0f, 0.0f}, 150, 1.0f,
                                   common::FxKind::Confetti});
            out.sounds.push_back(sound(common::Sfx::Fanfare, 1.2f));
        }
        return;
    }
    if (down == 0) return;
    if (b.near) {
        b.count_timer = 0.0f;
        out.sounds.push_back(sound(common::Sfx::Thud, 0.7f));
    } else {
        // Knocked over with nobody watching: back on their feet, unscored.
        b.reset_delay = kAwayReset;
    }
}

bool bowling_line(const Bowling& b, const economy::Stats& stats, std::string& out) {
    if (b.count_timer) {
        out = "COW BOWLING: counting cows...";
        return true;
    }
    if (!b.near) return false;
    out = "COW BOWLING: drive into the cows!   best ";
    out += std::to_string(stats.bowling);
    out += "/10";
    if (b.last) {
        out += "   last ";
        out += std::to_string(*b.last);
    }
    return true;
}

namespace {

void spawn_pins(eng::Commands& commands, const props::PropAssets& cows, const std::vector<glm::vec3>& spots,
                glm::vec3 dir) {
    const float yaw = std::atan2(dir.x, dir.z);
    for (const glm::vec3& spot : spots)
        props::spawn_cow(commands, cows, spot, yaw)
            .remove<props::Cow>()
            .insert(eng::Name{"Bowling Cow"}, Pin{spot});
}

void spawn_lane(eng::Commands commands, eng::ResMut<Bowling> bowling,
                std::optional<eng::Res<worldgen::IslandLayout>> layout, std::optional<eng::Res<props::PropAssets>> cows,
                eng::ResMut<eng::Assets<eng::Mesh>> meshes, eng::ResMut<eng::Assets<eng::StandardMaterial>> materials) {
    if (bowling.read().spawned || !layout || !cows) return;
    Bowling& b = *bowling;
    b.spawned = true;
    const worldgen::IslandLayout& l = **layout;
    const worldgen::Place* field = nullptr;
    for (const worldgen::Place& p : l.places)
        if (p.kind == worldgen::PlaceKind::CowField) {
            field = &p;
            break;
        }
    if (!field) return;
    frame_lane(b, l, field->position);
    b.pins = rack_spots(l, b.lane, b.dir);
    spawn_pins(commands, **cows, b.pins, b.dir);
    eng::StandardMaterial paint;
    paint.base_color = {1.0f, 1.0f, 1.0f, 0.8f};
    paint.alpha_mode = eng::AlphaMode::Blend;
    paint.unlit = true;
    commands.spawn(eng::Name{"Cow Bowling lane"}, eng::Mesh3d{meshes->add(meshgen::finish_mesh(lane_marks(l, b.lane, b.dir)))},
                   eng::MeshMaterial3d<eng::StandardMaterial>{materials->add(std::move(paint))}, eng::Transform{});
}

void play_bowling(eng::Commands commands, eng::Res<eng::Time> time, eng::ResMut<Bowling> bowling,
                  eng::Res<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> placed,
                  std::optional<eng::Res<props::PropAssets>> cows,
                  eng::Query<eng::Entity, const eng::GlobalTransform&, const Pin&> pins, eng::ResMut<economy::Stats> stats,
                  eng::Local<BowlOutput> scratch, eng::MessageWriter<feedback::Stamp> stamps,
                  eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<common::SpawnFx> effects,
                  eng::MessageWriter<common::PlaySfx> sounds) {
    if (bowling.read().pins.empty()) return;
    // A vehicle without a transform gives no place, rather than falling back to the body.
    std::optional<glm::vec3> at;
    if (player->vehicle) {
        if (const eng::GlobalTransform* car = placed.get(*player->vehicle)) at = car->translation();
    } else if (player->body) {
        if (const eng::GlobalTransform* body = placed.get(*player->body)) at = body->translation();
    }
    std::uint32_t down = 0;
    pins.each([&](eng::Entity, const eng::GlobalTransform& g, const Pin& pin) {
        if (cow_down(glm::vec3(g.m[1]), g.translation(), pin.home)) ++down;
    });
    BowlOutput& out = *scratch;
    out.clear();
    step_bowling(*bowling, *stats, at, down, time->delta_secs(), out);
    if (out.reset) {
        pins.each([&](eng::Entity e, const eng::GlobalTransform&, const Pin&) { commands.entity(e).despawn(); });
        if (cows) spawn_pins(commands, **cows, bowling.read().pins, bowling.read().dir);
    }
    for (feedback::Stamp& s : out.stamps) stamps.write(std::move(s));
    for (economy::Earn& e : out.earnings) earnings.write(std::move(e));
    for (const common::SpawnFx& f : out.effects) effects.write(f);
    for (const common::PlaySfx& s : out.sounds) sounds.write(s);
}

void update_bowling_panel(eng::Res<Bowling> bowling, eng::Res<economy::Stats> stats,
                          eng::Query<eng::Mut<ui::Node>, eng::With<BowlingChip>> chips,
                          eng::Query<eng::Mut<ui::Text>, eng::With<BowlingText>> texts, eng::Local<std::string> line) {
    const bool on = bowling_line(*bowling, *stats, *line);
    attractions::show_line<BowlingChip, BowlingText>(on ? std::optional<std::string_view>(*line) : std::nullopt, chips,
                                                    texts);
}

constexpr auto build_added_ui = attractions::build_added_ui<BowlingChip, BowlingText, 1.0f, 0.83f, 0.26f>;

}  // namespace

void BowlingPlugin::build(eng::App& app) const {
    app.init_resource<Bowling>().add_systems(
        eng::Update, eng::systems<spawn_lane, build_added_ui, play_bowling, update_bowling_panel>().run_if(
                         eng::in_state(common::AppState::Playing)));
}

}  // namespace bowling
