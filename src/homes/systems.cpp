// The homes in play: placed once near the towns, the best one kept furnished, G at a sign, a
// bed or the catalogue, roofs that lift while the player is inside, and the lamp at night.
#include "homes/systems.h"

#include <cmath>

#include "building/building.h"
#include "daily/daily.h"
#include "engine/log.h"
#include "engine/unicode.h"
#include "worldgen/queries.h"
#include "worldgen/segment_index.h"

namespace homes {
namespace {

constexpr float kPlaceDelay = 2.3f;
constexpr std::uint32_t kHomeLayer = 16;
constexpr std::uint32_t kAllLayers = 0xffffffffu;
constexpr float kNapEnd = 0.7916667f;
constexpr float kMorning = 0.29166666f;

glm::quat about_y(float yaw) { return glm::angleAxis(yaw, glm::vec3{0.0f, 1.0f, 0.0f}); }

eng::StandardMaterial plain_white() {
    eng::StandardMaterial m;
    m.base_color = glm::vec4{1.0f};
    return m;
}

eng::Collider one_box(glm::vec3 half) {
    return eng::Collider::compound({eng::ColliderPart{{0.0f, half.y, 0.0f}, glm::quat{1.0f, 0.0f, 0.0f, 0.0f},
                                                      eng::Collider::cuboid(2.0f * half.x, 2.0f * half.y, 2.0f * half.z)}});
}

struct PieceSpot {
    float a, b, turn;
    std::optional<glm::vec3> collider;
};
constexpr float kQuarter = 1.5707964f;
const std::array<PieceSpot, 12> kPieces{{
    {-0.45f, 0.2f, 0.0f, glm::vec3{1.1f, 0.5f, 0.45f}},
    {-0.45f, -0.95f, 0.0f, glm::vec3{0.7f, 0.8f, 0.3f}},
    {-0.45f, -0.35f, 0.0f, std::nullopt},
    {-0.95f, -0.95f, 0.0f, glm::vec3{0.25f, 0.8f, 0.25f}},
    {0.95f, 0.95f, 0.0f, glm::vec3{0.25f, 0.5f, 0.25f}},
    {-0.95f, 0.35f, kQuarter, glm::vec3{0.4f, 0.9f, 0.35f}},
    {0.95f, 0.15f, -kQuarter, glm::vec3{0.7f, 1.0f, 0.2f}},
    {-0.95f, -0.35f, kQuarter, glm::vec3{0.7f, 1.0f, 0.25f}},
    {0.3f, -0.97f, 0.0f, std::nullopt},
    {0.95f, 0.6f, -kQuarter, glm::vec3{0.35f, 0.9f, 0.4f}},
    {0.05f, -0.95f, 0.0f, glm::vec3{0.6f, 0.7f, 0.25f}},
    {-0.98f, -0.05f, kQuarter, std::nullopt},
}};

std::uint32_t fill_count(std::size_t item, const economy::Stats& stats) {
    if (item == 7) return trophy_count(stats);
    if (item == 8) return gnome_count(stats);
    if (item == 10) return stats.fishcaught;
    return 0;
}

}  // namespace

void place_homes_for_sale(eng::Commands commands, eng::Res<eng::Time> time,
                          std::optional<eng::Res<worldgen::IslandLayout>> layout,
                          std::optional<eng::Res<careers::Careers>> careers,
                          std::optional<eng::Res<venues::Venues>> venues,
                          std::optional<eng::Res<eng::PhysicsWorld>> physics, site_search::Ground ground,
                          site_search::Furniture street, site_search::Trunks trunks,
                          std::optional<eng::ResMut<site_search::KeptStanding>> kept, site_search::Bodies bodies,
                          eng::ResMut<Homes> homes, std::optional<eng::ResMut<grass::NoGrass>> no_grass,
                          eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                          eng::ResMut<eng::Assets<eng::StandardMaterial>> materials,
                          std::optional<eng::Res<worldgen::RoadSegments>> segments) {
    if (homes->placed || !layout || (*layout)->towns.empty()) return;
    homes->timer += time->delta_secs();
    if (homes->timer < kPlaceDelay) return;
    homes->placed = true;
    const worldgen::IslandLayout& world = **layout;
    const eng::Handle<eng::StandardMaterial> material = materials->add(plain_white());

    // The terrain's set-up made the index with the roads; a world laid out without it (a small
    // app) makes its own here. Nothing reads it after this.
    std::optional<worldgen::RoadSegmentIndex> own;
    const worldgen::RoadSegmentIndex& index = segments && (*segments)->roads == world.roads.size()
                                                  ? (*segments)->index
                                                  : own.emplace(worldgen::road_segment_index(world.roads));
    if (segments) commands.remove_resource<worldgen::RoadSegments>();
    PlaceContext ctx;
    ctx.layout = &world;
    ctx.roads = &index;
    if (careers)
        for (const careers::JobSite& site : (*careers)->sites) ctx.keep_away.push_back(site.pad);
    if (venues)
        for (const venues::Venue& v : (*venues)->list) ctx.keep_away.push_back(v.centre);
    // The ground and whatever walks or drives by never decide where a house stands; the trees
    // and the street furniture do, near the player or not.
    site_search::Clearance room = site_search::clearance(physics ? &**physics : nullptr, ground, street, trunks,
                                                         kept ? &**kept : nullptr);
    room.leave_out_moving(bodies);
    ctx.box_clear = [&](glm::vec3 centre, glm::vec3 half) {
        return !room.blocked(half, centre, glm::quat{1.0f, 0.0f, 0.0f, 0.0f});
    };
    ctx.way_clear = [&](glm::vec3 from, glm::vec3 dir, float length) {
        return !room.path_blocked(0.6f, from, dir, length);
    };

    const eng::Handle<eng::Mesh> sign = meshes->add(meshgen::finish_mesh(sign_mesh()));
    for (const PlacedHome& p : place_homes(ctx)) {
        const HomeSpec& spec = HOME_KINDS[p.kind];
        HouseMeshes built = build_house_meshes(p.kind);
        std::vector<eng::ColliderPart> parts;
        for (const auto& [centre, half] : built.boxes)
            parts.push_back(eng::ColliderPart{centre, glm::quat{1.0f, 0.0f, 0.0f, 0.0f},
                                              eng::Collider::cuboid(2.0f * half.x, 2.0f * half.y, 2.0f * half.z)});
        const glm::quat turn = about_y(p.yaw);
        const eng::Transform at{p.pos, turn, glm::vec3{1.0f}};
        commands.spawn(eng::Name{std::string(spec.name)}, eng::Mesh3d{meshes->add(meshgen::finish_mesh(built.body))},
                       eng::MeshMaterial3d<eng::StandardMaterial>{material}, at, eng::RigidBody::Static,
                       eng::Collider::compound(std::move(parts)), eng::CollisionLayers{kHomeLayer, kAllLayers});
        const eng::Entity roof = commands
                                     .spawn(eng::Name{std::string(spec.name) + " roof"},
                                            eng::Mesh3d{meshes->add(meshgen::finish_mesh(built.roof))},
                                            eng::MeshMaterial3d<eng::StandardMaterial>{material}, at, eng::Visibility{})
                                     .id();
        const glm::vec3 offset = turn * glm::vec3{0.6f * spec.half_extents.x, 0.0f, spec.half_extents.y + 2.4f};
        const glm::vec3 sign_at{p.pos.x + offset.x, worldgen::height_at(world, p.pos.x + offset.x, p.pos.z + offset.z),
                                p.pos.z + offset.z};
        const eng::Entity sign_entity =
            commands
                .spawn(eng::Name{"FOR SALE sign"}, eng::Mesh3d{sign}, eng::MeshMaterial3d<eng::StandardMaterial>{material},
                       eng::Transform{sign_at, turn, glm::vec3{1.0f}}, common::Interactable{}, kSignUse,
                       common::Hint{for_sale_prompt(spec)})
                .id();
        if (no_grass)
            (*no_grass)->zones.push_back(grass::NoGrassZone{p.pos.x, p.pos.z, spec.half_extents.x + 0.3f,
                                                            spec.half_extents.y + 0.3f, p.yaw});
        homes->for_sale.push_back(HomeForSale{sign_entity, roof, p.kind, p.pos, p.yaw, {sign_at.x, p.pos.y, sign_at.z}});
    }
    eng::log_info("Homes: {} for sale", homes->for_sale.size());
}

void furnish_best_home(eng::Commands commands, eng::Res<economy::Stats> stats, eng::ResMut<Homes> homes,
                       eng::Query<eng::Entity, eng::With<Furniture>> furniture, eng::Query<common::Hint&> hints,
                       eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                       eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Local<FurnitureLook> look) {
    const std::optional<HomeForSale> best = best_home(*homes, *stats);
    if (!best) return;
    const FurnishedSignature signature = signature_of(*best, *stats);
    if (homes->furnished == signature) return;

    for (const HomeForSale& home : homes->for_sale)
        if (common::Hint* hint = hints.get(home.sign)) hint->text = sign_prompt(home, best, *stats);
    furniture.each([&](eng::Entity e) { commands.entity(e).despawn(); });
    if (!look->material) look->material = materials->add(plain_white());
    const eng::Handle<eng::StandardMaterial> material = *look->material;

    const auto place = [&](meshgen::MeshBuilder mesh, float a, float b, float turn) {
        return commands
            .spawn(Furniture{}, eng::Mesh3d{meshes->add(meshgen::finish_mesh(mesh))},
                   eng::MeshMaterial3d<eng::StandardMaterial>{material},
                   eng::Transform{spot_in_home(*best, a, b), about_y(best->yaw + turn), glm::vec3{1.0f}})
            .id();
    };
    commands.entity(place(bed_mesh(), 0.7f, -0.62f, 0.0f))
        .insert(eng::RigidBody::Static, one_box({0.75f, 0.3f, 1.05f}), common::Interactable{}, kHomeBedUse,
                common::Hint{"Your bed. G: sleep"});
    commands.entity(place(catalogue_mesh(), -0.7f, 0.8f, 0.0f))
        .insert(eng::RigidBody::Static, one_box({0.35f, 0.4f, 0.3f}), common::Interactable{}, kCatalogueUse,
                common::Hint{"The Furniture Catalogue. G: browse"});
    for (std::size_t i = 0; i < FURNITURE.size(); ++i) {
        if (!((stats->furniture >> i) & 1u)) continue;
        const PieceSpot& spot = kPieces[i];
        const eng::Entity piece = place(furniture_mesh(i, fill_count(i, *stats)), spot.a, spot.b, spot.turn);
        if (spot.collider) commands.entity(piece).insert(eng::RigidBody::Static, one_box(*spot.collider));
        if (i == 3) {
            eng::PointLight light;
            light.color = glm::vec3(eng::srgb_to_linear(glm::vec4{1.0f, 0.85f, 0.6f, 1.0f}));
            light.intensity = 0.0f;
            light.range = 9.0f;
            commands.spawn(HomeLamp{}, Furniture{}, light, eng::Transform::from_xyz(0.0f, 1.3f, 0.0f), eng::ChildOf{piece});
        }
    }
    homes->furnished = signature;
}

void offer_home(std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
                eng::Res<Homes> homes, eng::Res<economy::Stats> stats, eng::Query<const eng::GlobalTransform&> bodies,
                common::OfferedPlaces offered) {
    std::optional<glm::vec3> at;
    const eng::GlobalTransform* body = player->body ? bodies.get(*player->body) : nullptr;
    if (body && !(focus && (*focus)->ui_open) && !player->vehicle)
        if (const HomeAction action = home_action(*homes, *stats, body->translation()); action.use != HomeUse::Nothing)
            at = action.at;
    common::offer_use(offered, kSignUse.taker, at);
}

void use_home(std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>> keys,
              std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
              eng::ResMut<Homes> homes, eng::ResMut<economy::Stats> stats, eng::ResMut<sky::TimeOfDay> clock,
              std::optional<eng::ResMut<menu::MenuState>> menu, std::optional<eng::Res<HomeToday>> today,
              eng::Query<const eng::GlobalTransform&> bodies, common::UsePlaces uses,
              eng::MessageWriter<common::Notify> notices,
              eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<economy::Earn> earnings,
              eng::MessageWriter<menu::SaveRequest> saves, eng::MessageWriter<common::PlaySfx> sounds) {
    if (!keys || !(*keys)->just_pressed(eng::KeyCode::KeyG)) return;
    if (focus && (*focus)->ui_open) return;
    if (player->vehicle || !player->body) return;
    const eng::GlobalTransform* body = bodies.get(*player->body);
    if (!body) return;
    const HomeAction action = home_action(*homes, *stats, body->translation());
    if (action.use == HomeUse::Nothing || !common::nearest_use(uses, kSignUse.taker, body->translation(), action.at))
        return;
    (*keys)->consume(eng::KeyCode::KeyG);
    economy::Stats& s = *stats;

    if (action.use == HomeUse::Sign) {
        const HomeForSale& home = homes->for_sale[action.sign];
        const HomeSpec& spec = HOME_KINDS[home.kind];
        const std::string name = eng::unicode::to_upper(spec.name);
        if ((s.homes >> home.kind) & 1u) {
            notices.write(common::Notify{name + " IS ALREADY YOURS. WELCOME HOME.", 1});
        } else if (s.money >= static_cast<std::int64_t>(spec.price)) {
            s.money -= static_cast<std::int64_t>(spec.price);
            s.homes |= 1u << home.kind;
            stamps.write(feedback::Stamp{"HOMEOWNER!", {0.32f, 0.93f, 0.64f, 1.0f}});
            notices.write(common::Notify{"YOU BOUGHT " + name, 0});
            notices.write(common::Notify{
                "Your stuff goes in your best home. G at the catalogue by the door to furnish it, G at the bed to sleep.", 2});
            sounds.write(common::PlaySfx{std::nullopt, 1.0f, 1.0f, common::Sfx::Fanfare});
        } else {
            notices.write(common::Notify{
                name + " COSTS $" + format_thousands(static_cast<std::int64_t>(spec.price)) + ". THE BANK LAUGHED.", 1});
        }
        return;
    }
    if (action.use == HomeUse::Catalogue) {
        if (menu) (*menu)->open(menu::MenuState::Home);
        return;
    }
    if (action.use != HomeUse::Bed) return;

    const float t = clock->time;
    const float h = t * 24.0f;
    if (h >= 6.0f && h < 19.0f) {
        clock->time = std::min(t + 0.0625f, kNapEnd);
        notices.write(common::Notify{"A NAP. NOT A GOOD ONE. (SLEEP AFTER 7 PM TO SKIP THE NIGHT)", 1});
    } else {
        const std::uint64_t day = today && (*today)->day ? (*today)->day() : daily::day_number();
        const std::uint64_t key = day * 10 + (t < 0.5f ? 1 : 0);
        clock->time = kMorning;
        const std::optional<std::uint64_t> before = std::exchange(homes->last_night, key);
        s.sleeps += 1;
        if (before != key) earnings.write(economy::Earn{"WELL RESTED", std::nullopt, home_bonus(cosiness(s)), false});
        stamps.write(feedback::Stamp{"SLEPT LIKE A LOG", {0.55f, 0.65f, 1.0f, 1.0f}});
        notices.write(common::Notify{
            "You slept. It's morning. The island didn't wait for you (it never does). Game saved.", 2});
    }
    saves.write(menu::SaveRequest{});
    sounds.write(common::PlaySfx{std::nullopt, 1.0f, 0.6f, common::Sfx::Bell});
}

void hide_roof_inside(eng::Res<player::PlayerState> player, eng::Res<Homes> homes,
                      eng::Query<const eng::GlobalTransform&> bodies, eng::Query<eng::Mut<eng::Visibility>> roofs) {
    const eng::GlobalTransform* body = player->body ? bodies.get(*player->body) : nullptr;
    for (const HomeForSale& home : homes->for_sale) {
        const bool inside = body && inside_home(home, body->translation());
        const eng::Visibility::Mode want = inside ? eng::Visibility::Hidden : eng::Visibility::Inherited;
        if (auto roof = roofs.get(home.roof))
            if ((*roof)->mode != want) roof->write().mode = want;
    }
}

void light_home_lamps(eng::Res<sky::TimeOfDay> clock, eng::Query<eng::Mut<eng::PointLight>, eng::With<HomeLamp>> lamps) {
    const float want = lamp_intensity(clock->time);
    lamps.each([&](eng::Mut<eng::PointLight> light) {
        if (light->intensity != want) light.write().intensity = want;
    });
}

}  // namespace homes
