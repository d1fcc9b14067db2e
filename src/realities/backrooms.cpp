// Level 0 of somewhere else: a maze of damp carpet and yellow wallpaper under humming tubes,
// green arrows toward the exit and a bottle of almond water in a dead end.
#include <cmath>
#include <deque>

#include "engine/numeric.h"
#include "realities/helpers.h"
#include "realities/realities.h"

namespace realities {
namespace {

constexpr glm::vec3 kRoot{300.0f, -420.0f, 0.0f};
constexpr float kCell = 6.0f;
constexpr int kStartR = 0, kStartC = 8, kExitR = 8, kExitC = 0;
constexpr int kDirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
const glm::vec4 kTube{2.6f, 2.5f, 1.9f, 1.0f};

float cell_x(int r) { return (static_cast<float>(r) + 0.5f) * kCell - 27.0f; }
float cell_z(int c) { return (static_cast<float>(c) + 0.5f) * kCell - 27.0f; }
bool inside(int r, int c) { return r >= 0 && c >= 0 && r < kMazeSize && c < kMazeSize; }

// The shortest turn of -z onto `to` (horizontal and unit); opposite means half a turn about +y.
glm::quat turn_from_forward(glm::vec3 to) {
    const glm::vec3 from(0.0f, 0.0f, -1.0f);
    const float d = glm::dot(from, to);
    if (d >= 1.0f - 0x1p-22f) return kNone;
    if (d <= -1.0f + 0x1p-22f) return glm::angleAxis(glm::pi<float>(), glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::vec3 axis = glm::cross(from, to);
    return glm::normalize(glm::quat(1.0f + d, axis.x, axis.y, axis.z));
}

int open_sides(const Maze& m, int r, int c) {
    int n = 0;
    for (const auto& d : kDirs) n += passage_open(m, r, c, d[0], d[1]) ? 1 : 0;
    return n;
}

}  // namespace

bool passage_open(const Maze& maze, int r, int c, int dr, int dc) {
    if (!inside(r, c) || !inside(r + dr, c + dc)) return false;
    if (dr == 1 && dc == 0) return !maze.between_rows[r][c];
    if (dr == -1 && dc == 0) return !maze.between_rows[r - 1][c];
    if (dr == 0 && dc == 1) return !maze.between_columns[r][c];
    if (dr == 0 && dc == -1) return !maze.between_columns[r][c - 1];
    return false;
}

Maze carve_maze(::SplitMix64& rng) {
    Maze m;
    bool visited[kMazeSize][kMazeSize];
    for (int r = 0; r < kMazeSize; ++r)
        for (int c = 0; c < kMazeSize; ++c) {
            m.between_rows[r][c] = true;
            m.between_columns[r][c] = true;
            m.distance[r][c] = -1;
            m.toward_exit[r][c] = Step{};
            visited[r][c] = false;
        }
    std::vector<std::pair<int, int>> stack{{kStartR, kStartC}};
    visited[kStartR][kStartC] = true;
    while (!stack.empty()) {
        const auto [r, c] = stack.back();
        std::pair<int, int> next[4];
        std::uint64_t count = 0;
        for (const auto& d : kDirs) {
            const int nr = r + d[0], nc = c + d[1];
            if (inside(nr, nc) && !visited[nr][nc]) next[count++] = {nr, nc};
        }
        if (count == 0) {
            stack.pop_back();
            continue;
        }
        const auto [nr, nc] = next[rng.next_u64() % count];
        if (nr == r) m.between_columns[r][std::min(c, nc)] = false;
        else m.between_rows[std::min(r, nr)][c] = false;
        visited[nr][nc] = true;
        stack.emplace_back(nr, nc);
    }
    for (int r = 0; r < kMazeSize - 1; ++r)
        for (int c = 0; c < kMazeSize; ++c) {
            if (m.between_rows[r][c] && rng.next_unit() < 0.3f) m.between_rows[r][c] = false;
            if (c < kMazeSize - 1 && m.between_columns[r][c] && rng.next_unit() < 0.3f) m.between_columns[r][c] = false;
        }
    for (int c = 0; c < kMazeSize - 1; ++c)
        if (m.between_columns[kMazeSize - 1][c] && rng.next_unit() < 0.3f) m.between_columns[kMazeSize - 1][c] = false;
    m.between_columns[0][7] = false;

    std::deque<std::pair<int, int>> queue{{kExitR, kExitC}};
    m.distance[kExitR][kExitC] = 0;
    while (!queue.empty()) {
        const auto [r, c] = queue.front();
        queue.pop_front();
        for (const auto& d : kDirs) {
            const int nr = r + d[0], nc = c + d[1];
            if (!passage_open(m, r, c, d[0], d[1]) || m.distance[nr][nc] != -1) continue;
            m.distance[nr][nc] = m.distance[r][c] + 1;
            m.toward_exit[nr][nc] = Step{true, -d[0], -d[1]};
            queue.emplace_back(nr, nc);
        }
    }
    return m;
}

std::pair<int, int> prize_cell(const Maze& maze) {
    std::pair<int, int> best{8, 8};
    int best_score = 0;
    for (int r = 0; r < kMazeSize; ++r)
        for (int c = 0; c < kMazeSize; ++c) {
            if (open_sides(maze, r, c) != 1 || (r == kExitR && c == kExitC)) continue;
            const int score = r - c + 8;
            if (score > best_score) {
                best_score = score;
                best = {r, c};
            }
        }
    return best;
}

std::uint32_t wall_stripes(float length) { return eng::saturating_cast<std::uint32_t>(2.0f * length); }

void add_backrooms_wall(glm::vec4 skirting, glm::vec4 stripe, meshgen::MeshBuilder& walls,
                        std::vector<eng::ColliderPart>& parts, ::SplitMix64& rng, glm::vec3 centre, float length,
                        bool along_x) {
    const float h = length / 2.0f;
    const float j = rng.next_unit() * 0.06f - 0.03f;
    auto extents = [&](float across, float high, float along) {
        return along_x ? glm::vec3(along, high, across) : glm::vec3(across, high, along);
    };
    const glm::vec3 slab = extents(0.1f, 1.7f, h + 0.1f);
    const glm::vec3 mid(centre.x, 1.7f, centre.z);
    meshgen::add_box(walls, mid, slab, kNone, srgb(0.9f + j, 0.8f + j, 0.42f + 0.5f * j), 1.0f);
    parts.push_back({mid, kNone, eng::Collider::cuboid(2.0f * slab.x, 2.0f * slab.y, 2.0f * slab.z)});
    meshgen::add_box(walls, {centre.x, 0.06f, centre.z}, extents(0.112f, 0.06f, h + 0.1f), kNone, skirting, 1.0f);
    const std::uint32_t n = wall_stripes(length);
    constexpr float y0 = 0.12f, y1 = 3.4f;
    for (std::uint32_t i = 0; i < n; ++i) {
        const float a = (static_cast<float>(i) + 0.5f) * 0.5f - h - 0.05f, b = a + 0.1f;
        if (along_x) {
            const float zp = centre.z + 0.104f, zm = centre.z - 0.104f, x = centre.x;
            meshgen::add_quad(walls, {x + a, y0, zp}, {x + b, y0, zp}, {x + b, y1, zp}, {x + a, y1, zp}, stripe);
            meshgen::add_quad(walls, {x + b, y0, zm}, {x + a, y0, zm}, {x + a, y1, zm}, {x + b, y1, zm}, stripe);
        } else {
            const float xp = centre.x + 0.104f, xm = centre.x - 0.104f, z = centre.z;
            meshgen::add_quad(walls, {xp, y0, z + b}, {xp, y0, z + a}, {xp, y1, z + a}, {xp, y1, z + b}, stripe);
            meshgen::add_quad(walls, {xm, y0, z + a}, {xm, y0, z + b}, {xm, y1, z + b}, {xm, y1, z + a}, stripe);
        }
    }
}

BackroomsMeshes backrooms_meshes() {
    BackroomsMeshes out;
    ::SplitMix64 rng{0x9E3779B9C58A7C15ull};
    const Maze maze = carve_maze(rng);
    out.parts.push_back({{0.0f, -0.5f, 0.0f}, kNone, eng::Collider::cuboid(56.0f, 1.0f, 56.0f)});
    out.parts.push_back({{0.0f, 3.9f, 0.0f}, kNone, eng::Collider::cuboid(56.0f, 1.0f, 56.0f)});

    const glm::vec4 skirting = srgb(0.52f, 0.46f, 0.28f), stripe = srgb(0.8f, 0.7f, 0.36f);
    for (int r = 0; r < kMazeSize; ++r)
        for (int c = 0; c < kMazeSize; ++c) {
            const float x = cell_x(r), z = cell_z(c);
            if (r < kMazeSize - 1 && maze.between_rows[r][c])
                add_backrooms_wall(skirting, stripe, out.walls, out.parts, rng, {x + 3.0f, 0.0f, z}, 6.0f, false);
            if (c < kMazeSize - 1 && maze.between_columns[r][c])
                add_backrooms_wall(skirting, stripe, out.walls, out.parts, rng, {x, 0.0f, z + 3.0f}, 6.0f, true);
        }
    add_backrooms_wall(skirting, stripe, out.walls, out.parts, rng, {0.0f, 0.0f, -27.0f}, 54.0f, true);
    add_backrooms_wall(skirting, stripe, out.walls, out.parts, rng, {0.0f, 0.0f, 27.0f}, 54.0f, true);
    add_backrooms_wall(skirting, stripe, out.walls, out.parts, rng, {-27.0f, 0.0f, 0.0f}, 54.0f, false);
    add_backrooms_wall(skirting, stripe, out.walls, out.parts, rng, {27.0f, 0.0f, 0.0f}, 54.0f, false);

    for (int i = 0; i < 36; ++i)
        for (int k = 0; k < 36; ++k) {
            const float t = rng.next_unit() * 0.05f - 0.025f;
            const float f = rng.next_unit() < 0.06f ? 0.8f : 1.0f;
            const float x0 = 1.5f * static_cast<float>(i) - 27.0f, z0 = 1.5f * static_cast<float>(k) - 27.0f;
            const float x1 = x0 + 1.5f, z1 = z0 + 1.5f;
            meshgen::add_quad(out.carpet, {x0, 0.0f, z0}, {x0, 0.0f, z1}, {x1, 0.0f, z1}, {x1, 0.0f, z0},
                              srgb(f * (0.55f + t), f * (0.47f + t), f * (0.27f + t)));
        }

    const glm::vec4 arrow_colour{0.25f, 2.4f, 0.7f, 1.0f};
    for (int r = 0; r < kMazeSize; ++r)
        for (int c = 0; c < kMazeSize; ++c) {
            const Step step = maze.toward_exit[r][c];
            if (!step.set) continue;
            const bool start = r == kStartR && c == kStartC;
            if (!start && open_sides(maze, r, c) < 3) continue;
            const glm::quat q =
                turn_from_forward(glm::vec3(static_cast<float>(step.dr), 0.0f, static_cast<float>(step.dc)));
            const glm::vec3 at(cell_x(r), 0.012f, cell_z(c));
            for (const float s : {-1.0f, 1.0f})
                meshgen::add_box(out.arrows, at + q * glm::vec3(0.2f * s, 0.0f, -0.1f), {0.07f, 0.004f, 0.32f},
                                 q * glm::angleAxis(0.7f * s, glm::vec3(0.0f, 1.0f, 0.0f)), arrow_colour, 1.0f);
            meshgen::add_box(out.arrows, at + q * glm::vec3(0.0f, 0.0f, 0.35f), {0.07f, 0.004f, 0.35f}, q,
                             arrow_colour, 1.0f);
        }

    for (int i = 0; i < 36; ++i)
        for (int k = 0; k < 36; ++k) {
            const float t = rng.next_unit() * 0.04f - 0.02f;
            const float x0 = 1.5f * static_cast<float>(i) - 27.0f, z0 = 1.5f * static_cast<float>(k) - 27.0f;
            const float x1 = x0 + 1.5f, z1 = z0 + 1.5f;
            meshgen::add_quad(out.ceiling, {x0, 3.4f, z0}, {x1, 3.4f, z0}, {x1, 3.4f, z1}, {x0, 3.4f, z1},
                              srgb(0.84f + t, 0.82f + t, 0.70f + t));
        }

    for (int r = 0; r < kMazeSize; ++r)
        for (int c = 0; c < kMazeSize; ++c) {
            const float x = cell_x(r), z = cell_z(c);
            const float x0 = x - 0.6f, x1 = x + 0.6f, z0 = z - 0.3f, z1 = z + 0.3f;
            glm::vec4 colour = kTube;
            if (rng.next_unit() < 0.1f) {
                colour = srgb(0.3f, 0.3f, 0.28f);
            } else if (rng.next_unit() < 0.12f) {
                out.flickers.emplace_back(x, 3.39f, z);
                continue;
            }
            meshgen::add_quad(out.panels, {x0, 3.39f, z0}, {x1, 3.39f, z0}, {x1, 3.39f, z1}, {x0, 3.39f, z1}, colour);
        }

    for (glm::vec3& sign : out.wet_signs) {
        const int r = static_cast<int>(rng.next_u64() % 9), c = static_cast<int>(rng.next_u64() % 9);
        const float jx = rng.next_unit() * 3.0f - 1.5f, jz = rng.next_unit() * 3.0f - 1.5f;
        sign = {cell_x(r) + jx, 0.0f, cell_z(c) + jz};
    }
    out.prize = prize_cell(maze);
    return out;
}

void build_backrooms(eng::Commands& commands, LevelKit& kit) {
    BackroomsMeshes built = backrooms_meshes();
    const eng::Entity root = spawn_level_root(commands, "The Backrooms", kRoot, std::move(built.parts));
    spawn_level_part(commands, kit, root, built.walls, kit.surface, true);
    spawn_level_part(commands, kit, root, built.carpet, kit.surface, true);
    spawn_level_part(commands, kit, root, built.ceiling, kit.surface, false);
    spawn_level_part(commands, kit, root, built.panels, kit.glow, false);
    spawn_level_part(commands, kit, root, built.arrows, kit.glow, false);

    meshgen::MeshBuilder tube;
    meshgen::add_quad(tube, {-0.6f, 0.0f, -0.3f}, {0.6f, 0.0f, -0.3f}, {0.6f, 0.0f, 0.3f}, {-0.6f, 0.0f, 0.3f}, kTube);
    const eng::Handle<eng::Mesh> tube_mesh = kit.meshes.add(meshgen::finish_mesh(tube));
    for (const glm::vec3& at : built.flickers)
        commands.spawn(eng::Transform::from_translation(at), eng::Visibility{}, eng::Mesh3d{tube_mesh},
                       eng::MeshMaterial3d<eng::StandardMaterial>{kit.glow}, eng::NotShadowCaster{},
                       Flicker{0.0f, 0.0f, true}, eng::ChildOf{root});

    const glm::vec3 warm(srgb(1.0f, 0.93f, 0.72f));
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            const glm::vec3 at((static_cast<float>(a) + 0.5f) * 18.0f - 27.0f, 3.0f,
                               (static_cast<float>(b) + 0.5f) * 18.0f - 27.0f);
            eng::EntityCommands light = commands.spawn(eng::Transform::from_translation(at), eng::Visibility{},
                                                       eng::PointLight{warm, 3'600'000.0f, 22.0f, 0.0f},
                                                       eng::ChildOf{root});
            if ((a + b) % 4 == 1) light.insert(Flicker{0.0f, 3'600'000.0f, true});
        }

    spawn_voxel_sign(commands, kit.meshes, kit.voxels, "LEVEL 0", 16, {276.0f, -417.7f, 26.75f}, 0.0f, 0.09f, 910001);
    spawn_voxel_sign(commands, kit.meshes, kit.voxels, "EXIT", 31, {324.0f, -416.95f, -26.75f}, glm::pi<float>(),
                     0.055f, 910002);

    meshgen::MeshBuilder wet;
    for (const float s : {-1.0f, 1.0f})
        meshgen::add_box(wet, {0.0f, 0.32f, 0.12f * s}, {0.2f, 0.33f, 0.015f},
                         glm::quat(std::cos(0.175f * s), std::sin(0.175f * s), 0.0f, 0.0f), srgb(1.0f, 0.82f, 0.1f),
                         1.0f);
    meshgen::add_box(wet, {0.0f, 0.42f, 0.0f}, {0.12f, 0.1f, 0.16f}, kNone, srgb(0.05f, 0.05f, 0.05f), 1.0f);
    const eng::Handle<eng::Mesh> wet_mesh = kit.meshes.add(meshgen::finish_mesh(wet));
    for (std::size_t i = 0; i < built.wet_signs.size(); ++i)
        commands.spawn(eng::Name{"Wet floor sign"},
                       eng::Transform{built.wet_signs[i],
                                      glm::angleAxis(1.3f * static_cast<float>(i), glm::vec3(0.0f, 1.0f, 0.0f)),
                                      glm::vec3(1.0f)},
                       eng::Visibility{}, eng::Mesh3d{wet_mesh}, eng::MeshMaterial3d<eng::StandardMaterial>{kit.surface},
                       eng::ChildOf{root});

    meshgen::MeshBuilder bottle;
    meshgen::add_cylinder(bottle, {0.0f, 0.2f, 0.0f}, kNone, 0.09f, 0.09f, 0.2f, 12, srgb(0.95f, 0.93f, 0.85f),
                          srgb(0.95f, 0.93f, 0.85f), true);
    meshgen::add_cylinder(bottle, {0.0f, 0.44f, 0.0f}, kNone, 0.04f, 0.04f, 0.05f, 10, srgb(0.2f, 0.45f, 0.95f),
                          srgb(0.2f, 0.45f, 0.95f), true);
    meshgen::add_cylinder(bottle, {0.0f, 0.2f, 0.0f}, kNone, 0.092f, 0.092f, 0.08f, 12, srgb(0.3f, 0.6f, 1.0f),
                          srgb(0.3f, 0.6f, 1.0f), false);
    const auto [pr, pc] = built.prize;
    spawn_prize(commands, kit.meshes.add(meshgen::finish_mesh(bottle)), kit.surface,
                {300.0f + cell_x(pr), -419.4f, cell_z(pc)}, "A BOTTLE OF ALMOND WATER", 200);
}

}  // namespace realities
