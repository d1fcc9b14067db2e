// The chatter plugin: the generator's state from the shipped lines, and what it hears of the
// player (the ride, the deeds).
#include <cstdlib>
#include <variant>

#include "chatter/chatter.h"
#include "engine/log.h"
#include "engine/transform.h"
#include "player_state/player_state.h"
#include "vehicles/vehicle.h"

namespace chatter {
namespace {

constexpr float kDeedReach = 60.0f;   // deeds farther from the player pass unnoticed
constexpr float kDeedMemory = 30.0f;  // seconds a deed stays in the log
constexpr float kWitnessMemory = 600.0f;
constexpr float kWitnessSweep = 5.0f;  // seconds between clean-ups of the witnesses

ChatterState shipped_state() {
    std::variant<std::vector<LineRow>, std::string> rows = shipped_rows();
    if (const std::string* error = std::get_if<std::string>(&rows)) {
        eng::log_error("[chatter] malformed line file: {}", *error);
        std::abort();
    }
    return build_chatter_state(std::move(std::get<std::vector<LineRow>>(rows)), clock_seed());
}

void track_player_and_deeds(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                            eng::Query<const vehicles::Vehicle&> rides,
                            eng::Query<const eng::GlobalTransform&> places,
                            eng::MessageReader<common::GameEvent> events, eng::ResMut<ChatterState> state,
                            std::optional<eng::Res<economy::Stats>> stats, eng::Local<float> last_sweep,
                            eng::Local<bool> looked) {
    ChatterState& s = *state;
    const float now = time->elapsed_secs();

    if (stats && (!*looked || stats->is_changed())) {
        *looked = true;
        refresh_look_words(**stats, s.look_words);
    }

    s.ride.reset();
    if (player->vehicle)
        if (const vehicles::Vehicle* v = rides.get(*player->vehicle))
            s.ride = ride_word(static_cast<std::uint8_t>(v->kind));

    const std::optional<eng::Entity> tracked = player->vehicle ? player->vehicle : player->body;
    const eng::GlobalTransform* where = tracked ? places.get(*tracked) : nullptr;
    for (const common::GameEvent& event : events.read()) {
        if (!where) continue;
        const std::optional<DeedAt> deed = deed_phrase_set(event);
        if (!deed || glm::distance(deed->at, where->translation()) > kDeedReach) continue;
        s.deeds.push_back({deed->at, static_cast<std::uint8_t>(deed->deed), now});
    }
    std::erase_if(s.deeds, [&](const DeedRecord& d) { return now - d.time >= kDeedMemory; });

    if (now - *last_sweep > kWitnessSweep) {
        *last_sweep = now;
        std::erase_if(s.witnesses, [&](const auto& w) { return now - w.second.time >= kWitnessMemory; });
    }
}

}  // namespace

void ChatterPlugin::build(eng::App& app) const {
    app.insert_resource(shipped_state());
    app.init_resource<Overheard>().add_systems(
        eng::Update, eng::systems<track_player_and_deeds>().run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace chatter
