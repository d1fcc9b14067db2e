#include <algorithm>
#include <cctype>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "chatter/chatter.h"
#include "coaster/coaster.h"
#include "common/common.h"
#include "cowrousel/cowrousel.h"
#include "desert/desert.h"
#include "economy/economy.h"
#include "engine/os.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "feedback/feedback.h"
#include "fires/fires.h"
#include "garden/garden.h"
#include "gnomes/gnomes.h"
#include "kites/kites.h"
#include "landmark_sites/landmark_sites.h"
#include "menu_widgets/menu_widgets.h"
#include "npc/traffic.h"
#include "pets/pets.h"
#include "player_state/player_state.h"
#include "postcards/postcards.h"
#include "props/props.h"
#include "sandcastles/sandcastles.h"
#include "settings_values/settings_values.h"
#include "sky/sky.h"
#include "snow/snow.h"
#include "storms/storms.h"
#include "ui_kit/ui_kit.h"
#include "vehicles/vehicle.h"
#include "zerorivazi/zerorivazi.h"

namespace zerorivazi {
namespace {

namespace ui = eng::ui;

constexpr std::uint8_t kPostCommentTopic = static_cast<std::uint8_t>(chatter::Topic::PostComment);
constexpr glm::vec4 kGold{1.0f, 0.83f, 0.26f, 1.0f};
constexpr glm::vec4 kPink{1.0f, 0.42f, 0.7f, 1.0f};
constexpr glm::vec4 kPale{0.97f, 0.97f, 1.0f, 1.0f};
constexpr glm::vec4 kMuted{0.9f, 0.92f, 1.0f, 0.72f};
constexpr glm::vec4 kGreen{0.32f, 0.93f, 0.64f, 1.0f};
constexpr glm::vec4 kBlue{0.38f, 0.82f, 1.0f, 1.0f};
constexpr float kMaxCardStep = 0.05f;
constexpr float kMaxTimerStep = 0.1f;

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::optional<eng::Picture> read_picture(const std::filesystem::path& path) {
    const eng::Expected<std::string> bytes = eng::os::read_file(path);
    if (!bytes) return std::nullopt;
    eng::Expected<eng::Picture> picture =
        eng::decode_png(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    if (!picture) return std::nullopt;
    return std::move(*picture);
}

void load_posts(eng::ResMut<Profile> profile, eng::ResMut<eng::Assets<eng::Image>> images,
                eng::Res<economy::Stats> stats) {
    if (profile.read().loaded) return;
    Profile& p = *profile;
    p.loaded = true;
    (void)adopt_shared_posts(stats->dg_posts);
    const eng::Expected<std::string> text = eng::os::read_file(posts_dir() / "posts.txt");
    if (!text) return;
    std::string_view rest = *text;
    std::size_t lines = 0;
    while (!rest.empty() && lines < kMaxPosts) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        ++lines;
        std::optional<ProfilePost> post = parse_post_line(line);
        if (!post) continue;
        if (const std::optional<eng::Picture> picture = read_picture(post_picture_path(post->number)))
            post->picture = images->add(eng::to_gpu_image(*picture));
        p.posts.push_back(std::move(*post));
    }
}

// The storm as the photo sees it: a rainbow shows once it is up (a due one has no time left yet)
// and is as strong as its fade.
postcards::SceneStorm scene_storm(const storms::Storm& storm) {
    postcards::SceneStorm out;
    out.clock = storm.clock;
    out.last_strike = storm.last_strike;
    if (storm.rainbow && storm.rainbow->left >= 0.0f) {
        out.rainbow_state = 1;
        out.rainbow_strength = storms::rainbow_fade(storm.rainbow->left);
        out.rainbow_centre = storm.rainbow->centre;
        out.rainbow_radius = storm.rainbow->radius;
    }
    return out;
}

// The kite is up from launch to landing; its position comes with its first flown frame.
postcards::SceneKite scene_kite(const kites::Kite& kite) {
    postcards::SceneKite out;
    out.flying = kite.flying.has_value() && kite.kite_pos.has_value();
    if (kite.kite_pos) out.position = *kite.kite_pos;
    return out;
}

std::vector<postcards::SceneSandcastle> scene_sandcastles(const sandcastles::Sandcastles& beach) {
    std::vector<postcards::SceneSandcastle> out;
    out.reserve(beach.castles.size());
    for (const sandcastles::Castle& c : beach.castles) out.push_back({c.position, c.stage});
    return out;
}

// A bed's crop size is its growth stage, 4 once ripe.
std::vector<postcards::ScenePlot> scene_plots(const garden::Garden& garden) {
    std::vector<postcards::ScenePlot> out;
    out.reserve(garden.beds.size());
    for (const garden::Bed& b : garden.beds)
        out.push_back({b.position, static_cast<std::uint8_t>(b.plant ? 1 : 0),
                       static_cast<std::uint8_t>(b.plant ? b.plant->stage : 0)});
    return out;
}

struct Attractions {
    std::optional<eng::Res<kites::Kite>> kite;
    std::optional<eng::Res<coaster::Coaster>> coaster;
    std::optional<eng::Res<cowrousel::Cowrousel>> carousel;
    std::optional<eng::Res<sandcastles::Sandcastles>> sandcastles;
    std::optional<eng::Res<garden::Garden>> garden;
};

void add_attractions(postcards::PhotoScene& scene, const Attractions& a) {
    if (a.kite) scene.kite = scene_kite(**a.kite);
    // The coaster counts once its circuit is built.
    if (a.coaster && (*a.coaster)->track) scene.coaster = postcards::SceneCoaster{(*a.coaster)->track->points,
                                                                                 (*a.coaster)->ride_state};
    if (a.carousel) {
        const std::optional<glm::vec3>& at = (*a.carousel)->position;
        scene.carousel = postcards::SceneCarousel{at.has_value(), at.value_or(glm::vec3(0.0f))};
    }
    if (a.sandcastles) scene.sandcastles = scene_sandcastles(**a.sandcastles);
    if (a.garden) scene.plots = scene_plots(**a.garden);
}

void judge_photo(eng::MessageReader<postcards::PhotoTaken> photos, eng::ResMut<Zerorivazi> app,
                 eng::ResMut<economy::Stats> stats, std::optional<eng::ResMut<chatter::ChatterState>> chatter,
                 std::optional<eng::Res<player::PlayerState>> player,
                 std::optional<eng::Res<settings::Settings>> settings, std::optional<eng::Res<sky::TimeOfDay>> clock,
                 std::optional<eng::Res<sky::Weather>> weather,
                 std::optional<eng::Res<worldgen::IslandLayout>> layout,
                 std::optional<eng::Res<landmarks::LandmarkSites>> sites,
                 std::optional<eng::Res<storms::Storm>> storm, std::optional<eng::Res<snow::Snowfall>> snowfall,
                 std::optional<eng::Res<desert::ArchSite>> arch, std::optional<eng::Res<kites::Kite>> kite,
                 std::optional<eng::Res<coaster::Coaster>> coaster,
                 std::optional<eng::Res<cowrousel::Cowrousel>> carousel,
                 std::optional<eng::Res<sandcastles::Sandcastles>> sandcastles,
                 std::optional<eng::Res<garden::Garden>> garden,
                 eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                 eng::Query<const eng::GlobalTransform&> bodies,
                 eng::Query<const eng::GlobalTransform&, eng::With<props::Cow>> cows,
                 eng::Query<const eng::GlobalTransform&, eng::With<npc::Pedestrian>> walkers,
                 eng::Query<const eng::GlobalTransform&, eng::With<pets::Pet>> pets,
                 eng::Query<const eng::GlobalTransform&, eng::With<gnomes::Gnome>> gnomes,
                 eng::Query<const eng::GlobalTransform&, eng::With<fires::Burning>> fires,
                 eng::Query<const vehicles::Vehicle&, const eng::GlobalTransform&, const eng::LinearVelocity*> cars) {
    if (photos.is_empty()) return;
    photos.clear();
    const eng::GlobalTransform* camera = cameras.single();
    if (!camera) return;

    postcards::PhotoScene scene;
    scene.camera = camera->translation();
    scene.forward = camera->forward();
    if (player) {
        const std::optional<eng::Entity> mine = (*player)->vehicle ? (*player)->vehicle : (*player)->body;
        if (mine)
            if (const eng::GlobalTransform* at = bodies.get(*mine)) scene.controlled = at->translation();
    }
    if (settings) scene.look = (*settings)->look;
    if (clock) scene.time_of_day = (*clock)->time;
    if (weather) {
        scene.rain = (*weather)->rain;
        scene.fog = (*weather)->fog;
    }
    if (layout) scene.layout = &**layout;
    if (sites)
        for (const landmarks::LandmarkSite& s : (*sites)->sites)
            scene.sites.push_back({s.position, static_cast<std::uint8_t>(s.kind)});
    for (const eng::GlobalTransform& c : cows) scene.cows.push_back(c.translation());
    for (const eng::GlobalTransform& w : walkers) scene.walkers.push_back(w.translation());
    for (const eng::GlobalTransform& p : pets) scene.pets.push_back(p.translation());
    for (const eng::GlobalTransform& g : gnomes) scene.gnomes.push_back(g.translation());
    for (const eng::GlobalTransform& f : fires) scene.fires.push_back(f.translation());
    cars.each([&](const vehicles::Vehicle& v, const eng::GlobalTransform& at, const eng::LinearVelocity* velocity) {
        scene.vehicles.push_back({at.translation(), velocity ? velocity->value : glm::vec3(0.0f), v.throttle,
                                  v.grounded_wheels, static_cast<std::uint8_t>(v.kind)});
    });
    if (storm) scene.storm = scene_storm(**storm);
    if (snowfall) scene.aurora = (*snowfall)->aurora;
    if (arch) scene.arch = (*arch)->centre;
    add_attractions(scene, {kite, coaster, carousel, sandcastles, garden});

    const CommentSource say = [&](std::uint8_t kind, std::uint8_t culture) -> std::optional<std::string> {
        if (!chatter) return std::nullopt;
        return chatter::generate_line(**chatter, kind, kPostCommentTopic, culture);
    };
    Judgement j = judge(scene, *app, stats.read(), todays_theme(), say);
    record(std::move(j), *app, *stats);
}

eng::Entity spawn_text(eng::Commands& commands, eng::Entity parent, std::string text, float size, glm::vec4 colour) {
    return std::apply(
        [&](auto&&... parts) {
            return commands.spawn(std::move(parts)..., menu::text_shadow(), eng::ChildOf{parent}).id();
        },
        menu::text_bundle(std::move(text), size, colour));
}

ui::Node row(float gap) {
    ui::Node n;
    n.flex_direction = ui::FlexDirection::Row;
    n.align_items = ui::AlignItems::Center;
    n.column_gap = ui::Val::px(gap);
    return n;
}

}  // namespace

void build_post_card(eng::Commands& commands, eng::Entity card, const Card& post, std::uint32_t likes,
                     std::uint32_t new_followers, std::uint32_t followers, bool themed, std::size_t theme) {
    const eng::Entity head = commands.spawn(row(8.0f), eng::ChildOf{card}).id();
    spawn_text(commands, head, "ZERORIVAZI", 16.0f, kPink);
    spawn_text(commands, head, "@you", 12.0f, kMuted);
    spawn_text(commands, card, post.caption, 13.0f, kPale);
    if (themed) {
        spawn_text(commands, card,
                   fmt::format("TODAY'S THEME: {}! (x3)", upper(THEMES[theme % THEMES.size()].description)), 12.0f,
                   kGold);
    }
    const eng::Entity counts = commands.spawn(row(12.0f), eng::ChildOf{card}).id();
    spawn_text(commands, counts, fmt::format("{} LIKES", likes), 15.0f, likes_colour(likes));
    spawn_text(commands, counts, fmt::format("+{} followers ({})", new_followers, followers), 12.0f, kGreen);
    for (const Comment& c : post.comments) {
        ui::Node column;
        column.flex_direction = ui::FlexDirection::Column;
        const eng::Entity box = commands.spawn(column, eng::ChildOf{card}).id();
        spawn_text(commands, box, c.handle, 11.0f, kBlue);
        spawn_text(commands, box, c.line, 11.0f, kMuted);
    }
}

namespace {

void publish_post(eng::Res<eng::Time> time, eng::ResMut<Zerorivazi> app, eng::ResMut<Profile> profile,
                  eng::ResMut<economy::Stats> stats, eng::ResMut<eng::Assets<eng::Image>> images,
                  eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<economy::Earn> earnings,
                  eng::MessageWriter<common::PlaySfx> sounds, eng::Query<eng::Entity, eng::With<PostCard>> cards,
                  eng::Commands commands) {
    if (!app.read().pending_card) return;
    Zerorivazi& z = *app;
    z.card_timer -= std::min(time->delta_secs(), kMaxTimerStep);
    if (z.card_timer > 0.0f) return;
    const Card card = std::move(*z.pending_card);
    z.pending_card.reset();
    const std::uint32_t number = stats.read().dg_posts;

    Profile& p = *profile;
    ProfilePost post{card.caption, std::nullopt, z.likes, number};
    if (!p.frames.empty()) {
        const std::shared_ptr<const eng::Picture> frame = std::move(p.frames.back());
        p.frames.clear();
        if (frame && !frame->empty()) {
            const PostPicture made = post_picture(*frame);
            (void)eng::os::create_dirs(posts_dir());
            if (!made.png.empty()) {
                (void)eng::os::write_file_atomic(
                    post_picture_path(number),
                    std::string_view(reinterpret_cast<const char*>(made.png.data()), made.png.size()));
            }
            post.picture = images->add(eng::to_gpu_image(made.picture));
        }
    }
    p.posts.insert(p.posts.begin(), std::move(post));
    while (p.posts.size() > kMaxPosts) {
        std::error_code ec;
        std::filesystem::remove(post_picture_path(p.posts.back().number), ec);
        p.posts.pop_back();
    }
    std::string text;
    for (const std::string& line : post_lines(p.posts)) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    (void)eng::os::create_dirs(posts_dir());
    (void)eng::os::write_file_atomic(posts_dir() / "posts.txt", text);

    const std::uint32_t old = stats.read().followers;
    const std::uint32_t now =
        z.new_followers > std::numeric_limits<std::uint32_t>::max() - old ? std::numeric_limits<std::uint32_t>::max()
                                                                             : old + z.new_followers;
    stats->followers = now;
    for (const Sponsor& s : sponsors_crossed(old, now)) {
        stamps.write({fmt::format("{} FOLLOWERS! SPONSORED BY {}", s.threshold, s.name), kGold});
        economy::Earn pay;
        pay.reason = "ZERORIVAZI SPONSOR";
        pay.amount = s.payment;
        earnings.write(std::move(pay));
    }
    sounds.write({std::nullopt, 1.0f, 1.5f, common::Sfx::Pop});

    for (const eng::Entity old_card : cards) commands.entity(old_card).despawn();

    ui::Node node;
    node.position_type = ui::PositionType::Absolute;
    node.left = ui::Val::px(18.0f);
    node.top = ui::Val::px(250.0f);
    node.width = ui::Val::px(330.0f);
    node.padding = ui::UiRect::all(ui::Val::px(12.0f));
    node.flex_direction = ui::FlexDirection::Column;
    node.row_gap = ui::Val::px(6.0f);
    const eng::Entity root = std::apply(
        [&](auto&&... parts) {
            return commands
                .spawn(std::move(parts)..., PostCard{}, ui::UiTransform{ui::Val::px(-380.0f), ui::Val::px(0.0f)},
                       ui::GlobalZIndex{26}, ui::Pickable::ignore(), common::HudPiece{})
                .id();
        },
        ui_kit::glass_panel(node, 16.0f, 0));
    build_post_card(commands, root, card, z.likes, z.new_followers, now, z.themed, todays_theme());
}

void animate_post_card(eng::Res<eng::RealTime> time, eng::Query<eng::Entity, PostCard&, ui::UiTransform&> cards,
                       eng::Commands commands) {
    const float dt = std::min(time->delta_secs(), kMaxCardStep);
    cards.each([&](eng::Entity e, PostCard& card, ui::UiTransform& transform) {
        card.elapsed += dt;
        transform.x = ui::Val::px(card_offset(card.elapsed));
        if (card.elapsed > 7.5f) commands.entity(e).despawn();
    });
}

}  // namespace

void ZerorivaziPlugin::build(eng::App& app) const {
    app.init_resource<Zerorivazi>()
        .init_resource<Profile>()
        .add_systems(eng::Update, eng::systems<load_posts, judge_photo, publish_post, animate_post_card>()
                                      .chain()
                                      .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace zerorivazi
