// The task cards top right and the click that pins a task for the guide.
#include <algorithm>
#include <cmath>
#include <iterator>

#include <fmt/format.h>

#include "glass/glass.h"
#include "hud/board.h"
#include "noise/noise.h"
#include "ui_kit/ui_kit.h"

namespace hud {
namespace {

namespace ui = eng::ui;

constexpr std::size_t kShownCards = 2;
// A new card slides in from no further than the column's margin, so it stays on screen.
constexpr float kCardSlide = 14.0f;
constexpr std::uint8_t kKindSeconds = 8;
constexpr std::uint8_t kKindKilometres = 23;
constexpr std::uint8_t kKindMetres = 26;
constexpr glm::vec4 kTitleGold{1.0f, 0.83f, 0.26f, 1.0f};
constexpr glm::vec4 kTitleGreen{0.5f, 1.0f, 0.5f, 1.0f};
constexpr glm::vec4 kTitleWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr ui_kit::GlassStyle kDoneGlass = 1;

const tasks::Task* task_at(const std::optional<eng::Res<tasks::Tasks>>& list, std::size_t i) {
    return list && i < (*list)->tasks.size() ? &(*list)->tasks[i] : nullptr;
}

bool guided(const tasks::Tasks& list, const tasks::Task& task) {
    return list.guided && *list.guided == task.id && !task.done;
}

}  // namespace

namespace {

// The lines below into the room `out` has: a new task's line takes no memory once one as long
// has been shown.
void write_more_line(std::size_t n, std::string& out) {
    out.clear();
    if (n > kShownCards) fmt::format_to(std::back_inserter(out), "+{} more   (T: skip one, $25)", n - kShownCards);
    else if (n > 0) out = "T: skip a task ($25)";
}

void write_task_title(const tasks::Task& task, bool is_guided, std::string& out) {
    out.clear();
    if (task.done) out += "DONE! ";
    else if (is_guided) out += "> ";
    out += task.title;
}

}  // namespace

std::string task_more_line(std::size_t n) {
    std::string out;
    write_more_line(n, out);
    return out;
}

void write_task_reward(const tasks::Task& task, std::string& out) {
    out.clear();
    const auto to = std::back_inserter(out);
    switch (task.kind) {
        case kKindSeconds: fmt::format_to(to, "{:.1f}/{:.1f}s", task.progress, task.goal); break;
        case kKindKilometres: fmt::format_to(to, "{:.1f}/{:.1f}km", task.progress / 1000.0f, task.goal / 1000.0f); break;
        case kKindMetres: fmt::format_to(to, "{:.0f}/{:.0f}m", std::min(task.progress, task.goal), task.goal); break;
        default:
            if (task.goal > 1.0f) fmt::format_to(to, "{:.0f}/{:.0f}", std::min(task.progress, task.goal), task.goal);
    }
    out += "  $";
    out += format_thousands(task.reward);
}

std::string task_reward_text(const tasks::Task& task) {
    std::string out;
    write_task_reward(task, out);
    return out;
}

std::string task_title_text(const tasks::Task& task, bool is_guided) {
    std::string out;
    write_task_title(task, is_guided, out);
    return out;
}

glm::vec4 task_title_colour(bool done, bool is_guided, float seconds) {
    if (done) return std::sin(8.0f * seconds) > 0.0f ? kTitleGold : kTitleGreen;
    return is_guided ? kTitleGold : kTitleWhite;
}

CardMove card_move(TaskCardMemory& memory, const tasks::Task* task) {
    if (!task) {
        memory = {};
        return CardMove::None;
    }
    CardMove move = CardMove::None;
    if (memory.id != task->id)
        move = CardMove::SlideIn;
    else if (task->done && !memory.done)
        move = CardMove::Pulse;
    memory = {task->id, task->done};
    return move;
}

void update_task_list(
    eng::Res<eng::Time> time, std::optional<eng::Res<tasks::Tasks>> list, eng::Local<TaskCards> cards,
    eng::Local<TaskLines> lines, eng::Query<eng::Entity, const TaskSlot&, eng::Mut<ui::Node>, ui::MaterialNode&, eng::Without<TaskFill>> slots,
    eng::Query<eng::Entity, const TaskTitle&> titles, eng::Query<eng::Mut<ui::TextColor>, eng::With<TaskTitle>> title_colours,
    eng::Query<eng::Entity, const TaskDesc&> descriptions, eng::Query<eng::Entity, const TaskReward&> rewards,
    eng::Query<const TaskFill&, eng::Mut<ui::Node>, eng::Without<TaskSlot>> fills, Marked<TaskMore> more, Texts texts,
    eng::Commands commands) {
    slots.each([&](eng::Entity e, const TaskSlot& slot, eng::Mut<ui::Node> node, ui::MaterialNode& glass) {
        const tasks::Task* task = slot.index < kShownCards ? task_at(list, slot.index) : nullptr;
        const ui::Display display = task ? ui::Display::Flex : ui::Display::None;
        if (node->display != display) node.write().display = display;
        if (slot.index >= cards->size()) return;
        TaskCardMemory& memory = (*cards)[slot.index];
        const TaskCardMemory before = memory;
        const CardMove move = card_move(memory, task);
        if (move == CardMove::Pulse)
            commands.entity(e).insert(ui_kit::Anim{ui_kit::AnimKind::Wobble, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f});
        else if (move == CardMove::SlideIn)
            commands.entity(e).insert(
                ui_kit::Anim{ui_kit::AnimKind::SlideIn, kCardSlide, 0.0f, 0.05f * float(slot.index), 0.0f, 0.55f});
        if (task && (before.id != memory.id || before.done != memory.done))
            glass.material = glass::style_material(task->done ? kDoneGlass : 0);
    });
    const float seconds = time->elapsed_secs();
    titles.each([&](eng::Entity e, const TaskTitle& title) {
        const tasks::Task* task = task_at(list, title.index);
        if (!task) return;
        const bool is_guided = guided(**list, *task);
        if (title.index < lines->titles.size()) {
            TaskLines::Title& kept = lines->titles[title.index];
            if (!kept.known || kept.id != task->id || kept.done != task->done || kept.guided != is_guided ||
                kept.title != task->title) {
                write_task_title(*task, is_guided, kept.text);
                kept.title.assign(task->title);
                kept.id = task->id;
                kept.done = task->done;
                kept.guided = is_guided;
                kept.known = true;
            }
            show_text(texts, e, kept.text);
        } else {
            show_text(texts, e, task_title_text(*task, is_guided));
        }
        if (auto colour = title_colours.get(e)) {
            const glm::vec4 c = task_title_colour(task->done, is_guided, seconds);
            if (colour->get().color != c) colour->write().color = c;
        }
    });
    descriptions.each([&](eng::Entity e, const TaskDesc& desc) {
        const tasks::Task* task = task_at(list, desc.index);
        if (!task) return;
        const bool shown = desc.index == 0 || task->done;
        show_text(texts, e, shown ? std::string_view(task->description) : std::string_view());
    });
    rewards.each([&](eng::Entity e, const TaskReward& reward) {
        const tasks::Task* task = task_at(list, reward.index);
        if (!task) return;
        if (reward.index >= lines->rewards.size()) {
            show_text(texts, e, task_reward_text(*task));
            return;
        }
        TaskLines::Reward& kept = lines->rewards[reward.index];
        if (!kept.known || kept.kind != task->kind || kept.progress != task->progress || kept.goal != task->goal ||
            kept.reward != task->reward) {
            write_task_reward(*task, kept.text);
            kept.kind = task->kind;
            kept.progress = task->progress;
            kept.goal = task->goal;
            kept.reward = task->reward;
            kept.known = true;
        }
        show_text(texts, e, kept.text);
    });
    fills.each([&](const TaskFill& fill, eng::Mut<ui::Node> node) {
        const tasks::Task* task = task_at(list, fill.index);
        if (!task) return;
        const float fraction = std::clamp(task->progress / std::max(task->goal, 0.0001f), 0.0f, 1.0f);
        const ui::Val width = ui::Val::percent(fraction * 100.0f);
        if (node->width != width) node.write().width = width;
    });
    const std::size_t count = list ? (*list)->tasks.size() : 0;
    if (lines->more_for != count) {
        write_more_line(count, lines->more);
        lines->more_for = count;
    }
    more.each([&](eng::Entity e) { show_text(texts, e, lines->more); });
}

std::optional<std::string> pin_task(tasks::Tasks& list, std::size_t index) {
    if (index >= list.tasks.size()) return std::nullopt;
    const tasks::Task& task = list.tasks[index];
    if (list.guided && *list.guided == task.id) {
        list.guided.reset();
        return "GUIDE: THE NEAREST THING AGAIN";
    }
    if (!task.target) return "THAT ONE ISN'T A PLACE: IT'S A THING TO DO";
    list.guided = task.id;
    return "GUIDING YOU TO: " + task.title;
}

void pin_task_guide(std::optional<eng::ResMut<tasks::Tasks>> list,
                    eng::Query<const TaskSlot&, eng::Ref<ui::Interaction>> slots,
                    eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds) {
    if (!list) return;
    slots.each([&](const TaskSlot& slot, eng::Ref<ui::Interaction> interaction) {
        if (!interaction.is_changed() || *interaction != ui::Interaction::Pressed) return;
        if (slot.index >= (*list)->tasks.size()) return;
        sounds.write(common::PlaySfx{std::nullopt, 1.0f, 1.0f, common::Sfx::Click});
        if (std::optional<std::string> said = pin_task(**list, slot.index))
            notices.write(common::Notify{std::move(*said), 1});
    });
}

}  // namespace hud
