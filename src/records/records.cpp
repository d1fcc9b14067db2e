#include "records/records.h"

#include <bit>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "engine/jobs.h"
#include "engine/log.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "landmarks/landmarks.h"
#include "meshgen/taken.h"
#include "noise/noise.h"
#include "props/props.h"
#include "worldgen/queries.h"

namespace records {
namespace {

using economy::Stats;

constexpr float kBoardDelay = 6.0f;
constexpr float kCheckSecs = 1.0f;
constexpr std::uint64_t kPlaceSalt = 0x9E3779B97F4A32D5ull;
constexpr glm::vec4 kGold{1.0f, 0.83f, 0.26f, 1.0f};
constexpr glm::vec4 kLegend{0.7f, 0.48f, 1.0f, 1.0f};

#define RECORD_COUNTER(name) [](const Stats& s) -> std::uint32_t { return s.name; }

}  // namespace

const std::array<IslandRecord, kRecordCount> RECORDS{{
    {"FASTEST ON THE ZOREREDUDA", "Captain Kees", 61, "km/h", RECORD_COUNTER(coaster_kmh)},
    {"HIGHEST BOUNCE", "Kevin (age 11)", 22, "m", RECORD_COUNTER(tramp_best_height)},
    {"MOST FLIPS IN ONE BOUNCE", "Kevin (age 11)", 2, "flips", RECORD_COUNTER(tramp_best_flips)},
    {"DUCK GALLERY", "Oma Truus", 14, "ducks", RECORD_COUNTER(gallery_best)},
    {"HIGH STRIKER", "Big Henk", 97, "%", RECORD_COUNTER(striker_best)},
    {"COWTRIS", "Tom from the arcade", 4100, "points", RECORD_COUNTER(cowtris_best)},
    {"LONGEST GLIDE", "Shon Arturo", 800, "m", RECORD_COUNTER(glide_best)},
    {"MINI GOLF", "Pastoor Jan", 17, "strokes", RECORD_COUNTER(golf_best), true},
    {"BIGGEST SNAIL WIN", "Tante Mari", 40, "dollars", RECORD_COUNTER(snail_best)},
    {"CHAOS COMBO", "Gary the Jogger", 15, "in a row", RECORD_COUNTER(bestcombo)},
    {"MOST LIKED POST", "@the_real_goat", 900, "likes", RECORD_COUNTER(dg_best)},
    {"BRASS RINGS", "Opa Wim", 6, "brass rings", RECORD_COUNTER(brass_rings)},
}};

#undef RECORD_COUNTER

bool beaten(const IslandRecord& r, const Stats& stats) {
    const std::uint32_t v = r.value(stats);
    // A golf best of 0 is no round finished.
    return r.lower_better ? v >= 1 && v < r.best : v > r.best;
}

std::uint32_t beaten_set(const Stats& stats) {
    std::uint32_t set = 0;
    for (std::size_t i = 0; i < kRecordCount; ++i)
        if (beaten(RECORDS[i], stats)) set |= 1u << i;
    return set;
}

float closeness(const IslandRecord& r, const Stats& stats) {
    const std::uint32_t v = r.value(stats);
    if (r.lower_better) return v == 0 ? 0.0f : float(r.best) / float(v);
    return float(v) / float(r.best == 0 ? 1 : r.best);
}

std::uint32_t records_held(const Stats& stats) { return std::uint32_t(std::popcount(beaten_set(stats))); }

std::string next_record_line(const Stats& stats) {
    std::size_t c = 0;
    while (c < kRecordCount - 1 && beaten(RECORDS[c], stats)) ++c;
    if (beaten(RECORDS[c], stats)) return "all of them are yours";
    std::size_t pick = c;
    float best = closeness(RECORDS[c], stats);
    for (std::size_t i = c + 1; i < kRecordCount; ++i) {
        if (beaten(RECORDS[i], stats)) continue;
        const float near = closeness(RECORDS[i], stats);
        if (near >= best) best = near, pick = i;  // a tie goes to the later row
    }
    const IslandRecord& r = RECORDS[pick];
    const std::uint32_t v = r.value(stats);
    return fmt::format("{}: {} {} {}, you {}", r.title, r.holder, r.best, r.unit,
                       v == 0 ? std::string("-") : std::to_string(v));
}

void check_records(Stats& stats, RecordNews& news) {
    const std::uint32_t now = beaten_set(stats);
    if (!(stats.records & kMarker)) {
        stats.records = now | kMarker;
        return;
    }
    const std::uint32_t fresh = now & ~stats.records;
    if (!fresh) return;
    stats.records |= fresh;
    for (std::size_t i = 0; i < kRecordCount; ++i) {
        if (!((fresh >> i) & 1u)) continue;
        const IslandRecord& r = RECORDS[i];
        news.stamps.push_back(feedback::Stamp{fmt::format("ISLAND RECORD! {}", r.title), kGold});
        news.earnings.push_back(economy::Earn{"AN ISLAND RECORD", std::nullopt, kRecordPay, false});
        news.notices.push_back(common::Notify{
            fmt::format("{}: you've beaten {} ({} {}). {} has been informed. {} is taking it well. Mostly.", r.title,
                        r.holder, r.best, r.unit, r.holder, r.holder),
            2});
    }
    if (records_held(stats) == kRecordCount)
        news.stamps.push_back(feedback::Stamp{"EVERY ISLAND RECORD. ISLAND LEGEND.", kLegend});
}

std::optional<BoardPlace> find_board_place(const worldgen::IslandLayout& layout, const site_search::Clearance& room) {
    if (layout.towns.empty()) return std::nullopt;
    const glm::vec2 centre = worldgen::park_frame(layout.towns.front()).centre;
    SplitMix64 rng{layout.seed ^ kPlaceSalt};
    for (int attempt = 0; attempt < kPlaceAttempts; ++attempt) {
        const float angle = rng.next_unit() * 2.0f * std::numbers::pi_v<float>;
        const float radius = 6.0f + rng.next_unit() * (14.0f + 0.3f * float(attempt));
        const glm::vec2 at = centre + glm::vec2(std::cos(angle), std::sin(angle)) * radius;
        const glm::vec2 f = glm::normalize(centre - at);
        const glm::vec2 s(f.y, -f.x);
        const std::array<glm::vec2, 4> samples{at + 2.2f * s, at, at - 2.2f * s, at + 2.0f * f};
        bool free = true;
        float low = std::numeric_limits<float>::max();
        float high = std::numeric_limits<float>::lowest();
        for (const glm::vec2 p : samples) {
            if (worldgen::occupied_at(layout, p.x, p.y) != 0 ||
                worldgen::ground_kind_at(layout, p.x, p.y) == worldgen::GroundKind::Road) {
                free = false;
                break;
            }
            const float h = worldgen::height_at(layout, p.x, p.y);
            low = std::min(low, h);
            high = std::max(high, h);
        }
        if (!free || !(low >= 0.5f) || !(high - low <= 0.6f)) continue;
        const float yaw = std::atan2(f.x, f.y);
        const glm::quat turn = glm::angleAxis(yaw, glm::vec3(0.0f, 1.0f, 0.0f));
        if (room.blocked(glm::vec3(2.5f, 1.8f, 0.75f), glm::vec3(at.x, low + 2.0f, at.y), turn)) continue;
        return BoardPlace{glm::vec3(at.x, low, at.y), yaw};
    }
    return std::nullopt;
}

meshgen::MeshBuilder build_board_mesh(meshgen::Detail detail) {
    const glm::vec4 wood = eng::srgb_to_linear(glm::vec4(0.4f, 0.28f, 0.18f, 1.0f));
    const glm::vec4 blue = eng::srgb_to_linear(glm::vec4(0.1f, 0.22f, 0.4f, 1.0f));
    const glm::vec4 gold = eng::srgb_to_linear(glm::vec4(1.0f, 0.8f, 0.2f, 1.0f));
    const glm::vec4 white = eng::srgb_to_linear(glm::vec4(0.95f, 0.95f, 0.92f, 1.0f));
    const glm::quat none(1.0f, 0.0f, 0.0f, 0.0f);
    meshgen::MeshBuilder m = meshgen::builder_of(detail);
    meshgen::add_box(m, {-2.1f, 1.45f, 0.0f}, {0.08f, 1.75f, 0.08f}, none, wood, 1.0f);
    meshgen::add_box(m, {2.1f, 1.45f, 0.0f}, {0.08f, 1.75f, 0.08f}, none, wood, 1.0f);
    meshgen::add_box(m, {0.0f, 2.1f, 0.0f}, {2.0f, 1.15f, 0.05f}, none, blue, 1.0f);
    meshgen::add_box(m, {0.0f, 3.35f, 0.0f}, {2.1f, 0.12f, 0.08f}, none, gold, 1.0f);
    const glm::vec3 right(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
    landmarks::add_block_text(m, landmarks::layout_sign_lines({"ISLAND RECORDS"}, 3.6f, 0.32f, 0.04f),
                              {0.0f, 3.0f, 0.055f}, right, up, 0.007f, {gold}, true);
    std::vector<std::string> rows;
    rows.reserve(kRecordCount);
    for (const IslandRecord& r : RECORDS)
        rows.push_back(fmt::format("{} - {} {} {}", r.title, r.holder, r.best, r.unit));
    landmarks::add_block_text(m, landmarks::layout_sign_lines(rows, 3.8f, 1.8f, 0.02f), {0.0f, 1.85f, 0.055f}, right,
                              up, 0.004f, {white}, true);
    return m;
}

namespace {

struct BoardMeshes {
    eng::Mesh near, far;
};

BoardMeshes build_board_meshes() {
    return {meshgen::finish_mesh_moved(build_board_mesh()),
            meshgen::finish_mesh_moved(build_board_mesh(meshgen::Detail::Far))};
}

void place_records_board(eng::Res<eng::Time> time, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                         std::optional<eng::Res<eng::PhysicsWorld>> physics,
                         std::optional<eng::Res<props::PropAssets>> assets,
                         std::optional<eng::ResMut<eng::Assets<eng::Mesh>>> meshes,
                         site_search::Ground ground, site_search::Furniture furniture, site_search::Trunks trunks,
                         std::optional<eng::ResMut<site_search::KeptStanding>> kept,
                         site_search::Bodies bodies,
                         eng::Commands commands, eng::Local<bool> done, eng::Local<float> timer,
                         eng::Local<std::optional<eng::BackgroundTask<BoardMeshes>>> board_mesh) {
    if (*done || !layout || (*layout)->towns.empty()) return;
    // The board's lettering is thousands of boxes, the same on every island: built with its far
    // twin beside the frames while the board waits, so the frame that places it only hands them over.
    if (!*board_mesh && meshes && assets)
        board_mesh->emplace("records board", [] { return build_board_meshes(); });
    *timer += time->delta_secs();
    if (*timer < kBoardDelay) return;
    *done = true;
    std::optional<eng::BackgroundTask<BoardMeshes>> built = std::exchange(*board_mesh, std::nullopt);
    // The box reaches down near sloping ground, so the ground's own colliders never count; the
    // trees and the street furniture do, near the player or not.
    site_search::Clearance room = site_search::clearance(physics ? &**physics : nullptr, ground, furniture, trunks,
                                                         kept ? &**kept : nullptr);
    room.leave_out_moving(bodies);
    const std::optional<BoardPlace> place = find_board_place(**layout, room);
    if (!place) {
        eng::log_info("[records] no room for the records board");
        return;
    }
    eng::Entity board =
        commands
            .spawn(
                eng::Name{"Island Records board"},
                eng::Transform{place->origin, glm::angleAxis(place->yaw, glm::vec3(0.0f, 1.0f, 0.0f)), glm::vec3(1.0f)},
                eng::RigidBody::Static,
                eng::Collider::compound({eng::ColliderPart{
                    {0.0f, 2.1f, 0.0f}, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), eng::Collider::cuboid(4.4f, 2.6f, 0.12f)}}),
                eng::CollisionLayers{1u, 0xFFFFFFFFu},
                common::Hint{"Island Records: beat a local's record and it's yours ($50). J: the "
                             "Journal says how close you are"})
            .id();
    if (meshes && assets) {
        BoardMeshes made = built ? built->take() : build_board_meshes();
        commands.entity(board).insert(eng::Mesh3d{(*meshes)->add(std::move(made.near))},
                                      eng::FarMesh{(*meshes)->add(std::move(made.far)), kBoardFarFrom, kBoardFarMargin},
                                      eng::MeshMaterial3d<eng::StandardMaterial>{(*assets)->prop_material});
    }
    eng::log_info("[records] the records board at [{:.1f}, {:.1f}, {:.1f}]", place->origin.x, place->origin.y,
                  place->origin.z);
}

void announce_records(eng::Res<eng::Time> time, eng::ResMut<economy::Stats> stats,
                      eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<economy::Earn> earnings,
                      eng::MessageWriter<common::Notify> notices, eng::Local<float> timer,
                      eng::Local<RecordNews> kept) {
    *timer -= time->delta_secs();
    if (*timer > 0.0f) return;
    *timer = kCheckSecs;
    RecordNews& news = *kept;
    check_records(*stats, news);
    for (feedback::Stamp& s : news.stamps) stamps.write(std::move(s));
    for (economy::Earn& e : news.earnings) earnings.write(std::move(e));
    for (common::Notify& n : news.notices) notices.write(std::move(n));
    news.stamps.clear(), news.earnings.clear(), news.notices.clear();
}

}  // namespace

void RecordsPlugin::build(eng::App& app) const {
    app.add_message<feedback::Stamp>().add_message<economy::Earn>().add_message<common::Notify>();
    app.add_systems(eng::Update, eng::systems<place_records_board, announce_records>().run_if(
                                     eng::in_state(common::AppState::Playing)));
}

}  // namespace records
