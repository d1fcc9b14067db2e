#include "entry/entry.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "activities/activities.h"
#include "aim_hint/aim_hint.h"
#include "airports/airports.h"
#include "aware/aware.h"
#include "audio/audio.h"
#include "birds/birds.h"
#include "bowling/lane.h"
#include "brawl/brawl.h"
#include "building/building.h"
#include "camera/camera.h"
#include "cannon/cannon.h"
#include "debug/tools.h"
#include "trailer/trailer.h"
#include "careers/careers.h"
#include "chase/chase.h"
#include "chatter/chatter.h"
#include "coaster/coaster.h"
#include "cowrousel/cowrousel.h"
#include "fairlights/fairlights.h"
#include "fireworks/fireworks.h"
#include "halloween/halloween.h"
#include "fun/fun.h"
#include "rides/rides.h"
#include "realities/realities.h"
#include "zipline/zipline.h"
#include "prizewheel/prizewheel.h"
#include "congaline/congaline.h"
#include "happenings/happenings.h"
#include "characters/characters.h"
#include "common/common.h"
#include "conehat/conehat.h"
#include "contracts/contracts.h"
#include "crime/crime.h"
#include "culture/culture.h"
#include "daily/daily.h"
#include "delivery/delivery.h"
#include "desert/desert.h"
#include "difficulty/difficulty.h"
#include "economy/economy.h"
#include "encounters/encounters.h"
#include "effects/effects.h"
#include "events/events.h"
#include "explore/explore.h"
#include "fair/fair.h"
#include "feed/feed.h"
#include "fires/fires.h"
#include "friends/friends.h"
#include "flight/flight.h"
#include "gadgets/gadgets.h"
#include "gallery/gallery.h"
#include "grass/grass.h"
#include "guide/guide.h"
#include "hats/hats.h"
#include "herd/herd.h"
#include "balloons/balloons.h"
#include "bounty/bounty.h"
#include "glider/glider.h"
#include "golf/golf.h"
#include "dunk/dunk.h"
#include "funboard/funboard.h"
#include "kites/kites.h"
#include "trampolines/trampolines.h"
#include "gnomes/gnomes.h"
#include "golden/golden.h"
#include "horizon/road.h"
#include "parking/academy.h"
#include "pastimes/pastimes.h"
#include "cowstack/cowstack.h"
#include "hideseek/hideseek.h"
#include "pets/pets.h"
#include "snails/snails.h"
#include "stargazing/stargazing.h"
#include "garden/garden.h"
#include "fortune/fortune.h"
#include "venues/venues.h"
#include "sandcastles/sandcastles.h"
#include "treasure/treasure.h"
#include "races/trials.h"
#include "soccer/match.h"
#include "spectacle/spectacle.h"
#include "stunts/stunts.h"
#include "heli/heli.h"
#include "hitrun/hitrun.h"
#include "passport/passport.h"
#include "reactions/reactions.h"
#include "records/records.h"
#include "rivals/rivals.h"
#include "homes/homes.h"
#include "hud/hud.h"
#include "industry/industry.h"
#include "infoview/infoview.h"
#include "islets/islets.h"
#include "glass/glass.h"
#include "glitches/glitches.h"
#include "invariants/invariants.h"
#include "juice/juice.h"
#include "landmarks/landmarks.h"
#include "loading/loading.h"
#include "mainland/mainland.h"
#include "mending/mending.h"
#include "menu/menu.h"
#include "nav/nav.h"
#include "newspaper/newspaper.h"
#include "nightlights/nightlights.h"
#include "north/north.h"
#include "woods/woods.h"
#include "npc/npc.h"
#include "pad/pad.h"
#include "moonager/moonager.h"
#include "music/music.h"
#include "park/park.h"
#include "parked/parked.h"
#include "photo/photo.h"
#include "player/player.h"
#include "poi/poi.h"
#include "police/police.h"
#include "postcards/postcards.h"
#include "props/props.h"
#include "roadside/roadside.h"
#include "repairs/repairs.h"
#include "roofs/roofs.h"
#include "save/save.h"
#include "settings/settings.h"
#include "showroom/showroom.h"
#include "secrets/secrets.h"
#include "sightings/sightings.h"
#include "site_search/site_search.h"
#include "sky/sky.h"
#include "snow/snow.h"
#include "spray/spray.h"
#include "status/status.h"
#include "storms/storms.h"
#include "survey/survey.h"
#include "tasks/tasks.h"
#include "trophies/trophies.h"
#include "talk/talk.h"
#include "tanks/tanks.h"
#include "terrain/terrain.h"
#include "thrills/thrills.h"
#include "ui_kit/ui_kit.h"
#include "umbrellas/umbrellas.h"
#include "updates/updates.h"
#include "toys/toys.h"
#include "vehicle_toys/vehicle_toys.h"
#include "vehicles/vehicles.h"
#include "voxel/voxel.h"
#include "window_icon/window_icon.h"
#include "water/water.h"
#include "wardrobe/wardrobe.h"
#include "wet/wet.h"
#include "wind/wind.h"
#include "zerorivazi/zerorivazi.h"
#include "engine/audio.h"
#include "engine/diagnostics.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/os.h"
#include "engine/render.h"
#include "engine/ui.h"
#include "engine/window.h"

namespace entry {
namespace {

constexpr float kMoveEpsilon = 0.00001f;          // times the length unit
constexpr float kTurnEpsilon = 0.0017453292f;     // 0.1 degree, in radians
constexpr eng::Duration kFixedStep{15'625'000};   // 1/64 s
constexpr eng::Duration kFrameCap{50'000'000};    // the game clock's most per frame
constexpr int kPhysicsSubsteps = 4;
constexpr unsigned kAllocatorPools = 2;
// How long the new process of a world switch waits for the old one to save and close.
constexpr std::chrono::milliseconds kWorldSwitchPatience{60'000};

// Whether a component written at `changed` was written after the physics step of `step`.
bool written_after_step(eng::Tick changed, eng::Tick step, eng::Tick now) {
    return step == 0 || eng::tick_is_newer(changed, step - 1, now);
}

}  // namespace

void mark_bodies_for_interpolation(eng::Query<eng::Entity, const eng::RigidBody&, eng::Changed<eng::RigidBody>> bodies,
                                   eng::Commands commands) {
    bodies.each([&](eng::Entity e, const eng::RigidBody& kind) {
        if (kind != eng::RigidBody::Static) commands.entity(e).insert(eng::TransformInterpolation{});
    });
}

void sync_moved_bodies(eng::Res<eng::PhysicsLengthUnit> unit, eng::Res<eng::PhysicsStepTick> step,
                       eng::Query<const eng::GlobalTransform&, eng::Mut<eng::Position>, eng::Mut<eng::Rotation>,
                                  eng::Changed<eng::GlobalTransform>>
                           bodies) {
    const eng::Tick now = bodies.this_run();
    const eng::Tick step_tick = step->tick;
    const float limit = unit->value * kMoveEpsilon;
    bodies.each([&](const eng::GlobalTransform& global, eng::Mut<eng::Position> position, eng::Mut<eng::Rotation> rotation) {
        const eng::Transform t = global.decompose();
        // A position or rotation written directly since the step wins over the transform.
        const bool position_written =
            position.is_changed() && written_after_step(position.last_changed(), step_tick, now) && !position.is_added();
        if (!position_written) {
            const glm::vec3 d = glm::abs(t.translation - position->value);
            if (std::max({d.x, d.y, d.z}) > limit) position.write().value = t.translation;
        }
        const bool rotation_written =
            rotation.is_changed() && written_after_step(rotation.last_changed(), step_tick, now) && !rotation.is_added();
        if (!rotation_written) {
            const float dot = std::min(1.0f, std::abs(glm::dot(t.rotation, rotation->value)));
            if (2.0f * std::acos(dot) > kTurnEpsilon) rotation.write().value = t.rotation;
        }
    });
}

void add_game_physics(eng::App& app) {
    app.add_plugins(eng::PhysicsPlugin{eng::FixedPostUpdate, 1.0f});
    app.insert_resource(eng::SubstepCount{kPhysicsSubsteps});
    app.world().resource_mut<eng::FixedTime>()->timestep = kFixedStep;
    app.insert_resource(eng::PhysicsTransformConfig{true, false, true, true});
    // Room for the bursts that come rarely (a car and its parts let go, a first crash), so the
    // first of them in play asks for no memory.
    app.add_message<eng::Removal<eng::Transform>>(64)
        .add_message<eng::Removal<eng::GlobalTransform>>(64)
        .add_message<eng::Removal<eng::ChildOf>>(64)
        .add_message<eng::Removal<eng::GravityScale>>(64)
        .add_message<eng::Removal<eng::Sleeping>>(64)
        .add_message<eng::CollisionStarted>(32)
        .add_message<eng::CollisionEnded>(32);
    app.add_systems(eng::FixedPostUpdate, eng::systems<sync_moved_bodies>().in_set(eng::PhysicsTransformToPosition));
}

std::optional<save::FolderClaim> claim_saves_folder() {
    save::FolderClaim claim = save::claim_saves_folder(save::context().saves_dir, kWorldSwitchPatience);
    if (!claim.busy) return claim;
    const std::string text = fmt::format(
        "PROJECT: QUILLMOOR is already running on this saves folder ({}). Two copies would save over each "
        "other's island, so this one is bowing out. Close the other one first.",
        save::context().saves_dir.string());
    eng::log_error("[save] {}", text);
    (void)eng::show_error_box("PROJECT: QUILLMOOR™ is already running", text);
    return std::nullopt;
}

void build_game(eng::App& app, const Options& options) {
    // The set-up's jobs run on every core and the software GL draws on as many threads; with a
    // pool per thread the freed set-up memory stays spread over them all (about 130 MiB).
    eng::os::limit_allocator_pools(kAllocatorPools);
    eng::Window window;
    window.title = "PROJECT: QUILLMOOR™";
    window.resolution = options.window_size;
    window.present_mode = eng::PresentMode::AutoVsync;
    app.add_plugins(eng::TransformPlugin{}, eng::InputPlugin{}, eng::WindowPlugin{window}, eng::RenderPlugin{},
                    eng::ui::UiPlugin{}, eng::ui::UiRenderPlugin{},
                    eng::audio::AudioPlugin{.capture = options.capture_audio.has_value(),
                                            .capture_wav = options.capture_audio.value_or(std::filesystem::path{})});

    add_game_physics(app);
    app.add_systems(eng::PostUpdate, eng::systems<mark_bodies_for_interpolation>());
    app.world().resource_mut<eng::VirtualTime>()->max_delta = kFrameCap;
    app.init_state(common::AppState::Loading);
    app.insert_resource(common::DefaultWorldSeed{});
    app.insert_resource(eng::ClearColor{eng::srgb_to_linear(glm::vec4(0.05f, 0.06f, 0.09f, 1.0f))});

    common::add_shared_messages(app);
    // One filing of the island's standing pieces serves every one-time site search after the first.
    app.init_resource<site_search::KeptStanding>();

    // The game's plugins, in their groups; each module's plugin joins its group when it is built.
    app.add_plugins(loading::LoadingPlugin{}, camera::CameraRigPlugin{}, terrain::TerrainPlugin{},
                    sky::SkyPlugin{}, debug::DebugPlugin{}, characters::CharactersPlugin{}, vehicles::VehiclePlugin{},
                    player::PlayerPlugin{}, economy::EconomyPlugin{}, water::WaterPlugin{},
                    juice::JuicePlugin{}, trophies::TrophiesPlugin{}, wardrobe::WardrobePlugin{});
    app.add_plugins(effects::EffectsPlugin{}, audio::GameAudioPlugin{}, tasks::TasksPlugin{},
                    hud::HudPlugin{}, npc::NpcPlugin{}, events::EventsPlugin{},
                    menu::MenuPlugin{}, save::SavePlugin{}, glitches::GlitchesPlugin{}, ui_kit::UiKitPlugin{}, glass::GlassPlugin{});
    app.add_plugins(difficulty::DifficultyPlugin{}, window_icon::WindowIconPlugin{}, storms::StormsPlugin{},
                    zerorivazi::ZerorivaziPlugin{});
    app.add_plugins(passport::PassportPlugin{}, updates::UpdatesPlugin{}, daily::DailyPlugin{}, records::RecordsPlugin{});
    app.add_plugins(settings::SettingsPlugin{}, grass::GrassPlugin{}, moonager::MoonagerPlugin{}, wind::WindPlugin{},
                    fun::FunPlugin{}, photo::PhotoPlugin{}, poi::PoiPlugin{}, landmarks::LandmarksPlugin{});
    app.add_plugins(islets::IsletsPlugin{}, showroom::ShowroomPlugin{}, activities::ActivitiesPlugin{},
                    realities::RealitiesPlugin{}, flight::FlightPlugin{},
                    mainland::MainlandPlugin{}, snow::SnowPlugin{}, north::NorthPlugin{}, woods::WoodsPlugin{});
    app.add_plugins(congaline::CongaLinePlugin{}, happenings::HappeningsPlugin{});
    app.add_plugins(desert::DesertPlugin{}, ui_kit::FullFontPlugin{}, gallery::GalleryPlugin{}, thrills::ThrillsPlugin{},
                    spray::SprayPlugin{}, pad::PadPlugin{});
    app.add_plugins(postcards::PostcardsPlugin{}, nightlights::NightLightsPlugin{}, vehicle_toys::VehicleToysPlugin{},
                    toys::ToysPlugin{});
    app.add_plugins(brawl::BrawlPlugin{}, chase::ChasePlugin{}, herd::HerdPlugin{}, talk::TalkPlugin{},
                    explore::ExplorePlugin{}, secrets::SecretsPlugin{}, sightings::SightingsPlugin{},
                    encounters::EncountersPlugin{});
    app.add_plugins(aim_hint::AimHintPlugin{});
    app.add_plugins(reactions::ReactionsPlugin{}, parked::ParkedPlugin{}, careers::CareersPlugin{}, homes::HomesPlugin{},
                    survey::SurveyPlugin{}, trailer::TrailerPlugin{options.trailer_shots}, status::StatusPlugin{}, invariants::InvariantsPlugin{},
                    conehat::ConeHatPlugin{});
    app.add_plugins(contracts::ContractsPlugin{}, chatter::ChatterPlugin{}, umbrellas::UmbrellaPlugin{},
                    wet::WetPlugin{}, hats::HatsPlugin{});
    app.add_plugins(delivery::DeliveryPlugin{}, industry::IndustryPlugin{});
    app.add_plugins(voxel::VoxelPlugin{}, building::BuildingPlugin{}, roofs::RoofsPlugin{});
    app.add_plugins(repairs::RepairsPlugin{});
    app.add_plugins(culture::CulturePlugin{}, roadside::RoadsidePlugin{}, music::MusicPlugin{}, props::PropsPlugin{});
    app.add_plugins(gadgets::GadgetsPlugin{});
    app.add_plugins(mending::MendingPlugin{}, fires::FiresPlugin{});
    app.add_plugins(nav::NavPlugin{}, park::ParkPlugin{}, hitrun::HitRunPlugin{}, crime::CrimePlugin{}, police::PolicePlugin{},
                    tanks::TanksPlugin{}, aware::AwarePlugin{}, guide::GuidePlugin{},
                    infoview::InfoViewPlugin{});
    app.add_plugins(airports::AirportsPlugin{}, heli::HeliPlugin{});
    app.add_plugins(cannon::CannonPlugin{}, bounty::BountyPlugin{}, rivals::RivalsPlugin{}, balloons::BalloonsPlugin{},
                    birds::BirdsPlugin{}, glider::GliderPlugin{}, zipline::ZiplinePlugin{}, rides::RidesPlugin{});
    app.add_plugins(feed::FeedPlugin{}, newspaper::NewspaperPlugin{}, friends::FriendsPlugin{});
    app.add_plugins(coaster::CoasterPlugin{}, fair::FairPlugin{}, cowrousel::CowrouselPlugin{},
                    prizewheel::PrizeWheelPlugin{}, fairlights::FairLightsPlugin{});
    app.add_plugins(halloween::HalloweenPlugin{options.date}, fireworks::FireworksPlugin{});
    app.add_plugins(golf::GolfPlugin{}, races::RacesPlugin{}, spectacle::SpectaclePlugin{}, soccer::SoccerPlugin{}, bowling::BowlingPlugin{},
                    parking::ParkingPlugin{}, horizon::HorizonPlugin{}, stunts::StuntsPlugin{});
    app.add_plugins(gnomes::GnomesPlugin{}, golden::GoldenPlugin{}, treasure::TreasurePlugin{},
                    sandcastles::SandcastlesPlugin{}, pastimes::PastimesPlugin{});
    app.add_plugins(snails::SnailsPlugin{}, hideseek::HideSeekPlugin{}, cowstack::CowStackPlugin{}, pets::PetsPlugin{},
                    stargazing::StargazingPlugin{});
    app.add_plugins(venues::VenuesPlugin{}, garden::GardenPlugin{}, fortune::FortunePlugin{});
    app.add_plugins(dunk::DunkPlugin{}, trampolines::TrampolinesPlugin{}, kites::KitesPlugin{},
                    funboard::FunboardPlugin{});

    app.add_systems(eng::Update, eng::systems<common::tick_lifetimes>());
    run_side_by_side(app, true);
}

std::vector<eng::ScheduleLabel> side_by_side_passes() {
    return {eng::First,           eng::PreUpdate,  eng::StateTransition, eng::FixedFirst,
            eng::FixedPreUpdate,  eng::FixedUpdate, eng::FixedPostUpdate, eng::FixedLast,
            eng::Update,          eng::PostUpdate, eng::Last};
}

void run_side_by_side(eng::App& app, bool on) {
    for (const eng::ScheduleLabel& label : side_by_side_passes()) app.schedules().get_or_create(label).set_parallel(on);
}

}  // namespace entry
