// Billboards with their jokes and the welcome sign at every town: one lettered mesh each,
// built per site because the words and colours differ, and a static body of boxes.
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <utility>

#include "landmarks/helpers.h"
#include "landmarks/spawners.h"
#include "noise/noise.h"

namespace landmarks {
namespace {

void signs_box(meshgen::MeshBuilder& b, glm::vec3 centre, glm::vec3 half, glm::vec4 colour, glm::quat turn = kNoTurn) {
    meshgen::add_box(b, centre, half, turn, colour, 1.0f);
}

constexpr std::array<glm::vec3, 6> kBillboardPalette{{
    {1.0f, 0.85f, 0.3f},   // yellow
    {0.55f, 0.85f, 1.0f},  // light blue
    {1.0f, 0.6f, 0.75f},   // pink
    {0.6f, 0.95f, 0.65f},  // mint
    {0.85f, 0.7f, 1.0f},   // lilac
    {1.0f, 0.7f, 0.45f},   // peach
}};

constexpr std::array<glm::vec3, 5> kFlowerColours{{
    {1.0f, 0.4f, 0.6f},  // pink
    {1.0f, 0.9f, 0.3f},  // yellow
    {0.6f, 0.5f, 1.0f},  // purple
    {1.0f, 1.0f, 1.0f},  // white
    {1.0f, 0.5f, 0.2f},  // orange
}};

// The board's text block; the welcome sign's town name is then set larger.
constexpr float kBillboardTextWidth = 7.1f, kBillboardTextHeight = 2.4f, kBillboardMaxCell = 0.16f;
constexpr float kWelcomeTextWidth = 4.7f, kWelcomeTextHeight = 1.8f, kWelcomeMaxCell = 0.05f;
constexpr float kWelcomeNameMaxCell = 0.095f;

constexpr std::array<BodyBox, 3> kBillboardBoxes{{
    {{-2.6f, 2.8f, -0.3f}, {0.18f, 3.4f, 0.15f}},
    {{2.6f, 2.8f, -0.3f}, {0.18f, 3.4f, 0.15f}},
    {{0.0f, 4.6f, 0.0f}, {4.15f, 1.75f, 0.15f}},
}};

constexpr std::array<BodyBox, 3> kWelcomeBoxes{{
    {{-2.1f, 1.2f, -0.2f}, {0.14f, 1.7f, 0.12f}},
    {{2.1f, 1.2f, -0.2f}, {0.14f, 1.7f, 0.12f}},
    {{0.0f, 2.0f, 0.0f}, {2.7f, 1.2f, 0.12f}},
}};

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += ' ';
        out += lines[i];
    }
    return out;
}

}  // namespace

glm::vec4 billboard_face_colour(std::size_t index) {
    const glm::vec3 c = kBillboardPalette[index % kBillboardPalette.size()];
    return srgb(c.r, c.g, c.b);
}

std::vector<SignLine> billboard_lettering(const std::vector<std::string>& lines) {
    return layout_sign_lines(lines, kBillboardTextWidth, kBillboardTextHeight, kBillboardMaxCell);
}

std::vector<SignLine> welcome_lettering(const std::vector<std::string>& lines) {
    std::vector<SignLine> out = layout_sign_lines(lines, kWelcomeTextWidth, kWelcomeTextHeight, kWelcomeMaxCell);
    // The town's name reads from the road: set after the fit, so it may overhang the block.
    if (out.size() >= 2)
        out[1].cell_size = sign_line_sizes({out[1].text}, kWelcomeTextWidth, kWelcomeNameMaxCell)[0].cell_size;
    return out;
}

meshgen::MeshBuilder billboard_mesh(const LandmarkSite& site, std::size_t index, meshgen::Detail detail) {
    const glm::vec4 post = srgb(0.45f, 0.47f, 0.5f), white = srgb(0.97f, 0.97f, 0.95f);
    const glm::vec4 frame = srgb(0.55f, 0.57f, 0.6f), text = srgb(0.1f, 0.1f, 0.14f);
    const glm::vec4 lamp_head = srgb(0.3f, 0.3f, 0.33f);
    meshgen::MeshBuilder b = meshgen::builder_of(detail);
    for (const float x : {-2.6f, 2.6f}) signs_box(b, {x, 2.8f, -0.3f}, {0.18f, 3.4f, 0.15f}, post);
    signs_box(b, {0.0f, 4.6f, -0.06f}, {4.0f, 1.6f, 0.06f}, frame);
    signs_box(b, {0.0f, 4.6f, 0.06f}, {4.0f, 1.6f, 0.06f}, billboard_face_colour(index));
    signs_box(b, {0.0f, 6.2f, 0.04f}, {4.15f, 0.15f, 0.12f}, white);
    signs_box(b, {0.0f, 3.0f, 0.04f}, {4.15f, 0.15f, 0.12f}, white);
    for (const float x : {-4.0f, 4.0f}) signs_box(b, {x, 4.6f, 0.04f}, {0.15f, 1.45f, 0.12f}, white);
    add_block_text(b, billboard_lettering(site.lines), {0.0f, 4.6f, 0.125f}, {1, 0, 0}, {0, 1, 0}, 0.06f, {text});
    for (const float y : {3.5f, 5.7f}) signs_box(b, {0.0f, y, -0.19f}, {3.9f, 0.07f, 0.07f}, post);
    for (const float s : {-1.0f, 1.0f}) {
        // From a foot behind the post up to the back of the board.
        const glm::vec3 from{2.6f * s, 1.2f, -0.45f}, to{1.2f * s, 3.5f, -0.2f};
        const float length = glm::length(to - from);
        signs_box(b, {1.9f * s, 2.35f, -0.325f}, {0.05f, length / 2.0f, 0.05f}, post,
            rotation_onto_y((to - from) / length));
    }
    signs_box(b, {0.0f, 2.82f, 0.42f}, {4.1f, 0.04f, 0.3f}, post);
    signs_box(b, {0.0f, 3.35f, 0.7f}, {4.1f, 0.03f, 0.03f}, post);
    for (const float x : {-4.0f, -1.3f, 1.3f, 4.0f}) signs_box(b, {x, 3.08f, 0.7f}, {0.03f, 0.27f, 0.03f}, post);
    const glm::quat tipped = glm::angleAxis(0.5f, glm::vec3(1.0f, 0.0f, 0.0f));
    for (const float x : {-2.0f, 2.0f}) {
        signs_box(b, {x, 6.5f, 0.45f}, {0.04f, 0.04f, 0.45f}, post);
        signs_box(b, {x, 6.42f, 0.95f}, {0.22f, 0.09f, 0.12f}, lamp_head, tipped);
    }
    return b;
}

std::vector<Flower> welcome_flowers(std::size_t index) {
    std::vector<Flower> out;
    SplitMix64 rng{(31u * static_cast<std::uint64_t>(index) + 5u) ^ 0x9e3779b97f4a7c15ull};
    for (int k = 0; k < 9; ++k) {
        const float a = rng.next_unit();
        const std::uint64_t pick = rng.next_u64();
        const float c = rng.next_unit(), d = rng.next_unit();
        const glm::vec3 tint = kFlowerColours[pick % kFlowerColours.size()];
        out.push_back({{-1.7f + 0.42f * static_cast<float>(k) + (0.16f * a - 0.08f), 0.58f + 0.12f * c,
                        0.5f + (0.24f * d - 0.12f)},
                       srgb(tint.r, tint.g, tint.b)});
    }
    return out;
}

meshgen::MeshBuilder welcome_sign_mesh(const LandmarkSite& site, std::size_t index, meshgen::Detail detail) {
    const glm::vec4 wood = srgb(0.5f, 0.33f, 0.19f), cream = srgb(0.97f, 0.93f, 0.8f);
    const glm::vec4 green = srgb(0.12f, 0.36f, 0.22f), dark = srgb(0.33f, 0.22f, 0.14f);
    const glm::vec4 red = srgb(0.72f, 0.2f, 0.14f);
    meshgen::MeshBuilder b = meshgen::builder_of(detail);
    for (const float x : {-2.1f, 2.1f}) signs_box(b, {x, 1.2f, -0.2f}, {0.14f, 1.7f, 0.12f}, wood);
    signs_box(b, {0.0f, 2.0f, 0.0f}, {2.6f, 1.1f, 0.08f}, cream);
    for (const float y : {3.13f, 0.87f}) signs_box(b, {0.0f, y, 0.02f}, {2.7f, 0.07f, 0.12f}, wood);
    add_block_text(b, welcome_lettering(site.lines), {0.0f, 2.0f, 0.085f}, {1, 0, 0}, {0, 1, 0}, 0.03f,
                   {green, red});
    signs_box(b, {0.0f, 0.2f, 0.5f}, {2.0f, 0.25f, 0.3f}, dark);
    for (const Flower& f : welcome_flowers(index))
        meshgen::add_ellipsoid(b, f.centre, glm::vec3(0.13f), 3, 6, f.colour, f.colour, 0.0f, 0);
    return b;
}

namespace {

// Past this a board is drawn with its far mesh: its lettering's front faces alone.
constexpr float kBoardFarFrom = 60.0f;
constexpr float kBoardFarMargin = 6.0f;

eng::Handle<eng::Mesh> add_drawn(eng::Assets<eng::Mesh>& meshes, const meshgen::MeshBuilder& b) {
    eng::Mesh built = meshgen::finish_mesh(b);
    built.cpu_copy = eng::CpuCopy::DropAfterUpload;  // only drawn, never read back
    return meshes.add(std::move(built));
}

}  // namespace

std::string billboard_name(const LandmarkSite& site) { return "Billboard: " + joined(site.lines); }

std::string welcome_sign_name(const LandmarkSite& site) {
    return "Welcome sign: " + (site.lines.size() >= 2 ? site.lines[1] : std::string());
}

std::span<const BodyBox> billboard_boxes() { return kBillboardBoxes; }
std::span<const BodyBox> welcome_sign_boxes() { return kWelcomeBoxes; }

namespace {

// A board drawn near and, past its switch, as its far twin from the same builder.
eng::Entity spawn_board(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes,
                        const eng::Handle<eng::StandardMaterial>& white, const LandmarkSite& site, std::size_t index,
                        std::string name, std::span<const BodyBox> boxes,
                        meshgen::MeshBuilder (*build)(const LandmarkSite&, std::size_t, meshgen::Detail)) {
    const eng::Handle<eng::Mesh> mesh = add_drawn(meshes, build(site, index, meshgen::Detail::Near));
    const eng::Entity e =
        spawn_static_landmark(commands, std::move(name), mesh, white, site.position, site_rotation(site.yaw), boxes);
    commands.entity(e).insert(
        eng::FarMesh{add_drawn(meshes, build(site, index, meshgen::Detail::Far)), kBoardFarFrom, kBoardFarMargin});
    return e;
}

}  // namespace

eng::Entity spawn_billboard(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes,
                            const eng::Handle<eng::StandardMaterial>& white, const LandmarkSite& site,
                            std::size_t index) {
    return spawn_board(commands, meshes, white, site, index, billboard_name(site), billboard_boxes(), billboard_mesh);
}

eng::Entity spawn_welcome_sign(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes,
                               const eng::Handle<eng::StandardMaterial>& white, const LandmarkSite& site,
                               std::size_t index) {
    return spawn_board(commands, meshes, white, site, index, welcome_sign_name(site), welcome_sign_boxes(),
                       welcome_sign_mesh);
}

}  // namespace landmarks
