#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <string>
#include <vector>

#include "chatter/chatter.h"
#include "support/chatter_rows.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "npc/npc.h"
#include "support/app.h"
#include "worldgen/worldgen.h"

namespace {

using chatter::code;
using chatter::LineRow;
using chatter::SpeakerKind;
using chatter::Topic;

using test::line_row;

std::vector<LineRow> speech_rows() {
    return {
        line_row(SpeakerKind::Local, Topic::Idle, {"Nice weather for it.", "Lovely day for it."}),
        line_row(SpeakerKind::Local, Topic::Idle, {"Lekker weertje."}, 3),
        line_row(SpeakerKind::Local, Topic::Reply, {"Is that so."}),
        line_row(SpeakerKind::Local, Topic::Thanks, {"Have you seen my cow?"}),
        line_row(SpeakerKind::Local, Topic::Remember, {"Oi! You're the one who @deed!"}),
        line_row(SpeakerKind::Cop, Topic::Freeze, {"Freeze!"}),
        line_row(SpeakerKind::Local, Topic::Idle, {"Have you seen my cow?"}, 255, 1),
        line_row(SpeakerKind::Cop, Topic::Chase, {"You can't outrun paperwork!"}, 255, 1),
    };
}

// Speech requests to send early in the next frame, as other modules would.
struct Pending {
    std::vector<npc::Say> says;
};

void send_pending(eng::ResMut<Pending> pending, eng::MessageWriter<npc::Say> out) {
    for (npc::Say& s : pending->says) out.write(std::move(s));
    pending->says.clear();
}

struct SpeechApp : test::HeadlessApp {
    SpeechApp() {
        with_shared_messages().in_state(common::AppState::Playing);
        insert_resource(chatter::build_chatter_state(speech_rows(), 99));
        init_resource<chatter::Overheard>();
        init_resource<economy::Stats>();
        worldgen::IslandLayout layout;
        layout.towns.push_back(worldgen::Town{.name = "Dorvelton", .centre = {0.0f, 0.0f}, .culture = 0});
        insert_resource(std::move(layout));
        add_plugins(npc::NpcPlugin{});
        init_resource<Pending>();
        add_systems(eng::First, eng::systems<send_pending>());
        collect<common::PlaySfx>();
        collect<common::Notify>();
        world().spawn(eng::GlobalTransform{}, common::MainCamera{});
        frames(1);  // the bubble layer comes on entering Playing
    }
    eng::Entity speaker_at(float metres) {
        return world().spawn(eng::GlobalTransform{glm::translate(glm::mat4(1.0f), {0.0f, 0.0f, -metres})});
    }
    void say(eng::Entity who, std::string text) {
        world().resource_mut<Pending>()->says.push_back({std::move(text), who, 2.2f});
    }
    void say_line(eng::Entity who, SpeakerKind kind, Topic topic) {
        say(who, chatter::line_ref_text(code(kind), code(topic)));
    }
    std::vector<const npc::Bubble*> bubbles() {
        std::vector<const npc::Bubble*> out;
        world().query<const npc::Bubble&>().each([&](const npc::Bubble& b) { out.push_back(&b); });
        return out;
    }
    std::string text_of(const npc::Bubble* b) {
        std::string found;
        world().query<eng::Entity, const npc::Bubble&, const eng::Children&>().each(
            [&](eng::Entity, const npc::Bubble& bubble, const eng::Children& kids) {
                if (&bubble != b) return;
                for (eng::Entity k : kids)
                    if (const eng::ui::Text* t = world().get<eng::ui::Text>(k)) found = t->text;
            });
        return found;
    }
    economy::Stats& stats() { return *world().resource_mut<economy::Stats>(); }
    chatter::ChatterState& chatter() { return *world().resource_mut<chatter::ChatterState>(); }
    std::deque<chatter::OverheardLine>& heard() { return world().resource_mut<chatter::Overheard>()->lines; }
};

}  // namespace

TEST(NpcSpeech, WhatIsHeardDependsOnTheDistance) {
    struct Case {
        float metres;
        bool bubble, overheard, voice;
    };
    for (const Case& c : {Case{1.0f, true, true, true}, Case{22.0f, true, true, true}, Case{25.0f, true, false, true},
                          Case{35.0f, true, false, false}, Case{49.0f, false, false, false}}) {
        SpeechApp app;
        app.say_line(app.speaker_at(c.metres), SpeakerKind::Local, Topic::Idle);
        app.frames(1);
        EXPECT_EQ(app.bubbles().size(), c.bubble ? 1u : 0u) << c.metres;
        EXPECT_EQ(app.stats().overheard, c.overheard ? 1u : 0u) << c.metres;
        EXPECT_EQ(app.heard().size(), c.overheard ? 1u : 0u) << c.metres;
        EXPECT_EQ(app.collected<common::PlaySfx>().size(), c.voice ? 1u : 0u) << c.metres;
        if (c.overheard) {
            EXPECT_EQ(app.heard().front().who, "a local, in Dorvelton");
        }
    }
}

TEST(NpcSpeech, RepliesCountAsConversationsAndPlainTextIsNeverOverheard) {
    SpeechApp app;
    const eng::Entity near = app.speaker_at(1.0f);
    app.say_line(near, SpeakerKind::Local, Topic::Reply);
    app.frames(1);
    app.say(near, "Have you seen my cow?");
    app.frames(20);
    EXPECT_EQ(app.stats().conversations, 1u);
    EXPECT_EQ(app.stats().overheard, 1u);
    EXPECT_TRUE(app.stats().catchphrases.empty());
    EXPECT_EQ(app.bubbles().size(), 1u);
    EXPECT_EQ(app.text_of(app.bubbles()[0]), "Have you seen my cow?");
}

TEST(NpcSpeech, ACatchphraseIsCollectedWithOneNotice) {
    SpeechApp app;
    const eng::Entity near = app.speaker_at(3.0f);
    app.say_line(near, SpeakerKind::Local, Topic::Thanks);
    app.frames(1);
    app.say_line(near, SpeakerKind::Local, Topic::Thanks);
    app.frames(1);
    EXPECT_EQ(app.stats().catchphrases, std::vector<std::uint32_t>{chatter::identity_hash("have you seen my cow")});
    EXPECT_EQ(app.stats().overheard, 2u);
    EXPECT_EQ(app.heard().size(), 2u);
    const std::vector<common::Notify>& notices = app.collected<common::Notify>();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].text, "New catchphrase: \"Have you seen my cow?\" (a local). 1 of 2 in the Journal.");
    EXPECT_EQ(notices[0].kind, 2);
}

TEST(NpcSpeech, ASpeakerHasOneBubbleEvenWhenTalkingTwiceInAFrame) {
    SpeechApp app;
    const eng::Entity a = app.speaker_at(5.0f), b = app.speaker_at(6.0f);
    app.say(a, "First.");
    app.say(a, "Second.");
    app.say(b, "Other.");
    app.frames(1);
    ASSERT_EQ(app.bubbles().size(), 2u);
    app.say(a, "Third.");
    app.frames(1);
    std::vector<std::string> texts;
    for (const npc::Bubble* bubble : app.bubbles()) texts.push_back(app.text_of(bubble));
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"Other.", "Third."}));
}

TEST(NpcSpeech, TheVoiceFollowsTheSpeakerAndShoutsLouder) {
    SpeechApp app;
    const eng::Entity cop = app.speaker_at(4.0f);
    app.say_line(cop, SpeakerKind::Cop, Topic::Freeze);
    app.frames(1);
    ASSERT_EQ(app.collected<common::PlaySfx>().size(), 1u);
    const common::PlaySfx& voice = app.collected<common::PlaySfx>()[0];
    EXPECT_EQ(voice.sound, common::Sfx::Babble);
    EXPECT_EQ(voice.volume, 0.55f);
    EXPECT_FLOAT_EQ(voice.pitch, npc::voice_pitch(cop, code(SpeakerKind::Cop)) * 1.06f);
    ASSERT_TRUE(voice.at);
    EXPECT_FLOAT_EQ(voice.at->y, 1.5f);
    // Voices keep a gap between them.
    app.say(app.speaker_at(2.0f), "hello there.");
    app.frames(1);
    EXPECT_EQ(app.collected<common::PlaySfx>().size(), 1u);
}

TEST(NpcSpeech, PlainRepeatsAreDroppedByAnybodySoonAndBySpeakerLonger) {
    chatter::ChatterState s = chatter::build_chatter_state(speech_rows(), 1);
    const eng::Entity a{1, 0}, b{2, 0};
    struct Step {
        eng::Entity who;
        std::string_view text;
        float at;
        bool shown;
    };
    for (const Step& step :
         {Step{a, "Hello.", 0.0f, true}, Step{b, "hello", 7.9f, false}, Step{b, "Hello!", 8.1f, true},
          Step{b, "Other.", 9.0f, true}, Step{a, "Hello.", 20.0f, false}, Step{a, "Hello.", 30.5f, true}}) {
        const std::optional<npc::Speech> got = npc::resolve_speech(s, step.text, step.who, 0, step.at);
        EXPECT_EQ(got.has_value(), step.shown) << step.text << " at " << step.at;
        if (got) {
            EXPECT_EQ(got->kind, npc::kPlainText);
        }
    }
}

TEST(NpcSpeech, ReferencesResolveInsideTheirTextAndBadOnesAreDropped) {
    chatter::ChatterState s = chatter::build_chatter_state(speech_rows(), 1);
    const eng::Entity who{3, 0};
    const std::string ref = chatter::line_ref_text(code(SpeakerKind::Cop), code(Topic::Freeze));
    std::optional<npc::Speech> got = npc::resolve_speech(s, ref + " (and then they left)", who, 0, 1.0f);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->sentence, "FREEZE! (and then they left)");
    EXPECT_EQ(got->kind, code(SpeakerKind::Cop));
    EXPECT_EQ(got->topic, code(Topic::Freeze));

    struct Case {
        std::string text, shown;
    };
    for (const Case& c : {Case{"before " + chatter::line_ref_text(40, 0) + "after", "before after"},
                          Case{"before " + chatter::line_ref_text(0, 115) + "after", "before after"},
                          Case{"cut " + ref.substr(0, 6), "cut "}}) {
        got = npc::resolve_speech(s, c.text, who, 0, 2.0f);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->sentence, c.shown);
        EXPECT_EQ(got->kind, npc::kPlainText);
    }
    // A reference that generates nothing silences the whole text.
    EXPECT_FALSE(npc::resolve_speech(s, "hi " + chatter::line_ref_text(code(SpeakerKind::Cop), code(Topic::Bust)), who,
                                     0, 3.0f));
}

TEST(NpcSpeech, AWitnessBringsTheDeedUpOnceAfterAMinute) {
    const eng::Entity who{4, 0};
    const std::string idle = chatter::line_ref_text(code(SpeakerKind::Local), code(Topic::Idle));
    int remembered = 0;
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        chatter::ChatterState s = chatter::build_chatter_state(speech_rows(), seed);
        s.witnesses[who.bits()] = {code(chatter::Deed::CarFlip), 0.0f};
        EXPECT_EQ(npc::resolve_speech(s, idle, who, 0, 60.0f)->topic, code(Topic::Idle));
        bool once = false;
        for (float t = 61.0f; t < 200.0f; t += 10.0f) {
            const std::optional<npc::Speech> got = npc::resolve_speech(s, idle, who, 0, t);
            ASSERT_TRUE(got);
            if (got->topic != code(Topic::Remember)) continue;
            EXPECT_FALSE(once);
            once = true;
            EXPECT_TRUE(got->sentence.starts_with("Oi! You're the one who ")) << got->sentence;
            EXPECT_TRUE(got->sentence.find("car") != std::string::npos) << got->sentence;
            EXPECT_FALSE(s.witnesses.contains(who.bits()));
        }
        remembered += once;
    }
    EXPECT_GT(remembered, 30);
}

TEST(NpcSpeech, BubblesLiveByTheirLengthAndTakeTheirTopicsColours) {
    EXPECT_FLOAT_EQ(npc::bubble_lifetime(std::string(10, 'x')), 3.2f);
    EXPECT_FLOAT_EQ(npc::bubble_lifetime(std::string(100, 'x')), 7.1f);
    EXPECT_FLOAT_EQ(npc::bubble_lifetime(std::string(200, 'x')), 8.0f);
    struct Case {
        SpeakerKind kind;
        Topic topic;
        glm::vec3 tint;
    };
    for (const Case& c : {Case{SpeakerKind::Local, Topic::Honk, {1.0f, 0.86f, 0.85f}},
                          Case{SpeakerKind::Local, Topic::Hurt, {0.93f, 0.9f, 1.0f}},
                          Case{SpeakerKind::Vendor, Topic::Sell, {1.0f, 0.97f, 0.8f}},
                          Case{SpeakerKind::Cop, Topic::Hurt, {0.85f, 0.92f, 1.0f}},
                          Case{SpeakerKind::Firefighter, Topic::Idle, {1.0f, 0.9f, 0.8f}},
                          Case{SpeakerKind::Wub, Topic::Greet, {1.0f, 0.92f, 0.97f}},
                          Case{SpeakerKind::Mugger, Topic::Idle, {0.9f, 0.96f, 0.9f}},
                          Case{SpeakerKind::Mugger, Topic::Threat, {1.0f, 0.86f, 0.85f}},
                          Case{SpeakerKind::Local, Topic::Idle, {1.0f, 1.0f, 1.0f}}}) {
        EXPECT_EQ(npc::bubble_tint(code(c.kind), code(c.topic)), c.tint)
            << chatter::kind_name(code(c.kind)) << "/" << chatter::topic_name(code(c.topic));
    }
    EXPECT_EQ(npc::bubble_tint(npc::kPlainText, code(Topic::Honk)), glm::vec3(1.0f));
    EXPECT_FLOAT_EQ(npc::voice_pitch(eng::Entity{123, 0}, code(SpeakerKind::MacDorvel)), 0.74f);
    for (std::uint32_t i = 0; i < 50; ++i) {
        const float p = npc::voice_pitch(eng::Entity{i, 7}, code(SpeakerKind::Local));
        EXPECT_GE(p, 0.88f);
        EXPECT_LT(p, 0.88f + 0.36f);
        EXPECT_FLOAT_EQ(npc::voice_pitch(eng::Entity{i, 7}, code(SpeakerKind::Brawler)), p * 0.86f);
    }
}
