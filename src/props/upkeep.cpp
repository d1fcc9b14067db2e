// Keeping the scattered props tidy: dropping the marked ones onto the ground, clearing those
// that came down inside something, taking out the saved world's felled decorations, putting
// far slow bodies to sleep and standing the street furniture's bodies only round the player.
#include <algorithm>
#include <unordered_set>

#include "engine/log.h"
#include "props/play.h"

namespace props {
namespace {

constexpr std::uint32_t kSettleWarmUp = 4;
constexpr std::uint32_t kDeclutterWarmUp = 5;
constexpr float kStreetCheckEvery = 0.25f;  // s

}  // namespace

bool declutter_next(const DeclutterNeighbour& h, const std::vector<eng::Entity>& removed, eng::Entity prop) {
    if (h.alive && h.ground) return false;
    if (std::find(removed.begin(), removed.end(), h.entity) != removed.end()) return false;
    if (!h.alive || h.body != eng::RigidBody::Static) return false;
    if (prop.index > h.entity.index) return true;
    return !h.decluttering;
}

void settle_props(eng::Local<std::uint32_t> runs, eng::Res<eng::PhysicsWorld> physics, eng::Commands commands,
                  eng::Query<eng::Entity, eng::Mut<eng::Transform>, eng::With<Settle>> marked) {
    *runs += 1;
    if (*runs < kSettleWarmUp) return;
    marked.each([&](eng::Entity e, eng::Mut<eng::Transform> t) {
        const glm::vec3 at = t->translation;
        const eng::QueryFilter filter{kGroundLayer, {e}};
        if (const std::optional<eng::RayHit> hit =
                physics->raycast(at + glm::vec3(0.0f, 0.9f, 0.0f), {0.0f, -1.0f, 0.0f}, 2.2f, filter, true)) {
            const float ground = at.y + 0.9f - hit->distance;
            if (std::fabs(ground - at.y) > 0.015f) t.write().translation.y = ground;
        }
        commands.entity(e).remove<Settle>();
    });
}

void declutter_props(eng::Local<std::uint32_t> runs, eng::Res<eng::PhysicsWorld> physics, eng::Commands commands,
                     DeclutterSubjects subjects, eng::Query<eng::Entity> living,
                     eng::Query<eng::Entity, eng::With<terrain::TerrainColliderChunk>> terrain,
                     eng::Query<eng::Entity, eng::With<terrain::RoadSurface>> roads,
                     eng::Query<const eng::RigidBody&> bodies, eng::Query<eng::Entity, eng::With<Declutter>> marked) {
    *runs += 1;
    if (*runs < kDeclutterWarmUp || marked.empty()) return;
    std::vector<eng::Entity> removed;
    std::vector<eng::OverlapHit> hits;
    std::size_t fine = 0;
    eng::QueryFilter filter{kGroundLayer | kStreetLayer, {}};
    const auto neighbour = [&](const eng::OverlapHit& hit) {
        DeclutterNeighbour n;
        n.entity = hit.entity;
        n.alive = living.contains(hit.entity);
        n.ground = terrain.contains(hit.entity) || roads.contains(hit.entity);
        // A collider counts by the body it belongs to; a bare one (a trigger, a sensor's box) is no
        // obstacle at all.
        if (n.alive && bodies.contains(hit.body)) n.body = *bodies.get(hit.body);
        n.decluttering = marked.contains(hit.entity);
        return n;
    };
    subjects.each([&](eng::Entity e, const eng::GlobalTransform& g, const eng::Collider* own, const TrunkBody* trunk,
                      const eng::Name* name) {
        const eng::Collider* shape = own ? own : trunk ? &trunk->collider : nullptr;
        if (!shape) return;
        filter.excluded.assign(1, e);
        physics->overlap_collider(*shape, g.decompose(), filter, hits);
        const bool inside = std::any_of(hits.begin(), hits.end(),
                                        [&](const eng::OverlapHit& hit) { return declutter_next(neighbour(hit), removed, e); });
        if (inside) {
            removed.push_back(e);
            eng::log_debug("[declutter] gave up {} {}", e, name ? std::string_view(name->text) : std::string_view("?"));
            commands.entity(e).despawn();
        } else {
            commands.entity(e).remove<Declutter>();
            ++fine;
        }
    });
    eng::log_info("Decluttered: {} things that came down inside something else ({} fine)", removed.size(), fine);
}

void apply_tree_removals(eng::ResMut<TreeEdits> edits, eng::Commands commands,
                         eng::Query<eng::Entity, const Tree&> trees) {
    if (edits.read().decor_removals.empty()) return;
    const std::vector<std::uint32_t> taken = std::exchange(edits->decor_removals, {});
    const std::unordered_set<std::uint32_t> wanted(taken.begin(), taken.end());
    trees.each([&](eng::Entity e, const Tree& t) {
        if (!wanted.contains(t.id)) return;
        commands.entity(e).despawn();
        edits->felled.push_back(t.id);
    });
}

void sleep_far_bodies(eng::Res<eng::RealTime> clock, eng::Local<float> countdown, eng::Commands commands,
                      eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                      SleepCandidates bodies) {
    *countdown -= clock->delta_secs();
    if (*countdown > 0.0f) return;
    *countdown = 1.0f;
    const eng::GlobalTransform* camera = cameras.single();
    if (!camera) return;
    const glm::vec3 c = camera->translation();
    bodies.each([&](eng::Entity e, const eng::GlobalTransform& g, const eng::LinearVelocity& v, const eng::RigidBody& kind) {
        if (kind != eng::RigidBody::Dynamic || !(glm::length(v.value) < 2.0f)) return;
        const glm::vec3 d = g.translation() - c;
        if (glm::dot(d, d) > 90'000.0f) commands.entity(e).insert(eng::Sleeping{});
    });
}

std::optional<glm::vec3> wake_focus(const std::optional<eng::Res<player::PlayerState>>& player,
                                    eng::Query<const eng::GlobalTransform&>& places,
                                    eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>>& cameras) {
    if (player) {
        const std::optional<eng::Entity> mine = (*player)->vehicle ? (*player)->vehicle : (*player)->body;
        if (mine)
            if (const eng::GlobalTransform* g = places.get(*mine)) return g->translation();
    }
    if (const eng::GlobalTransform* g = cameras.single()) return g->translation();
    return std::nullopt;
}

void wake_street_props_near(eng::Commands& commands, glm::vec3 focus, StreetBodies& props) {
    const glm::vec2 at{focus.x, focus.z};
    props.each([&](eng::Entity e, const StreetBody& stowed, const eng::Transform& t, const eng::Collider* body,
                   const eng::Sleeping* asleep) {
        const glm::vec2 d = glm::vec2{t.translation.x, t.translation.z} - at;
        const float d2 = glm::dot(d, d);
        if (!body && d2 < kStreetWakeRadius * kStreetWakeRadius) {
            commands.entity(e).insert(stowed.kind, stowed.collider);
        } else if (body && !(d2 <= kStreetSleepRadius * kStreetSleepRadius) &&
                   (stowed.kind == eng::RigidBody::Static || asleep)) {
            // The body's pose and motion go with it: the prop goes back to the table it stood in
            // before it first woke, which has room for every prop of its kind, so stowing asks for
            // no memory; the next body starts from the transform, where the pose was written.
            commands.entity(e).remove<eng::RigidBody, eng::Collider, eng::Position, eng::Rotation, eng::MassProperties,
                                      eng::LinearVelocity, eng::AngularVelocity>();
        }
    });
}

void wake_near_street_props(eng::Res<eng::Time> time, eng::Local<float> timer, eng::Commands commands,
                            std::optional<eng::Res<player::PlayerState>> player,
                            eng::Query<const eng::GlobalTransform&> places,
                            eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                            StreetBodies props) {
    *timer -= time->delta_secs();
    if (*timer > 0.0f) return;
    *timer = kStreetCheckEvery;
    if (const std::optional<glm::vec3> focus = wake_focus(player, places, cameras))
        wake_street_props_near(commands, *focus, props);
}

}  // namespace props
