// The mainland's building lots: one lot or up to four quarter lots per block
// between the streets, kinds by town and by draws, none touching a new road.
#include "worldgen/mainland_build.h"

#include <cmath>

namespace mainland {
namespace {

using worldgen::BuildingKind;
using worldgen::TownKind;

struct Candidate {
    glm::vec2 centre;
    glm::vec2 size;  // in units of the block's usable size
    BuildingKind kind;
};

struct TownFlags {
    bool supermarket = false;
    bool gas_station = false;
    bool town_hall = false;
};

// The noise lattice's cell hash with seed 0x5EED: which pair of quarter kinds a city block gets.
std::uint32_t block_hash(glm::vec2 b) {
    const auto ix = static_cast<std::uint32_t>(eng::saturating_cast<std::int32_t>(b.x));
    const auto iz = static_cast<std::uint32_t>(eng::saturating_cast<std::int32_t>(b.y));
    return mix32((ix * 0x27D4EB2Du) ^ mix32(iz + 0xD80D9E45u));
}

class BlockLots {
public:
    BlockLots(SplitMix64& stream, glm::vec2 centre, glm::vec2 u, glm::vec2 v, float quarter)
        : stream_(stream), centre_(centre), u_(u), v_(v), quarter_(quarter) {}

    float draw() { return stream_.next_unit(); }
    void whole(glm::vec2 size, BuildingKind kind) { out.push_back({centre_, size, kind}); }
    // The four quarters in order, one draw each whether taken or not; `kind_of`
    // gets the number of quarters taken so far, this one included.
    template <typename KindOf>
    void quarters(float chance, float side, KindOf&& kind_of) {
        const std::array<glm::vec2, 4> at{centre_ - quarter_ * u_ - quarter_ * v_, centre_ + quarter_ * u_ - quarter_ * v_,
                                          centre_ - quarter_ * u_ + quarter_ * v_, centre_ + quarter_ * u_ + quarter_ * v_};
        std::size_t taken = 0;
        for (const glm::vec2 p : at)
            if (draw() < chance) out.push_back({p, glm::vec2{side}, kind_of(++taken)});
    }

    std::vector<Candidate> out;

private:
    SplitMix64& stream_;
    glm::vec2 centre_, u_, v_;
    float quarter_;
};

float mainland_lots_lerp(float a, float b, float t) { return a + (b - a) * t; }

void city_block(BlockLots& lots, float c, TownFlags& flags, glm::vec2 block) {
    if (c > 0.45f && lots.draw() < 0.9f) {
        lots.whole(glm::vec2{mainland_lots_lerp(0.66f, 0.84f, lots.draw())}, BuildingKind::Tower);
    } else if (c > 0.3f && !flags.town_hall && lots.draw() < 0.3f) {
        lots.whole({0.8f, 0.6f}, BuildingKind::TownHall);
        flags.town_hall = true;
    } else if (!flags.supermarket && lots.draw() < 0.25f) {
        lots.whole({0.9f, 0.7f}, BuildingKind::Supermarket);
        flags.supermarket = true;
    } else if (c > 0.22f && lots.draw() < 0.5f) {
        lots.whole(glm::vec2{mainland_lots_lerp(0.6f, 0.75f, lots.draw())}, BuildingKind::Office);
    } else {
        const auto kind = static_cast<BuildingKind>(2 + 2 * (block_hash(block) & 1u));
        lots.quarters(0.9f, 0.42f, [kind](std::size_t) { return kind; });
    }
}

void suburb_block(BlockLots& lots, TownFlags& flags) {
    if (!flags.supermarket && lots.draw() < 0.2f) {
        lots.whole({0.9f, 0.7f}, BuildingKind::Supermarket);
        flags.supermarket = true;
    } else if (!flags.gas_station && lots.draw() < 0.2f) {
        lots.whole({0.8f, 0.6f}, BuildingKind::GasStation);
        flags.gas_station = true;
    } else {
        lots.quarters(0.92f, 0.36f, [](std::size_t) { return BuildingKind::House; });
    }
}

void desert_block(BlockLots& lots, float c, TownFlags& flags, TownKind kind) {
    if (!flags.gas_station && lots.draw() < 0.3f) {
        lots.whole({0.8f, 0.6f}, BuildingKind::GasStation);
        flags.gas_station = true;
    } else if (c > 0.35f && lots.draw() < 0.35f) {
        lots.whole({0.85f, 0.55f}, BuildingKind::Apartment);
    } else {
        const bool village = kind == TownKind::Village;
        lots.quarters(village ? 0.6f : 0.8f, 0.38f, [village](std::size_t taken) {
            return taken == 3 && !village ? BuildingKind::Shop : BuildingKind::House;
        });
    }
}

// Ground-plane distance from p to a road's polyline, or none for a road of one point.
bool touches(const worldgen::Road& road, glm::vec2 p, float margin) {
    if (road.points.size() < 2) return false;
    for (std::size_t j = 0; j + 1 < road.points.size(); ++j)
        if (worldgen::segment_fit(road.points[j], road.points[j + 1], p.x, p.y).distance < road.half_width + margin)
            return true;
    return false;
}

}  // namespace

void lay_out_mainland_lots(MainlandBuild& b) {
    SplitMix64 stream = mainland_stream(b.layout.seed, 7);
    for (std::size_t t = 0; t < b.towns.size(); ++t) {
        const worldgen::Town& town = b.towns[t];
        const float g = worldgen::street_spacing(town.kind);
        const float inner = g - 12.0f;
        const glm::vec2 u{std::cos(town.angle), std::sin(town.angle)};
        const glm::vec2 v{-u.y, u.x};
        const auto n = eng::saturating_cast<std::int64_t>(std::ceil(town.radius / g));
        TownFlags flags;
        for (std::int64_t i = -(n + 1); i <= n; ++i)
            for (std::int64_t j = -(n + 1); j <= n; ++j) {
                const glm::vec2 block = town.centre + (static_cast<float>(i) + 0.5f) * g * u +
                                        (static_cast<float>(j) + 0.5f) * g * v;
                const float d = glm::length(block - town.centre);
                if (!(d <= town.radius - 12.0f)) continue;
                const float c = 1.0f - d / town.radius;
                BlockLots lots(stream, block, u, v, 0.25f * inner);
                if (town.kind == TownKind::Capital) {
                    city_block(lots, c, flags, block);
                } else if (town.culture == 5) {
                    suburb_block(lots, flags);
                } else if (town.kind == TownKind::Factory) {
                    lots.whole({0.85f, 0.7f}, lots.draw() < 0.5f ? BuildingKind::Factory : BuildingKind::Warehouse);
                } else {
                    desert_block(lots, c, flags, town.kind);
                }
                // Every draw is taken before the road check, so dropped lots never shift later ones.
                for (const Candidate& lot : lots.out) {
                    const glm::vec2 size = lot.size * inner;
                    const float margin = std::sqrt(size.x * size.x + size.y * size.y) / 2.0f + 4.0f;
                    const bool clear = std::none_of(b.roads.begin(), b.roads.end(), [&](const worldgen::Road& r) {
                        return touches(r, lot.centre, margin);
                    });
                    if (clear)
                        b.layout.lots.push_back({lot.centre, size, b.town_ref(t), town.angle, lot.kind});
                }
            }
    }
}

}  // namespace mainland
