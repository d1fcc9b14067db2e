#include "hud/compass.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <string_view>

#include <fmt/format.h>

#include "guide_pick/guide_pick.h"
#include "hud/helpers.h"

namespace hud {
namespace {

namespace ui = eng::ui;

constexpr float kHeadingBeyond = 1.6493361f;  // 1.05 × a quarter turn
constexpr float kMarkEdge = 1.4451327f;       // 0.92 × a quarter turn: marks stay in 4 … 96 %
constexpr float kCarWithin = 15.0f;           // m: the own car needs no mark
constexpr float kPhoneWithin = 220.0f;

// The strip's texts, in px: an 11 px letter of the monospaced UI font, the label's padding,
// the room kept free between two texts and at the strip's rounded ends.
constexpr float kStripWidth = 560.0f;
constexpr float kMarkLetter = 6.8f;
constexpr float kMarkPadding = 10.0f;
constexpr float kMarkGap = 4.0f;
constexpr float kStripEnd = 8.0f;
// Which mark's text gives way: the objective and the waypoint keep theirs the longest.
constexpr std::array<std::size_t, kCompassMarks> kMarkImportance{0, 3, 4, 5, 1, 2};

std::size_t letters(std::string_view text) {
    // Every byte that does not continue a UTF-8 sequence starts a letter.
    return std::size_t(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// The bytes of `text` that hold its first `n` letters.
std::size_t letter_bytes(std::string_view text, std::size_t n) {
    std::size_t at = 0;
    for (std::size_t kept = 0; at < text.size(); ++at)
        if ((text[at] & 0xC0) != 0x80 && kept++ == n) break;
    return at;
}

// The label part of a mark's text: what stands before the two blanks and the distance.
std::string_view label_of(const CompassMarkView& v) {
    if (v.text.size() < v.short_text.size() + 2) return {};
    return std::string_view(v.text).substr(0, v.text.size() - v.short_text.size() - 2);
}

void append_distance(std::string& out, float metres) {
    if (metres >= 1000.0f) fmt::format_to(std::back_inserter(out), "{:.1f} km", metres / 1000.0f);
    else fmt::format_to(std::back_inserter(out), "{:.0f} m", metres);
}

float strip_left(float angle) { return 50.0f - angle / (kPi / 2.0f) * 50.0f; }

// The yaw of a camera looking along −z turned by `yaw` towards −x.
float camera_yaw(const eng::GlobalTransform& camera) {
    const glm::vec3 forward = -glm::vec3(camera.m[2]);
    return std::atan2(-forward.x, -forward.z);
}

}  // namespace

float wrap_angle(float a) {
    float m = std::fmod(a + kPi, 2.0f * kPi);
    if (m < 0.0f) m += 2.0f * kPi;
    return m - kPi;
}

std::optional<float> heading_left(std::size_t k, float yaw) {
    const float g = wrap_angle(-float(k) * kPi / 4.0f - yaw);
    if (std::abs(g) >= kHeadingBeyond) return std::nullopt;
    return strip_left(g);
}

std::array<std::optional<CompassMarkPlace>, kCompassMarks> compass_marks(const CompassWorld& w) {
    std::array<std::optional<CompassMarkPlace>, kCompassMarks> out;
    const bool pinned = w.tasks && w.tasks->guided;
    if (!w.escape || pinned) {
        if (w.tasks)
            if (const tasks::Task* t = guide::pick_target(*w.tasks, w.player); t && t->target)
                out[0] = CompassMarkPlace{*t->target, t->title};
    } else {
        out[0] = CompassMarkPlace{*w.escape, "GAS & PAINT"};
    }
    if (w.bounty) out[1] = CompassMarkPlace{*w.bounty, {}};
    if (!w.in_vehicle && w.car && glm::length(*w.car - w.player) > kCarWithin) out[2] = CompassMarkPlace{*w.car, {}};
    if (w.waypoint && w.waypoint->target) out[3] = CompassMarkPlace{*w.waypoint->target, w.waypoint->name};
    if (w.phone && glm::length(*w.phone - w.player) < kPhoneWithin) out[4] = CompassMarkPlace{*w.phone, "PHONE"};
    if (w.inbound) out[5] = CompassMarkPlace{*w.inbound, "DELIVERY"};
    return out;
}

std::string compass_distance(float metres) {
    std::string out;
    append_distance(out, metres);
    return out;
}

void write_compass_mark_view(std::size_t index, const CompassMarkPlace& place, glm::vec3 player, float yaw,
                             CompassMarkView& v) {
    const float dx = place.at.x - player.x;
    const float dz = place.at.z - player.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    const float bearing = d > 0.0f ? std::atan2(-dx / d, -dz / d) : 0.0f;
    const float q = wrap_angle(bearing - yaw);
    v.left = strip_left(std::clamp(q, -kMarkEdge, kMarkEdge));
    v.text.clear();
    v.short_text.clear();
    if (std::abs(q) > kMarkEdge) {
        if (q > 0.0f) v.text += "< ";
        append_distance(v.text, d);
        if (q <= 0.0f) v.text += " >";
        v.short_text.assign(v.text);
        return;
    }
    append_distance(v.short_text, d);
    if (index != 1 && index != 2) {
        v.text += place.label;
        v.text += "  ";
    }
    v.text += v.short_text;
}

CompassMarkView compass_mark_view(std::size_t index, const CompassMarkPlace& place, glm::vec3 player, float yaw) {
    CompassMarkView v;
    write_compass_mark_view(index, place, player, yaw, v);
    return v;
}

void fit_compass_marks(const std::array<std::optional<CompassMarkView>, kCompassMarks>& views,
                       std::array<CompassMarkFit, kCompassMarks>& out) {
    std::array<glm::vec2, kCompassMarks> taken;  // spans across the strip, px
    std::size_t spans = 0;
    for (CompassMarkFit& fit : out) {
        fit.text.clear();
        fit.shift = 0.0f;
    }
    for (const std::size_t i : kMarkImportance) {
        if (!views[i]) continue;
        const CompassMarkView& view = *views[i];
        const float at = view.left / 100.0f * kStripWidth;
        // Takes the room for a text of `count` letters, kept off the strip's ends, when it
        // meets no text laid before it.
        const auto take = [&](std::size_t count) {
            const float half = (float(count) * kMarkLetter + kMarkPadding) / 2.0f;
            const float lowest = kStripEnd + half;
            const float centre = std::clamp(at, lowest, std::max(lowest, kStripWidth - kStripEnd - half));
            const glm::vec2 span{centre - half - kMarkGap / 2.0f, centre + half + kMarkGap / 2.0f};
            if (centre + half > kStripWidth - kStripEnd + 0.01f ||
                std::any_of(taken.begin(), taken.begin() + std::ptrdiff_t(spans),
                            [&](glm::vec2 t) { return span.x < t.y && t.x < span.y; }))
                return false;
            taken[spans++] = span;
            out[i].shift = centre - at;
            return true;
        };
        if (take(letters(view.text))) {
            out[i].text.assign(view.text);
            continue;
        }
        // The label gives up letters from its end, down to a few, before it goes.
        const std::string_view label = label_of(view);
        const std::size_t whole = letters(label);
        const std::size_t rest = letters(view.short_text) + 2;
        std::size_t kept = whole < 2 ? 0 : whole - 2;  // a cut must leave it shorter, "…" and all
        while (kept >= kMarkLabelLeast && !take(kept + 1 + rest)) --kept;
        if (kept >= kMarkLabelLeast) {
            std::size_t bytes = letter_bytes(label, kept);
            while (bytes > 0 && label[bytes - 1] == ' ') --bytes;  // "Sufficient…", not "Sufficient …"
            out[i].text.assign(label.substr(0, bytes));
            out[i].text += "…  ";
            out[i].text += view.short_text;
        } else if (take(letters(view.short_text))) {
            out[i].text.assign(view.short_text);
        }
    }
}

std::array<CompassMarkFit, kCompassMarks> fit_compass_marks(
    const std::array<std::optional<CompassMarkView>, kCompassMarks>& views) {
    std::array<CompassMarkFit, kCompassMarks> out;
    fit_compass_marks(views, out);
    return out;
}

void update_compass(eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                    eng::Local<CompassMemory> memory, std::optional<eng::Res<common::UiFocus>> focus,
                    std::optional<eng::Res<player::PlayerState>> player,
                    std::optional<eng::Res<tasks::Tasks>> task_list,
                    std::optional<eng::Res<activities::Waypoint>> waypoint,
                    std::optional<eng::Res<delivery::Inbound>> inbound,
                    std::optional<eng::Res<spray::Escape>> escape,
                    std::optional<eng::Res<bounty::Bounty>> bounty,
                    eng::Query<const eng::GlobalTransform&, eng::Without<common::MainCamera>> globals,
                    eng::Query<eng::Mut<eng::Visibility>, eng::With<Compass>> strips,
                    eng::Query<const CompassHeading&, eng::Mut<ui::Node>, eng::Mut<eng::Visibility>,
                               eng::Without<Compass>>
                        headings,
                    eng::Query<const CompassMark&, eng::Mut<ui::Node>, eng::Without<CompassHeading>> marks,
                    eng::Query<const CompassMarkText&, eng::Mut<ui::Text>, eng::Mut<ui::Node>,
                               eng::Mut<ui::UiTransform>, eng::Without<CompassMark>, eng::Without<CompassHeading>>
                        mark_texts) {
    const bool focused = focus && (*focus)->ui_open;
    strips.each([&](eng::Mut<eng::Visibility> v) {
        v.write().mode = focused ? eng::Visibility::Hidden : eng::Visibility::Inherited;
    });

    const auto camera = cameras.single();
    const float yaw = camera ? camera_yaw(*camera) : 0.0f;
    for (auto [heading, node, visibility] : headings) {
        const std::optional<float> left = heading_left(heading.index, yaw);
        if (left && node->left != ui::Val::percent(*left)) node.write().left = ui::Val::percent(*left);
        const auto mode = left ? eng::Visibility::Inherited : eng::Visibility::Hidden;
        if (visibility->mode != mode) visibility.write().mode = mode;
    }

    if (!player) return;
    const player::PlayerState& p = **player;
    auto position = [&](const std::optional<eng::Entity>& e) -> std::optional<glm::vec3> {
        if (!e) return std::nullopt;
        const eng::GlobalTransform* g = globals.get(*e);
        if (!g) return std::nullopt;
        return g->translation();
    };
    CompassWorld world;
    const std::optional<glm::vec3> at = position(p.vehicle ? p.vehicle : p.body);
    if (!at) return;
    world.player = *at;
    world.in_vehicle = p.vehicle.has_value();
    world.car = position(p.last_vehicle);
    world.tasks = task_list ? &**task_list : nullptr;
    world.waypoint = waypoint ? &**waypoint : nullptr;
    if (inbound && (*inbound)->active) world.inbound = (*inbound)->position;
    if (escape) world.escape = (*escape)->front;
    if (bounty && (*bounty)->target) world.bounty = position((*bounty)->target);
    const auto places = compass_marks(world);

    std::array<std::optional<CompassMarkView>, kCompassMarks>& views = memory->views;
    for (std::size_t i = 0; i < kCompassMarks; ++i) {
        if (!places[i]) {
            views[i].reset();
            continue;
        }
        if (!views[i]) views[i].emplace();
        write_compass_mark_view(i, *places[i], world.player, yaw, *views[i]);
    }
    std::array<CompassMarkFit, kCompassMarks>& fits = memory->fits;
    fit_compass_marks(views, fits);
    for (auto [mark, node] : marks) {
        if (mark.index >= kCompassMarks) continue;
        const std::optional<CompassMarkView>& view = views[mark.index];
        if (!view) {
            if (node->display != ui::Display::None) node.write().display = ui::Display::None;
            continue;
        }
        if (node->display != ui::Display::Flex || node->left != ui::Val::percent(view->left)) {
            ui::Node& n = node.write();
            n.display = ui::Display::Flex;
            n.left = ui::Val::percent(view->left);
        }
    }
    for (auto [mark, text, node, transform] : mark_texts) {
        if (mark.index >= kCompassMarks || !views[mark.index]) continue;
        const CompassMarkFit& fit = fits[mark.index];
        const ui::Display display = fit.text.empty() ? ui::Display::None : ui::Display::Flex;
        if (node->display != display) node.write().display = display;
        if (fit.text.empty()) continue;
        if (text->text != fit.text) text.write().text.assign(fit.text);
        if (transform->x != ui::Val::px(fit.shift)) transform.write().x = ui::Val::px(fit.shift);
    }
}

}  // namespace hud
