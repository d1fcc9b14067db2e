// The notice reader: every Notify lands in one of four places.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "hud/hud.h"
#include "ui_kit/ui_kit.h"

namespace hud {
namespace {

namespace ui = eng::ui;

constexpr float kPopupSize = 19.0f;
constexpr float kRepeatWindow = 1.2f;  // the same popup again this soon does not stack
constexpr float kSlotSlack = 1e-3f;    // percent: a popup a whole line away does not touch the slot
constexpr float kNoticeStep = 3.6f;     // percent
constexpr float kFirstTop = 60.0f;     // percent
constexpr std::size_t kMostPopups = 4;

glm::vec4 popup_colour(const std::string& text) {
    // Gains read green, everything else warm yellow.
    return text.starts_with('+') ? glm::vec4(0.55f, 1.0f, 0.62f, 1.0f) : glm::vec4(1.0f, 0.86f, 0.32f, 1.0f);
}

void spawn_popup(eng::Commands& commands, eng::Entity layer, const std::string& text, float left, float top) {
    ui::Node node;
    node.position_type = ui::PositionType::Absolute;
    node.left = ui::Val::percent(left);
    node.top = ui::Val::percent(top);
    commands.spawn(Popup{0.0f, top}, node, ui::Text{text}, ui::TextFont{nullptr, kPopupSize},
                   ui::TextColor{popup_colour(text)}, ui::TextShadow{{0.0f, 1.5f}, {0.0f, 0.0f, 0.05f, 0.55f}},
                   ui::UiTransform{}, ui_kit::Anim{ui_kit::AnimKind::PopIn, 0.0f, 0.0f, 0.0f, 0.0f, 0.45f},
                   eng::ChildOf{layer});
}

}  // namespace

float popup_left(std::uint32_t count) { return float((count * 37u) % 7u + 47u); }

void read_notices(eng::MessageReader<common::Notify> notices, eng::ResMut<HudState> state,
                  eng::Query<eng::Entity, eng::With<PopupLayer>> layers,
                  eng::Query<eng::Entity, const Popup&, const ui::Text&> popups, eng::Commands commands) {
    // Popups need their layer: until there is exactly one, every notice waits.
    const std::optional<eng::Entity> layer = layers.single();
    if (!layer || notices.is_empty()) return;

    struct Existing {
        eng::Entity e;
        float age;
        const std::string* text;
        bool removed;
        float top;  // where it stands now, percent
    };
    std::vector<Existing> existing;
    popups.each([&](eng::Entity e, const Popup& p, const ui::Text& t) {
        existing.push_back({e, p.age, &t.text, false, p.start_top - kPopupRise * p.age});
    });
    std::size_t n = existing.size();
    std::vector<const std::string*> popped;
    std::vector<float> spawned_tops;
    // The first line down from the top spot that no popup on screen stands on: one pushed down
    // earlier rises through the top spot a while later, and must not be written over there.
    const auto free_top = [&] {
        for (std::size_t slot = 0;; ++slot) {
            const float top = kFirstTop + float(slot) * kNoticeStep;
            const auto near = [&](float other) { return std::abs(other - top) < kNoticeStep - kSlotSlack; };
            const bool taken =
                std::any_of(existing.begin(), existing.end(), [&](const Existing& p) { return !p.removed && near(p.top); }) ||
                std::any_of(spawned_tops.begin(), spawned_tops.end(), near);
            if (!taken) return top;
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
                const float top = free_top();
                spawn_popup(commands, *layer, text, popup_left(hud.popup_count), top);
                spawned_tops.push_back(top);
                ++n;
                break;
            }
            default: hud.warning = TimedText{notice.text, kWarningSeconds}; break;
        }
    }
}

}  // namespace hud
