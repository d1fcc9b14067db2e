#pragma once
// Houses the player builds: the five designs, build mode's panel, the house and scaffold
// meshes, sampling the ground under a footprint, and the builders who stand at the corners
// while a house goes up.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <source_location>
#include <span>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "characters/characters.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/render.h"
#include "meshgen/meshgen.h"
#include "worldgen/layout.h"

namespace building {

struct HouseDesign {
    std::string_view name;
    std::uint64_t price = 0;  // dollars
    float half_width = 0.0f;  // m, along the house's own x
    float half_depth = 0.0f;  // m, along its own z
    std::uint32_t wood = 0;
    std::uint32_t stone = 0;
    float height = 0.0f;  // m, of the body
};

// Not in order of price: every part of build mode addresses a design by its place here.
inline constexpr std::array<HouseDesign, 5> HOUSE_DESIGNS{{
    {"Tiny Cabin", 250, 3.0f, 2.5f, 15, 0, 2.6f},
    {"Kunuku House", 600, 4.2f, 3.2f, 20, 15, 3.0f},
    {"Dutch Canal House", 1400, 3.0f, 4.5f, 25, 45, 8.5f},
    {"Dorvel Bungalow", 1000, 5.5f, 4.2f, 30, 30, 3.0f},
    {"Villa Dorvele (with Pool)", 3500, 7.5f, 5.5f, 50, 80, 6.2f},
}};

// A house the player has finished, at the centre of its footprint on the ground.
struct HouseRecord {
    std::size_t design = 0;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float yaw = 0.0f;  // about +y
};

struct BuiltHouses {
    std::vector<HouseRecord> houses;  // in the order they were finished or rebuilt
};

// ---- build mode's panel ----

struct BuildPanel {};
struct BuildText {};  // the status line
struct BuildCard {
    std::uint64_t design = 0;
};
struct CardCost {
    std::uint64_t design = 0;
    std::uint8_t line = 0;  // 0 price, 1 wood, 2 stone
};
struct BuildButton {
    std::uint8_t action = 0;  // 0 turn, 1 build here, 2 done
};

// A card's three cost lines: "$250", "15 wood", "no stone".
std::string price_line(const HouseDesign& design);
std::string wood_line(const HouseDesign& design);
std::string stone_line(const HouseDesign& design);

// Fills the panel root `panel` (hidden until build mode shows it): the header with the status
// line, a card per design, the three buttons and the help line.
void fill_build_panel(eng::Commands& commands, eng::Entity panel);

// ---- meshes, ground, crew ----

// Builds a design's model (a design index 0..4).
using ModelFn = std::function<meshgen::MeshBuilder(std::size_t design)>;

// For each design of `indices`, in order: its finished house from `model` as a mesh in
// `meshes`, the handle appended to `out`.
void make_house_meshes(std::span<const std::size_t> indices, const ModelFn& model, eng::Assets<eng::Mesh>& meshes,
                       std::vector<eng::Handle<eng::Mesh>>& out);
// The same for the scaffolding.
void make_scaffold_meshes(std::span<const std::size_t> indices, const ModelFn& model, eng::Assets<eng::Mesh>& meshes,
                          std::vector<eng::Handle<eng::Mesh>>& out);

// The ground height under each point (its y ignored), in order.
std::vector<float> ground_heights(std::span<const glm::vec3> points, const worldgen::IslandLayout& layout);

// Adds every entity the query yields to `set`.
template <typename Query>
void collect_entities(Query& query, std::unordered_set<eng::Entity>& set) {
    for (eng::Entity e : query) set.insert(e);
}

// Where a builder stands for one corner (sx, sz) of a footprint and which way it faces.
struct BuilderSpot {
    glm::vec3 position{0.0f};
    float yaw = 0.0f;
};
BuilderSpot builder_spot(glm::vec2 corner, glm::vec3 site, glm::quat rotation, float half_width, float half_depth);
// The builders' outfit, two draws from `rng`.
characters::Look builder_look(std::uint64_t& rng);

// One builder per corner sign pair, in order, each standing as a pedestrian at home 1.8 m
// outside the footprint and facing the site; appended to `out`.
void spawn_builders(std::span<const glm::vec2> corners, glm::vec3 site, glm::quat rotation, float half_width,
                    float half_depth, eng::Commands& commands, const characters::CharacterAssets& assets,
                    std::uint64_t& rng, std::vector<eng::Entity>& out);

struct BuildingPlugin {
    void build(eng::App& app) const;
};

}  // namespace building
