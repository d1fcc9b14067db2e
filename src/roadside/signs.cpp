// The sign builders and the spawner every roadside piece goes through. Signs are built in
// their own frame: the pole's foot at the origin, y up, the face toward +z.
#include "roadside/roadside.h"

#include "common/common.h"
#include "engine/transform.h"
#include "engine/unicode.h"
#include "landmarks/landmarks.h"
#include "props/props.h"
#include "roadside/shared.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace roadside {
namespace {

constexpr std::string_view kTwoDigits =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

const glm::vec4 kSignsPostGrey = srgb(0.55f, 0.57f, 0.60f);
const glm::vec4 kSignsSignWhite = srgb(0.97f, 0.97f, 0.95f);
const glm::vec4 kSignBlack = srgb(0.05f, 0.05f, 0.06f);
const glm::vec4 kPanelBlack = srgb(0.04f, 0.04f, 0.05f);
const glm::vec4 kSignBlue = srgb(0.04f, 0.22f, 0.62f);
const glm::vec4 kSignGreen = srgb(0.05f, 0.38f, 0.20f);
const glm::vec4 kTownYellow = srgb(1.0f, 0.78f, 0.05f);
const glm::vec4 kWarningAmber = srgb(1.0f, 0.76f, 0.04f);
const glm::vec4 kSignsSignRed = srgb(0.85f, 0.08f, 0.06f);

struct BoardColours {
    glm::vec4 panel, border, letters;
};

BoardColours board_colours(std::uint8_t culture) {
    if (american_culture(culture)) return {kSignGreen, kSignsSignWhite, kSignsSignWhite};
    if (culture == 2) return {kSignsSignWhite, kSignBlack, kSignBlack};
    if (culture == 8) return {kTownYellow, kSignBlack, kSignBlack};
    return {kSignBlue, kSignsSignWhite, kSignsSignWhite};
}

void pole(meshgen::MeshBuilder& b, glm::vec3 centre, float radius, float half_height) {
    meshgen::add_cylinder(b, centre, kNoTurn, radius, radius, half_height, 8, kSignsPostGrey, kSignsPostGrey, true);
}

}  // namespace

glm::quat facing_rotation(float a, float b) {
    const float angle = std::atan2(a, b);
    return glm::quat(std::cos(angle * 0.5f), 0.0f, std::sin(angle * 0.5f), 0.0f);
}

eng::Entity spawn_roadside_piece(const eng::Handle<eng::StandardMaterial>& material, eng::Commands& commands,
                                 eng::Handle<eng::Mesh> mesh, glm::vec3 position, float a, float b,
                                 eng::Collider collider, std::string name) {
    return commands
        .spawn(eng::Name{std::move(name)}, eng::Mesh3d{std::move(mesh)},
               eng::MeshMaterial3d<eng::StandardMaterial>{material},
               eng::Transform{position, facing_rotation(a, b), glm::vec3(1.0f)}, eng::RigidBody::Static,
               std::move(collider), eng::CollisionLayers{kStreetPropLayer, 0xFFFFFFFFu}, props::Settle{},
               props::StreetProp{4}, common::Breakable{3.0f, 0.9f})
        .id();
}

std::string_view two_digits(unsigned number) {
    if (number > 99) throw std::out_of_range("a sign number has two digits, not " + std::to_string(number));
    return kTwoDigits.substr(std::size_t{number} * 2, 2);
}

std::size_t character_count(std::string_view text) {
    std::size_t n = 0;
    while (!text.empty()) {
        const auto d = eng::unicode::decode(text);
        text.remove_prefix(d ? d->length : 1);
        ++n;
    }
    return n;
}

TownBoard town_board(const worldgen::Town& town) {
    TownBoard board;
    if (american_culture(town.culture)) board.lines.push_back("CITY LIMIT");
    board.lines.push_back(eng::unicode::to_upper(town.name));
    const float n = static_cast<float>(character_count(town.name));
    board.width = std::min(std::max(1.8f, 0.2f * n + 0.9f), 4.2f);
    board.height = board.lines.size() == 2 ? 1.1f : 0.7f;
    return board;
}

meshgen::MeshBuilder town_sign_builder(const worldgen::Town& town, bool crossed, meshgen::Detail detail) {
    const TownBoard board = town_board(town);
    const BoardColours colours = board_colours(town.culture);
    const float w = board.width, h = board.height;
    const float hw = w / 2.0f, hh = h / 2.0f;
    const float c = (hh + 2.3f - 0.02f) / 2.0f;
    meshgen::MeshBuilder b = meshgen::builder_of(detail);
    for (const float x : {-(hw - 0.25f), hw - 0.25f})
        meshgen::add_box(b, {x, c, -0.05f}, {0.05f, c, 0.05f}, kNoTurn, kSignsPostGrey, 1.0f);
    meshgen::add_box(b, {0.0f, 2.3f, -0.02f}, {hw - 0.004f, hh - 0.004f, 0.012f}, kNoTurn, kSignsPostGrey, 1.0f);
    meshgen::add_box(b, {0.0f, 2.3f, 0.0f}, {hw, hh, 0.012f}, kNoTurn, colours.border, 1.0f);
    meshgen::add_box(b, {0.0f, 2.3f, 0.006f}, {hw - 0.05f, hh - 0.05f, 0.012f}, kNoTurn, colours.panel, 1.0f);
    const auto lines = landmarks::layout_sign_lines(board.lines, w - 0.35f, h - 0.2f, 0.05f);
    landmarks::add_block_text(b, lines, {0.0f, 2.3f, 0.02f}, kRight, kUp, 0.008f, {colours.letters});
    if (crossed) {
        const float half_length = std::sqrt(w * w + h * h) / 2.0f - 0.08f;
        const glm::quat tilt = glm::angleAxis(-std::atan(h / w), glm::vec3{0.0f, 0.0f, 1.0f});
        meshgen::add_box(b, {0.0f, 2.3f, 0.03f}, {half_length, 0.06f, 0.004f}, tilt, kSignsSignRed, 1.0f);
    }
    return b;
}

eng::Handle<eng::Mesh> town_sign_mesh(eng::Assets<eng::Mesh>& meshes, const worldgen::Town& town, bool crossed,
                                      meshgen::Detail detail) {
    eng::Mesh mesh = meshgen::finish_mesh(town_sign_builder(town, crossed, detail));
    mesh.cpu_copy = eng::CpuCopy::DropAfterUpload;  // only drawn, never read back
    return meshes.add(std::move(mesh));
}

meshgen::MeshBuilder round_speed_sign_mesh(unsigned number, meshgen::Detail detail) {
    const std::string digits{two_digits(number)};
    const glm::quat face_on = glm::angleAxis(glm::radians(90.0f), glm::vec3{1.0f, 0.0f, 0.0f});
    meshgen::MeshBuilder b = meshgen::builder_of(detail);
    pole(b, {0.0f, 1.2f, -0.05f}, 0.05f, 1.2f);
    meshgen::add_cylinder(b, {0.0f, 2.55f, 0.0f}, face_on, 0.46f, 0.46f, 0.02f, 20, kSignsSignRed, kSignsSignRed, true);
    meshgen::add_cylinder(b, {0.0f, 2.55f, -0.028f}, face_on, 0.465f, 0.465f, 0.006f, 20, kSignsPostGrey, kSignsPostGrey,
                          true);
    meshgen::add_cylinder(b, {0.0f, 2.55f, 0.012f}, face_on, 0.36f, 0.36f, 0.02f, 20, kSignsSignWhite, kSignsSignWhite, true);
    landmarks::add_block_text(b, landmarks::layout_sign_lines({digits}, 0.5f, 0.4f, 0.05f), {0.0f, 2.55f, 0.035f},
                              kRight, kUp, 0.015f, {kSignBlack});
    return b;
}

meshgen::MeshBuilder speed_limit_panel_mesh(unsigned number, meshgen::Detail detail) {
    const std::string digits{two_digits(number)};
    meshgen::MeshBuilder b = meshgen::builder_of(detail);
    pole(b, {0.0f, 1.2f, -0.05f}, 0.05f, 1.2f);
    meshgen::add_box(b, {0.0f, 2.25f, -0.02f}, {0.31f, 0.385f, 0.006f}, kNoTurn, kSignsPostGrey, 1.0f);
    meshgen::add_box(b, {0.0f, 2.25f, 0.0f}, {0.30f, 0.375f, 0.012f}, kNoTurn, kPanelBlack, 1.0f);
    meshgen::add_box(b, {0.0f, 2.25f, 0.004f}, {0.275f, 0.35f, 0.012f}, kNoTurn, kSignsSignWhite, 1.0f);
    landmarks::add_block_text(b, landmarks::layout_sign_lines({"SPEED", "LIMIT"}, 0.46f, 0.24f, 0.035f),
                              {0.0f, 2.42f, 0.02f}, kRight, kUp, 0.008f, {kPanelBlack});
    landmarks::add_block_text(b, landmarks::layout_sign_lines({digits}, 0.42f, 0.3f, 0.06f), {0.0f, 2.13f, 0.02f},
                              kRight, kUp, 0.01f, {kPanelBlack});
    return b;
}

meshgen::MeshBuilder chevron_board_mesh(bool points_left) {
    const float dir = points_left ? -1.0f : 1.0f;
    meshgen::MeshBuilder b;
    meshgen::add_box(b, {0.0f, 0.95f, 0.0f}, {0.04f, 0.95f, 0.04f}, kNoTurn, kSignsPostGrey, 1.0f);
    meshgen::add_box(b, {0.0f, 1.95f, 0.06f}, {0.3f, 0.38f, 0.015f}, kNoTurn, kWarningAmber, 1.0f);
    const glm::vec2 tip{0.12f * dir, 1.95f};
    for (const float z : {0.078f, 0.042f}) {
        for (const float up : {0.24f, -0.24f}) {
            const glm::vec2 end{-0.13f * dir, 1.95f + up};
            const glm::vec2 along = end - tip;
            const glm::vec2 mid = (tip + end) * 0.5f;
            const glm::quat turn = glm::angleAxis(std::atan2(along.y, along.x), glm::vec3{0.0f, 0.0f, 1.0f});
            meshgen::add_box(b, {mid.x, mid.y, z}, {glm::length(along) / 2.0f + 0.03f, 0.055f, 0.004f}, turn,
                             kSignBlack, 1.0f);
        }
    }
    return b;
}

meshgen::MeshBuilder dead_end_sign_mesh(bool diamond) {
    meshgen::MeshBuilder b;
    pole(b, {0.0f, 1.2f, -0.04f}, 0.04f, 1.2f);
    if (diamond) {
        const glm::quat turn = glm::angleAxis(glm::radians(45.0f), glm::vec3{0.0f, 0.0f, 1.0f});
        meshgen::add_box(b, {0.0f, 2.35f, -0.006f}, {0.33f, 0.33f, 0.01f}, turn, kSignsPostGrey, 1.0f);
        meshgen::add_box(b, {0.0f, 2.35f, 0.0f}, {0.32f, 0.32f, 0.01f}, turn, kSignBlack, 1.0f);
        meshgen::add_box(b, {0.0f, 2.35f, 0.004f}, {0.3f, 0.3f, 0.01f}, turn, kWarningAmber, 1.0f);
        landmarks::add_block_text(b, landmarks::layout_sign_lines({"DEAD", "END"}, 0.4f, 0.3f, 0.05f),
                                  {0.0f, 2.35f, 0.016f}, kRight, kUp, 0.011f, {kSignBlack});
    } else {
        meshgen::add_box(b, {0.0f, 2.35f, -0.006f}, {0.31f, 0.31f, 0.01f}, kNoTurn, kSignsPostGrey, 1.0f);
        meshgen::add_box(b, {0.0f, 2.35f, 0.0f}, {0.30f, 0.30f, 0.01f}, kNoTurn, kSignsSignWhite, 1.0f);
        meshgen::add_box(b, {0.0f, 2.35f, 0.004f}, {0.27f, 0.27f, 0.01f}, kNoTurn, kSignBlue, 1.0f);
        meshgen::add_box(b, {0.0f, 2.3f, 0.016f}, {0.055f, 0.17f, 0.003f}, kNoTurn, kSignsSignWhite, 1.0f);
        meshgen::add_box(b, {0.0f, 2.5f, 0.016f}, {0.17f, 0.05f, 0.003f}, kNoTurn, kSignsSignRed, 1.0f);
    }
    return b;
}

}  // namespace roadside
