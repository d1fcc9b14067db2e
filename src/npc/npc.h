#pragma once
// The island's people and traffic. `Say` requests become generated sentences in tinted
// bubbles over the speakers' heads, with a voice, counted when heard close by; traffic drives
// the roads around the player (npc/traffic.h).
#include <glm/glm.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "chatter/chatter.h"
#include "chatter/say.h"
#include "engine/app.h"

namespace npc {

// The full-screen layer every bubble lives under.
struct BubbleLayer {};

struct Bubble {
    eng::Entity speaker;
    float age = 0.0f;
    float height = 2.2f;  // metres above the speaker's origin
    float lifetime = 3.2f;
    float shown = 0.0f;  // seconds on screen; drives the pop-in
};

// The little diamond under a bubble that points at the speaker.
struct BubbleTail {};

inline constexpr std::uint8_t kPlainText = 255;  // the kind of a sentence that is no line reference

struct Speech {
    std::string sentence;
    std::uint8_t kind = kPlainText;
    std::uint8_t topic = 0;
};

// The sentence a `Say` text shows (line references generated in the speaker's culture), or
// none when it shows nothing (a repeat, a reference that generates nothing).
std::optional<Speech> resolve_speech(chatter::ChatterState& state, std::string_view text, eng::Entity speaker,
                                     std::uint8_t culture, float now);

// Seconds a bubble of this sentence stays up.
float bubble_lifetime(std::string_view sentence);
// The bubble's sRGB colour for a generated line's kind and topic (white for plain text).
glm::vec3 bubble_tint(std::uint8_t kind, std::uint8_t topic);
// The voice's pitch for a speaker, before shouting raises it.
float voice_pitch(eng::Entity speaker, std::uint8_t kind);

// Logical pixels from the top left.
struct LabelRect {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
};

// Tries `offsets` from `next` on; the first spot from `base` (kept 4 px inside the screen's
// left and top, and off its right edge where it fits) that overlaps none of `placed`.
std::optional<glm::vec2> next_free_label_spot(glm::vec2 base, std::span<const glm::vec2> offsets, std::size_t& next,
                                              float width, float height, float screen_width,
                                              std::span<const LabelRect> placed);

// Adds the text and the tail to a bubble being built.
void bubble_children(eng::Commands& commands, eng::Entity bubble, const std::string& sentence, glm::vec3 tint);

// A bubble in view this frame, in logical pixels at its speaker's head.
struct BubbleCandidate {
    eng::Entity bubble;
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    float distance = 0.0f;
};

struct BubblePlacement {
    eng::Entity bubble;
    float left = 0.0f, top = 0.0f;
    int z = 0;
    float tail_left = 0.0f;
};

// The five nearest candidates that find a free spot, nearest first; the rest stay hidden.
std::vector<BubblePlacement> place_bubbles(std::vector<BubbleCandidate> candidates, float screen_width);
// A bubble's size factor: it pops in over its first 0.22 s on screen and shrinks in its last 0.18 s.
float bubble_scale(const Bubble& bubble);

// A person's fixed way of speaking, from the low half of its entity bits: a local nearly
// half the time, otherwise one of the eleven personalities.
chatter::SpeakerKind personality_kind(eng::Entity person);

struct NpcPlugin {
    void build(eng::App& app) const;
};

}  // namespace npc
