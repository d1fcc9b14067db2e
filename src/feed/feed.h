#pragma once
// The island's social feed: cards signed by made-up accounts slide in down a column at the
// left of the screen and fade; any module may post a line to it, and bystanders post about
// what they see happen.
#include <glm/glm.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/common.h"
#include "engine/app.h"
#include "engine/ui.h"

namespace feed {

// A line for the island's social feed.
struct Post {
    std::string text;
};

struct Feed {
    std::vector<std::pair<std::uint8_t, float>> cooldowns;  // (bystander kind, seconds left)
    std::uint64_t posts_shown = 0;
};

// The one column the cards stack in.
struct FeedColumn {};

struct FeedCard {
    float age = 0.0f;  // real seconds
};

inline constexpr std::size_t kAccountCount = 16;
extern const std::string_view kAccounts[kAccountCount];

// The account that signs the n-th card shown (counting from 1) for a text of this many bytes.
std::size_t account_for(std::uint64_t n, std::size_t text_bytes);
// Each account's own avatar colour, sRGB.
glm::vec4 avatar_colour(std::string_view account);

// A happening the bystanders post about: its kind (1 to 16), cooldown and lines.
struct Bystander {
    std::uint8_t kind = 0;
    float cooldown = 0.0f;
    std::span<const std::string_view> lines;
};
std::optional<Bystander> bystander_for(const common::GameEvent& event);

// Where a card stands `age` real seconds after it came: its slide (px) and its fade (0 to 1).
float card_slide(float age);
float card_fade(float age);

void spawn_feed_column(eng::Commands commands);
void show_posts(eng::Commands commands, eng::MessageReader<Post> posts, eng::ResMut<Feed> feed,
                eng::Res<eng::RealTime> time, eng::Query<eng::Entity, eng::With<FeedColumn>> columns,
                eng::Query<eng::Entity, FeedCard&, eng::Mut<eng::ui::Node>, eng::Mut<eng::ui::BackgroundColor>,
                           const eng::Children&> cards,
                eng::Query<const eng::Children&, eng::Without<FeedCard>> inner,
                eng::Query<eng::Mut<eng::ui::TextColor>> texts);
void post_bystander_lines(eng::MessageReader<common::GameEvent> events, eng::ResMut<Feed> feed,
                          eng::Res<eng::Time> time, eng::MessageWriter<Post> posts);

struct FeedPlugin {
    void build(eng::App& app) const;
};

}  // namespace feed
