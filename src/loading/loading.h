#pragma once
// The loading screen, and the driver that builds the world behind it in a single frame.
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/app.h"
#include "engine/jobs.h"
#include "engine/os.h"
#include "worldgen/layout.h"

namespace loading {

// The root node of the loading screen.
struct LoadingUi {};
// The text node the tips rotate through.
struct TipText {};

// The freshly generated ground kinds, before any save touched them: what mended ground returns to.
struct PristineGroundKinds {
    std::vector<worldgen::GroundKind> kinds;
};

inline constexpr std::size_t kTipCount = 20;
extern const std::string_view kLoadingTips[kTipCount];

// The tip shown at a given game time: each stays 0.625 s, the list starts over after 12.5 s.
std::size_t tip_index(double elapsed_secs);

// Seconds of real time in play between two trims of the heap.
inline constexpr float kHeapTrimInterval = 20.0f;

// Now and then in play the heap's free pages go back to the system: what the frames make and
// free (meshes streamed in and out, pages built and taken down) leaves holes between blocks
// still in use, and without a trim each hole, once touched, stays resident, so the game grew by
// a few MiB a minute however long it was played. A trim walks a heap of about a gigabyte, so it
// runs on a thread of its own and no frame waits for it. `trim` is what hands the pages back.
class HeapTrim {
public:
    // The trims run on one thread kept for them, made with the trim: play asks the heap for
    // nothing to start one.
    explicit HeapTrim(std::function<void()> trim = eng::os::return_free_memory)
        : job_(std::make_unique<eng::StandingJob>("heap trim", std::move(trim))) {}
    // Counts `secs` of real time; once kHeapTrimInterval is up, starts a trim beside the frames,
    // or, while the last one still runs, waits for a later frame.
    void tick(float secs);
    // A trim has started and not yet returned.
    bool trimming() const { return job_->running(); }

private:
    float since_ = 0.0f;
    std::unique_ptr<eng::StandingJob> job_;  // destroying it waits for the trim
};

struct LoadingPlugin {
    void build(eng::App& app) const;
};

}  // namespace loading
