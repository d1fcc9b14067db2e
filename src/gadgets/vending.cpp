// Vending machines: G buys a warm soda for $2, punches now and then knock a can loose, and
// the sixth punch hits the jackpot (and sells the machine out for a minute and a half).
#include <algorithm>

#include "gadgets/gadgets.h"
#include "noise/noise.h"

namespace gadgets {
namespace {

constexpr std::int64_t kSodaPrice = 2;
constexpr std::uint8_t kJackpotPunches = 6;
constexpr int kJackpotCans = 8;
constexpr float kSoldOutFor = 90.0f;
constexpr float kLooseCanChance = 0.35f;
constexpr float kMachineSpeechHeight = 2.4f;
constexpr std::uint8_t kVendorNotice = 2;

}  // namespace

SaleResult sell_soda(const Vending& machine, economy::Stats& stats, std::uint64_t& state,
                     const std::function<void(std::uint64_t&)>& dispense, culture::PriceReaction react) {
    if (machine.sold_out > 0.0f) return SaleResult::SoldOut;
    if (stats.money < kSodaPrice) return SaleResult::Broke;
    stats.money -= kSodaPrice;
    dispense(state);
    SplitMix64 rng{state};
    const float roll = rng.next_unit();
    state = rng.state;
    // The famous get a second can; what a vendor says about the price changes nothing here.
    const culture::PriceAnswer word = react(kSodaPrice, stats, roll);
    if (word.note && is_on_the_house(*word.note)) {
        dispense(state);
        return SaleResult::SoldTwo;
    }
    return SaleResult::Sold;
}

void offer_vending_machine(Focus focus, Player player, Bodies bodies, eng::Res<GadgetState> state,
                           eng::Query<const eng::GlobalTransform&, eng::With<Vending>, eng::Without<Knocked>> machines,
                           common::OfferedPlaces offered) {
    std::optional<glm::vec3> at;
    const eng::GlobalTransform* body = player && (*player)->body ? bodies.get(*(*player)->body) : nullptr;
    if (soda_assets(*state) && body && !(focus && (*focus)->ui_open) && !(*player)->vehicle) {
        // The nearest standing machine in reach, as the sale finds it.
        float nearest = kVendingReach;
        machines.each([&](const eng::GlobalTransform& g) {
            const float d = glm::distance(g.translation(), body->translation());
            if (d < nearest) {
                nearest = d;
                at = g.translation();
            }
        });
    }
    common::offer_use(offered, kVendingUse.taker, at);
}

void use_vending_machines(UseKeys keys, Focus focus, eng::Res<eng::Time> time, Player player, Bodies bodies,
                          eng::Res<GadgetState> state, eng::MessageReader<common::Punch> punches, Machines machines,
                          common::UsePlaces uses, eng::ResMut<economy::Stats> stats, eng::Commands commands,
                          eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<economy::Earn> earnings,
                          eng::MessageWriter<common::Notify> notices, eng::MessageWriter<npc::Say> says) {
    const std::optional<SodaAssets> cans = soda_assets(*state);
    if (!cans) {
        for (const common::Punch& p : punches.read()) (void)p;
        return;
    }
    const float dt = time->delta_secs();
    machines.each([&](eng::Entity, Vending& m, const eng::GlobalTransform&) { m.sold_out = std::max(m.sold_out - dt, 0.0f); });

    std::uint64_t rng = clock_seed(time->elapsed_secs(), 2791.0f) ^ 0x9E3779B97F4A2CCFull;
    const auto launch = [&](const eng::GlobalTransform& at) { dispense_soda_can(commands, *cans, at, rng); };

    for (const common::Punch& punch : punches.read()) {
        auto found = machines.get(punch.target);
        if (!found) continue;
        auto& [e, machine, at] = *found;
        if (machine.sold_out > 0.0f) continue;
        const glm::vec3 o = at.translation();
        machine.hits = static_cast<std::uint8_t>(machine.hits + 1);
        sounds.write(common::PlaySfx{o, 1.0f, 0.7f, common::Sfx::Thud});
        if (machine.hits < kJackpotPunches) {
            SplitMix64 step{rng};
            const float p = step.next_unit();
            rng = step.state;
            if (p < kLooseCanChance) {
                launch(at);
                sounds.write(common::PlaySfx{o, 1.0f, 1.6f, common::Sfx::Thud});
            }
            continue;
        }
        for (int i = 0; i < kJackpotCans; ++i) launch(at);
        machine.hits = 0;
        machine.sold_out = kSoldOutFor;
        earnings.write(economy::Earn{"VENDING MACHINE JACKPOT", o, 25, true});
        says.write(npc::Say{"*CLUNK CLUNK CLUNK CLUNK*", e, kMachineSpeechHeight});
    }

    if (!keys || !(*keys)->just_pressed(eng::KeyCode::KeyG)) return;
    if (focus && (*focus)->ui_open) return;
    if (!player || (*player)->vehicle || !(*player)->body) return;
    const eng::GlobalTransform* body = bodies.get(*(*player)->body);
    if (!body) return;
    const std::optional<MachineFound> found = nearest_vending_machine(machines, body->translation());
    if (!found || !common::nearest_use(uses, kVendingUse.taker, body->translation(), found->transform->translation()))
        return;
    (*keys)->consume(eng::KeyCode::KeyG);
    const eng::GlobalTransform& at = *found->transform;
    const SaleResult sale = sell_soda(*found->machine, *stats, rng, [&](std::uint64_t&) { launch(at); });
    if (sale == SaleResult::SoldOut) {
        says.write(npc::Say{"SOLD OUT. (Somebody punched it.)", found->entity, kMachineSpeechHeight});
        return;
    }
    if (sale == SaleResult::Broke) {
        notices.write(common::Notify{"You can't afford a soda. The machine judges you silently.", kVendorNotice});
        return;
    }
    sounds.write(common::PlaySfx{at.translation(), 1.0f, 1.8f, common::Sfx::Thud});
    notices.write(common::Notify{
        "You bought a soda ($2). It's warm. Of course it's warm. (E to grab it, click to throw.)", kVendorNotice});
    if (sale == SaleResult::SoldTwo)
        notices.write(common::Notify{
            "A second can rolls out. The machine's owner, across the street, gives you a thumbs up.", kVendorNotice});
}

}  // namespace gadgets
