// The thirty sites: the table, where each world hides them, their entities and their discovery.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>

#include "engine/log.h"
#include "engine/physics.h"
#include "explore/explore.h"
#include "props/props.h"
#include "secrets/secrets.h"
#include "wind/wind.h"
#include "worldgen/queries.h"

namespace secrets {

using P = SitePlacement;
using S = SiteScenery;

const std::array<SiteDef, kSiteCount> SITES{{
    {"The Lonely Chair", "On top of everything.", P::Summit, S::Chair,
     "Someone carried a chair all the way up here. To sit. Once."},
    {"Message in a Bottle", "Washed up on a beach.", P::Beach, S::Bottle,
     "'HELP. I AM ON AN ISLAND. IT IS FINE.' - a previous player"},
    {"Another Bottle", "Another beach. Another bottle.", P::Beach, S::Bottle, "'DEAR WHOEVER. THE COWS ARE WATCHING.'"},
    {"The Third Bottle", "Some beaches have more bottles than others.", P::Beach, S::Bottle,
     "'I LEFT THE OVEN ON. PLEASE CHECK. ADDRESS: THE ISLAND.'"},
    {"Pirate Treasure", "Deep in the woods. X marks a tree.", P::Woods, S::Chest,
     "Gold! Well, money. Well, a voucher. It's money."},
    {"Forest Treasure", "Where the trees are thickest.", P::Woods, S::Chest,
     "A chest! Full of coins and one very old sandwich."},
    {"Field Treasure", "Out in the open, somehow unnoticed.", P::Field, S::Chest,
     "Treasure, in a field, in plain sight. Nobody looks in fields."},
    {"The Door to Nowhere", "A door, standing in a field. Walk through it.", P::Field, S::Door,
     "It's a door. In a field. It goes... somewhere. Try it."},
    {"Stonehenge (Scale Model)", "A circle of stones, far from town.", P::Field, S::StoneCircle,
     "Ancient. Mysterious. 1:4 scale. Built last Tuesday."},
    {"The Developer's Desk", "A desk, high up, with a view.", P::HighGround, S::Desk,
     "A monitor, still on: 'TODO: finish island. TODO: explain the cows.'"},
    {"Crashed UFO", "Something landed. Badly.", P::Field, S::Ufo,
     "The aliens left a note: 'WILL BE BACK. DO NOT TOUCH GOO.'"},
    {"The Giant's Footprint", "Something very big walked here. Once.", P::Field, S::Footprint,
     "Size 900. Left foot. The right foot is somewhere else. Probably."},
    {"A Very Small House", "In a clearing, a house. A small one.", P::Woods, S::TinyHouse,
     "Someone lives here. Someone very small. They're out."},
    {"The Abandoned Car", "A car nobody came back for.", P::Field, S::OldCar,
     "Left in 1987. The radio still plays the same song."},
    {"Another Abandoned Car", "Parked where no road goes.", P::Woods, S::OldCar,
     "How did it get here? There's no road. There was never a road."},
    {"The Last Payphone", "The loneliest phone on the island.", P::HighGround, S::Payphone,
     "It rings as you arrive. 'Finally. You're late.' *click*"},
    {"The Time Capsule", "Something buried, not quite deep enough.", P::Field, S::TimeCapsule,
     "'DO NOT OPEN UNTIL 3024.' You don't open it. You're not a monster."},
    {"Totem of Dorvelity", "A tall carving watches over the woods.", P::Woods, S::Totem,
     "Four faces, all very calm. It's the most dorvel thing on the island."},
    {"The Upside-Down Tree", "A tree that got it wrong.", P::Woods, S::UpsideDownTree,
     "Roots up, leaves down. It's fine. It's a feature."},
    {"A Sheep", "One animal that isn't a cow.", P::Field, S::Sheep,
     "A sheep. On a cow island. It seems embarrassed about it."},
    {"The Bench With a View", "Somewhere to sit, by the sea, on the edge.", P::SeaEdge, S::Bench,
     "The best view on the island. Someone carved 'NICE' into it."},
    {"The Gnome Council", "They meet in secret, in a circle.", P::Woods, S::GnomeCouncil,
     "The gnomes were discussing you. They've stopped now. They're staring."},
    {"The Mountain Snowman", "Up where it's cold.", P::HighGround, S::Snowman,
     "Someone built a snowman up here. Or it built itself. Don't ask it."},
    {"The Suspicious Hole", "A hole with a sign. The sign says don't.", P::Field, S::Hole,
     "You look in. It's dark. Something looks back. You leave."},
    {"Crop Circle", "A pattern in a field, best seen from above.", P::Field, S::CropCircle,
     "The aliens drew a smiley face. Rude, but friendly."},
    {"The Duck Pond", "A tiny pond with company.", P::Field, S::DuckPond, "Three rubber ducks, living their best lives."},
    {"Lost Luggage", "Somebody's holiday, left on the sand.", P::Beach, S::Luggage,
     "The labels say 'THE ISLAND'. So it arrived. Just not with anyone."},
    {"The Big Head", "A stone face, looking out to sea.", P::HighGround, S::BigHead,
     "It's been waiting for someone. It didn't say for whom."},
    {"Shrine to the Cows", "Where the cows' worshippers gather.", P::Field, S::Shrine,
     "A golden cow, candles, and a note: 'THEY KNOW'."},
    {"Mountain Treasure", "Treasure goes up as well as down.", P::HighGround, S::Chest,
     "Worth the climb: a chest full of money and a small flag."},
}};

namespace {

constexpr std::uint64_t kSiteSeed = 0x9E3779B97F14BEF2ull;
constexpr float kSitesTau = 6.28318530717958f;
constexpr std::uint32_t kLooseLayer = 0x10;
constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;
constexpr std::size_t kSummitSide = 128;
constexpr std::size_t kCandidateDraws = 9000;
constexpr float kSpacing = 140.0f;
constexpr float kFallbackSpacing = 60.0f;
constexpr float kSiteSink = 0.05f;  // the scenes sit a little into the ground

bool is_treasure(std::size_t row) { return row == 4 || row == 5 || row == 6 || row == 29; }

float horizontal(glm::vec2 a, glm::vec2 b) { return glm::length(a - b); }

// Road bounds, so that a point far from a road skips its segment walk; the answers are the same.
struct RoadBox {
    glm::vec2 lo{std::numeric_limits<float>::max()};
    glm::vec2 hi{std::numeric_limits<float>::lowest()};
};

std::vector<RoadBox> road_boxes(const worldgen::IslandLayout& layout) {
    std::vector<RoadBox> out(layout.roads.size());
    for (std::size_t i = 0; i < layout.roads.size(); ++i)
        for (const glm::vec3& p : layout.roads[i].points) {
            out[i].lo = glm::min(out[i].lo, glm::vec2(p.x, p.z));
            out[i].hi = glm::max(out[i].hi, glm::vec2(p.x, p.z));
        }
    return out;
}

bool near_any_road(const worldgen::IslandLayout& layout, const std::vector<RoadBox>& boxes, float x, float z,
                   float margin) {
    for (std::size_t i = 0; i < layout.roads.size(); ++i) {
        const RoadBox& b = boxes[i];
        if (x < b.lo.x - margin || x > b.hi.x + margin || z < b.lo.y - margin || z > b.hi.y + margin) continue;
        if (worldgen::road_nearest(layout.roads[i], x, z).d < margin) return true;
    }
    return false;
}

std::optional<SitePlacement> classify(const worldgen::IslandLayout& layout, float x, float z, float h,
                                      std::uint8_t kind, float high) {
    const float n = flatness(layout, x, z);
    if (h > high && n > 0.8f) return P::HighGround;
    if (h < 3.0f && kind == 1 && n > 0.9f) return P::Beach;
    if (h > 6.0f && n > 0.85f) {
        const float off[4][2] = {{25.0f, 0.0f}, {-25.0f, 0.0f}, {0.0f, 25.0f}, {0.0f, -25.0f}};
        for (const auto& o : off)
            if (worldgen::height_at(layout, x + o[0], z + o[1]) < -1.0f) return P::SeaEdge;
    }
    if (kind != 0 && kind != 7) return std::nullopt;
    const float d = worldgen::forest_mask_at(static_cast<std::uint32_t>(layout.seed), x, z);
    if (kind == 0 && n > 0.88f && d > 0.55f) return P::Woods;
    if (n > 0.93f && d < 0.3f) return P::Field;
    return std::nullopt;
}

bool clear_of(const std::vector<glm::vec3>& taken, float x, float z, float spacing) {
    return std::all_of(taken.begin(), taken.end(),
                       [&](const glm::vec3& p) { return horizontal({p.x, p.z}, {x, z}) > spacing; });
}

const Candidate* first_clear(const std::vector<Candidate>& list, SitePlacement placement,
                             const std::vector<glm::vec3>& taken, float spacing) {
    for (const Candidate& c : list)
        if (c.placement == placement && clear_of(taken, c.x, c.z, spacing)) return &c;
    return nullptr;
}

eng::Collider site_collider(SiteScenery kind) {
    const glm::quat level{1.0f, 0.0f, 0.0f, 0.0f};
    switch (kind) {
        case S::Ufo:
            return eng::Collider::compound({eng::ColliderPart{{0.0f, 0.5f, 0.0f}, level, eng::Collider::cylinder(2.2f, 0.9f)}});
        case S::Totem:
        case S::BigHead:
            return eng::Collider::compound(
                {eng::ColliderPart{{0.0f, 1.8f, 0.0f}, level, eng::Collider::cuboid(1.2f, 3.6f, 1.0f)}});
        default:
            return eng::Collider::compound(
                {eng::ColliderPart{{0.0f, 0.5f, 0.0f}, level, eng::Collider::cuboid(1.0f, 1.0f, 1.0f)}});
    }
}

bool walk_through(SiteScenery kind) {
    return kind == S::Door || kind == S::StoneCircle || kind == S::Footprint || kind == S::Hole ||
           kind == S::CropCircle || kind == S::DuckPond;
}

// The model's height, read off its mesh; the trunk's when the mesh is not in the store.
float tree_height(const props::TreeVariant& tree, const eng::Assets<eng::Mesh>& meshes) {
    if (const eng::Mesh* mesh = meshes.get(tree.mesh))
        if (const std::optional<eng::Aabb> box = mesh->aabb()) return box->max.y;
    return tree.trunk_height;
}

// The x-z bounds of what a scene shows; half a metre round the spot when it shows nothing.
SiteBox box_of(glm::vec3 at, float yaw, const std::vector<glm::vec3>& points) {
    SiteBox box{{at.x, at.z}, yaw};
    if (points.empty()) return box;
    box.lo = box.hi = {points.front().x, points.front().z};
    for (const glm::vec3& p : points) {
        box.lo = glm::min(box.lo, glm::vec2(p.x, p.z));
        box.hi = glm::max(box.hi, glm::vec2(p.x, p.z));
    }
    return box;
}

SiteBox box_of(glm::vec3 at, float yaw, const eng::Mesh* mesh, bool upside_down) {
    std::vector<glm::vec3> corners;
    if (mesh)
        if (const std::optional<eng::Aabb> b = mesh->aabb()) {
            // Turned over about x, the model's z runs the other way.
            const float z0 = upside_down ? -b->max.z : b->min.z, z1 = upside_down ? -b->min.z : b->max.z;
            corners = {{b->min.x, 0.0f, z0}, {b->max.x, 0.0f, z1}};
        }
    return box_of(at, yaw, corners);
}

// The trees the planting put on a scene go: no oak grows through the chair on the summit.
void clear_trees(eng::Commands& commands, const std::vector<SiteBox>& boxes, const props::PropAssets& assets,
                 eng::Query<eng::Entity, const props::Tree&, const eng::Transform&>& trees) {
    float trunk = 0.0f;
    for (const props::TreeVariant& v : assets.tree_variants) trunk = std::max(trunk, v.trunk_radius);
    for (auto [e, tree, t] : trees) {
        const float room = trunk * tree.scale;
        if (std::any_of(boxes.begin(), boxes.end(), [&](const SiteBox& b) {
                return in_site_box(b, t.translation.x, t.translation.z, room);
            }))
            commands.entity(e).despawn();
    }
}

}  // namespace

bool in_site_box(const SiteBox& box, float x, float z, float margin) {
    // Into the box's frame: the scene turned by yaw about +Y, so undo it.
    const float dx = x - box.centre.x, dz = z - box.centre.y;
    const float c = std::cos(box.yaw), s = std::sin(box.yaw);
    const float lx = c * dx - s * dz, lz = s * dx + c * dz;
    return lx > box.lo.x - margin && lx < box.hi.x + margin && lz > box.lo.y - margin && lz < box.hi.y + margin;
}

float flatness(const worldgen::IslandLayout& layout, float x, float z) {
    const float dx = worldgen::height_at(layout, x - 2.0f, z) - worldgen::height_at(layout, x + 2.0f, z);
    const float dz = worldgen::height_at(layout, x, z - 2.0f) - worldgen::height_at(layout, x, z + 2.0f);
    return 4.0f / std::sqrt(dx * dx + dz * dz + 16.0f);
}

SitePlan plan_sites(const worldgen::IslandLayout& layout, const landmarks::LandmarkSites& landmarks,
                    std::size_t tree_models) {
    SitePlan plan;
    SplitMix64 rng{layout.seed ^ kSiteSeed};

    float best = std::numeric_limits<float>::lowest();
    for (std::size_t i = 0; i < kSummitSide; ++i)
        for (std::size_t j = 0; j < kSummitSide; ++j) {
            const float x = float(j) * 16.0f - 1016.0f, z = float(i) * 16.0f - 1016.0f;
            const float h = worldgen::height_at(layout, x, z);
            if (h > best && flatness(layout, x, z) > 0.82f) {
                best = h;
                plan.summit = {x, z};
            }
        }
    const float high = 0.62f * best;

    const std::vector<RoadBox> boxes = road_boxes(layout);
    const glm::vec2 main_centre = layout.runway.centre;
    // The main footprint's width is the one along its axis, the layout's `length`.
    const float main_reach = 0.7f * layout.runway.length;
    for (std::size_t k = 0; k < kCandidateDraws; ++k) {
        const float x = rng.next_unit() * 1945.6f - 972.8f;
        const float z = rng.next_unit() * 1945.6f - 972.8f;
        const float h = worldgen::height_at(layout, x, z);
        if (h < 0.4f) continue;
        const std::uint8_t kind = eng::code_of(worldgen::ground_kind_at(layout, x, z));
        if (kind == 4) continue;
        const glm::vec2 at{x, z};
        if (std::any_of(layout.towns.begin(), layout.towns.end(),
                        [&](const worldgen::Town& t) { return horizontal(at, t.centre) < t.radius + 60.0f; }))
            continue;
        if (std::any_of(landmarks.sites.begin(), landmarks.sites.end(), [&](const landmarks::LandmarkSite& s) {
                return horizontal(at, {s.position.x, s.position.z}) < s.radius;
            }))
            continue;
        if (!(horizontal(at, main_centre) > main_reach)) continue;
        if (worldgen::in_keep_clear_area(layout, x, z, 40.0f)) continue;
        if (near_any_road(layout, boxes, x, z, 14.0f)) continue;
        if (const std::optional<SitePlacement> placement = classify(layout, x, z, h, kind, high))
            plan.candidates.push_back({*placement, x, z});
    }

    std::vector<glm::vec3> taken;
    for (const SiteDef& row : SITES) {
        std::optional<glm::vec2> spot;
        if (row.placement == P::Summit) {
            spot = plan.summit;
        } else {
            std::uint64_t skip = rng.next_u64() % 6;
            for (const Candidate& c : plan.candidates) {
                if (c.placement != row.placement || !clear_of(taken, c.x, c.z, kSpacing)) continue;
                if (skip == 0) {
                    spot = glm::vec2{c.x, c.z};
                    break;
                }
                --skip;
            }
            if (!spot) {
                const Candidate* c = first_clear(plan.candidates, row.placement, taken, kFallbackSpacing);
                if (!c) c = first_clear(plan.candidates, P::Field, taken, kFallbackSpacing);
                if (c) spot = glm::vec2{c->x, c->z};
            }
        }
        const glm::vec3 at = spot ? glm::vec3(spot->x, worldgen::height_at(layout, spot->x, spot->y), spot->y)
                                  : glm::vec3(kUnplaced);
        taken.push_back(at);
        plan.positions.push_back(at);
    }

    plan.yaws.assign(kSiteCount, 0.0f);
    for (std::size_t i = 0; i < kSiteCount; ++i) {
        const glm::vec3 at = plan.positions[i];
        if (at.x >= 90000.0f) continue;
        const float random_yaw = rng.next_unit() * kSitesTau;
        if (SITES[i].placement == P::SeaEdge || SITES[i].scenery == S::BigHead) {
            const float l = std::sqrt(at.x * at.x + at.z * at.z);
            plan.yaws[i] = l > 0.0f && std::isfinite(l) ? std::atan2(-at.x / l, -at.z / l) : std::atan2(-1.0f, -0.0f);
        } else {
            plan.yaws[i] = random_yaw;
        }
        if (SITES[i].scenery == S::UpsideDownTree && tree_models > 0)
            plan.tree = std::size_t(rng.next_u64() % std::min<std::size_t>(tree_models, 6));
    }
    return plan;
}

std::int64_t site_reward(std::size_t row) { return is_treasure(row) ? 300 : 150; }

Discovery discover(SecretSites& sites, std::uint64_t& mask, glm::vec3 at, bool in_vehicle, float delta) {
    Discovery out;
    sites.sparkle_timer -= delta;
    const bool sparkle = sites.sparkle_timer <= 0.0f;
    if (sparkle) sites.sparkle_timer = kSparkleEvery;
    if (sites.positions.empty()) return out;
    const float reach = in_vehicle ? kFindInVehicle : kFindOnFoot;
    for (std::size_t i = 0; i < sites.positions.size() && i < 64; ++i) {
        const std::uint64_t bit = std::uint64_t(1) << i;
        if (mask & bit) continue;
        const float d = glm::length(sites.positions[i] - at);
        if (sparkle && d < kSparkleRadius) out.sparkles.push_back(i);
        if (d <= reach) {
            mask |= bit;
            out.found.push_back(i);
        }
    }
    return out;
}

void spawn_sites(eng::Commands commands, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                 std::optional<eng::Res<landmarks::LandmarkSites>> landmarks,
                 std::optional<eng::Res<props::PropAssets>> assets, eng::ResMut<SecretSites> sites,
                 eng::ResMut<eng::Assets<eng::Mesh>> meshes, eng::ResMut<eng::Assets<eng::StandardMaterial>> materials,
                 eng::Query<eng::Entity, const props::Tree&, const eng::Transform&> trees) {
    if (sites->spawned || !layout || !landmarks || !assets) return;
    sites->spawned = true;
    const worldgen::IslandLayout& world = **layout;
    const props::PropAssets& props_set = **assets;
    const SitePlan plan = plan_sites(world, **landmarks, props_set.tree_variants.size());

    eng::StandardMaterial look;
    look.perceptual_roughness = 0.7f;
    const eng::Handle<eng::StandardMaterial> site_material = materials->add(look);
    eng::StandardMaterial gold;
    gold.base_color = eng::srgb_to_linear(glm::vec4(1.0f, 0.78f, 0.2f, 1.0f));
    gold.perceptual_roughness = 0.25f;
    gold.metallic = 0.9f;
    const eng::Handle<eng::StandardMaterial> gold_material = materials->add(gold);

    std::vector<SiteBox> boxes;
    for (std::size_t i = 0; i < kSiteCount; ++i) {
        const glm::vec3 at = plan.positions[i];
        if (at.x >= 90000.0f) continue;
        const SiteDef& row = SITES[i];
        const glm::quat turn = glm::angleAxis(plan.yaws[i], glm::vec3(0.0f, 1.0f, 0.0f));
        const glm::vec3 sunk = at - glm::vec3(0.0f, kSiteSink, 0.0f);
        std::optional<eng::EntityCommands> site;
        if (row.scenery == S::UpsideDownTree) {
            if (!plan.tree) {
                // No tree model to turn over: the spot is still there to be found.
                site = commands.spawn(eng::Transform{at});
                boxes.push_back(box_of(at, plan.yaws[i], {}));
            } else {
                const props::TreeVariant& tree = props_set.tree_variants[*plan.tree];
                boxes.push_back(box_of(at, plan.yaws[i], meshes->get(tree.mesh), true));
                const glm::quat over = turn * glm::angleAxis(kSitesTau / 2.0f, glm::vec3(1.0f, 0.0f, 0.0f));
                site = commands.spawn(eng::Mesh3d{tree.mesh}, props::tree_far_mesh(tree),
                                      eng::MeshMaterial3d<wind::WindMaterial>{props_set.tree_material},
                                      eng::Transform{at + glm::vec3(0.0f, tree_height(tree, *meshes) - 0.4f, 0.0f), over});
            }
        } else if (row.scenery == S::Bench) {
            boxes.push_back(box_of(at, plan.yaws[i], meshes->get(props_set.bench), false));
            site = commands.spawn(eng::Mesh3d{props_set.bench},
                                  eng::MeshMaterial3d<eng::StandardMaterial>{props_set.prop_material},
                                  eng::Transform{sunk, turn});
        } else {
            meshgen::MeshBuilder scene = build_site_mesh(row.scenery);
            boxes.push_back(box_of(at, plan.yaws[i], scene.positions));
            const eng::Handle<eng::Mesh> mesh = meshes->add(meshgen::finish_mesh(scene));
            site = commands.spawn(eng::Mesh3d{mesh}, eng::MeshMaterial3d<eng::StandardMaterial>{site_material},
                                  eng::Transform{sunk, turn});
        }
        site->insert(eng::Name{std::string(row.name)});
        if (row.scenery == S::Door) {
            site->insert(Portal{});
        } else if (!walk_through(row.scenery)) {
            site->insert(eng::RigidBody::Static, site_collider(row.scenery),
                         eng::CollisionLayers{kLooseLayer, kAllLayers});
        }
        if (row.scenery == S::Shrine)
            commands.spawn(eng::Mesh3d{props_set.cow}, eng::MeshMaterial3d<eng::StandardMaterial>{gold_material},
                           eng::Transform{{0.0f, 0.6f, 0.0f}, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), glm::vec3(0.55f)},
                           eng::ChildOf{site->id()});
    }
    clear_trees(commands, boxes, props_set, trees);
    sites->positions = plan.positions;
    sites->boxes = std::move(boxes);
    const auto hidden = std::count_if(plan.positions.begin(), plan.positions.end(),
                                      [](const glm::vec3& p) { return p.x < 90000.0f; });
    eng::log_info("[secrets] Hid {} secrets", hidden);
}

void discover_sites(eng::Res<eng::Time> time, std::optional<eng::Res<player::PlayerState>> player,
                    eng::Query<const eng::GlobalTransform&> bodies, eng::ResMut<SecretSites> sites,
                    eng::ResMut<explore::Discoveries> found, eng::ResMut<economy::Stats> stats,
                    eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<feedback::Stamp> stamps,
                    eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
                    eng::MessageWriter<common::SpawnFx> effects) {
    if (!player) return;
    const std::optional<eng::Entity> probe = (*player)->vehicle ? (*player)->vehicle : (*player)->body;
    if (!probe) return;
    const eng::GlobalTransform* placed = bodies.get(*probe);
    if (!placed) return;
    std::uint64_t mask = found->secrets;
    const Discovery d = discover(*sites, mask, placed->translation(), (*player)->vehicle.has_value(), time->delta_secs());
    for (const std::size_t i : d.sparkles)
        effects.write(common::SpawnFx{sites->positions[i] + glm::vec3(0.0f, 1.6f, 0.0f), glm::vec3(0.0f), 3, 1.0f,
                                      common::FxKind::Glitter});
    std::uint64_t counted = found->secrets;
    for (const std::size_t i : d.found) {
        counted |= std::uint64_t(1) << i;
        found->secrets = counted;
        found->dirty = true;
        stats->secretsfound = std::uint32_t(std::popcount(counted));
        const SiteDef& row = SITES[i];
        const glm::vec3 at = sites->positions[i];
        earnings.write(economy::Earn{fmt::format("SECRET: {}", row.name), at, site_reward(i), false});
        stamps.write(feedback::Stamp{"SECRET FOUND!", common::palette::kPurple});
        notices.write(common::Notify{fmt::format("{}  ({}/{})", row.name, stats->secretsfound, kSiteCount), 0});
        notices.write(common::Notify{std::string(row.description), 2});
        sounds.write(common::PlaySfx{std::nullopt, 1.0f, 1.0f, i == 15 ? common::Sfx::PhoneRing : common::Sfx::Success});
        effects.write(common::SpawnFx{at + glm::vec3(0.0f, 1.5f, 0.0f), glm::vec3(0.0f), 60, 1.0f, common::FxKind::Confetti});
    }
}

void SecretsPlugin::build(eng::App& app) const {
    app.init_resource<SecretSites>();
    app.add_systems(eng::Update, eng::systems<spawn_sites, discover_sites, use_portal>().run_if(
                                     eng::in_state(common::AppState::Playing)));
}

}  // namespace secrets
