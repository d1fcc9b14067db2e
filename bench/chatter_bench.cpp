// The line generator (a common key, and the worst case of 24 rejected attempts), the chatter
// state built over a table of the shipped size, and one frame of the bubble layout with 30
// speakers in view, occlusion rays included.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <glm/gtc/matrix_transform.hpp>

#include <string>
#include <variant>
#include <vector>

#include "allocations.h"
#include "chatter/chatter.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "npc/speech.h"

namespace {

using chatter::LineRow;
using chatter::SpeakerKind;
using chatter::Topic;
using chatter::code;

constexpr std::size_t kRows = 532;
constexpr std::size_t kTemplates = 8057;

// Templates shaped like the shipped ones: slots and alternatives, some marked.
const std::vector<std::string>& template_texts() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> out;
        out.reserve(kTemplates);
        for (std::size_t i = 0; i < kTemplates; ++i)
            out.push_back(std::string(i % 7 == 0 ? "+" : "") + "{Honestly|Well|Oh}, @mate, the " +
                          std::to_string(i) + "th @thing is {@good|@bad} on a @day. @wow!");
        return out;
    }();
    return texts;
}

// 532 rows over the text above, views only; row 0 is the big Local/Idle one.
std::vector<LineRow> bench_rows() {
    const std::vector<std::string>& texts = template_texts();
    std::vector<LineRow> rows(kRows);
    std::size_t next = 0;
    for (std::size_t r = 0; r < kRows; ++r) {
        LineRow& row = rows[r];
        row.kind = static_cast<std::uint8_t>(r % chatter::kKindCount);
        row.topic = static_cast<std::uint8_t>(r / chatter::kKindCount % chatter::kTopicCount);
        row.culture = r % 5 == 4 ? static_cast<std::uint8_t>(1 + r % 8) : chatter::kAnyCulture;
        const std::size_t n = r == 0 ? 285 : (kTemplates - 285) / (kRows - 1) + (r <= (kTemplates - 285) % (kRows - 1) ? 1 : 0);
        for (std::size_t i = 0; i < n && next < texts.size(); ++i) row.lines.push_back(texts[next++]);
    }
    // One row with a single template: every call after the first is rejected 24 times.
    rows.push_back(LineRow{{"There is only one thing to say."}, code(Topic::Bye), code(SpeakerKind::Elder), 255, 0});
    return rows;
}

// The shipped table, parsed in place over the embedded files.
std::vector<LineRow> shipped() {
    auto rows = chatter::shipped_rows();
    if (auto* got = std::get_if<std::vector<LineRow>>(&rows)) return std::move(*got);
    return {};
}

void BM_ChatterGenerateLine(benchmark::State& state) {
    const bool worst = state.range(0) == 1;
    const bool real = state.range(0) == 2;
    chatter::ChatterState s = chatter::build_chatter_state(real ? shipped() : bench_rows(), 12345);
    const std::uint8_t kind = worst ? code(SpeakerKind::Elder) : code(SpeakerKind::Local);
    const std::uint8_t topic = worst ? code(Topic::Bye) : code(Topic::Idle);
    std::size_t bytes = 0;
    for (auto _ : state) {
        s.now += 1.0f;
        const std::optional<std::string> line = chatter::generate_line(s, kind, topic, 3);
        bytes += line ? line->size() : 0;
        benchmark::DoNotOptimize(line);
    }
    if (bytes == 0) state.SkipWithError("nothing was said");
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(real    ? "shipped table, Local/Idle, culture 3"
                   : worst ? "one template, 24 rejected attempts each call"
                           : "Local/Idle, 285 templates, culture 3");
}
BENCHMARK(BM_ChatterGenerateLine)->Arg(0)->Arg(1)->Arg(2);

// Bytes the generator's memories hold once full.
double memory_kib(const chatter::ChatterState& s) {
    double bytes = double(s.recent_hashes.size() * sizeof(std::uint64_t) + s.recent_picks.size() * sizeof(chatter::Pick));
    // Hash-map nodes: key, value, next pointer and the cached hash, plus a bucket each.
    bytes += double(s.recent_hash_counts.size() * (sizeof(std::uint64_t) * 4) + s.recent_hash_counts.bucket_count() * 8);
    bytes += double(s.used_templates.size() * 48);
    return bytes / 1024.0;
}

void BM_ChatterStateBuild(benchmark::State& state) {
    const std::vector<LineRow> rows = bench_rows();
    std::size_t templates = 0;
    for (auto _ : state) {
        chatter::ChatterState s = chatter::build_chatter_state(rows, 1);
        templates = s.row_weights.size();
        benchmark::DoNotOptimize(s);
    }
    chatter::ChatterState s = chatter::build_chatter_state(rows, 1);
    for (int i = 0; i < 800; ++i) {
        s.now = float(i) * 7.0f;
        benchmark::DoNotOptimize(chatter::generate_line(s, code(SpeakerKind::Local), code(Topic::Idle), 0));
    }
    state.counters["rows"] = double(templates);
    state.counters["memories_KiB"] = memory_kib(s);
    state.SetLabel("532 rows, 8057 templates viewed in place");
}
BENCHMARK(BM_ChatterStateBuild)->Unit(benchmark::kMillisecond);

// Start-up on the shipped table: the twenty embedded files parsed into rows that view them,
// then the state over those rows. `asked_KiB` counts every byte asked for on the way (frees not
// taken off); `kept_KiB` is what the finished table and state hold, the allocator's own included.
void BM_ChatterShippedStateBuild(benchmark::State& state) {
    std::size_t templates = 0;
    std::uint64_t heap = 0;
    for (auto _ : state) {
        const std::uint64_t before = heap_bytes();
        chatter::ChatterState s = chatter::build_chatter_state(shipped(), 1);
        heap = heap_bytes() - before;
        templates = s.row_weights.size();
        benchmark::DoNotOptimize(s);
    }
    const std::size_t in_use = mallinfo2().uordblks;
    {
        const chatter::ChatterState s = chatter::build_chatter_state(shipped(), 1);
        state.counters["kept_KiB"] = double(mallinfo2().uordblks - in_use) / 1024.0;
    }
    std::size_t embedded = 0;
    for (const chatter::LineFile& f : chatter::shipped_line_files()) embedded += f.bytes.size();
    if (templates == 0) state.SkipWithError("the shipped table did not parse");
    state.counters["rows"] = double(templates);
    state.counters["embedded_KB"] = double(embedded) / 1000.0;
    state.counters["asked_KiB"] = double(heap) / 1024.0;
}
BENCHMARK(BM_ChatterShippedStateBuild)->Unit(benchmark::kMillisecond);

void BM_BubbleLayout(benchmark::State& state) {
    constexpr int kSpeakers = 30;
    eng::App app;
    app.init_state(common::AppState::Loading);
    eng::World& w = app.world();
    w.insert_resource(eng::PhysicsWorld{});
    eng::PhysicsWorld& physics = *w.resource_mut<eng::PhysicsWorld>();
    // Ground and a street of houses: the rays have something to miss and to hit.
    eng::BodyDesc ground;
    ground.kind = eng::RigidBody::Static;
    ground.collider = eng::Collider::cuboid(400.0f, 2.0f, 400.0f);
    ground.position = {0.0f, -3.0f, 0.0f};
    physics.add_body(w.spawn(eng::Transform{}), ground);
    for (int i = 0; i < 40; ++i) {
        eng::BodyDesc house = ground;
        house.collider = eng::Collider::cuboid(8.0f, 8.0f, 8.0f);
        house.position = {float(i % 2 == 0 ? -14 : 14), 2.0f, -float(i) * 6.0f};
        physics.add_body(w.spawn(eng::Transform{}), house);
    }
    eng::Camera lens;
    lens.target_size = {1600, 900};
    w.spawn(lens, eng::GlobalTransform{glm::translate(glm::mat4(1.0f), {0, 1.5f, 0})}, eng::Perspective{},
            common::MainCamera{});
    for (int i = 0; i < kSpeakers; ++i) {
        const float d = 4.0f + 1.8f * float(i);
        const eng::Entity speaker =
            w.spawn(eng::GlobalTransform{glm::translate(glm::mat4(1.0f), {float(i % 5 - 2) * 0.3f * d, 0.0f, -d})});
        eng::ui::ComputedNode measured;
        measured.layout.size = {150.0f, 40.0f};
        w.spawn(npc::Bubble{speaker, 0.0f, 2.2f, 1e9f, 0.0f}, eng::ui::Node{}, measured, eng::Visibility{},
                eng::ui::UiTransform{}, eng::ui::ZIndex{});
    }
    eng::Schedule pass("bubbles");
    pass.add(eng::systems<npc::layout_bubbles>(), w);
    pass.build();
    for (auto _ : state) {
        w.resource_mut<eng::Time>()->advance(std::chrono::microseconds(16'667));
        pass.run(w);
    }
    int shown = 0;
    w.query<const npc::Bubble&, const eng::Visibility&>().each([&](const npc::Bubble&, const eng::Visibility& v) {
        shown += v.mode == eng::Visibility::Inherited ? 1 : 0;
    });
    if (shown == 0 || shown > 5) state.SkipWithError("the layout did not show up to five bubbles");
    state.counters["shown"] = shown;
    state.SetLabel("30 speakers in view, rays included, one frame");
}
BENCHMARK(BM_BubbleLayout)->Unit(benchmark::kMicrosecond);

}  // namespace
