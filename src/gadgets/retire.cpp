// A booth or a machine struck at 7 m/s or more is torn loose: it tips over as a loose
// body, pays a little chaos and, for a machine, spills five cans.
#include <algorithm>

#include "gadgets/gadgets.h"
#include "gadgets/helpers.h"
#include "noise/noise.h"

namespace gadgets {
namespace {

constexpr float kTearLoose = 7.0f;
constexpr int kSpilledCans = 5;

}  // namespace

void retire_knocked_gadgets(eng::MessageReader<common::Hit> hits, eng::Res<GadgetState> state,
                            eng::Query<PhoneBooth&, const eng::GlobalTransform&, eng::Without<Knocked>> booths,
                            eng::Query<const Vending&, const eng::GlobalTransform&, eng::Without<Knocked>> machines,
                            Lamps lamps, eng::Commands commands, eng::Local<std::vector<eng::Entity>> handled,
                            eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::PlaySfx> sounds,
                            eng::MessageWriter<economy::Earn> earnings) {
    handled->clear();
    const std::optional<SodaAssets> cans = soda_assets(*state);
    for (const common::Hit& hit : hits.read()) {
        if (!(hit.strength >= kTearLoose)) continue;
        const eng::Entity e = hit.target;
        if (std::find(handled->begin(), handled->end(), e) != handled->end()) continue;
        const glm::vec3 d = hit.dir;
        glm::vec3 g;
        const char* reason = nullptr;
        float mass = 0.0f;
        if (auto booth = booths.get(e)) {
            auto& [phone, at] = *booth;
            g = at.translation();
            // Torn off the line: no more rings from this one.
            phone.ring = 0.0f;
            if (auto lamp = lamps.get(phone.light))
                if ((*lamp)->mode != eng::Visibility::Hidden) lamp->write().mode = eng::Visibility::Hidden;
            effects.write(common::SpawnFx{g + glm::vec3(0.0f, 1.4f, 0.0f), glm::vec3(0.0f), 30, 1.0f,
                                          common::FxKind::Glass});
            sounds.write(common::PlaySfx{g, 1.0f, 1.0f, common::Sfx::Shatter});
            reason = "PHONE BOOTH: DISCONNECTED";
            mass = 250.0f;
        } else if (auto machine = machines.get(e)) {
            g = std::get<1>(*machine).translation();
            if (cans) {
                SplitMix64 rng{e.bits() ^ 0x9E3779B97F4A7C15ull};
                for (int i = 0; i < kSpilledCans; ++i) {
                    const float a = rng.next_unit();
                    const float b = rng.next_unit();
                    const float c = rng.next_unit();
                    spawn_soda_can(commands, *cans, g + glm::vec3(0.0f, 0.4f + 1.2f * a, 0.0f),
                                   d * (2.0f + 4.0f * b) + glm::vec3(0.0f, 1.0f + 3.0f * c, 0.0f));
                }
            }
            reason = "VENDING MACHINE: RETIRED";
            mass = 300.0f;
        } else {
            continue;
        }
        handled->push_back(e);
        sounds.write(common::PlaySfx{g, 1.0f, 1.0f, common::Sfx::Crash});
        earnings.write(economy::Earn{reason, g, 30, true});
        commands.entity(e).remove<common::Interactable>();
        commands.entity(e).insert(Knocked{}, common::Hint{std::string(kFormerGadget)}, eng::RigidBody::Dynamic,
                                  eng::Mass{mass}, eng::LinearVelocity{d * hit.strength * 0.4f + glm::vec3(0, 1.5f, 0)},
                                  eng::CollisionLayers{kLooseLayer, 0xFFFFFFFFu});
    }
}

}  // namespace gadgets
