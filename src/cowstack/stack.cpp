// Counting the pile on the pad, announcing it once it is still, records, the chip; and the
// systems that place the rig and run all of it.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include <fmt/format.h>

#include "attractions/attractions.h"
#include "bowling/bowling.h"
#include "cowstack/cowstack.h"
#include "engine/log.h"
#include "engine/numeric.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "hud/hud.h"
#include "player_state/player_state.h"
#include "props/props.h"

namespace cowstack {
namespace {

constexpr float kHalfPad = 2.1f;
constexpr float kSettle = 2.0f;
constexpr float kStep = 0.2f;
constexpr float kWobble = 0.35f;
const glm::vec4 kGoldStamp{1.0f, 0.83f, 0.26f, 1.0f};
const glm::vec4 kMintStamp{0.32f, 0.93f, 0.64f, 1.0f};


}  // namespace

bool in_zone(glm::vec3 d, glm::vec3 axis) {
    return std::abs(d.z * axis.x - d.x * axis.z) < kHalfPad && d.y > -0.4f && d.y < 14.0f &&
           std::abs(glm::dot(d, axis)) < kHalfPad;
}

void StackOutput::clear() {
    stack.clear();
    unstack.clear();
    stamps.clear();
    earnings.clear();
    effects.clear();
    sounds.clear();
}

void stack_step(CowStack& s, economy::Stats& stats, std::span<const CowSample> cows, std::optional<glm::vec3> leader,
                float dt, StackOutput& out) {
    if (s.pad == glm::vec3(0.0f)) return;
    s.near = leader && glm::length(*leader - s.pad) < kNear;
    std::uint32_t count = 0;
    float height = 0.0f;
    bool moving = false;
    for (const CowSample& c : cows) {
        const glm::vec3 d = c.at - s.pad;
        const bool counted = in_zone(d, s.axis) && !c.held;
        if (!counted) {
            if (c.stacked) out.unstack.push_back(c.cow);
            continue;
        }
        if (!c.stacked) out.stack.push_back(c.cow);
        count += 1;
        const float up = std::abs(glm::normalize(c.up).y);
        height = std::max(height, d.y + 1.6f * std::max(0.55f, up));
        if (c.velocity && glm::length(*c.velocity) > kWobble) moving = true;
    }
    s.count = count;
    s.height = height;
    if (count == 0 || moving) {
        s.still_for = 0.0f;
        if (count == 0) s.announced = 0.0f;
        return;
    }
    s.still_for += dt;
    s.announced = std::min(s.announced, s.height);
    if (!(s.still_for >= kSettle) || !(s.height >= s.announced + kStep)) return;
    s.announced = s.height;
    stats.cowstackcows = std::max(stats.cowstackcows, count);
    const auto cm = eng::saturating_cast<std::uint32_t>(std::floor(static_cast<double>(s.height) * 100.0));
    const std::string cows_word = fmt::format("{} COW{}", count, count == 1 ? "" : "S");
    if (cm > stats.cowstackcm) {
        stats.cowstackcm = cm;
        out.stamps.push_back({fmt::format("{} HIGH!  {:.1f} m  NEW RECORD", cows_word, s.height), kGoldStamp});
        out.earnings.push_back(
            {"COW STACKING", s.pad + glm::vec3(0.0f, s.height, 0.0f), 40 * static_cast<std::int64_t>(count), false});
        out.effects.push_back({s.pad + glm::vec3(0.0f, s.height + 1.0f, 0.0f), {0.0f, 6.0f, 0.0f}, 60, 1.0f,
                               common::FxKind::Confetti});
        out.sounds.push_back({std::nullopt, 1.0f, 1.0f + 0.05f * static_cast<float>(count), common::Sfx::Success});
    } else {
        out.stamps.push_back({fmt::format("{}  {:.1f} m", cows_word, s.height), kMintStamp});
        out.sounds.push_back({std::nullopt, 1.0f, 1.0f, common::Sfx::Pop});
    }
}

void write_stack_line(std::string& out, const CowStack& s, std::uint32_t best_cm) {
    out.clear();
    const auto to = std::back_inserter(out);
    out += "COW STACKING: ";
    if (s.count == 0)
        out += "carry cows up the ramp (E), let go over the pad";
    else
        fmt::format_to(to, "pile {} \u00b7 {:.1f} m", s.count, s.height);
    fmt::format_to(to, "   record {:.1f} m", static_cast<float>(best_cm) / 100.0f);
}

std::string stack_line(const CowStack& s, std::uint32_t best_cm) {
    std::string out;
    write_stack_line(out, s, best_cm);
    return out;
}

namespace {

namespace ui = eng::ui;

eng::Collider rig_collider(const std::vector<RigBox>& boxes) {
    std::vector<eng::ColliderPart> parts;
    for (const RigBox& b : boxes)
        parts.push_back({b.centre, b.rotation, eng::Collider::cuboid(2.0f * b.half.x, 2.0f * b.half.y, 2.0f * b.half.z)});
    return eng::Collider::compound(std::move(parts));
}

void place_rig(eng::Commands commands, eng::ResMut<CowStack> stack,
               std::optional<eng::Res<worldgen::IslandLayout>> layout, std::optional<eng::Res<bowling::Bowling>> bowling,
               eng::ResMut<eng::Assets<eng::Mesh>> meshes, eng::ResMut<eng::Assets<eng::StandardMaterial>> materials) {
    if (stack.read().placed || !bowling || (*bowling)->lane == glm::vec3(0.0f) || !layout) return;
    stack->placed = true;
    const worldgen::IslandLayout& l = **layout;
    const worldgen::Place* field = nullptr;
    for (const worldgen::Place& p : l.places)
        if (p.kind == worldgen::PlaceKind::CowField) {
            field = &p;
            break;
        }
    if (!field) return;
    const std::optional<RigSite> site = find_rig(l, field->position, (*bowling)->lane);
    if (!site) {
        eng::log_warn("[cowstack] no flat spot by the Cow Field");
        return;
    }
    stack->pad = site->origin + glm::vec3(0.0f, 0.3f, 0.0f);
    stack->axis = {site->out.x, 0.0f, site->out.y};
    eng::StandardMaterial look;
    look.perceptual_roughness = 0.85f;
    look.metallic = 0.0f;
    look.reflectance = 0.5f;
    commands.spawn(eng::Name{"Cow Stacking"}, eng::Mesh3d{meshes->add(meshgen::finish_mesh(rig_mesh(*site)))},
                   eng::MeshMaterial3d<eng::StandardMaterial>{materials->add(std::move(look))}, eng::Transform{},
                   eng::RigidBody::Static, rig_collider(rig_colliders(*site)));
    const glm::vec3 p = stack->pad;
    eng::log_info("[cowstack] the pad at [{:.0f}, {:.0f}, {:.0f}], the ramp out [{:.2f}, {:.2f}, {:.2f}]", p.x, p.y, p.z,
                  site->out.x, 0.0f, site->out.y);
}

void stack_cows(eng::Commands commands, eng::Res<eng::Time> time, eng::ResMut<CowStack> stack,
                eng::Query<eng::Entity, const eng::GlobalTransform&, const eng::LinearVelocity*, const Stacked*,
                           eng::With<props::Cow>>
                    cows,
                eng::Res<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> placed,
                eng::ResMut<economy::Stats> stats, eng::Local<std::vector<CowSample>> samples,
                eng::Local<StackOutput> scratch, eng::MessageWriter<feedback::Stamp> stamps,
                eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<common::SpawnFx> effects,
                eng::MessageWriter<common::PlaySfx> sounds) {
    if (stack.read().pad == glm::vec3(0.0f)) return;
    const std::optional<eng::Entity> held = player->held;
    samples->clear();
    cows.each([&](eng::Entity e, const eng::GlobalTransform& at, const eng::LinearVelocity* v, const Stacked* s) {
        samples->push_back({e, at.translation(), glm::vec3(at.m[1]),
                            v ? std::optional<glm::vec3>(v->value) : std::nullopt, s != nullptr, held == e});
    });
    StackOutput& out = *scratch;
    out.clear();
    stack_step(*stack, *stats, *samples, player::driven_or_body_position(*player, placed), time->delta_secs(), out);
    for (const eng::Entity e : out.stack) commands.entity(e).insert(Stacked{});
    for (const eng::Entity e : out.unstack) commands.entity(e).remove<Stacked>();
    for (feedback::Stamp& s : out.stamps) stamps.write(std::move(s));
    for (economy::Earn& e : out.earnings) earnings.write(std::move(e));
    for (const common::SpawnFx& f : out.effects) effects.write(f);
    for (const common::PlaySfx& s : out.sounds) sounds.write(s);
}

void update_stack_chip(eng::Res<CowStack> stack, eng::Res<economy::Stats> stats,
                       eng::Query<eng::Mut<ui::Node>, eng::With<StackChip>> chips,
                       eng::Query<eng::Mut<ui::Text>, eng::With<StackText>> texts, eng::Local<std::string> line) {
    const bool on = stack->pad != glm::vec3(0.0f) && stack->near;
    if (on) write_stack_line(*line, *stack, stats->cowstackcm);
    attractions::show_line<StackChip, StackText>(on ? std::optional<std::string_view>(*line) : std::nullopt, chips,
                                                texts);
}

constexpr auto add_stack_chip = attractions::build_added_ui<StackChip, StackText, 0.32f, 0.93f, 0.64f>;

}  // namespace

void CowStackPlugin::build(eng::App& app) const {
    app.init_resource<CowStack>().add_systems(
        eng::Update, eng::systems<place_rig, stack_cows, add_stack_chip, update_stack_chip>().run_if(
                         eng::in_state(common::AppState::Playing)));
}

}  // namespace cowstack
