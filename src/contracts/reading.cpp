// Reading a board with G, signing one of its offers with 1, 2 or 3, and the stamp when the signed
// contract is done. The task list measures and pays; this side only hands it the entry.
#include <cmath>

#include "common/common.h"
#include "contracts/contracts.h"
#include "contracts/systems.h"
#include "engine/numeric.h"
#include "engine/ui.h"
#include "feedback/feedback.h"
#include "ui_kit/ui_kit.h"

namespace contracts {
namespace {

namespace ui = eng::ui;

constexpr float kReach = kBoardUse.reach;  // m, horizontally
constexpr float kReachUp = 3.0f;   // m, vertically
constexpr float kNoPunch = 0.3f;   // s of punch cool-down held while reading
constexpr std::uint8_t kRefusalNotice = 1, kInfoNotice = 2;
constexpr glm::vec4 kSignedInk{1.0f, 0.83f, 0.26f, 1.0f};
constexpr glm::vec4 kDoneInk{0.32f, 0.93f, 0.64f, 1.0f};
constexpr float kLeaveSecs = 0.22f, kArriveSecs = 0.45f;

void refuse(std::string text, eng::MessageWriter<common::Notify>& notices, eng::MessageWriter<common::PlaySfx>& sfx) {
    notices.write(common::Notify{std::move(text), kRefusalNotice});
    sfx.write(common::PlaySfx{std::nullopt, 1.0f, 1.0f, common::Sfx::NoticeChime});
}

void close_board(Contracts& c, player::PlayerState& player) {
    c.reading = false;
    player.hotbar = c.kept_item;
}

const tasks::Task* running_contract(const tasks::Tasks& list) {
    if (!list.contract) return nullptr;
    for (const tasks::Task& t : list.tasks)
        if (t.id == *list.contract && !t.done) return &t;
    return nullptr;
}

std::optional<std::size_t> chosen_offer(const eng::ButtonInput<eng::KeyCode>& keys) {
    if (keys.just_pressed(eng::KeyCode::Digit1)) return 0;
    if (keys.just_pressed(eng::KeyCode::Digit2)) return 1;
    if (keys.just_pressed(eng::KeyCode::Digit3)) return 2;
    return std::nullopt;
}

}  // namespace

std::optional<std::size_t> near_board(const Contracts& contracts, glm::vec3 at) {
    for (std::size_t i = 0; i < contracts.boards.size(); ++i) {
        const glm::vec3 d = contracts.boards[i].position - at;
        if (std::sqrt(d.x * d.x + d.z * d.z) < kReach && std::abs(d.y) < kReachUp) return i;
    }
    return std::nullopt;
}

tasks::Task signed_entry(const Contract& offer) {
    tasks::Task t;
    t.title = "Contract: " + offer.title;
    t.description = offer.brief;
    t.label = offer.category;
    t.target = offer.place;
    t.reward = eng::saturating_cast<std::int64_t>(static_cast<double>(offer.reward));
    t.goal = offer.goal;
    t.radius = offer.radius;
    t.kind = offer.task_kind;
    return t;
}

void offer_board(std::optional<eng::Res<common::UiFocus>> focus, std::optional<eng::Res<player::PlayerState>> player,
                 eng::Query<const eng::GlobalTransform&> places, eng::Res<Contracts> contracts,
                 common::OfferedPlaces offered) {
    const Contracts& c = *contracts;
    std::optional<glm::vec3> at;
    if (c.reading && c.board < c.boards.size()) {
        // Reading, every press closes the board.
        at = c.boards[c.board].position;
    } else if (player && !(*player)->vehicle && !(focus && (*focus)->ui_open) && (*player)->body) {
        if (const eng::GlobalTransform* body = places.get(*(*player)->body))
            if (const std::optional<std::size_t> near = near_board(c, body->translation())) at = c.boards[*near].position;
    }
    common::offer_use(offered, kBoardUse.taker, player ? at : std::nullopt);
}

void use_board(std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>> keys,
               std::optional<eng::Res<common::UiFocus>> focus, std::optional<eng::ResMut<player::PlayerState>> player,
               eng::Query<const eng::GlobalTransform&> places, common::UsePlaces uses, eng::ResMut<Contracts> contracts,
               std::optional<eng::ResMut<tasks::Tasks>> list, eng::MessageWriter<common::Notify> notices,
               eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<common::PlaySfx> sfx) {
    if (!keys || !player) return;
    player::PlayerState& me = **player;
    const bool free = !focus || !(*focus)->ui_open;
    std::optional<std::size_t> near;
    glm::vec3 me_at{0.0f};
    if (me.body)
        if (const eng::GlobalTransform* at = places.get(*me.body)) {
            me_at = at->translation();
            near = near_board(*contracts, me_at);
        }
    const bool pressed_g = (*keys)->just_pressed(eng::KeyCode::KeyG);
    Contracts& c = *contracts;

    if (!c.reading) {
        if (!pressed_g || !free || !near || me.vehicle) return;
        if (!common::nearest_use(uses, kBoardUse.taker, me_at, c.boards[*near].position)) return;
        (*keys)->consume(eng::KeyCode::KeyG);
        c.reading = true;
        c.board = *near;
        c.kept_item = me.hotbar;
        sfx.write(common::PlaySfx{std::nullopt, 1.0f, 0.8f, common::Sfx::Pop});
        return;
    }
    if (near != c.board || me.vehicle || !free || pressed_g) {
        if (pressed_g) (*keys)->consume(eng::KeyCode::KeyG);
        close_board(c, me);
        return;
    }
    // The player module may have picked a hotbar slot with this frame's digit: undone here.
    me.hotbar = c.kept_item;
    me.punch_cooldown = std::max(me.punch_cooldown, kNoPunch);

    const std::optional<std::size_t> pick = chosen_offer(**keys);
    if (!pick || c.board >= c.boards.size() || *pick >= c.boards[c.board].offers.size() || !list) return;
    Contract& offer = c.boards[c.board].offers[*pick];
    tasks::Tasks& tasks = **list;
    if (offer.taken) {
        refuse("SOMEBODY ALREADY TOOK THAT ONE. IT WAS YOU.", notices, sfx);
        return;
    }
    if (const tasks::Task* running = running_contract(tasks)) {
        refuse("ONE CONTRACT AT A TIME. FINISH '" + running->title + "' FIRST.", notices, sfx);
        return;
    }
    // Outside the list's room rule: a contract never pushes a task out, nor is pushed.
    tasks::Task entry = signed_entry(offer);
    entry.id = tasks.next_id++;
    tasks.contract = entry.id;
    tasks.tasks.push_back(std::move(entry));
    offer.taken = true;
    c.changes += 1;
    stamps.write(feedback::Stamp{"CONTRACT SIGNED", kSignedInk});
    notices.write(common::Notify{"Contract: " + offer.title + ". " + offer.brief + " ($" + std::to_string(offer.reward) + ")",
                                 kInfoNotice});
    sfx.write(common::PlaySfx{std::nullopt, 1.0f, 1.0f, common::Sfx::Bell});
    close_board(c, me);
}

void watch_completion(std::optional<eng::ResMut<tasks::Tasks>> list, std::optional<eng::ResMut<economy::Stats>> stats,
                      eng::Local<std::optional<std::uint32_t>> announced, eng::MessageWriter<feedback::Stamp> stamps) {
    if (!list || !(*list)->contract) {
        announced->reset();
        return;
    }
    tasks::Tasks& tasks = **list;
    const tasks::Task* entry = nullptr;
    for (const tasks::Task& t : tasks.tasks)
        if (t.id == *tasks.contract) {
            entry = &t;
            break;
        }
    if (!entry) {
        tasks.contract.reset();
        return;
    }
    if (!entry->done || *announced == entry->id) return;
    *announced = entry->id;
    if (stats) (*stats)->contracts += 1;
    stamps.write(feedback::Stamp{"CONTRACT COMPLETE", kDoneInk});
}

void show_board(eng::Res<Contracts> contracts, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                eng::Query<eng::Entity, eng::With<ContractCard>> cards, eng::Local<ShownCard> shown,
                eng::Commands commands) {
    const Contracts& c = *contracts;
    if (c.reading && shown->shown && shown->board == c.board && shown->changes == c.changes) return;
    if (!c.reading && !shown->shown) return;
    // The same board with new offers swaps its card at once; anything else lets it shrink away.
    const bool swap = c.reading && shown->shown && shown->board == c.board;
    cards.each([&](eng::Entity e) {
        if (swap) {
            commands.entity(e).despawn();
        } else {
            commands.entity(e).remove<ContractCard>();
            commands.entity(e).insert(ui_kit::Anim{ui_kit::AnimKind::ShrinkOut, 0.0f, 0.0f, 0.0f, 0.0f, kLeaveSecs},
                                      ui::UiTransform{});
        }
    });
    if (!c.reading || c.board >= c.boards.size()) {
        shown->shown = false;
        return;
    }
    *shown = ShownCard{true, c.board, c.changes};
    const Board& board = c.boards[c.board];
    ui::Node n;
    n.position_type = ui::PositionType::Absolute;
    n.left = ui::Val::percent(50.0f);
    n.margin.left = ui::Val::px(-450.0f);
    n.top = ui::Val::percent(16.0f);
    n.width = ui::Val::px(900.0f);
    n.padding.left = n.padding.right = ui::Val::px(18.0f);
    n.padding.top = n.padding.bottom = ui::Val::px(14.0f);
    n.flex_direction = ui::FlexDirection::Column;
    n.row_gap = ui::Val::px(10.0f);
    const eng::Entity panel = std::apply(
        [&](auto&&... parts) {
            return commands
                .spawn(std::move(parts)..., ui::GlobalZIndex{25}, ui::Pickable{}, ContractCard{}, common::HudPiece{},
                       ui_kit::Anim{ui_kit::AnimKind::PopIn, 0.0f, 0.0f, 0.0f, 0.0f, kArriveSecs}, ui::UiTransform{})
                .id();
        },
        ui_kit::glass_panel(n, 20.0f, 0));
    const std::string_view town = layout && board.town < (*layout)->towns.size()
                                      ? std::string_view((*layout)->towns[board.town].name)
                                      : std::string_view();
    fill_board_panel(commands, panel, town, board);
}

}  // namespace contracts
