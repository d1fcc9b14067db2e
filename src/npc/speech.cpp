// Speech: `Say` requests resolved into sentences, voiced, counted and shown in bubbles.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "economy/economy.h"
#include "engine/log.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "engine/unicode.h"
#include "npc/npc.h"
#include "npc/speech.h"
#include "sky/sky.h"
#include "worldgen/worldgen.h"

namespace npc {
namespace {

namespace ui = eng::ui;
using chatter::SpeakerKind;
using chatter::Topic;

constexpr float kHearing = 48.0f;      // farther requests are dropped
constexpr float kOverhearing = 22.0f;  // nearer generated lines are counted and kept
constexpr float kVoiceReach = 30.0f;
constexpr float kVoiceGap = 0.22f;
constexpr float kSpeechTownReach = 260.0f;
constexpr float kSamePlainAnybody = 8.0f;
constexpr float kSamePlainSpeaker = 30.0f;
constexpr std::size_t kPlainSpeakersKept = 600;
constexpr float kWitnessRecall = 60.0f;  // a witness brings a deed up only after this long

constexpr glm::vec3 kWhite{1.0f, 1.0f, 1.0f};
constexpr glm::vec3 kPaleRed{1.0f, 0.86f, 0.85f};
constexpr glm::vec3 kPaleLavender{0.93f, 0.9f, 1.0f};
constexpr glm::vec3 kPaleYellow{1.0f, 0.97f, 0.8f};
constexpr glm::vec3 kPaleBlue{0.85f, 0.92f, 1.0f};
constexpr glm::vec3 kPaleOrange{1.0f, 0.9f, 0.8f};
constexpr glm::vec3 kPalePink{1.0f, 0.92f, 0.97f};
constexpr glm::vec3 kPaleGreen{0.9f, 0.96f, 0.9f};

struct Reference {
    std::uint8_t kind;
    std::uint8_t topic;
};

// The topic a reference ends up asking for, given who says it.
std::uint8_t adjust_topic(chatter::ChatterState& s, std::uint64_t speaker, std::uint8_t kind, std::uint8_t topic) {
    const auto witness = s.witnesses.find(speaker);
    const bool witnessed = witness != s.witnesses.end();
    const auto t = static_cast<Topic>(topic);
    if (witnessed && (t == Topic::Idle || t == Topic::SmallTalk || t == Topic::Greet || t == Topic::YourRide) &&
        s.now - witness->second.time > kWitnessRecall && chatter::draw_chance(s) < 0.45f) {
        s.witnesses.erase(witness);
        return chatter::code(Topic::Remember);
    }
    const auto k = static_cast<SpeakerKind>(kind);
    if (t == Topic::Aboard && (k == SpeakerKind::Passenger || k == SpeakerKind::Hitchhiker)) {
        if (s.ride && chatter::draw_chance(s) < 0.35f) return chatter::code(Topic::RideAboard);
        return topic;
    }
    if (t == Topic::Idle && !s.look_words.empty() && chatter::draw_chance(s) < 0.2f)
        return chatter::code(Topic::YourLook);
    if (t == Topic::Natter && witnessed && chatter::draw_chance(s) < 0.5f) return chatter::code(Topic::Rumour);
    if (t == Topic::Reply && s.rumour_reply_deed != chatter::kNoDeed && s.now < s.rumour_reply_until) {
        s.deed = s.rumour_reply_deed;
        return chatter::code(Topic::RumourReply);
    }
    return topic;
}

std::optional<Speech> resolve_references(chatter::ChatterState& s, std::string_view text, std::uint64_t speaker,
                                         std::uint8_t culture) {
    if (const auto w = s.witnesses.find(speaker); w != s.witnesses.end())
        s.deed = w->second.deed;
    else
        s.deed = s.deeds.empty() ? chatter::kNoDeed : s.deeds.back().deed;

    Speech out;
    while (!text.empty()) {
        const std::optional<eng::unicode::Decoded> d = eng::unicode::decode(text);
        const std::size_t length = d ? d->length : 1;
        if (!d || d->c != chatter::kRefMark) {
            out.sentence += text.substr(0, length);
            text.remove_prefix(length);
            continue;
        }
        text.remove_prefix(length);
        const std::optional<eng::unicode::Decoded> c1 = eng::unicode::decode(text);
        if (!c1) continue;
        text.remove_prefix(c1->length);
        const std::optional<eng::unicode::Decoded> c2 = eng::unicode::decode(text);
        if (!c2) continue;
        text.remove_prefix(c2->length);
        if (c1->c < chatter::kRefKind || c1->c > chatter::kRefKind + 0x27 || c2->c < chatter::kRefTopic ||
            c2->c - chatter::kRefTopic >= chatter::kTopicCount)
            continue;
        const Reference ref{static_cast<std::uint8_t>(c1->c - chatter::kRefKind),
                            static_cast<std::uint8_t>(c2->c - chatter::kRefTopic)};
        const std::uint8_t topic = adjust_topic(s, speaker, ref.kind, ref.topic);
        std::optional<std::string> line = chatter::generate_line(s, ref.kind, topic, culture);
        if (!line) return std::nullopt;
        out.sentence += *line;
        if (topic == chatter::code(Topic::Rumour) && s.deed != chatter::kNoDeed) {
            s.rumour_reply_until = s.now + 7.0f;
            s.rumour_reply_deed = s.deed;
        }
        out.kind = ref.kind;
        out.topic = topic;
    }
    s.last_plain_by_speaker[speaker] = {chatter::line_hash(out.sentence), s.now};
    return out;
}

std::optional<Speech> resolve_plain(chatter::ChatterState& s, std::string_view text, std::uint64_t speaker) {
    const std::uint64_t hash = chatter::line_hash(text);
    if (s.last_plain_valid && s.last_plain_hash == hash && s.now - s.last_plain_at < kSamePlainAnybody)
        return std::nullopt;
    if (const auto said = s.last_plain_by_speaker.find(speaker); said != s.last_plain_by_speaker.end() &&
                                                                 said->second.hash == hash &&
                                                                 s.now - said->second.time < kSamePlainSpeaker)
        return std::nullopt;
    s.last_plain_valid = true;
    s.last_plain_hash = hash;
    s.last_plain_at = s.now;
    s.last_plain_by_speaker[speaker] = {hash, s.now};
    if (s.last_plain_by_speaker.size() > kPlainSpeakersKept)
        std::erase_if(s.last_plain_by_speaker, [&](const auto& e) { return s.now - e.second.time >= 60.0f; });
    chatter::record_hash(s, hash);
    return Speech{std::string(text), kPlainText, 0};
}

bool in_topics(std::uint8_t topic, std::initializer_list<Topic> topics) {
    return std::any_of(topics.begin(), topics.end(), [&](Topic t) { return chatter::code(t) == topic; });
}

struct Town {
    std::uint8_t culture = 0;
    const std::string* name = nullptr;
};

Town town_at(const worldgen::IslandLayout* layout, glm::vec3 at) {
    if (!layout) return {};
    const std::optional<worldgen::TownDistance> near = worldgen::nearest_town(*layout, at.x, at.z);
    if (!near || !(near->distance <= kSpeechTownReach)) return {};
    const worldgen::Town& t = layout->towns[near->town];
    return {t.culture, &t.name};
}

bool has_lower_case(std::string_view text) {
    while (!text.empty()) {
        const std::optional<eng::unicode::Decoded> d = eng::unicode::decode(text);
        if (!d) {
            text.remove_prefix(1);
            continue;
        }
        if (eng::unicode::is_lower_case_letter(d->c)) return true;
        text.remove_prefix(d->length);
    }
    return false;
}

void spawn_bubble(eng::Commands& commands, eng::Entity layer, eng::Entity speaker, const Speech& speech, float height,
                  glm::vec3 tint, std::vector<SpokenBubble>& spawned) {
    ui::Node node;
    node.position_type = ui::PositionType::Absolute;
    node.max_width = ui::Val::px(260.0f);
    node.padding = ui::UiRect::axes(ui::Val::px(8.0f), ui::Val::px(4.0f));
    const eng::Entity bubble =
        commands
            .spawn(Bubble{speaker, 0.0f, height, bubble_lifetime(speech.sentence), 0.0f}, node,
                   ui::BackgroundColor{glm::vec4(tint, 0.92f)}, ui::BorderRadius::all(ui::Val::px(6.0f)),
                   ui::UiTransform{}, eng::Visibility{eng::Visibility::Hidden}, ui::ZIndex{0}, eng::ChildOf{layer})
            .id();
    bubble_children(commands, bubble, speech.sentence, tint);
    spawned.push_back({speaker, bubble});
}

void overhear(const Speech& speech, const std::string* town, chatter::ChatterState& s,
              const std::vector<chatter::Catchphrase>& catchphrases, chatter::Overheard& overheard,
              economy::Stats& stats, eng::MessageWriter<common::Notify>& notices) {
    stats.overheard += 1u;
    if (speech.topic == chatter::code(Topic::Reply)) stats.conversations += 1u;
    const std::string_view label = chatter::kind_label(speech.kind);
    chatter::push_overheard(overheard.lines, speech.sentence,
                            town ? fmt::format("{}, in {}", label, *town) : std::string(label));
    const auto [known, identity] = chatter::catchphrase_identity(s.catchphrase_ids, speech.sentence);
    if (!known || std::find(stats.catchphrases.begin(), stats.catchphrases.end(), identity) != stats.catchphrases.end())
        return;
    stats.catchphrases.push_back(identity);
    const auto own = std::find_if(catchphrases.begin(), catchphrases.end(),
                                  [&](const chatter::Catchphrase& c) { return c.identity == identity; });
    const std::string_view text = own != catchphrases.end() ? own->text : std::string_view(speech.sentence);
    notices.write(common::Notify{fmt::format("New catchphrase: \"{}\" ({}). {} of {} in the Journal.", text, label,
                                             stats.catchphrases.size(), catchphrases.size()),
                                 2});
}

}  // namespace

float bubble_lifetime(std::string_view sentence) {
    return std::clamp(1.6f + 0.055f * static_cast<float>(sentence.size()), 3.2f, 8.0f);
}

glm::vec3 bubble_tint(std::uint8_t kind, std::uint8_t topic) {
    if (kind == kPlainText) return kWhite;
    const auto k = static_cast<SpeakerKind>(kind);
    const auto by_kind = [&]() -> std::optional<glm::vec3> {
        if (k == SpeakerKind::Cop) return kPaleBlue;
        if (k == SpeakerKind::Firefighter) return kPaleOrange;
        if (kind >= chatter::kNamedFolk) return kPalePink;
        return std::nullopt;
    };
    const bool angry =
        in_topics(topic, {Topic::Complain, Topic::Honk, Topic::HonkBack, Topic::Insurance, Topic::RageStart,
                          Topic::RageRandom, Topic::RageChase, Topic::RageRam, Topic::RageOut, Topic::Threat,
                          Topic::Pretext, Topic::PutEmUp, Topic::OutOfCar, Topic::Taunt, Topic::CarPound});
    const bool scared = in_topics(topic, {Topic::Hurt, Topic::Flee, Topic::Dodge, Topic::SawHitRun, Topic::CallCops,
                                          Topic::Robbed, Topic::Ow, Topic::Down, Topic::Bumpy});
    const bool glad = in_topics(topic, {Topic::Thanks, Topic::Cheer, Topic::Selfie, Topic::FireOut, Topic::Busk,
                                        Topic::Tip, Topic::Sell, Topic::Arrived, Topic::Party});
    if (const std::optional<glm::vec3> own = by_kind()) return *own;
    if (angry) return kPaleRed;
    if (scared) return kPaleLavender;
    if (glad) return kPaleYellow;
    if (k == SpeakerKind::HitRun || k == SpeakerKind::Crook || k == SpeakerKind::Mugger || k == SpeakerKind::Getaway)
        return kPaleGreen;
    return kWhite;
}

float voice_pitch(eng::Entity speaker, std::uint8_t kind) {
    const std::uint32_t u = speaker.index;
    const std::uint32_t v = (u ^ (u >> 16) ^ 0xB0Bu) * 0x7FEB352Du;
    const std::uint32_t w = (v ^ (v >> 15)) * 0x846CA68Bu;
    const std::uint32_t x = w ^ (w >> 16);
    const float pitch = static_cast<float>(x % 1000u) * 0.00036f + 0.88f;
    switch (static_cast<SpeakerKind>(kind)) {
        case SpeakerKind::Elder: return 0.8f;
        case SpeakerKind::Teen: return 1.22f;
        case SpeakerKind::Gary: return 1.12f;
        case SpeakerKind::Pam: return 1.04f;
        case SpeakerKind::DaveDoc: return 0.9f;
        case SpeakerKind::Luigi: return 0.86f;
        case SpeakerKind::MacDorvel: return 0.74f;
        case SpeakerKind::Rita: return 1.16f;
        case SpeakerKind::Pebble: return 0.97f;
        case SpeakerKind::Gnomeworth: return 1.3f;
        case SpeakerKind::Dibble: return 0.92f;
        case SpeakerKind::Wub: return 1.02f;
        case SpeakerKind::Cop:
        case SpeakerKind::Firefighter: return pitch * 0.93f;
        case SpeakerKind::Mugger:
        case SpeakerKind::Brawler: return pitch * 0.86f;
        default: return pitch;
    }
}

std::optional<Speech> resolve_speech(chatter::ChatterState& state, std::string_view text, eng::Entity speaker,
                                     std::uint8_t culture, float now) {
    state.now = now;
    std::string mark;
    eng::unicode::append_utf8(mark, chatter::kRefMark);
    if (text.find(mark) != std::string_view::npos) return resolve_references(state, text, speaker.bits(), culture);
    return resolve_plain(state, text, speaker.bits());
}

void spawn_bubble_layer(eng::Commands commands) {
    ui::Node node;
    node.position_type = ui::PositionType::Absolute;
    node.width = ui::Val::percent(100.0f);
    node.height = ui::Val::percent(100.0f);
    // Visible itself, so that a bubble's own Hidden reaches what is drawn.
    commands.spawn(BubbleLayer{}, node, eng::Visibility{}, ui::Pickable::ignore(), eng::Name{"Speech bubbles"});
}

void speak(eng::MessageReader<Say> requests, eng::Query<eng::Entity, eng::With<BubbleLayer>> layers,
           eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
           eng::Query<const eng::GlobalTransform&> places, eng::Query<eng::Entity, const Bubble&> bubbles,
           eng::Res<eng::Time> time, std::optional<eng::Res<sky::TimeOfDay>> clock,
           std::optional<eng::Res<worldgen::IslandLayout>> layout, eng::ResMut<chatter::ChatterState> chatter_state,
           eng::ResMut<chatter::Overheard> overheard, eng::ResMut<economy::Stats> stats,
           eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
           eng::Commands commands, eng::Local<std::optional<float>> last_voice,
           eng::Local<std::vector<chatter::Catchphrase>> catchphrases) {
    const std::optional<eng::Entity> layer = layers.single();
    if (!layer) return;
    const eng::GlobalTransform* camera = cameras.single();
    const glm::vec3 listener = camera ? camera->translation() : glm::vec3(0.0f);
    chatter::ChatterState& s = *chatter_state;
    if (clock) s.hour = std::fmod((*clock)->time * 24.0f + 24.0f, 24.0f);
    const float now = time->elapsed_secs();
    const worldgen::IslandLayout* island = layout ? &**layout : nullptr;
    if (catchphrases->empty()) *catchphrases = chatter::collect_overheard_lines(s.rows);

    // Bubbles spawned this frame are not in the query yet (commands wait), so a second line from
    // the same speaker replaces them by this list.
    std::vector<SpokenBubble> spawned;
    for (const Say& say : requests.read()) {
        const eng::GlobalTransform* place = places.get(say.speaker);
        if (!place) continue;
        const glm::vec3 at = place->translation();
        const float distance = glm::distance(at, listener);
        if (!(distance <= kHearing)) continue;
        const Town town = town_at(island, at);
        std::optional<Speech> speech = resolve_speech(s, say.text, say.speaker, town.culture, now);
        if (!speech || speech->sentence.empty()) continue;
        chatter::prune_utterances(s.utterances, now);
        s.utterances.push_back({say.speaker, at, now});
        const glm::vec3 tint = bubble_tint(speech->kind, speech->topic);

        const bool generated = speech->kind != kPlainText;
        if (generated && distance <= kOverhearing)
            overhear(*speech, town.name, s, *catchphrases, *overheard, *stats, notices);

        if (distance <= kVoiceReach && (!*last_voice || now - **last_voice > kVoiceGap)) {
            *last_voice = now;
            const bool shouted = !has_lower_case(speech->sentence);
            const float pitch = voice_pitch(say.speaker, speech->kind) * (shouted ? 1.06f : 1.0f);
            sounds.write(
                common::PlaySfx{at + glm::vec3(0.0f, 1.5f, 0.0f), shouted ? 0.55f : 0.4f, pitch, common::Sfx::Babble});
        }

        if (generated)
            eng::log_info("[said] <{}/{}> {}", chatter::kind_name(speech->kind), chatter::topic_name(speech->topic),
                          speech->sentence);
        else
            eng::log_info("[said] {}", speech->sentence);

        bubbles.each([&](eng::Entity e, const Bubble& b) {
            if (b.speaker == say.speaker) commands.entity(e).despawn();
        });
        std::erase_if(spawned, [&](const SpokenBubble& b) {
            if (b.speaker != say.speaker) return false;
            commands.entity(b.bubble).despawn();
            return true;
        });
        spawn_bubble(commands, *layer, say.speaker, *speech, say.height, tint, spawned);
    }
}

}  // namespace npc
