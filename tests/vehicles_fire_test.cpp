// Smoke, fire and the explosion: the rule frame by frame, and the system on a vehicle with
// glass and bodywork.
#include <gtest/gtest.h>

#include <optional>
#include <variant>
#include <vector>

#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "support/app.h"
#include "vehicles/fire.h"

namespace {

using eng::Entity;
using vehicles::Vehicle;

// Frames of `dt` for `seconds`: when each puff of smoke came and of what, and when the
// flames, the warnings and the explosion came.
struct Burning {
    std::vector<float> smoke_at;
    std::vector<common::FxKind> smoke;
    std::vector<float> wreck_smoke_at;
    int flames = 0, warnings = 0;
    std::vector<float> exploded_at;
};

Burning burn_for(Vehicle& v, float dt, float seconds) {
    Burning r;
    float t = 0.0f;
    for (int i = 0; t < seconds; ++i) {
        t = float(i + 1) * dt;
        const vehicles::Burn b = vehicles::burn(v, dt);
        if (b.smoke) {
            r.smoke_at.push_back(t);
            r.smoke.push_back(*b.smoke);
        }
        if (b.wreck_smoke) r.wreck_smoke_at.push_back(t);
        r.flames += b.flames ? 1 : 0;
        r.warnings += b.warned ? 1 : 0;
        if (b.exploded) r.exploded_at.push_back(t);
    }
    return r;
}

// Every gap between two of `times` lies in [every, every + dt].
void expect_every(const std::vector<float>& times, float every, float dt) {
    for (std::size_t i = 1; i < times.size(); ++i) {
        EXPECT_GE(times[i] - times[i - 1], every - 1e-4f);
        EXPECT_LE(times[i] - times[i - 1], every + dt + 1e-4f);
    }
}

TEST(VehicleFire, TheEngineSmokesLighterOrDarkerByItsHealth) {
    struct Case { float engine; std::optional<common::FxKind> kind; float every; };
    constexpr float dt = 1.0f / 60.0f;
    for (const Case& c : {Case{55.0f, std::nullopt, 0.0f}, Case{100.0f, std::nullopt, 0.0f},
                          Case{54.9f, common::FxKind::Smoke, 0.22f}, Case{25.0f, common::FxKind::Smoke, 0.22f},
                          Case{24.9f, common::FxKind::BlackSmoke, 0.08f}, Case{1.0f, common::FxKind::BlackSmoke, 0.08f}}) {
        Vehicle v;
        v.engine_health = c.engine;
        const Burning r = burn_for(v, dt, 3.0f);
        EXPECT_EQ(r.flames, 0) << c.engine;
        if (!c.kind) {
            EXPECT_TRUE(r.smoke.empty()) << c.engine;
            continue;
        }
        ASSERT_GT(r.smoke.size(), 5u) << c.engine;
        EXPECT_FLOAT_EQ(r.smoke_at[0], dt);  // at once, then on its interval
        for (common::FxKind k : r.smoke) EXPECT_EQ(k, *c.kind) << c.engine;
        expect_every(r.smoke_at, c.every, dt);
    }
}

TEST(VehicleFire, NoHealthLeftBurnsSevenSecondsThenTheWreckOnlySmoulders) {
    struct Case { float health, engine; };
    constexpr float dt = 1.0f / 30.0f;
    // A body at 0 burns with a healthy engine; the engine at 0 burns a healthy body.
    for (const Case& c : {Case{0.0f, 100.0f}, Case{80.0f, 0.0f}}) {
        Vehicle v;
        v.health = c.health;
        v.engine_health = c.engine;
        v.controller = vehicles::kPlayer;
        const Burning r = burn_for(v, dt, 20.0f);
        ASSERT_EQ(r.exploded_at.size(), 1u) << c.health;
        // The first frame past 7 s of burning.
        EXPECT_GT(r.exploded_at[0], 7.0f);
        EXPECT_LE(r.exploded_at[0], 7.0f + dt + 1e-4f);
        EXPECT_EQ(r.flames, int(std::lround(r.exploded_at[0] / dt)));
        EXPECT_TRUE(v.wrecked);
        EXPECT_EQ(v.engine_health, 0.0f);
        EXPECT_EQ(r.warnings, 1);
        // Burning with its engine at 0 also puffs dark smoke; a wreck only every 0.35 s.
        if (c.engine == 0.0f) expect_every(r.smoke_at, 0.08f, dt);
        for (float t : r.smoke_at) EXPECT_LE(t, r.exploded_at[0]);
        ASSERT_GT(r.wreck_smoke_at.size(), 10u);
        EXPECT_GE(r.wreck_smoke_at.front(), r.exploded_at[0]);
        expect_every(r.wreck_smoke_at, 0.35f, dt);
    }
}

TEST(VehicleFire, OnlyTheDriverOfTheFirstBurningFrameIsWarned) {
    constexpr float dt = 0.05f;
    Vehicle traffic;
    traffic.health = 0.0f;
    traffic.controller = vehicles::kNonPlayer;
    EXPECT_EQ(burn_for(traffic, dt, 1.0f).warnings, 0);
    // The player gets into a burning car: no warning for it.
    traffic.controller = vehicles::kPlayer;
    EXPECT_EQ(burn_for(traffic, dt, 10.0f).warnings, 0);
    EXPECT_TRUE(traffic.wrecked);
}

// ---- the system ---------------------------------------------------------------------------

struct FireWorld : test::HeadlessApp {
    FireWorld() {
        in_state(common::AppState::Playing);
        with_shared_messages();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        auto& materials = *world().resource_mut<eng::Assets<eng::StandardMaterial>>();
        vehicles::VehicleModelCache cache;
        cache.charred = materials.add(eng::StandardMaterial{});
        paint = materials.add(eng::StandardMaterial{});
        insert_resource(std::move(cache));
        add_systems(eng::Update, eng::systems<vehicles::burn_vehicles>());
        collect<common::SpawnFx>();
        collect<common::Notify>();
        collect<common::PlaySfx>();
        collect<common::Explosion>();
        collect<common::GameEvent>();
        frames(1);
    }
    eng::Handle<eng::StandardMaterial> paint;

    Entity spawn(Vehicle v) {
        v.engine_point = {0.0f, 0.2f, -1.5f};
        const Entity root = world().spawn(eng::Transform::from_xyz(5, 0, 0), eng::LinearVelocity{{0, 0, -10}});
        world().insert(root, std::move(v));
        return root;
    }
    Entity child(Entity root) {
        return world().spawn(eng::MeshMaterial3d<eng::StandardMaterial>{paint}, eng::Visibility{}, eng::Transform{},
                             eng::ChildOf{root});
    }
    const eng::Handle<eng::StandardMaterial>& material(Entity e) {
        return world().get<eng::MeshMaterial3d<eng::StandardMaterial>>(e)->material;
    }
    const eng::Handle<eng::StandardMaterial>& charred() { return world().resource<vehicles::VehicleModelCache>()->charred; }
    bool shown(Entity e) { return world().get<eng::Visibility>(e)->mode != eng::Visibility::Hidden; }
};

TEST(VehicleFire, TheExplosionBlackensTheBodyworkHidesTheGlassAndWarnsOnce) {
    FireWorld app;
    Vehicle burning;
    burning.engine_health = 0.0f;
    burning.controller = vehicles::kPlayer;
    const Entity e = app.spawn(burning);
    const Entity body = app.child(e), part = app.child(e), lamp = app.child(e), glass = app.child(e);
    app.world().insert(body, vehicles::Deformable{});
    app.world().insert(part, vehicles::Deformable{});
    app.world().insert(glass, vehicles::GlassPart{e});
    const Entity bystander = app.spawn(Vehicle{});
    const Entity bystander_body = app.child(bystander);
    app.world().insert(bystander_body, vehicles::Deformable{});

    app.frames(60 * 8);
    ASSERT_TRUE(app.world().get<Vehicle>(e)->wrecked);
    const glm::vec3 above_engine{5.0f, 0.5f, -1.5f};
    const auto& blasts = app.collected<common::Explosion>();
    ASSERT_EQ(blasts.size(), 1u);
    EXPECT_LT(glm::length(blasts[0].at - above_engine), 1e-4f);
    EXPECT_EQ(blasts[0].radius, 11.0f);
    EXPECT_EQ(blasts[0].power, 1.0f);
    EXPECT_FALSE(blasts[0].crater);
    int wrecks = 0;
    for (const auto& g : app.collected<common::GameEvent>()) wrecks += std::holds_alternative<common::event::TotalLoss>(g) ? 1 : 0;
    EXPECT_EQ(wrecks, 1);
    EXPECT_EQ(app.material(body), app.charred());
    EXPECT_EQ(app.material(part), app.charred());
    EXPECT_EQ(app.material(lamp), app.paint);
    EXPECT_EQ(app.material(bystander_body), app.paint);
    EXPECT_FALSE(app.shown(glass));
    EXPECT_TRUE(app.shown(lamp));

    const auto& notices = app.collected<common::Notify>();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].text, "YOUR VEHICLE IS ON FIRE. CONSIDER LEAVING (F).");
    EXPECT_EQ(notices[0].kind, 3);
    int fire_sounds = 0;
    for (const auto& s : app.collected<common::PlaySfx>()) fire_sounds += s.sound == common::Sfx::Alarm ? 1 : 0;
    EXPECT_EQ(fire_sounds, 1);
    // Flames rise from above the engine, carried along with the vehicle.
    int flames = 0;
    for (const auto& f : app.collected<common::SpawnFx>())
        if (f.kind == common::FxKind::Fire) {
            ++flames;
            EXPECT_LT(glm::length(f.at - above_engine), 1e-4f);
            EXPECT_LT(glm::length(f.velocity - glm::vec3(0, 2, -8)), 1e-4f);
        }
    EXPECT_GT(flames, 7 * 60 - 2);
}

}  // namespace
