// The newspaper's systems: printing at 06:00, moving the page, and the radio's newsflashes.
#include <cmath>

#include <fmt/format.h>

#include "audio/audio_settings.h"
#include "engine/transform.h"
#include "newspaper/newspaper.h"
#include "player_state/player_state.h"
#include "settings_values/settings_values.h"
#include "sky/sky.h"
#include "status/status.h"

namespace newspaper {
namespace {

namespace ui = eng::ui;

constexpr float kNewsflashGap = 40.0f;
constexpr float kWitnessMetres = 80.0f;
constexpr float kPageStepCap = 0.05f;

void print_edition(eng::Commands commands, eng::Res<sky::TimeOfDay> clock, std::optional<eng::Res<sky::Weather>> weather,
                   eng::Res<economy::Stats> stats, std::optional<eng::Res<chatter::Overheard>> overheard,
                   eng::ResMut<Paper> paper, eng::MessageWriter<common::PlaySfx> sounds,
                   eng::Query<eng::Entity, eng::With<PaperCard>> shown) {
    const float t = clock->time;
    if (!paper->snapshot) {
        paper->snapshot = snapshot_of(*stats);
        paper->time_seen = t;
        return;
    }
    const float before = paper->time_seen;
    paper->time_seen = t;
    if (!morning_passed(before, t) && !paper->requested) return;

    paper->requested = false;
    const Snapshot old = *paper->snapshot;
    paper->snapshot = snapshot_of(*stats);
    const std::uint32_t edition = ++paper->edition;
    shown.each([&](eng::Entity e) { commands.entity(e).despawn(); });

    std::optional<HeadlineCandidate> fame;
    if (std::optional<status::Headline> h = status::fame_headline(old.fame, old.standing, *stats))
        fame = HeadlineCandidate{h->weight, std::move(h->text)};
    const std::vector<HeadlineCandidate> list =
        headline_candidates(old, *paper->snapshot, status::fame_title(*stats), fame);
    const std::uint32_t h = edition_mix(edition, stats->crashes);
    const PageWeather sky_now = weather ? PageWeather{(*weather)->rain, (*weather)->fog} : PageWeather{};
    const chatter::Overheard none;
    spawn_front_page(commands, page_text(headline_of(list, h), list, edition, sky_now,
                                         overheard ? **overheard : none, h));
    sounds.write(common::PlaySfx{std::nullopt, 1.0f, 1.3f, common::Sfx::Whoosh});
}

void animate_front_page(eng::Commands commands, eng::Res<eng::RealTime> time,
                        eng::Query<eng::Entity, PaperCard&, const eng::Children&> roots,
                        eng::Query<ui::UiTransform&> pages, std::optional<eng::Res<settings::Settings>> settings) {
    const float dt = std::min(time->delta_secs(), kPageStepCap);
    const bool reduced = settings && (*settings)->reduced_motion;
    roots.each([&](eng::Entity root, PaperCard& card, const eng::Children& kids) {
        card.age += dt;
        if (kids.list.empty()) return;
        ui::UiTransform* page = pages.get(kids.list.front());
        if (!page) return;
        const PagePose pose = page_pose(card.age, reduced, page->scale.x);
        page->scale = glm::vec2(pose.scale);
        page->rotation = glm::radians(pose.degrees);
        page->x = ui::Zero;
        page->y = ui::Val::px(pose.drop_px);
        if (pose.gone) commands.entity(root).despawn();
    });
}

struct NewsDesk {
    float timer = 0.0f;
    std::optional<NewsCounters> seen;
};

void radio_newsflash(eng::Res<eng::Time> time, std::optional<eng::Res<audio::AudioSettings>> radio,
                     eng::Res<economy::Stats> stats, std::optional<eng::ResMut<chatter::ChatterState>> chatter_state,
                     eng::MessageReader<common::GameEvent> events, eng::Res<player::PlayerState> player,
                     eng::Query<const eng::GlobalTransform&> places, eng::MessageWriter<common::Notify> notices,
                     eng::Local<NewsDesk> desk) {
    desk->timer -= time->delta_secs();
    const NewsCounters now = news_counters(*stats);
    std::optional<std::string_view> line;
    if (desk->seen) line = counter_news(*desk->seen, now);
    desk->seen = now;

    std::optional<glm::vec3> player_at;
    const std::optional<eng::Entity> controlled = player->vehicle ? player->vehicle : player->body;
    if (controlled)
        if (const eng::GlobalTransform* g = places.get(*controlled)) player_at = g->translation();

    std::optional<chatter::Deed> witnessed;
    for (const common::GameEvent& event : events.read()) {
        if (line || witnessed) continue;  // read the rest unseen
        if (player_at)
            if (const std::optional<chatter::DeedAt> deed = chatter::deed_phrase_set(event);
                deed && witnessable(deed->deed) && glm::distance(deed->at, *player_at) < kWitnessMetres) {
                witnessed = deed->deed;
                continue;
            }
        line = fixed_news(event);
    }
    if (!line && !witnessed) return;
    if (desk->timer > 0.0f) return;
    if (!radio || !(*radio)->radio_on) return;

    const Station station = station_of((*radio)->radio_station);
    std::string said;
    if (witnessed) {
        if (!chatter_state) return;
        chatter::ChatterState& state = **chatter_state;
        state.deed = chatter::code(*witnessed);
        const std::optional<std::string> host =
            chatter::generate_line(state, 0, chatter::code(chatter::Topic::NewsFlash), station.culture);
        if (!host) return;
        said = *host;
    } else {
        said = std::string(*line);
    }
    desk->timer = kNewsflashGap;
    notices.write(common::Notify{fmt::format("{} NEWSFLASH: {}", station.name, said), 2});
}

}  // namespace

void NewspaperPlugin::build(eng::App& app) const {
    app.init_resource<Paper>();
    app.add_systems(eng::Update, eng::systems<print_edition, animate_front_page, radio_newsflash>().run_if(
                                     eng::in_state(common::AppState::Playing)));
}

}  // namespace newspaper
