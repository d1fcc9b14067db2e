// The notice reader: every Notify lands in one of four places.
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "hud/hud.h"
#include "ui_kit/ui_kit.h"

namespace hud {
namespace {

namespace ui = eng::ui;

constexpr float kPopupSize = 19.0f;
constexpr float kRepeatWindow = 1.2f;  // the same popup again this soon does not stack
constexpr float kSlotSlack = 1e-3f;    // percent: a popup a whole line away does not touch the slot
constexpr float kStackWindow = 0.6f;   // popups younger than this push a new one down
constexpr float kNoticeStep = 3.6f;    // percent
constexpr float kFirstTop = 60.0f;     // percent
constexpr std::size_t kMostPopups = 4;
// A letter of the monospaced UI font at the popups' size, a little wide so that a guess of the
// lines errs on the side of room.
constexpr float kPopupLetter = 0.63f * kPopupSize;
constexpr float kNarrowestLayer = 1600.0f;  // px: the UI scale keeps the layer at least this wide

glm::vec4 popup_colour(const std::string& text) {
    // Gains read green, everything else warm yellow.
    return text.starts_with('+') ? glm::vec4(0.55f, 1.0f, 0.62f, 1.0f) : glm::vec4(1.0f, 0.86f, 0.32f, 1.0f);
}

void spawn_popup(eng::Commands& commands, eng::Entity layer, const std::string& text, float left, float top,
                 std::uint32_t lines) {
    ui::Node node;
    node.position_type = ui::PositionType::Absolute;
    node.left = ui::Val::percent(left);
    node.max_width = ui::Val::percent(kPopupLaneEnd - left);
    node.top = ui::Val::percent(top);
    commands.spawn(Popup{0.0f, top, lines}, node, ui::Text{text}, ui::TextFont{nullptr, kPopupSize},
                   ui::TextColor{popup_colour(text)}, ui::TextShadow{{0.0f, 1.5f}, {0.0f, 0.0f, 0.05f, 0.55f}},
                   ui::UiTransform{}, ui_kit::Anim{ui_kit::AnimKind::PopIn, 0.0f, 0.0f, 0.0f, 0.0f, 0.45f},
                   eng::ChildOf{layer});
}

}  // namespace

float popup_left(std::uint32_t count) { return float((count * 37u) % 7u + 47u); }

std::uint32_t popup_lines(std::string_view text, float width) {
    const float letters_a_line = std::max(1.0f, std::floor(width / kPopupLetter));
    std::uint32_t lines = 1;
    float used = 0.0f;  // letters on the current line
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t space = std::min(text.find(' ', at), text.size());
        float word = 0.0f;
        for (std::size_t i = at; i < space; ++i) word += (text[i] & 0xC0) != 0x80;
        if (used > 0.0f && used + 1.0f + word > letters_a_line) {
            ++lines;
            used = 0.0f;
        }
        used += (used > 0.0f ? 1.0f : 0.0f) + word;
        // A word longer than a line breaks inside itself.
        while (used > letters_a_line) {
            ++lines;
            used -= letters_a_line;
        }
        at = space + 1;
    }
    return lines;
}

void read_notices(eng::MessageReader<common::Notify> notices, eng::ResMut<HudState> state,
                  eng::Query<eng::Entity, const ui::ComputedNode*, eng::With<PopupLayer>> layers,
                  eng::Query<eng::Entity, const Popup&, const ui::Text&> popups, eng::Commands commands) {
    // Popups need their layer: until there is exactly one, every notice waits.
    const auto found = layers.single();
    if (!found || notices.is_empty()) return;
    const auto [layer, laid_out] = *found;
    // As wide as the last layout made it, in the UI's own px.
    float layer_width = kNarrowestLayer;
    if (laid_out && laid_out->size().x > 0.0f) layer_width = laid_out->size().x * laid_out->inverse_scale;

    struct Existing {
        eng::Entity e;
        float age;
        const std::string* text;
        bool removed;
        float top;  // where it stands now, percent
        std::uint32_t lines;
    };
    std::vector<Existing> existing;
    // Lines of the popups that came up within the stacking window: a new one goes below them,
    // those removed for it included.
    std::uint32_t recent = 0;
    popups.each([&](eng::Entity e, const Popup& p, const ui::Text& t) {
        const std::uint32_t lines = std::max(p.lines, 1u);
        existing.push_back({e, p.age, &t.text, false, p.start_top - kPopupRise * p.age, lines});
        if (p.age < kStackWindow) recent += lines;
    });
    std::size_t n = existing.size();
    std::vector<const std::string*> popped;
    struct Spawned {
        float top;
        std::uint32_t lines;
    };
    std::vector<Spawned> spawned;
    std::uint32_t spawned_lines = 0;
    const auto meets = [](float top, std::uint32_t lines, float other, std::uint32_t other_lines) {
        return other < top + float(lines) * kNoticeStep - kSlotSlack &&
               top < other + float(other_lines) * kNoticeStep - kSlotSlack;
    };
    // Below the recent ones and this frame's; and past any popup still on screen there: one
    // pushed down earlier rises through the top spot after the window, and is not written over.
    const auto top_for = [&](std::uint32_t lines) {
        float top = kFirstTop + float(recent + spawned_lines) * kNoticeStep;
        for (;;) {
            const bool taken =
                std::any_of(existing.begin(), existing.end(),
                            [&](const Existing& p) { return !p.removed && meets(top, lines, p.top, p.lines); }) ||
                std::any_of(spawned.begin(), spawned.end(),
                            [&](const Spawned& p) { return meets(top, lines, p.top, p.lines); });
            if (!taken) return top;
            top += kNoticeStep;
        }
    };

    HudState& hud = *state;
    for (const common::Notify& notice : notices.read()) {
        switch (notice.kind) {
            case 0: hud.banner = TimedText{notice.text, kBannerSeconds}; break;
            case 2:
                if (hud.log.size() >= kMaxLogLines) hud.log.erase(hud.log.begin());
                hud.log.push_back({notice.text, kLogSeconds});
                break;
            case 1: {
                const std::string& text = notice.text;
                if (std::any_of(popped.begin(), popped.end(), [&](const std::string* t) { return *t == text; })) break;
                if (std::any_of(existing.begin(), existing.end(), [&](const Existing& p) {
                        return !p.removed && p.age < kRepeatWindow && *p.text == text;
                    }))
                    break;
                popped.push_back(&text);
                if (n >= kMostPopups) {
                    // Only popups from before this frame make room, so a burst all shows.
                    Existing* oldest = nullptr;
                    for (Existing& p : existing)
                        if (!p.removed && (!oldest || p.age >= oldest->age)) oldest = &p;
                    if (oldest) {
                        oldest->removed = true;
                        commands.entity(oldest->e).despawn();
                        --n;
                    }
                }
                hud.popup_count += 1u;
                const float left = popup_left(hud.popup_count);
                const std::uint32_t lines = popup_lines(text, (kPopupLaneEnd - left) / 100.0f * layer_width);
                const float top = top_for(lines);
                spawn_popup(commands, layer, text, left, top, lines);
                spawned.push_back({top, lines});
                spawned_lines += lines;
                ++n;
                break;
            }
            default: hud.warning = TimedText{notice.text, kWarningSeconds}; break;
        }
    }
}

}  // namespace hud
