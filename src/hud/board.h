#pragma once
// What the HUD shows of the task list (the cards, the guide pin, the markers over the
// places) and the shortcut strip along the bottom. The task list is read where it exists:
// without one the cards, pins and markers stay hidden.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include <glm/glm.hpp>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "engine/window.h"
#include "hud/hud.h"
#include "hud/panels.h"
#include "menu_state/menu_state.h"
#include "player_state/player_state.h"
#include "tasks/tasks.h"

namespace hud {

// ---- task cards ----

// "+3 more   (T: skip one, $25)" under the cards, for a list of `n`.
std::string task_more_line(std::size_t n);
// The count and reward line of a card: "120/300m  $250".
std::string task_reward_text(const tasks::Task& task);
// The title line: "DONE! ", "> " for the guided task, else the title alone.
std::string task_title_text(const tasks::Task& task, bool guided);
// Its colour: a finished title blinks gold and green, the guided one is gold.
glm::vec4 task_title_colour(bool done, bool guided, float seconds);

// What a card remembers of the task it showed.
struct TaskCardMemory {
    std::optional<std::uint32_t> id;
    bool done = false;
};
using TaskCards = std::array<TaskCardMemory, 4>;

enum class CardMove : std::uint8_t { None, SlideIn, Pulse };
// How card `memory` greets `task` (none: the card is empty), and what it remembers next.
CardMove card_move(TaskCardMemory& memory, const tasks::Task* task);

// The cards' texts as last written and what they were written from, so a frame formats a
// line only when its task changed.
struct TaskLines {
    struct Title {
        bool known = false;
        std::uint32_t id = 0;
        bool done = false, guided = false;
        std::string title, text;
    };
    struct Reward {
        bool known = false;
        std::uint8_t kind = 0;
        float progress = 0.0f, goal = 0.0f;
        std::int64_t reward = 0;
        std::string text;
    };
    std::array<Title, 4> titles;
    std::array<Reward, 4> rewards;
    std::optional<std::size_t> more_for;
    std::string more;

    // Room for a long task's lines, so a new task's card asks for no memory.
    TaskLines() {
        constexpr std::size_t room = 96;
        for (Title& t : titles) {
            t.title.reserve(room);
            t.text.reserve(room);
        }
        for (Reward& r : rewards) r.text.reserve(room);
        more.reserve(room);
    }
};
// The reward line written into `out`, in the room it has.
void write_task_reward(const tasks::Task& task, std::string& out);

void update_task_list(
    eng::Res<eng::Time> time, std::optional<eng::Res<tasks::Tasks>> list, eng::Local<TaskCards> cards,
    eng::Local<TaskLines> lines,
    eng::Query<eng::Entity, const TaskSlot&, eng::Mut<eng::ui::Node>, eng::ui::MaterialNode&, eng::Without<TaskFill>>
        slots,
    eng::Query<eng::Entity, const TaskTitle&> titles,
    eng::Query<eng::Mut<eng::ui::TextColor>, eng::With<TaskTitle>> title_colours,
    eng::Query<eng::Entity, const TaskDesc&> descriptions, eng::Query<eng::Entity, const TaskReward&> rewards,
    eng::Query<const TaskFill&, eng::Mut<eng::ui::Node>, eng::Without<TaskSlot>> fills, Marked<TaskMore> more,
    Texts texts, eng::Commands commands);

// ---- the guide pin ----

// A click on task `index`: pins it, unpins it, or says it has no place. The notice to
// show; none when the index has no task.
std::optional<std::string> pin_task(tasks::Tasks& list, std::size_t index);

void pin_task_guide(std::optional<eng::ResMut<tasks::Tasks>> list,
                    eng::Query<const TaskSlot&, eng::Ref<eng::ui::Interaction>> slots,
                    eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds);

// ---- world markers ----

// "v Speed Test  120m".
std::string marker_text(const tasks::Task& task, float distance);
// Where marker `index`'s label stands, in logical px of a `screen`-sized window: `seen` is
// the projected point of a target in front of the camera, none behind it, where
// `to_the_right` picks the side it waits at.
glm::vec2 marker_spot(std::optional<glm::vec2> seen, bool to_the_right, std::size_t index, glm::vec2 screen);

void place_markers(std::optional<eng::Res<tasks::Tasks>> list, std::optional<eng::Res<player::PlayerState>> player,
                   eng::Query<const eng::Transform&> bodies,
                   eng::Query<const eng::Camera&, const eng::GlobalTransform&, const eng::Perspective&,
                              eng::With<common::MainCamera>>
                       cameras,
                   eng::Query<const eng::Window&, eng::With<eng::PrimaryWindow>> windows,
                   eng::Query<eng::Entity, const Marker&, eng::Mut<eng::ui::Node>, eng::Mut<eng::Visibility>> markers,
                   Texts texts);

// ---- shortcut strip ----

namespace dock {
inline constexpr std::uint8_t kThingsToDo = 0, kJobs = 1, kGarage = 2, kToys = 3, kJournal = 4, kMenu = 5, kHelp = 6,
                              kMap = 7, kRadio = 8, kPhone = 9;
inline constexpr std::uint8_t kGaragePage = 2;
}  // namespace dock

// The garage's news: bit i for the i-th kind of the garage's order that the player may
// buy and can afford, bits 40 … 43 for the upgrades not yet bought.
std::uint64_t garage_news(const economy::Stats& stats);
// The news not yet seen; the garage page showing marks all of it seen.
std::uint64_t unseen_news(std::uint64_t news, std::uint64_t& seen, std::optional<std::uint8_t> menu_page);

struct DockLook {
    float scale = 1.0f;
    glm::vec4 background{0.0f};  // sRGB
};
DockLook dock_look(bool hovered, bool news, float seconds);

// The menu page a key of the strip opens, if it opens one.
std::optional<std::uint8_t> dock_page(std::uint8_t action);
// A click on a key of the strip: its own keys act on the HUD, the page keys open their menu
// page (an app without the menu has none to open), and the phone key only clicks: this game
// has no phone to open.
void dock_action(std::uint8_t action, HudState& state, menu::MenuState* pages);

struct DockMemory {
    std::uint64_t seen = 0;
    // The garage's news, worked out again only when the stats change: the price list is
    // looked up vehicle by vehicle.
    std::uint64_t news = 0;
    bool news_known = false;
};

void update_dock(eng::Res<eng::Time> time, std::optional<eng::Res<economy::Stats>> stats, eng::Local<DockMemory> memory,
                 eng::ResMut<HudState> state, std::optional<eng::ResMut<menu::MenuState>> pages,
                 eng::Query<const DockDot&, eng::Mut<eng::ui::Node>> dots,
                 eng::Query<const DockKey&, eng::Ref<eng::ui::Interaction>, eng::ui::UiTransform&,
                            eng::Mut<eng::ui::BackgroundColor>>
                     keys,
                 eng::MessageWriter<common::PlaySfx> sounds);

}  // namespace hud
