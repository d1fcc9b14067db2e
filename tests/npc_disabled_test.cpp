#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <unordered_set>

#include "engine/ecs.h"
#include "engine/transform.h"
#include "npc/traffic.h"
#include "vehicles/vehicle.h"

namespace {

// Tipped about +z until the up axis has this y.
eng::GlobalTransform tipped(float up_y) {
    return eng::GlobalTransform{glm::rotate(glm::mat4(1.0f), std::acos(up_y), glm::vec3(0.0f, 0.0f, 1.0f))};
}

}  // namespace

TEST(NpcDisabled, WhatLiesOnItsSideOrIsLeftOrWreckedIsOutOfAction) {
    eng::World w;
    const eng::Entity side = w.spawn(tipped(0.39f));
    w.spawn(tipped(0.4f));
    w.spawn(tipped(0.5f));
    w.spawn(eng::GlobalTransform{glm::scale(glm::mat4(1.0f), glm::vec3(0.0f))});  // no up axis at all

    npc::TrafficAi left;
    left.abandoned = true;
    const eng::Entity abandoned = w.spawn(left, vehicles::Vehicle{});
    vehicles::Vehicle wreck;
    wreck.wrecked = true;
    const eng::Entity wrecked = w.spawn(npc::TrafficAi{}, std::move(wreck));
    w.spawn(npc::TrafficAi{}, vehicles::Vehicle{});
    // Lying on its roof and wrecked: counted once.
    vehicles::Vehicle both;
    both.wrecked = true;
    const eng::Entity upside = w.spawn(npc::TrafficAi{}, std::move(both), tipped(-1.0f));

    std::unordered_set<std::uint64_t> out{abandoned.bits()};  // already known: no harm
    auto placed = w.query<eng::Entity, const eng::GlobalTransform&>();
    auto traffic = w.query<eng::Entity, const npc::TrafficAi&, const vehicles::Vehicle&>();
    npc::collect_disabled_vehicles(out, placed, traffic);
    EXPECT_EQ(out, (std::unordered_set<std::uint64_t>{side.bits(), abandoned.bits(), wrecked.bits(), upside.bits()}));
}
