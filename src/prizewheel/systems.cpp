// Het Rad's systems: the one-time build, G at the stand, the turning wheel and its prompt.
#include "prizewheel/systems.h"

#include <utility>

#include "common/common.h"
#include "daily/daily.h"
#include "engine/log.h"
#include "save/save.h"
#include "site_search/site_search.h"

namespace prizewheel {

void spawn_prize_wheel(eng::Res<eng::Time> time, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                       std::optional<eng::Res<eng::PhysicsWorld>> physics,
                       site_search::Ground ground, site_search::Furniture furniture, site_search::Trunks trunks,
                       std::optional<eng::ResMut<site_search::KeptStanding>> kept,
                       site_search::Bodies bodies,
                       std::optional<eng::Res<props::PropAssets>> shared, eng::ResMut<PrizeWheel> wheel,
                       eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                       eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Commands commands) {
    if (wheel.read().spawned || !layout || (*layout)->towns.empty()) return;
    PrizeWheel& w = *wheel;
    w.spawn_timer += time->delta_secs();
    if (w.spawn_timer < kSpawnDelay) return;
    // Once, whatever comes of it.
    w.spawned = true;
    site_search::Clearance room = site_search::clearance(physics ? &**physics : nullptr, ground, furniture, trunks,
                                                         kept ? &**kept : nullptr);
    room.leave_out_moving(bodies);
    const std::optional<Site> site =
        find_site(**layout, search_centre((*layout)->towns.front()),
                  [&](glm::vec3 half, glm::vec3 at, glm::quat turn) { return room.blocked(half, at, turn); });
    if (!site) {
        eng::log_info("[prizewheel] no room for the wheel");
        return;
    }
    const eng::Handle<eng::StandardMaterial> material =
        shared ? (*shared)->prop_material : materials->add(eng::StandardMaterial{});
    build_prize_wheel(commands, w, *site, *meshes, material);
}

void offer_wheel(eng::Res<common::UiFocus> focus, eng::Res<player::PlayerState> player,
                 eng::Query<const eng::GlobalTransform&> bodies, eng::Res<PrizeWheel> wheel,
                 common::OfferedPlaces offered) {
    std::optional<glm::vec3> at;
    const eng::GlobalTransform* body = player->body ? bodies.get(*player->body) : nullptr;
    if (body && !focus->ui_open && !player->vehicle && !wheel->spinning && wheel->position) {
        const glm::vec3 p = body->translation();
        if (glm::length(glm::vec2(p.x - wheel->position->x, p.z - wheel->position->z)) <= kReach)
            at = *wheel->position;
    }
    common::offer_use(offered, kWheelUse.taker, at);
}

void start_spin(eng::ResMut<eng::ButtonInput<eng::KeyCode>> keys, eng::Res<common::UiFocus> focus,
                eng::Res<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> bodies,
                common::UsePlaces uses, eng::Res<Clock> clock, eng::ResMut<PrizeWheel> wheel, eng::ResMut<economy::Stats> stats,
                eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds) {
    if (!keys->just_pressed(eng::KeyCode::KeyG) || focus->ui_open) return;
    const player::PlayerState& me = *player;
    if (me.vehicle) return;
    const PrizeWheel& now = wheel.read();
    if (now.spinning || !now.position || !me.body) return;
    const eng::GlobalTransform* body = bodies.get(*me.body);
    if (!body) return;
    const glm::vec3 p = body->translation();
    const float reach = glm::length(glm::vec2(p.x - now.position->x, p.z - now.position->z));
    if (!(reach <= kReach) || !common::nearest_use(uses, kWheelUse.taker, p, *now.position)) return;
    keys->consume(eng::KeyCode::KeyG);
    const std::uint64_t today = clock->today ? clock->today() : daily::day_number();
    const std::uint64_t secs = clock->unix_seconds ? clock->unix_seconds() : save::unix_now();
    switch (try_spin(*wheel, *stats, reach, today, secs)) {
        case Spin::Ignored: return;
        case Spin::Refused:
            notices.write({"ONE SPIN A DAY. THE WHEEL NEEDS ITS REST. COME BACK TOMORROW.", 1});
            return;
        case Spin::Started: break;
    }
    sounds.write({*now.position + glm::vec3(0.0f, 2.2f, 0.0f), 1.0f, 0.8f, common::Sfx::Whoosh});
}

void turn_wheel(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                eng::Query<eng::Transform&> transforms, eng::ResMut<PrizeWheel> wheel,
                eng::ResMut<economy::Stats> stats, eng::MessageWriter<common::Notify> notices,
                eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<feedback::Stamp> stamps,
                eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<common::SpawnFx> effects,
                eng::MessageWriter<items::PlaceItem> items) {
    if (!wheel.read().wheel || !wheel.read().position) return;
    if (wheel.read().spinning) {
        PrizeWheel& w = *wheel;
        const glm::vec3 pos = *w.position;
        const TurnStep step = turn_step(w, time->delta_secs());
        if (step.tick) sounds.write({pos + glm::vec3(0.0f, 3.7f, 0.0f), 0.6f, step.tick_pitch, common::Sfx::Click});
        if (step.stopped) {
            const glm::vec3 prize_at = pos + glm::vec3(0.0f, 3.7f, 0.0f) + 0.3f * w.facing;
            // The payout's texts go into the messages as they are, not copied.
            Payout p = pay(w, *stats, *step.stopped);
            stamps.write({std::move(p.stamp), p.colour});
            if (p.notice) notices.write({std::move(*p.notice), 2});
            if (p.earn) earnings.write(std::move(*p.earn));
            if (p.jackpot) {
                effects.write({prize_at, glm::vec3(0.0f), 60, 1.0f, common::FxKind::Confetti});
                sounds.write({std::nullopt, 1.0f, 1.0f, common::Sfx::Fanfare});
            }
            if (p.cow) {
                std::optional<glm::vec3> at;
                if (player->body)
                    if (const eng::Transform* t = transforms.get(*player->body)) at = t->translation;
                items.write({cow_spot(w, at), 0.0f, 6, false, false});
            }
            sounds.write({prize_at, 1.0f, 1.3f, common::Sfx::Bell});
        }
    }
    const PrizeWheel& w = wheel.read();
    if (eng::Transform* t = transforms.get(*w.wheel)) {
        const glm::quat want = wheel_rotation(w.facing, w.angle);
        if (t->rotation != want) t->rotation = want;
    }
}

void update_prompt(eng::Res<PrizeWheel> wheel, eng::Res<economy::Stats> stats, eng::Res<Clock> clock,
                   eng::Query<eng::Mut<common::Hint>, eng::With<Stand>> hints) {
    if (!wheel.is_changed() && !stats.is_changed()) return;
    const std::string_view text =
        prompt_text(*wheel, *stats, clock->today ? clock->today() : daily::day_number());
    hints.each([&](eng::Mut<common::Hint> hint) {
        if (hint->text != text) hint.write().text = std::string(text);
    });
}

void PrizeWheelPlugin::build(eng::App& app) const {
    common::order_use_sets(app);
    const auto playing = eng::in_state(common::AppState::Playing);
    app.init_resource<PrizeWheel>()
        .init_resource<Clock>()
        .add_message<feedback::Stamp>()
        .add_message<economy::Earn>()
        .add_message<items::PlaceItem>()
        .add_systems(eng::Update, eng::systems<spawn_prize_wheel, start_spin, turn_wheel, update_prompt>()
                                      .in_set(common::UseThings)
                                      .chain()
                                      .after(player::PlayerSet)
                                      .run_if(playing))
        .add_systems(eng::Update, eng::systems<offer_wheel>()
                                      .in_set(common::UseOffer)
                                      .after(player::PlayerSet)
                                      .run_if(playing)
                                      .run_if(eng::condition<common::use_key_down>()));
}

}  // namespace prizewheel
