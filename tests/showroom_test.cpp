// The studio's turntable: the display model of a kind, what each menu screen asks to see,
// when the turntable is built again, and the studio keeping in step with what is asked.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <set>
#include <vector>

#include "characters/assets.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "showroom/showroom.h"
#include "sky/sky.h"
#include "support/app.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "vehicle_models/model.h"
#include "vehicles/cache.h"
#include "vehicles/showroom_model.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicles.h"
#include "wardrobe/wardrobe.h"

namespace {

using eng::Entity;
using showroom::Figure;
using showroom::Ride;
using showroom::Showcase;
using vehicle_models::MaterialSlot;
using vehicles::VehicleKind;

const eng::RenderLayers kStudio = eng::RenderLayers::layer(showroom::kLayer);

// A playing app with the vehicle models, the character assets and, when asked, the studio.
struct StudioWorld : test::HeadlessApp {
    explicit StudioWorld(bool with_studio = true) {
        in_state(common::AppState::Playing);
        with_shared_messages();
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        init_resource<eng::Assets<eng::Image>>();
        add_plugins(eng::TransformPlugin{}, vehicles::VehiclePlugin{});
        add_systems(eng::Startup, eng::systems<characters::build_character_assets>());
        if (with_studio) add_plugins(showroom::ShowroomPlugin{});
        frames(1);
    }
    const vehicles::VehicleModelCache& cache() { return *world().resource<vehicles::VehicleModelCache>(); }
    eng::Assets<eng::Mesh>& meshes() { return *world().resource_mut<eng::Assets<eng::Mesh>>(); }
    const eng::StandardMaterial& material(Entity e) {
        const auto* m = world().get<eng::MeshMaterial3d<eng::StandardMaterial>>(e);
        static const eng::StandardMaterial none;
        if (!m) return none;
        const eng::StandardMaterial* found = world().resource<eng::Assets<eng::StandardMaterial>>()->get(m->material);
        return found ? *found : none;
    }

    Entity display(VehicleKind kind, const eng::Handle<eng::StandardMaterial>& paint, glm::vec3 at = glm::vec3(0.0f)) {
        eng::CommandQueue queue;
        eng::Commands commands(world(), queue);
        const Entity root = vehicles::spawn_showroom_model(commands, cache(), meshes(), kind, paint, kStudio, at);
        queue.apply(world());
        return root;
    }
    eng::Handle<eng::StandardMaterial> paint() {
        return world().resource_mut<eng::Assets<eng::StandardMaterial>>()->add(eng::StandardMaterial{});
    }

    std::vector<Entity> children(Entity e) {
        const eng::Children* list = world().get<eng::Children>(e);
        return list ? list->list : std::vector<Entity>{};
    }
    // The entity and everything under it.
    std::vector<Entity> tree(Entity root) {
        std::vector<Entity> all{root};
        for (std::size_t i = 0; i < all.size(); ++i)
            for (Entity c : children(all[i])) all.push_back(c);
        return all;
    }
    // The root's children drawn with the mesh `mesh`.
    std::vector<Entity> with_mesh(Entity root, eng::AssetId mesh) {
        std::vector<Entity> found;
        for (Entity c : children(root))
            if (const eng::Mesh3d* m = world().get<eng::Mesh3d>(c); m && m->mesh.id() == mesh) found.push_back(c);
        return found;
    }
    std::set<eng::AssetId> meshes_under(Entity root) {
        std::set<eng::AssetId> ids;
        for (Entity e : tree(root))
            if (const eng::Mesh3d* m = world().get<eng::Mesh3d>(e)) ids.insert(m->mesh.id());
        return ids;
    }

    showroom::Showroom& studio() { return *world().resource_mut<showroom::Showroom>(); }
    void ask(std::optional<Showcase> wanted) { world().resource_mut<showroom::Subject>()->wanted = std::move(wanted); }
    Entity shown_root() { return studio().model_root; }
    bool camera_on() { return world().get<eng::Camera>(studio().camera)->is_active; }
    const eng::StandardMaterial& shown_paint() {
        static const eng::StandardMaterial none;
        if (!studio().paint) return none;
        const eng::StandardMaterial* m =
            world().resource<eng::Assets<eng::StandardMaterial>>()->get(studio().paint->first);
        return m ? *m : none;
    }
};

glm::vec4 linear_hex(std::uint32_t rgb) {
    return eng::srgb_to_linear(glm::vec4(float((rgb >> 16) & 0xff), float((rgb >> 8) & 0xff), float(rgb & 0xff), 255.0f) /
                               255.0f);
}

void expect_colour_near(glm::vec4 got, glm::vec4 want, float tolerance = 1e-4f) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "component " << i;
}

// ---------------------------------------------------------------- the display model

TEST(ShowroomModel, WheelsLightBarsAndGlassFollowTheKind) {
    StudioWorld app(false);
    const eng::Handle<eng::StandardMaterial> paint = app.paint();
    for (const VehicleKind kind : vehicles::all_kinds) {
        SCOPED_TRACE(testing::Message() << "kind " << int(kind));
        const vehicles::VehicleSpec spec = vehicles::vehicle_spec(kind);
        const Entity root = app.display(kind, paint);
        const vehicles::WheelPair& wheels = app.cache().wheels_of(kind);
        const std::vector<Entity> tyres = app.with_mesh(root, wheels.tyre.id());
        EXPECT_EQ(tyres.size(), spec.hide_wheels ? 0u : spec.wheels.size());
        for (Entity tyre : tyres) {
            const std::vector<Entity> rims = app.children(tyre);
            ASSERT_EQ(rims.size(), 1u);
            EXPECT_EQ(app.world().get<eng::Mesh3d>(rims[0])->mesh.id(), wheels.rim.id());
            EXPECT_EQ(app.world().get<eng::Transform>(rims[0])->translation, glm::vec3(0.0f));
        }
        EXPECT_TRUE(app.with_mesh(root, wheels.rim.id()).empty()) << "rims hang from their tyres";
        for (const vehicles::SlotMeshHandle& s : app.cache().slot_meshes_of(kind)) {
            const bool light_bar = s.slot == MaterialSlot::SirenRed || s.slot == MaterialSlot::SirenBlue;
            EXPECT_EQ(app.with_mesh(root, s.mesh.id()).size(), light_bar ? 0u : 1u) << "slot " << int(s.slot);
        }
        std::size_t bars = 0;
        for (const vehicles::SlotMeshHandle& s : app.cache().slot_meshes_of(kind))
            bars += s.slot == MaterialSlot::SirenRed || s.slot == MaterialSlot::SirenBlue;
        const std::optional<eng::Handle<eng::Mesh>>& glass = app.cache().glass_of(kind);
        if (glass) {
            EXPECT_EQ(app.with_mesh(root, glass->id()).size(), 1u);
        }
        // Nothing more: a kind without windows (the sofa) has no glass child.
        EXPECT_EQ(app.children(root).size(), tyres.size() + 1 + app.cache().slot_meshes_of(kind).size() - bars +
                                                 (glass ? 1 : 0) + app.cache().model(kind).parts.size() +
                                                 app.cache().spinners_of(kind).size());
        for (Entity e : app.tree(root)) {
            const eng::RenderLayers* layers = app.world().get<eng::RenderLayers>(e);
            ASSERT_NE(layers, nullptr);
            EXPECT_EQ(*layers, kStudio);
            EXPECT_EQ(app.world().get<eng::RigidBody>(e), nullptr);
            EXPECT_EQ(app.world().get<vehicles::Vehicle>(e), nullptr);
        }
        app.world().despawn(root);
    }
}

TEST(ShowroomModel, TheLightBarsStayOffButTheRestOfTheirSlotsShow) {
    StudioWorld app(false);
    for (const VehicleKind kind : {VehicleKind::PoliceCruiser, VehicleKind::FireTruck}) {
        const Entity root = app.display(kind, app.paint());
        std::size_t bars = 0, shown = 0;
        for (const vehicles::SlotMeshHandle& s : app.cache().slot_meshes_of(kind)) {
            const bool bar = s.slot == MaterialSlot::SirenRed || s.slot == MaterialSlot::SirenBlue;
            bars += bar;
            shown += !bar && !app.with_mesh(root, s.mesh.id()).empty();
            if (bar) {
                EXPECT_TRUE(app.with_mesh(root, s.mesh.id()).empty());
            }
        }
        EXPECT_EQ(bars, 2u) << int(kind);
        EXPECT_GT(shown, 3u) << int(kind);
    }
}

TEST(ShowroomModel, PaintGoesOnTheBodyAndPaintSlotsAndSpinnersSitStillAtTheirPivots) {
    StudioWorld app(false);
    const eng::Handle<eng::StandardMaterial> paint = app.paint();
    for (const VehicleKind kind : {VehicleKind::WashingMachine, VehicleKind::Helicopter}) {
        SCOPED_TRACE(testing::Message() << "kind " << int(kind));
        const Entity root = app.display(kind, paint);
        const std::vector<vehicles::SpinnerMesh>& spinners = app.cache().spinners_of(kind);
        ASSERT_FALSE(spinners.empty());
        for (const vehicles::SpinnerMesh& s : spinners) {
            const std::vector<Entity> found = app.with_mesh(root, s.mesh.id());
            ASSERT_EQ(found.size(), 1u);
            const eng::Transform& at = *app.world().get<eng::Transform>(found[0]);
            EXPECT_EQ(at.translation, s.pivot);
            EXPECT_EQ(at.rotation, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
            EXPECT_EQ(app.world().get<eng::MeshMaterial3d<eng::StandardMaterial>>(found[0])->material.id(),
                      app.cache().material(MaterialSlot::Trim).id());
        }
        app.frames(3);
        for (const vehicles::SpinnerMesh& s : spinners)
            EXPECT_EQ(app.world().get<eng::Transform>(app.with_mesh(root, s.mesh.id())[0])->rotation,
                      glm::quat(1.0f, 0.0f, 0.0f, 0.0f))
                << "nothing turns a display model's spinners";
    }
    // Every child in paint is the body, a paint slot mesh or a paint part.
    const Entity truck = app.display(VehicleKind::PickupTruck, paint);
    const vehicle_models::VehicleModel& model = app.cache().model(VehicleKind::PickupTruck);
    std::size_t painted = 0;
    for (Entity c : app.children(truck))
        painted += app.world().get<eng::MeshMaterial3d<eng::StandardMaterial>>(c)->material.id() == paint.id();
    std::size_t paint_slots = 0;
    for (const vehicles::SlotMeshHandle& s : app.cache().slot_meshes_of(VehicleKind::PickupTruck))
        paint_slots += s.slot == MaterialSlot::Paint;
    const auto paint_parts = std::count_if(model.parts.begin(), model.parts.end(),
                                           [](const auto& p) { return p.slot == MaterialSlot::Paint; });
    EXPECT_EQ(painted, 1 + paint_slots + std::size_t(paint_parts));
}

TEST(ShowroomModel, TwoModelsShareTheCachedMeshesAndOwnTheirBodiesAndParts) {
    StudioWorld app(false);
    const eng::Handle<eng::StandardMaterial> paint = app.paint();
    const Entity a = app.display(VehicleKind::PickupTruck, paint);
    const Entity b = app.display(VehicleKind::PickupTruck, paint);
    const std::set<eng::AssetId> ma = app.meshes_under(a), mb = app.meshes_under(b);
    std::vector<eng::AssetId> shared;
    std::set_intersection(ma.begin(), ma.end(), mb.begin(), mb.end(), std::back_inserter(shared));
    std::set<eng::AssetId> cached{app.cache().wheels_of(VehicleKind::PickupTruck).tyre.id(),
                                  app.cache().wheels_of(VehicleKind::PickupTruck).rim.id()};
    for (const vehicles::SlotMeshHandle& s : app.cache().slot_meshes_of(VehicleKind::PickupTruck)) cached.insert(s.mesh.id());
    if (const auto& glass = app.cache().glass_of(VehicleKind::PickupTruck)) cached.insert(glass->id());
    EXPECT_EQ(std::set<eng::AssetId>(shared.begin(), shared.end()), cached);
    const std::size_t own = 1 + app.cache().model(VehicleKind::PickupTruck).parts.size();
    EXPECT_EQ(ma.size() - shared.size(), own);
    EXPECT_EQ(mb.size() - shared.size(), own);
}

TEST(ShowroomModel, APickupsTyreHangsSixTenthsOfItsTravelBelowTheMount) {
    StudioWorld app(false);
    const Entity root = app.display(VehicleKind::PickupTruck, app.paint(), {1.0f, -900.0f, 2.0f});
    EXPECT_EQ(app.world().get<eng::Transform>(root)->translation, glm::vec3(1.0f, -900.0f, 2.0f));
    EXPECT_EQ(app.world().get<eng::Name>(root)->text, "Showroom model");
    const vehicles::WheelPair& wheels = app.cache().wheels_of(VehicleKind::PickupTruck);
    const std::vector<Entity> tyres = app.with_mesh(root, wheels.tyre.id());
    ASSERT_EQ(tyres.size(), 4u);
    const std::optional<eng::Aabb> box = app.meshes().get(wheels.tyre)->aabb();
    ASSERT_TRUE(box);
    for (Entity tyre : tyres) {
        const glm::vec3 centre = app.world().get<eng::Transform>(tyre)->translation;
        EXPECT_NEAR(centre.y, -0.42f, 1e-5f);
        EXPECT_NEAR(centre.y + box->min.y, -0.86f, 1e-3f) << "the tyre's lowest point";
    }
}

// ---------------------------------------------------------------- what is asked, when it is rebuilt

TEST(ShowroomSubject, EachScreenAsksForItsSubject) {
    economy::Stats choices;
    choices.paint = 8;
    choices.underglow = 3;
    struct Case {
        std::uint8_t screen;
        std::uint8_t selected;
        std::optional<VehicleKind> car;
        std::optional<Showcase> want;
    };
    const Figure figure{wardrobe::player_look(choices)};
    for (const Case& c : {
             Case{0, 7, VehicleKind::Tank, std::nullopt},  // the island is played
             Case{1, 7, std::nullopt, std::nullopt},
             Case{3, 7, std::nullopt, std::nullopt},
             Case{8, 7, std::nullopt, std::nullopt},
             Case{9, 7, std::nullopt, std::nullopt},
             Case{255, 7, std::nullopt, std::nullopt},
             Case{2, 7, VehicleKind::Tank, Ride{VehicleKind::MonsterTruck}},  // the selection, unstyled
             Case{2, 28, std::nullopt, Ride{VehicleKind::Helicopter}},
             Case{2, 255, std::nullopt, Ride{VehicleKind::PickupTruck}},  // nothing selected
             Case{2, 29, std::nullopt, Ride{VehicleKind::PickupTruck}},   // a byte naming no kind
             Case{2, 200, std::nullopt, Ride{VehicleKind::PickupTruck}},
             Case{6, 7, VehicleKind::Tank, figure},
             Case{7, 7, VehicleKind::Tank, Ride{VehicleKind::Tank, true, 8, 3}},  // the player's car, styled
             Case{7, 7, std::nullopt, Ride{VehicleKind::PickupTruck, true, 8, 3}},  // never drove one
         }) {
        SCOPED_TRACE(testing::Message() << "screen " << int(c.screen) << " selected " << int(c.selected));
        EXPECT_EQ(showroom::wanted_subject(c.screen, c.selected, c.car, choices), c.want);
    }
}

TEST(ShowroomSubject, TheWardrobesFigureWearsThePlayersOwnOutfitUnderAShiftsUniform) {
    economy::Stats choices;  // a new player's: the hard hat, the hi-vis vest, the orange shirt
    const characters::Look own = wardrobe::own_look(choices);
    EXPECT_TRUE(own.vest);
    EXPECT_EQ(own.shirt, choices.shirt);
    // On a pilot's shift the body wears the airline's shirt and cap, without a vest.
    wardrobe::store_player_look(wardrobe::Uniform{10, 2, 2, 1, false});
    const std::optional<Showcase> shown =
        showroom::wanted_subject(showroom::kWardrobeScreen, showroom::kNoneSelected, std::nullopt, choices);
    const characters::Look uniformed = wardrobe::player_look(choices);
    wardrobe::store_player_look(std::nullopt);
    ASSERT_TRUE(shown);
    EXPECT_EQ(std::get<Figure>(*shown).look, own) << "the outfit the page dresses";
    EXPECT_NE(uniformed, own);
}

TEST(ShowroomSubject, OnlyChangesThatShowAreRebuilt) {
    const Ride garage{VehicleKind::Sofa, false, 0, 0};
    const Ride styled{VehicleKind::Sofa, true, 4, 2};
    characters::Look other;
    other.shirt = 9;
    struct Case {
        Showcase shown, wanted;
        bool rebuild;
    };
    for (const Case& c : {
             Case{garage, garage, false},
             Case{garage, Ride{VehicleKind::Sofa, false, 9, 0}, false},  // the garage shows no finish
             Case{garage, Ride{VehicleKind::Tank, false, 0, 0}, true},
             Case{garage, Ride{VehicleKind::Sofa, false, 0, 1}, true},
             Case{garage, Ride{VehicleKind::Sofa, true, 0, 0}, true},
             Case{styled, styled, false},
             Case{styled, Ride{VehicleKind::Sofa, true, 5, 2}, true},  // the paint shop does
             Case{styled, Ride{VehicleKind::Sofa, true, 4, 0}, true},
             Case{styled, Ride{VehicleKind::Sofa, false, 4, 2}, true},
             Case{garage, Figure{}, true},
             Case{Figure{}, garage, true},
             Case{Figure{}, Figure{}, false},
             Case{Figure{}, Figure{other}, true},
         }) {
        EXPECT_EQ(showroom::needs_rebuild(c.shown, c.wanted), c.rebuild)
            << "from " << c.shown.index() << " to " << c.wanted.index();
    }
}

TEST(ShowroomSubject, TheLowestRestingWheelMeetsTheDeck) {
    // The pickup: 0.44 m wheels on mounts at y -0.12, 0.5 m of travel.
    EXPECT_NEAR(showroom::wheel_drop(vehicles::vehicle_spec(VehicleKind::PickupTruck)), 0.86f, 1e-5f);
    vehicles::VehicleSpec none;
    EXPECT_EQ(showroom::wheel_drop(none), 0.0f);
    vehicles::VehicleSpec high;  // wheels far below a small body would sink it: never below 0
    high.wheel_radius = 0.1f;
    high.wheels = {vehicles::WheelSpec{glm::vec3(0.0f, 2.0f, 0.0f)}};
    EXPECT_EQ(showroom::wheel_drop(high), 0.0f);
    for (const VehicleKind kind : vehicles::all_kinds) {
        const vehicles::VehicleSpec spec = vehicles::vehicle_spec(kind);
        const float drop = showroom::wheel_drop(spec);
        for (const vehicles::WheelSpec& w : spec.wheels)
            EXPECT_GE(w.mount.y - 0.6f * spec.handling.suspension_length - spec.wheel_radius + drop, -1e-5f)
                << "kind " << int(kind) << ": no wheel sinks into the deck";
    }
}

TEST(ShowroomSubject, TheCameraLooksDownAtTheSubjectFromTheFrontRight) {
    const showroom::Framing small = showroom::frame_ride(glm::vec3(0.1f));
    const showroom::Framing bus = showroom::frame_ride(vehicles::vehicle_spec(VehicleKind::SchoolBus).half_extents);
    for (const showroom::Framing& f : {small, bus}) {
        const glm::vec3 to = f.target - f.eye;
        EXPECT_LT(to.y, 0.0f) << "looking down";
        EXPECT_GT(f.eye.x, 0.0f);
        EXPECT_GT(f.eye.z, 0.0f);
    }
    // A tiny subject is framed as if 1 m across: 3.3 m away.
    EXPECT_NEAR(glm::length(glm::vec2(small.eye.x, small.eye.z)) / std::hypot(0.6183943f, 0.7181353f), 3.3f, 1e-4f);
    EXPECT_GT(glm::distance(bus.eye, bus.target), glm::distance(small.eye, small.target) + 5.0f);
}

TEST(ShowroomSubject, TheCameraStandsClearOfTheWholeModelWingsAndRotorsToo) {
    vehicles::VehicleModelCache cache;
    for (const VehicleKind kind : {VehicleKind::PrivateJet, VehicleKind::WashingMachine, VehicleKind::Helicopter,
                                   VehicleKind::Hatchback}) {
        cache.models[static_cast<std::size_t>(kind)] = vehicle_models::build_vehicle_model(kind);
        const vehicles::VehicleSpec spec = vehicles::vehicle_spec(kind);
        const glm::vec3 reach = showroom::model_reach(cache, kind);
        EXPECT_GT(reach.x, 0.0f) << int(kind);
        const showroom::Framing f = showroom::frame_ride(glm::max(spec.half_extents, reach));
        // The eye is outside the box that holds the model on the deck, with room to spare.
        const glm::vec3 eye = f.eye - glm::vec3(0.0f, showroom::kStageY + showroom::wheel_drop(spec), 0.0f);
        const glm::vec3 outside = glm::abs(eye) - reach;
        EXPECT_GT(std::max({outside.x, outside.y, outside.z}), 1.0f) << "kind " << int(kind);
    }
}

// ---------------------------------------------------------------- the studio

TEST(ShowroomStudio, StandsOnItsOwnLayerWithItsCameraOff) {
    StudioWorld app;
    showroom::Showroom& s = app.studio();
    EXPECT_FALSE(s.shown);
    EXPECT_FALSE(s.paint);
    EXPECT_FALSE(s.environment_added);
    const eng::Camera& cam = *app.world().get<eng::Camera>(s.camera);
    EXPECT_FALSE(cam.is_active);
    EXPECT_EQ(cam.order, -3);
    EXPECT_EQ(cam.target, eng::RenderTarget::to_image(s.image.id()));
    EXPECT_EQ(cam.clear_color.kind, eng::ClearKind::Custom);
    EXPECT_EQ(cam.clear_color.color, glm::vec4(0.0f));
    const eng::Image* image = app.world().resource<eng::Assets<eng::Image>>()->get(s.image);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 760u);
    EXPECT_EQ(image->height, 400u);
    EXPECT_TRUE(image->render_target);
    EXPECT_EQ(image->format, eng::ImageFormat::Rgba8UnormSrgb);

    int suns = 0, fills = 0, turntables = 0;
    app.world().query<const eng::DirectionalLight&, const eng::RenderLayers&>().each(
        [&](const eng::DirectionalLight& l, const eng::RenderLayers& layers) {
            EXPECT_EQ(layers, kStudio);
            EXPECT_FALSE(l.shadows);
            EXPECT_EQ(l.illuminance, 16000.0f);
            ++suns;
        });
    app.world().query<const eng::PointLight&, const eng::RenderLayers&>().each(
        [&](const eng::PointLight& l, const eng::RenderLayers& layers) {
            EXPECT_EQ(layers, kStudio);
            EXPECT_EQ(l.range, 40.0f);
            ++fills;
        });
    app.world().query<const eng::Name&, const eng::RenderLayers&, const eng::Transform&>().each(
        [&](const eng::Name& n, const eng::RenderLayers& layers, const eng::Transform& at) {
            if (n.text != "Turntable") return;
            EXPECT_EQ(layers, kStudio);
            EXPECT_EQ(at.translation, glm::vec3(0.0f, -900.0f, 0.0f));
            ++turntables;
        });
    EXPECT_EQ(suns, 1);
    EXPECT_EQ(fills, 2);
    EXPECT_EQ(turntables, 1);
    app.frames(5);
    EXPECT_FALSE(app.camera_on()) << "nothing is asked for";
    EXPECT_FALSE(app.studio().shown);
}

TEST(ShowroomStudio, TheGarageShowsTheSelectionInItsOwnColourAndReplacesItAtOnce) {
    StudioWorld app;
    app.ask(showroom::wanted_subject(showroom::kGarageScreen, showroom::kNoneSelected, std::nullopt, {}));
    app.frames(1);
    EXPECT_TRUE(app.camera_on());
    ASSERT_TRUE(app.studio().shown);
    const Entity pickup = app.shown_root();
    EXPECT_EQ(app.world().get<eng::Name>(pickup)->text, "Showroom model");
    expect_colour_near(app.shown_paint().base_color, linear_hex(0xc8102e));
    EXPECT_FLOAT_EQ(app.shown_paint().clear_coat, 0.9f);
    app.frames(4);
    EXPECT_GT(app.studio().angle, 0.0f);

    app.ask(Ride{VehicleKind::BeigeSedan});  // no colour of its own
    app.frames(1);
    EXPECT_FALSE(app.world().alive(pickup));
    EXPECT_NE(app.shown_root(), pickup);
    EXPECT_TRUE(app.world().alive(app.shown_root()));
    expect_colour_near(app.shown_paint().base_color, eng::srgb_to_linear(showroom::kDefaultPaint));
    EXPECT_NEAR(app.studio().angle, 0.45f * 0.016f, 1e-5f) << "the turn starts again";
}

TEST(ShowroomStudio, TheTurntableTurnsTheShownModel) {
    StudioWorld app;
    app.ask(Ride{VehicleKind::Hatchback});
    app.frames(1);
    const Entity root = app.shown_root();
    app.frames(10);
    const float angle = app.studio().angle;
    EXPECT_NEAR(angle, 11 * 0.016f * 0.45f, 1e-4f);
    const eng::Transform& at = *app.world().get<eng::Transform>(root);
    EXPECT_NEAR(glm::angle(at.rotation), angle, 1e-4f);
    EXPECT_NEAR(glm::axis(at.rotation).y, 1.0f, 1e-4f);
    EXPECT_NEAR(at.translation.y, -900.0f + showroom::wheel_drop(vehicles::vehicle_spec(VehicleKind::Hatchback)),
                1e-4f);
    // The camera frames the whole model from the rebuild on.
    const vehicles::VehicleModelCache& cache = *app.world().resource<vehicles::VehicleModelCache>();
    const showroom::Framing f = showroom::frame_ride(glm::max(
        vehicles::vehicle_spec(VehicleKind::Hatchback).half_extents, showroom::model_reach(cache, VehicleKind::Hatchback)));
    const eng::Transform& eye = *app.world().get<eng::Transform>(app.studio().camera);
    EXPECT_NEAR(glm::distance(eye.translation, f.eye), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::dot(eye.forward(), glm::normalize(f.target - f.eye)), 1.0f, 1e-5f);
}

TEST(ShowroomStudio, ThePaintShopRebuildsOnAFinishAndTheGarageDoesNot) {
    StudioWorld app;
    app.ask(Ride{VehicleKind::PickupTruck, false, 0, 0});
    app.frames(1);
    const Entity garage = app.shown_root();
    app.ask(Ride{VehicleKind::PickupTruck, false, 8, 0});
    app.frames(1);
    EXPECT_EQ(app.shown_root(), garage);

    app.ask(Ride{VehicleKind::PickupTruck, true, 0, 0});  // "Factory Default": its own colour
    app.frames(1);
    EXPECT_NE(app.shown_root(), garage);
    expect_colour_near(app.shown_paint().base_color, linear_hex(0xc8102e));
    const Entity factory = app.shown_root();
    app.ask(Ride{VehicleKind::PickupTruck, true, 8, 0});  // "Chrome"
    app.frames(1);
    EXPECT_NE(app.shown_root(), factory);
    EXPECT_EQ(app.shown_paint().metallic, 1.0f);
    EXPECT_FLOAT_EQ(app.shown_paint().perceptual_roughness, 0.08f);
    app.ask(Ride{VehicleKind::Hatchback, true, 0, 0});
    app.frames(1);
    expect_colour_near(app.shown_paint().base_color, eng::srgb_to_linear(showroom::kDefaultPaint));
}

TEST(ShowroomStudio, ARainbowFinishChangesHueInPlace) {
    StudioWorld app;
    app.ask(Ride{VehicleKind::PickupTruck, true, wardrobe::kLastPaint, 0});
    app.frames(1);
    const Entity root = app.shown_root();
    const std::size_t entities = app.tree(root).size();
    const glm::vec4 before = app.shown_paint().base_color;
    app.frames(8);
    const glm::vec4 after = app.shown_paint().base_color;
    EXPECT_EQ(app.shown_root(), root);
    EXPECT_EQ(app.tree(root).size(), entities);
    EXPECT_GT(glm::distance(before, after), 0.02f) << "the hue moved";
    // Finish bytes past the table read as its last row.
    app.ask(Ride{VehicleKind::PickupTruck, true, 200, 0});
    app.frames(1);
    const glm::vec4 past = app.shown_paint().base_color;
    app.frames(8);
    EXPECT_GT(glm::distance(past, app.shown_paint().base_color), 0.02f);
}

TEST(ShowroomStudio, TheMonsterTruckRestsOnTheDeckWithItsUnderglow) {
    StudioWorld app;
    app.ask(Ride{VehicleKind::MonsterTruck, true, 8, 1});
    app.frames(2);
    const Entity root = app.shown_root();
    const vehicles::WheelPair& wheels = app.cache().wheels_of(VehicleKind::MonsterTruck);
    const float radius = vehicles::vehicle_spec(VehicleKind::MonsterTruck).wheel_radius;
    float lowest = 1e9f;
    for (Entity tyre : app.with_mesh(root, wheels.tyre.id()))
        lowest = std::min(lowest, app.world().get<eng::GlobalTransform>(tyre)->translation().y - radius);
    EXPECT_NEAR(lowest, -900.0f, 1e-3f) << "its tread's lugs sink in a little, as they would on the road";
    // The glow and its light are the studio's, under the body.
    int glows = 0;
    for (Entity e : app.tree(root)) {
        const wardrobe::Underglow* u = app.world().get<wardrobe::Underglow>(e);
        if (!u) continue;
        ++glows;
        EXPECT_FALSE(u->live);
        EXPECT_EQ(*app.world().get<eng::RenderLayers>(e), kStudio);
    }
    EXPECT_EQ(glows, 2);
}

TEST(ShowroomStudio, LeavingTheMenuClearsTheTurntableAndComingBackRebuildsIt) {
    StudioWorld app;
    app.ask(Figure{});
    app.frames(1);
    ASSERT_TRUE(app.studio().shown);
    const Entity figure = app.shown_root();
    EXPECT_TRUE(std::holds_alternative<Figure>(*app.studio().shown));
    EXPECT_FALSE(app.studio().paint);
    const eng::Transform& eye = *app.world().get<eng::Transform>(app.studio().camera);
    EXPECT_NEAR(glm::distance(eye.translation, showroom::frame_figure().eye), 0.0f, 1e-4f);
    app.ask(std::nullopt);
    app.frames(1);
    EXPECT_FALSE(app.camera_on());
    EXPECT_FALSE(app.studio().shown);
    EXPECT_FALSE(app.world().alive(figure));
    app.ask(Figure{});
    app.frames(1);
    EXPECT_TRUE(app.camera_on());
    EXPECT_TRUE(app.world().alive(app.shown_root()));
    EXPECT_NE(app.shown_root(), figure);
}

TEST(ShowroomStudio, TheSkysReflectionLightsTheCameraOnce) {
    StudioWorld app;
    app.frames(2);
    EXPECT_EQ(app.world().get<eng::GeneratedEnvironmentMapLight>(app.studio().camera), nullptr);
    eng::Image cube = eng::Image::filled(4, 4 * 6, {10, 20, 30, 255});
    cube.height = 4;
    cube.cube = true;
    const eng::Handle<eng::Image> sky = app.world().resource_mut<eng::Assets<eng::Image>>()->add(std::move(cube));
    app.world().insert_resource(sky::SkyReflection{sky});
    app.frames(1);
    const eng::GeneratedEnvironmentMapLight* env =
        app.world().get<eng::GeneratedEnvironmentMapLight>(app.studio().camera);
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->environment_map.id(), sky.id());
    EXPECT_EQ(env->intensity, 1300.0f);
    EXPECT_TRUE(app.studio().environment_added);
}

}  // namespace
