// The newsroom breaking into the car radio about what the player just did.
#include <bit>
#include <type_traits>

#include "newspaper/newspaper.h"

namespace newspaper {

namespace ev = common::event;

Station station_of(std::uint64_t number) {
    switch (number) {
        case 1: return {"SMOOTH MOO JAZZ", 0};
        case 2: return {"CHIPTUNE CHAOS", 0};
        case 3: return {"RADIO DUSHI", 4};
        case 4: return {"RADIO GEZELLIG", 3};
        default: return {"DORVEL FM", 0};
    }
}

NewsCounters news_counters(const economy::Stats& stats) {
    return {stats.personal_records.cannon_shots, stats.personal_records.bounties,
            static_cast<std::uint32_t>(std::popcount(stats.sights)),
            static_cast<std::uint32_t>(std::popcount(stats.postcards))};
}

std::optional<std::string_view> counter_news(const NewsCounters& before, const NewsCounters& now) {
    if (now.cannon > before.cannon) return "A person has been seen flying over the island. Authorities say: neat.";
    if (now.bounties > before.bounties) return "Justice has been served. Lightly. More at eleven.";
    if (now.sights > before.sights) return "Tourism is up one hundred percent. It was one person.";
    if (now.postcards > before.postcards) return "Someone's taking photos again. Smile, everyone.";
    return std::nullopt;
}

std::optional<std::string_view> fixed_news(const common::GameEvent& event) {
    return std::visit(
        [](const auto& e) -> std::optional<std::string_view> {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, ev::Crash>) {
                if (e.speed_kmh > 120.0f)
                    return "Reports of a very fast car meeting a very still object. Traffic is fine.";
            } else if constexpr (std::is_same_v<E, ev::TotalLoss>) {
                return "Another car has taken early retirement.";
            } else if constexpr (std::is_same_v<E, ev::TrafficJam>) {
                if (e.cars >= 5) return "Traffic jam in town. Honking is up. Moods are down.";
            } else if constexpr (std::is_same_v<E, ev::MeteorLanded>) {
                return "A meteor has landed. Property values: up? Down? Nobody knows.";
            } else if constexpr (std::is_same_v<E, ev::Flop>) {
                if (e.height > 60.0f)
                    return "A local person fell over for a remarkably long time. Scientists intrigued.";
            } else if constexpr (std::is_same_v<E, ev::FightWon>) {
                return "A fist fight broke out in town. The winner wore a hard hat. The loser wore regret.";
            } else if constexpr (std::is_same_v<E, ev::FightLost>) {
                return "Person in hard hat loses fist fight to a total stranger. The stranger would like an "
                       "autograph.";
            } else if constexpr (std::is_same_v<E, ev::RoadRageOver>) {
                return "Road rage incident on the highway. Both drivers are now 'totally calm'.";
            } else if constexpr (std::is_same_v<E, ev::WantedUp>) {
                if (e.level >= 3) return "Police are chasing somebody across the island. Please remain dorvel.";
            } else if constexpr (std::is_same_v<E, ev::GotAway>) {
                return "Police lost a suspect today. They would like it back. Please call if found.";
            } else if constexpr (std::is_same_v<E, ev::Busted>) {
                return "Police made an arrest today. The suspect was described as 'abdorvel'. Fined and released.";
            } else if constexpr (std::is_same_v<E, ev::ForestFire>) {
                return "A forest fire has been reported. Firefighters describe it as 'very orange'.";
            } else if constexpr (std::is_same_v<E, ev::Stampede>) {
                return "Stampede! Cows seen running in a direction. Farmers baffled. Cows unavailable for comment.";
            }
            return std::nullopt;
        },
        event);
}

bool witnessable(chatter::Deed deed) {
    using chatter::Deed;
    switch (deed) {
        case Deed::BuildingDown:
        case Deed::CarFlight:
        case Deed::CarFlip:
        case Deed::CarInSea:
        case Deed::CowLaunch:
        case Deed::Blast:
        case Deed::CarWrecked:
        case Deed::PoliceEscape:
        case Deed::ForestFire:
        case Deed::Stampede:
        case Deed::IslandBroken: return true;
        default: return false;
    }
}

}  // namespace newspaper
