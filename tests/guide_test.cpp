#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "guide_pick.h"

namespace {

using Entry = tasks::Task;

Entry task(std::string title, std::optional<glm::vec3> target, std::uint32_t id, std::uint8_t kind) {
    Entry t;
    t.title = std::move(title);
    t.target = target;
    t.id = id;
    t.kind = kind;
    return t;
}

Entry at(std::uint32_t id, float x, std::uint8_t kind = 3, std::string name = "Errand") {
    return task(std::move(name), glm::vec3(x, 0.0f, 0.0f), id, kind);
}

// The list with `guided` as its pin when `pinned` is set.
tasks::Tasks list(std::vector<Entry> entries = {}, bool pinned = false, std::uint32_t pinned_id = 0) {
    tasks::Tasks t;
    t.tasks = std::move(entries);
    if (pinned) t.guided = pinned_id;
    return t;
}

}  // namespace

TEST(Guide, PicksThePinnedThenThePreferredThenTheNearestOpenTask) {
    Entry done = at(1, 5.0f);
    done.done = true;
    Entry nowhere = at(2, 0.0f);
    nowhere.target.reset();
    struct Case {
        const char* what;
        tasks::Tasks tasks;
        std::optional<std::uint32_t> expect;
    };
    const std::vector<Case> cases{
        {"empty list", list(), std::nullopt},
        {"empty list, pinned", list({}, true, 4), std::nullopt},
        {"nearest of any kind", list({at(1, 50.0f), at(2, 10.0f), at(3, -30.0f)}), 2},
        {"a fare far away beats an errand nearby", list({at(1, 10.0f), at(2, 900.0f, 27)}), 2},
        {"kind 29 counts too", list({at(1, 10.0f), at(2, 400.0f, 29), at(3, 500.0f, 27)}), 2},
        {"equally near: the earlier", list({at(1, 10.0f), at(2, -10.0f, 29), at(3, 10.0f, 29)}), 2},
        {"done and placeless tasks are skipped", list({done, nowhere, at(3, 80.0f)}), 3},
        {"a crate is never chosen by distance", list({at(1, 1.0f, 29, "Crate"), at(2, 70.0f)}), 2},
        {"only crates: nothing", list({at(1, 1.0f, 3, "Crate")}), std::nullopt},
        {"pinned wins over nearer and preferred", list({at(1, 1.0f, 27), at(2, 600.0f)}, true, 2), 2},
        {"a pinned crate still counts", list({at(1, 1.0f), at(2, 300.0f, 3, "Crate")}, true, 2), 2},
        {"pinned but done: the nearest instead", list({done, at(3, 20.0f)}, true, 1), 3},
        {"pinned but placeless: the nearest instead", list({nowhere, at(3, 20.0f)}, true, 2), 3},
        {"pinned id missing: the nearest instead", list({at(3, 20.0f)}, true, 9), 3},
        {"a pin that is not set is ignored", list({at(1, 1.0f), at(2, 50.0f)}, false, 2), 1},
    };
    for (const Case& c : cases) {
        const Entry* got = guide::pick_target(c.tasks, glm::vec3(0.0f));
        if (!c.expect) {
            EXPECT_EQ(got, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(got, nullptr) << c.what;
        EXPECT_EQ(got->id, *c.expect) << c.what;
    }
}

TEST(Guide, DistanceIsInThreeDimensions) {
    // Straight above is further than a little to the side.
    const tasks::Tasks tasks = list({task("High", glm::vec3(0.0f, 40.0f, 0.0f), 1, 3), task("Low", glm::vec3(30.0f, 0.0f, 0.0f), 2, 3)});
    ASSERT_NE(guide::pick_target(tasks, glm::vec3(0.0f)), nullptr);
    EXPECT_EQ(guide::pick_target(tasks, glm::vec3(0.0f))->id, 2u);
}

