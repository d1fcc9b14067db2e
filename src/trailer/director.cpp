// The director: one exclusive system that walks the shots, warming each up, filming its
// frames and finishing its video, then ends the run.
#include <chrono>
#include <cmath>
#include <utility>

#include "engine/log.h"
#include "engine/transform.h"
#include "fires/fires.h"
#include "menu_state/menu_state.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "tasks/tasks.h"
#include "trailer/trailer.h"

namespace trailer {

namespace {

constexpr std::uint64_t kShotTraffic = 20;
constexpr std::chrono::nanoseconds kFilmFrame{33'333'333};
// Warm-up frames only let the world settle, so the renderer skips its drawing for all but the
// last few, which give the anti-aliasing and the motion blur their history. On a software GL
// that halves a shot's time.
constexpr std::int32_t kDrawnWarmup = 12;

void draw_frames(eng::World& world, bool on) {
    if (auto* options = world.resource<eng::RenderOptions>(); options && options->draws != on)
        world.resource_mut<eng::RenderOptions>()->draws = on;
}

bool is_race_gate(const std::string& name) {
    return name == "Checkpoint" || name.starts_with("Start gate");
}

void hide(eng::World& world, eng::Entity e) {
    if (auto* v = world.get_mut<eng::Visibility>(e)) v->mode = eng::Visibility::Hidden;
    else world.insert(e, eng::Visibility{eng::Visibility::Hidden});
}

void hide_race_gates(eng::World& world) {
    std::vector<eng::Entity> gates;
    world.query<eng::Entity, const eng::Name&>().each([&](eng::Entity e, const eng::Name& name) {
        if (is_race_gate(name.text)) gates.push_back(e);
    });
    for (const eng::Entity e : gates) hide(world, e);
}

// The filming build starts on the title, as the game does, and an open page holds the clock:
// the shots film the world at play.
void close_menu(eng::World& world) {
    const auto* menu = world.resource<menu::MenuState>();
    if (!menu || menu->screen == menu::MenuState::Closed) return;
    auto* open = world.resource_mut<menu::MenuState>();
    open->screen = menu::MenuState::Closed;
    open->from_title = false;
    open->rebuild = true;
}

void put_out_fires(eng::World& world) {
    world.query<fires::Burning&>().each([](fires::Burning& fire) { fire.intensity = 0.0f; });
}

void hide_task_beams(eng::World& world) {
    world.query<eng::Mut<eng::Visibility>, eng::With<tasks::Beam>>().each([](eng::Mut<eng::Visibility> v) {
        if (v->mode != eng::Visibility::Hidden) v.write().mode = eng::Visibility::Hidden;
    });
}

void start_shot(eng::World& world, Director& d, std::uint8_t shot, const ShotSpec& spec) {
    d.frame = -spec.warmup;
    d.filmed = 0;
    d.retaken = 0;
    d.time_scale = 1.0f;
    d.drain_wait = 0;
    d.eye_smooth.reset();
    d.look_smooth.reset();
    d.cast.clear();
    d.spot2 = glm::vec3(0.0f);
    d.beat = 0;
    FRAMES_BACK = 0;
    close_menu(world);
    reset_player_on_foot(world);
    hide_race_gates(world);
    put_out_fires(world);
    if (auto* npc = world.resource_mut<npc::NpcDirector>()) npc->traffic_target = kShotTraffic;
    apply_shot_environment(world, spec);
    stage_shot(world, d, shot);
    eng::log_info("[trailer] {} ({:.1f} s): set up", spec.name, spec.seconds);
}

// Goes back to a frame the capture refused; its own pose and those after it are filmed again.
void rewind_for_retake(Director& d) {
    const std::optional<std::uint32_t> from = take_retake();
    if (!from || *from >= d.filmed) return;
    d.retaken += d.filmed - *from;
    d.filmed = *from;
    d.frame = static_cast<std::int32_t>(*from);
    d.drain_wait = 0;
}

// One frame of the director; false when it ended the run's work for this frame early.
void run(eng::World& world, Director& d) {
    if (d.done) return;
    if (d.current >= d.shots.size()) {
        d.done = true;
        eng::log_info("[trailer] all shots filmed");
        if (d.failed) eng::log_error("[trailer] not every video came out whole; see the errors above");
        ask_exit(world, d.failed ? 1 : 0);
        return;
    }
    const std::uint8_t shot = d.shots[d.current];
    const ShotSpec& spec = shot_table()[shot];
    const std::int32_t n = filmed_frames(spec);
    if (d.frame == kNotStarted) start_shot(world, d, shot, spec);

    if (d.frame >= 0) rewind_for_retake(d);
    if (d.frame < n) {
        hide_task_beams(world);
        apply_shot_environment(world, spec);
        direct_shot(world, d, shot, static_cast<float>(d.frame) / 30.0f);
        draw_frames(world, d.frame >= -kDrawnWarmup);
        if (d.frame < 0) {
            ++d.frame;
            return;
        }
        if (d.frame == 0 && d.retaken == 0 && !start_encoder(world, d, shot)) return;
        if (const auto* source = world.resource<CaptureSource>(); source && source->request_frame)
            source->request_frame(world, d.filmed);
        ++d.filmed;
        ++d.frame;
        return;
    }

    draw_frames(world, true);
    if (!finish_encoder(d, spec.name)) return;
    reset_player_on_foot(world);
    for (const eng::Entity e : std::exchange(d.spawned, {}))
        if (world.alive(e)) world.despawn(e);
    d.hero.reset();
    set_depth_of_field(world, DepthOfFieldRequest{});
    ++d.current;
    d.frame = kNotStarted;
}

}  // namespace

void direct_trailer(eng::World& world) {
    Director* held = world.resource_mut<Director>();
    if (!held) return;
    // Out of the world while it runs, so the shots can use the rest of the world freely.
    Director d = std::move(*held);
    world.remove_resource<Director>();
    run(world, d);
    world.insert_resource(std::move(d));
}

void sync_time_scale(eng::Res<Director> director, eng::ResMut<eng::VirtualTime> clock) {
    const double wanted = director->time_scale;
    if (std::abs(clock.read().relative_speed - wanted) > 0.0001) clock->set_relative_speed(wanted);
}

void TrailerPlugin::build(eng::App& app) const {
    if (!trailer_mode()) return;
    std::vector<std::uint8_t> shots = select_shots(wanted);
    eng::log_info("[trailer] filming {} shots: {}", shots.size(), shot_list_text(shots));
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(kFilmFrame));
    Director director;
    director.shots = std::move(shots);
    app.insert_resource(std::move(director));
    app.insert_resource(real_capture_source());
    app.add_systems(eng::OnEnter(common::AppState::Playing), eng::systems<prepare_trailer_world>());
    app.add_systems(eng::Update, eng::systems<direct_trailer>().after(player::PlayerSet).run_if(
                                     eng::in_state(common::AppState::Playing)));
    app.add_systems(eng::Last, eng::systems<sync_time_scale>());
}

}  // namespace trailer
