#include "support/game.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "characters/characters.h"
#include "characters/spawn.h"
#include "chase_state/chase_state.h"
#include "common/common.h"
#include "crime/crime.h"
#include "economy/economy.h"
#include "happenings_state/happenings_state.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "encounters/encounters.h"
#include "events/events.h"
#include "entry/entry.h"
#include "explore/explore.h"
#include "glitches/glitches.h"
#include "daily/daily.h"
#include "passport/passport.h"
#include "records/records.h"
#include "sightings/sightings.h"
#include "hitrun/hitrun.h"
#include "menu_state/menu_state.h"
#include "npc/traffic.h"
#include "player/boarding.h"
#include "player/player.h"
#include "props/props.h"
#include "save/save.h"
#include "settings/settings.h"
#include "settings_values/settings_values.h"
#include "tasks/tasks.h"
#include "support/gl.h"
#include "vehicles/spawn.h"
#include "vehicles/vehicles.h"
#include "worldgen/worldgen.h"

namespace test {
namespace {

// Runs `write` with commands on the world and applies them at once.
template <typename F>
void with_commands(eng::World& w, F&& write) {
    eng::CommandQueue queue;
    eng::Commands commands(w, queue);
    write(commands);
    queue.apply(w);
}

void inject(eng::App& app, eng::InputEvent event) {
    app.world().resource_mut<eng::PlatformInput>()->injected.push_back(std::move(event));
}

}  // namespace

void empty_streets(eng::World& world) {
    npc::NpcDirector& director = *world.resource_mut<npc::NpcDirector>();
    director.traffic_target = 0;
    director.ped_cap = 0;
    std::vector<eng::Entity> gone;
    world.query<eng::Entity, const npc::TrafficAi&>().each([&](eng::Entity e, const npc::TrafficAi&) { gone.push_back(e); });
    world.query<eng::Entity, const npc::Pedestrian&>().each([&](eng::Entity e, const npc::Pedestrian&) { gone.push_back(e); });
    world.query<eng::Entity, const props::Cow&>().each([&](eng::Entity e, const props::Cow&) { gone.push_back(e); });
    for (const eng::Entity e : gone) world.despawn(e);
}

void quiet_progress(eng::World& world) {
    if (tasks::Tasks* list = world.resource_mut<tasks::Tasks>()) {
        for (const tasks::Task& t : list->tasks) {
            for (const std::optional<eng::Entity>& e : {t.crate, t.beam})
                if (e && world.alive(*e)) world.despawn(*e);
        }
        list->tasks.clear();
        list->offer_timer = std::numeric_limits<float>::max();
    }
    if (encounters::EncounterState* strangers = world.resource_mut<encounters::EncounterState>()) {
        strangers->giver_timer = std::numeric_limits<float>::max();
        strangers->hitch_timer = std::numeric_limits<float>::max();
    }
    if (explore::Discoveries* found = world.resource_mut<explore::Discoveries>()) {
        found->visited = ~std::uint64_t(0);
        found->announced_steps = 100 / 5;
        // Every secret site found already: none pays, stamps or sparkles on the way.
        found->secrets = ~std::uint64_t(0);
    }
    if (sightings::SightingDirector* director = world.resource_mut<sightings::SightingDirector>())
        director->next_check = std::numeric_limits<float>::max();
    // No wedding convoy, street party or market turns up unless a test forces it.
    world.insert_resource(happenings::HeldBack{});
    if (chase::Wanted* wanted = world.resource_mut<chase::Wanted>())
        wanted->grace = std::numeric_limits<float>::infinity();
    // Every trophy won, the passport full, today's challenge done and every island record held:
    // no card, stamp or bonus slips into a count of money.
    if (economy::Stats* stats = world.resource_mut<economy::Stats>()) {
        stats->trophies = {~static_cast<unsigned __int128>(0), ~static_cast<unsigned __int128>(0)};
        stats->passport = passport::kInitialised | ((1u << passport::kStampCount) - 1u);
        stats->daily.day = daily::day_number();
        stats->daily.done = true;
        stats->records = records::kMarker | ((1u << records::kRecordCount) - 1u);
        glitches::features_seen(*stats) |= glitches::kAllFeatures;  // no card, no reward
    }
    // No payout bonus left running by an earlier scene sharing the game: a crate's double money
    // or a chaos streak's would double what a test counts, and the notices it reads.
    if (economy::Buffs* buffs = world.resource_mut<economy::Buffs>()) *buffs = economy::Buffs{};
}

void hold_back_surprises(eng::World& world) {
    // Street crime and drivers on the phone wait until a test asks for them: a mugger at the
    // hundredth second would walk into any test's scene.
    if (auto* crimes = world.resource_mut<crime::CrimeDirector>())
        crimes->next_in = std::numeric_limits<float>::max();
    if (auto* phones = world.resource_mut<hitrun::HitRunState>())
        phones->countdown = std::numeric_limits<float>::max();
    // So do the happenings: a first visit to a Dutch village brings a market 15 s later, and
    // any road happening a stage or a convoy into the next picture.
    world.insert_resource(happenings::HeldBack{});
    // And so does the glitch layer: a walker frozen in a T pose, or the card of a first sighting
    // over the middle of the screen, spoils any other test's picture. Every feature is switched
    // off (none counts as found: finding them all is a trophy); a test of the layer switches back
    // on what it looks at, and hotfixes bend the switches anyway. Trips out of the world are
    // among them: a hard landing from a launch would clip through now and then.
    if (auto* stats = world.resource_mut<economy::Stats>())
        glitches::feature_toggles(*stats) |= glitches::kAllFeatures;
    // The kraken takes nothing on its own: a test that wants it raises `kraken_requested`.
    if (auto* layer = world.resource_mut<glitches::Glitches>())
        layer->kraken_timer = std::numeric_limits<float>::max();
    // No world event and no free crate either: a meteor or a tornado would land in any test's
    // scene. A test of the events sets the timers it wants.
    if (auto* director = world.resource_mut<events::EventDirector>())
        director->countdown = std::numeric_limits<float>::max();
    if (auto* crates = world.resource_mut<events::MysterySchedule>())
        crates->countdown = std::numeric_limits<float>::max();
}

void software_shadows(eng::App& app) { app.insert_resource(eng::DirectionalLightShadowMap{1024}); }

entry::Options small_window(entry::Options options) {
    if (!std::getenv("QUILL_SHOT_DIR")) options.window_size = {480, 270};
    return options;
}

Game::Game(const entry::Options& options, float frame_secs)
    : saves_(save::context().saves_dir == std::filesystem::path("saves") ? std::make_unique<TempSaves>() : nullptr),
      frame_secs_(frame_secs) {
    entry::build_game(app, options);
    // The suites' pictures are the standard levels', though a software GL draws them.
    app.insert_resource(settings::StandardLevels{});
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!playing() && std::chrono::steady_clock::now() < until) app.update();
    // A software GL starts a game without a settings file at FAST; the suites' pictures and
    // sight lines are those of the default level, applied here before the shadows are shrunk.
    if (auto* chosen = app.world().resource_mut<settings::Settings>(); chosen && chosen->graphics != 1) {
        chosen->graphics = 1;
        app.update();
    }
    software_shadows(app);
    // A software GL takes far longer to rasterise a frame than the game takes to step it, and
    // only pictures are looked at: the frames between them go through every system and the
    // renderer's own work but leave the rasterising out.
    app.insert_resource(eng::RenderOptions{false, true});
    // A software GL takes seconds for a multisampled frame and a fraction of one without.
    std::vector<eng::Entity> cameras;
    app.world().query<eng::Entity, eng::With<common::MainCamera>>().each([&](eng::Entity e) { cameras.push_back(e); });
    for (eng::Entity e : cameras) app.world().insert(e, eng::Msaa{1});
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(
        std::chrono::duration_cast<eng::Duration>(std::chrono::duration<float>(frame_secs_))));
    if (!playing()) return;
    leave_title(app);
    hold_back_surprises(app.world());
    start_ = player_position();
    clock_ = *app.world().resource<sky::TimeOfDay>();
}

bool menu_open(eng::World& world) {
    const auto* menu = world.resource<menu::MenuState>();
    return menu && menu->current() != menu::MenuState::Closed;
}

void leave_title(eng::App& app) {
    for (int i = 0; i < 4 && menu_open(app.world()); ++i) {
        for (const eng::ButtonState s : {eng::ButtonState::Pressed, eng::ButtonState::Released}) {
            eng::KeyboardInput k;
            k.key_code = eng::KeyCode::Space;
            k.state = s;
            inject(app, eng::input_event::Key{k});
            app.update();
        }
    }
}

bool Game::playing() {
    const auto* state = app.world().resource<eng::State<common::AppState>>();
    return state && state->get() == common::AppState::Playing;
}

void Game::frames(int n) {
    for (int i = 0; i < n; ++i) {
        if (each_frame) each_frame();
        app.update();
    }
}

void Game::key(eng::KeyCode key, bool down) {
    eng::KeyboardInput k;
    k.key_code = key;
    k.state = down ? eng::ButtonState::Pressed : eng::ButtonState::Released;
    inject(app, eng::input_event::Key{k});
}

void Game::tap(eng::KeyCode k) {
    key(k, true);
    frames(1);
    key(k, false);
}

void Game::point(glm::vec2 at) {
    inject(app, eng::input_event::CursorMoved{at});
}

void Game::click(eng::MouseButton button) {
    inject(app, eng::input_event::Button{button, eng::ButtonState::Pressed});
    frames(1);
    inject(app, eng::input_event::Button{button, eng::ButtonState::Released});
    frames(1);
}

void Game::draw_world(bool on) {
    drawn_ = on;
    app.world().query<eng::Camera&, eng::With<common::MainCamera>>().each([&](eng::Camera& c) { c.is_active = on; });
}

void Game::seconds(float secs) { frames(static_cast<int>(secs / frame_secs_ + 0.5f)); }

void Game::look(glm::vec3 from, glm::vec3 at) {
    app.world().resource_mut<camera::CamRig>()->override_pose = std::pair{from, at};
}

std::optional<glm::vec2> Game::pixel_of(glm::vec3 point) {
    eng::World& w = app.world();
    std::optional<glm::vec2> at;
    w.query<const eng::Camera&, const eng::GlobalTransform&, const eng::Perspective&, eng::With<common::MainCamera>>()
        .each([&](const eng::Camera& c, const eng::GlobalTransform& g, const eng::Perspective& lens) {
            at = eng::world_to_viewport(c, g, lens, point);
        });
    return at;
}

float Game::ground(float x, float z) {
    return worldgen::height_at(*app.world().resource<worldgen::IslandLayout>(), x, z);
}

glm::vec3 Game::player_position() {
    const player::PlayerState& state = *app.world().resource<player::PlayerState>();
    const std::optional<eng::Entity> who = state.vehicle ? state.vehicle : state.body;
    if (!who) return glm::vec3(0.0f);
    const eng::GlobalTransform* at = app.world().get<eng::GlobalTransform>(*who);
    return at ? at->translation() : glm::vec3(0.0f);
}

eng::Entity Game::box(glm::vec3 centre, glm::vec3 size, glm::vec3 srgb, float yaw) {
    eng::World& w = app.world();
    eng::StandardMaterial paint;
    paint.base_color = eng::srgb_to_linear(glm::vec4(srgb, 1.0f));
    paint.perceptual_roughness = 0.9f;
    return made_.emplace_back(w.spawn(eng::Mesh3d{w.resource_mut<eng::Assets<eng::Mesh>>()->add(eng::Mesh::cuboid(size))},
                   eng::MeshMaterial3d<eng::StandardMaterial>{
                       w.resource_mut<eng::Assets<eng::StandardMaterial>>()->add(paint)},
                   eng::Transform{centre, glm::angleAxis(yaw, glm::vec3(0.0f, 1.0f, 0.0f))}, eng::Visibility{},
                   eng::RigidBody::Static,
                   eng::Collider::cuboid(size.x, size.y, size.z)));
}

eng::Entity Game::person(glm::vec3 feet, float yaw) {
    eng::Entity root;
    with_commands(app.world(), [&](eng::Commands& commands) {
        root = characters::spawn_character(commands, *app.world().resource<characters::CharacterAssets>(),
                                           feet + glm::vec3(0.0f, 0.83f, 0.0f), yaw, characters::Look{});
    });
    return made_.emplace_back(root);
}

eng::Entity Game::vehicle(vehicles::VehicleKind kind, glm::vec3 at, float ground_y, float yaw) {
    const vehicles::VehicleSpec spec = vehicles::vehicle_spec(kind);
    float lowest = 0.0f;
    for (const vehicles::WheelSpec& wheel : spec.wheels) lowest = std::min(lowest, wheel.mount.y);
    at.y = ground_y + spec.handling.suspension_length + spec.wheel_radius - lowest + 0.05f;
    eng::World& w = app.world();
    eng::Entity root;
    with_commands(w, [&](eng::Commands& commands) {
        root = vehicles::spawn_vehicle(commands, *w.resource<vehicles::VehicleModelCache>(),
                                       *w.resource_mut<eng::Assets<eng::Mesh>>(),
                                       *w.resource_mut<eng::Assets<eng::StandardMaterial>>(), kind, at, yaw,
                                       std::nullopt, vehicles::kNobody, 7);
    });
    return made_.emplace_back(root);
}

void Game::drive(eng::Entity vehicle) {
    eng::World& w = app.world();
    with_commands(w, [&](eng::Commands& commands) {
        player::enter_vehicle(commands, *w.resource_mut<player::PlayerState>(), *w.resource_mut<camera::CamRig>(),
                              vehicle, *w.get_mut<vehicles::Vehicle>(vehicle));
    });
}

std::optional<eng::Screenshot> Game::shot(std::string_view name) {
    eng::World& w = app.world();
    const bool unseen = !drawn_;
    if (unseen) draw_world(true);
    // Only a picture delivered after this request is this one.
    const std::uint64_t first = w.resource<eng::Messages<eng::ScreenshotCaptured>>()->end_id();
    w.spawn(eng::ScreenshotRequest::primary_window());
    std::optional<eng::ScreenshotCaptured> got;
    for (int i = 0; i < 12 && !got; ++i) {
        frames(1);
        const auto& msgs = *w.resource<eng::Messages<eng::ScreenshotCaptured>>();
        for (std::uint64_t id = std::max(first, msgs.oldest_id()); id < msgs.end_id(); ++id) got = msgs.at(id);
    }
    if (unseen) draw_world(false);
    if (!got) return std::nullopt;
    if (const char* dir = std::getenv("QUILL_SHOT_DIR")) {
        std::filesystem::create_directories(dir);
        (void)eng::save_screenshot(got->shot, std::filesystem::path(dir) / (std::string(name) + ".png"));
    }
    return got->shot;
}

void Game::reset() {
    each_frame = nullptr;
    draw_world(true);
    eng::World& w = app.world();
    camera::CamRig& rig = *w.resource_mut<camera::CamRig>();
    rig.override_pose.reset();
    player::PlayerState& state = *w.resource_mut<player::PlayerState>();
    with_commands(w, [&](eng::Commands& commands) {
        // A vehicle driven is left where it stands, driverless, as getting out would leave it.
        if (state.vehicle)
            if (vehicles::Vehicle* car = w.get_mut<vehicles::Vehicle>(*state.vehicle)) car->controller = vehicles::kNobody;
        // A fresh body where play began: the old one may lie knocked over or hold something.
        state.held.reset();
        player::exit_to_foot(commands, state, rig, *w.resource<characters::CharacterAssets>(), start_, 0.0f,
                             glm::vec3(0.0f));
        for (const eng::Entity e : made_)
            if (w.alive(e)) commands.entity(e).despawn();
    });
    for (const eng::Entity e : made_)
        if (state.last_vehicle == e) state.last_vehicle.reset();
    made_.clear();
    *w.resource_mut<sky::TimeOfDay>() = clock_;
}

std::unique_ptr<TempSaves> GameSuite::saves_;
std::unique_ptr<Game> GameSuite::game_;
bool GameSuite::fresh_ = true;

void GameSuite::start(const entry::Options& options, float frame_secs, const std::function<void()>& prepare) {
    if (!has_gl()) return;
    saves_ = std::make_unique<TempSaves>();
    if (prepare) prepare();
    game_ = std::make_unique<Game>(options, frame_secs);
    fresh_ = true;
}

bool GameSuite::started() { return game_ && game_->playing(); }

void GameSuite::TearDownTestSuite() {
    game_.reset();
    saves_.reset();
}

void GameSuite::SetUp() {
    ASSERT_TRUE(has_gl());
    ASSERT_TRUE(started()) << "the game did not get to play";
    if (!fresh_) {
        game_->reset();
        game_->frames(2);
    }
    fresh_ = false;
}

glm::vec3 mean_colour(const eng::Screenshot& shot, glm::ivec2 from, glm::ivec2 to) {
    glm::dvec3 sum(0.0);
    std::size_t n = 0;
    for (int y = std::max(from.y, 0); y < std::min(to.y, int(shot.height)); ++y)
        for (int x = std::max(from.x, 0); x < std::min(to.x, int(shot.width)); ++x, ++n) {
            const std::size_t i = (std::size_t(y) * shot.width + std::size_t(x)) * 4;
            sum += glm::dvec3(shot.rgba[i], shot.rgba[i + 1], shot.rgba[i + 2]) / 255.0;
        }
    return glm::vec3(sum / double(std::max<std::size_t>(n, 1)));
}

}  // namespace test
