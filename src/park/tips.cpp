// The busker's guitar follows him and shows only while he plays; G at his hat tips him $5.
#include <cmath>

#include "chatter/chatter.h"
#include "engine/numeric.h"
#include "park/park.h"
#include "park/systems.h"

namespace park {
namespace {

constexpr float kTipsHatReach = kBuskerHatUse.reach;
constexpr std::int64_t kTip = 5;
constexpr std::uint8_t kStatus = 1;
constexpr std::uint8_t kTipsBusker = 25, kTipTopic = 88;
constexpr float kGuitarDrop = 0.83f;

}  // namespace

void offer_busker_hat(eng::Res<eng::Time> time, std::optional<eng::Res<common::UiFocus>> focus,
                      eng::Res<player::PlayerState> player,
                      eng::Query<const eng::GlobalTransform&, eng::Without<BuskerGuitar>> places,
                      eng::Query<const BuskerHat&, const eng::GlobalTransform&> hats, common::OfferedPlaces offered) {
    std::optional<glm::vec3> at;
    const eng::GlobalTransform* body = player->body ? places.get(*player->body) : nullptr;
    if (body && !(focus && (*focus)->ui_open) && !player->vehicle) {
        // The first hat in reach is the one tipped, once its cooldown (ticked by the tip this
        // frame) has run out.
        const glm::vec3 me = body->translation();
        const BuskerHat* hat = nullptr;
        hats.each([&](const BuskerHat& h, const eng::GlobalTransform& g) {
            if (hat || !(glm::distance(g.translation(), me) < kTipsHatReach)) return;
            hat = &h;
            at = g.translation();
        });
        if (hat && hat->cooldown - time->delta_secs() > 0.0f) at.reset();
    }
    common::offer_use(offered, kBuskerHatUse.taker, at);
}

void tip_busker(eng::Res<eng::Time> time, std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>> keys,
                std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
                eng::Query<const eng::GlobalTransform&, eng::Without<BuskerGuitar>> places,
                eng::Query<const characters::Character&, const eng::GlobalTransform&> buskers,
                eng::Query<const BuskerGuitar&, eng::Transform&> guitars,
                eng::Query<BuskerHat&, const eng::GlobalTransform&> hats, common::UsePlaces uses,
                eng::ResMut<economy::Stats> stats,
                eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
                eng::MessageWriter<npc::Say> says, eng::MessageWriter<feed::Post> posts) {
    guitars.each([&](const BuskerGuitar& guitar, eng::Transform& t) {
        const auto b = buskers.get(guitar.busker);
        if (!b) return;
        const auto& [c, g] = *b;
        t.translation = g.translation() - glm::vec3(0.0f, kGuitarDrop, 0.0f);
        t.rotation = glm::angleAxis(c.yaw, glm::vec3(0.0f, 1.0f, 0.0f));
        t.scale = glm::vec3(c.pose_weight > 0.5f ? 1.0f : 0.001f);
    });
    const float dt = time->delta_secs();
    hats.each([&](BuskerHat& hat, const eng::GlobalTransform&) { hat.cooldown -= dt; });

    if (!keys || !(*keys)->just_pressed(eng::KeyCode::KeyG)) return;
    if (focus && (*focus)->ui_open) return;
    if (player->vehicle || !player->body) return;
    const eng::GlobalTransform* body = places.get(*player->body);
    if (!body) return;
    const glm::vec3 me = body->translation();
    BuskerHat* hat = nullptr;
    glm::vec3 hat_at{0.0f};
    hats.each([&](BuskerHat& h, const eng::GlobalTransform& g) {
        if (hat || !(glm::distance(g.translation(), me) < kTipsHatReach)) return;
        hat = &h;
        hat_at = g.translation();
    });
    if (!hat || hat->cooldown > 0.0f || !common::nearest_use(uses, kBuskerHatUse.taker, me, hat_at)) return;
    (*keys)->consume(eng::KeyCode::KeyG);
    hat->cooldown = 1.0f;
    if (stats->money < kTip) {
        notices.write(common::Notify{"YOU CAN'T SPARE $5. THE BUSKER UNDERSTANDS.", kStatus});
        return;
    }
    stats->money -= kTip;
    stats->tips += 1;
    notices.write(common::Notify{"-$5: A TIP FOR THE BUSKER", kStatus});
    sounds.write(common::PlaySfx{me, 1.0f, 1.0f, common::Sfx::Coin});
    says.write(chatter::say_line_ref(hat->busker, kTipsBusker, kTipTopic, 2.4f));
    if (eng::saturating_cast<std::uint64_t>(std::trunc(time->elapsed_secs())) % 3 == 0)
        posts.write(feed::Post{"somebody just tipped the busker in the park. a patron of the arts"});
}

}  // namespace park
