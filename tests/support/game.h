#pragma once
// The whole game in a test: built by its own assembly on the default seed, waited through
// loading into play, then stepped a fixed 1/32 s a frame so that what follows plays alike on
// any machine. Its window's pictures can be kept as PNG files for a person to look at.
#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "common/common.h"
#include "engine/app.h"
#include "engine/input.h"
#include "engine/render.h"
#include "entry/entry.h"
#include "sky/sky.h"
#include "support/saves.h"
#include "vehicle_catalogue/vehicle_catalogue.h"

namespace test {

// Every message of a kind sent while a test's hook runs, each once.
template <typename T>
struct Heard {
    std::vector<T> items;
    std::uint64_t next = 0;
    void take(eng::World& w) {
        const auto& m = *w.resource<eng::Messages<T>>();
        for (std::uint64_t id = std::max(next, m.oldest_id()); id < m.end_id(); ++id) items.push_back(m.at(id));
        next = m.end_id();
    }
    template <typename F>
    bool any(F&& f) const {
        return std::any_of(items.begin(), items.end(), f);
    }
};

// Whether a notice with just this text went up.
inline bool heard(const Heard<common::Notify>& notices, std::string_view text) {
    return notices.any([&](const common::Notify& n) { return n.text == text; });
}

// No traffic, no walkers and no grazing cows from now on: those in the world go, and no new
// ones come. For pictures and sight lines that a passing car or a stroller would spoil.
void empty_streets(eng::World& world);

// No tasks, no strangers with favours and nothing left to discover from now on: the task list
// goes with its crates and beams and no new one is offered, nobody near a town is turned into
// a quest giver, every town counts as entered, every step of the explored map as paid and every
// secret site as found, every trophy as won, every passport stamp as given and every known
// issue as found, and no rare
// apparition turns up, and no happening comes unless a test forces one.
// The police let everything pass that is not done to them. For tests that count money,
// notices, stamps or who speaks, which a starter task done on the way, a town's welcome, a
// giver's shout or a witness phoning the police would add to.
void quiet_progress(eng::World& world);

// Nothing turns up on a clock of its own from now on: no street crime, no driver on the
// phone, no happening, no glitch, no kraken, no world event and no free crate. A meteor at the
// 55th second lands in any picture of the island taken after it.
void hold_back_surprises(eng::World& world);

// Shadow maps of 1024² rather than the graphics level's: three 4096² cascades are slow on a
// software GL and the pictures need no fine shadows. After loading, once the settings have
// applied their level (which sets its own size).
void software_shadows(eng::App& app);

// The options of a test that reads no pixels: a small window, since a software frame costs by
// its pixels. The pictures it keeps for a person to look at are full size when QUILL_SHOT_DIR
// asks for them.
entry::Options small_window(entry::Options options = {});

// Whether a menu page is up: the title, what's new, the pause screen...
bool menu_open(eng::World& world);
// Play begins on the title, and a first start after an update shows what's new next: Space
// leaves each, as a player leaves them.
void leave_title(eng::App& app);

class Game {
public:
    static constexpr float kFrameSecs = 1.0f / 32.0f;

    // Builds the game and runs it until it plays (two minutes at most: the sound bank is slow
    // under the sanitizers) and past the title with Space; `playing()` says whether it got
    // there. A longer step than the usual one plays long stretches in fewer frames. Street
    // crime, phoning drivers and the happenings wait until a test asks for them.
    explicit Game(const entry::Options& options = {}, float frame_secs = kFrameSecs);

    bool playing();
    eng::World& world() { return app.world(); }

    void frames(int n);
    // Frames for `secs` of the fixed step.
    void seconds(float secs);

    // The key goes down (or up) in the next frame, as the window's events bring it.
    void key(eng::KeyCode key, bool down);
    // Down for one frame, then up.
    void tap(eng::KeyCode key);
    // The pointer moves to `at` (logical pixels from the window's top left) in the next frame.
    void point(glm::vec2 at);
    // The mouse button goes down in the next frame and up in the one after.
    void click(eng::MouseButton button);

    // Whether the world is drawn: a software frame costs far more than a step, so a test that
    // plays unseen draws only the frames of its pictures.
    void draw_world(bool on);

    // Queued for the systems of the next frame, as a module would send it.
    template <typename T>
    void send(T message) {
        app.world().resource_mut<eng::Messages<T>>()->write(std::move(message));
    }

    // Holds the game camera's eye at `from` looking at `at` from now on.
    void look(glm::vec3 from, glm::vec3 at);
    // Where a world point lands in the window's picture, in pixels from the top left; none
    // behind the camera.
    std::optional<glm::vec2> pixel_of(glm::vec3 point);
    // The island's ground under a point.
    float ground(float x, float z);
    // Where the player stands now (the body on foot, else the vehicle).
    glm::vec3 player_position();

    // A static box with a visible mesh: a wall that stops bodies and sight.
    eng::Entity box(glm::vec3 centre, glm::vec3 size, glm::vec3 srgb, float yaw = 0.0f);
    // A person standing with the feet at `feet`, facing `yaw` about +Y.
    eng::Entity person(glm::vec3 feet, float yaw);
    // A parked vehicle of `kind` with its wheels on `ground_y`, facing `yaw` about +Y.
    eng::Entity vehicle(vehicles::VehicleKind kind, glm::vec3 at, float ground_y, float yaw);
    // Puts the player at the wheel of `vehicle`.
    void drive(eng::Entity vehicle);

    // The window's next picture, saved as NAME.png into the folder that QUILL_SHOT_DIR names
    // when it is set; drawn even while the world plays unseen.
    std::optional<eng::Screenshot> shot(std::string_view name);

    // Back as it began playing, for the next test of a suite: the player on foot where it
    // started, the camera its own, the world drawn, the clock at its start, no hook on the
    // frames, and the boxes, people and vehicles made above gone.
    void reset();
    // What the helpers above made so far stays through `reset`: a suite's own scenery.
    void keep() { made_.clear(); }

private:
    // A fresh saves folder of the game's own when its test chose none, so that no autosave of
    // another test, nor of an earlier run, moves the player or changes the settings. Before
    // the app, so the folder outlives it.
    std::unique_ptr<TempSaves> saves_;

public:
    eng::App app;
    // Runs before every frame from now on, the pictures' frames included: holds a speed, say.
    std::function<void()> each_frame;

private:
    float frame_secs_;
    bool drawn_ = true;
    glm::vec3 start_{0.0f};  // where the player stood when play began
    sky::TimeOfDay clock_;
    std::vector<eng::Entity> made_;
};

// A suite whose tests share one game: a start takes minutes under the sanitizers on a software
// renderer, so it is made once, before the suite's first test, and each test begins from
// `Game::reset`. What else a test changes, its suite's SetUp puts back. A suite that wants
// other options hides SetUpTestSuite with one that calls `start` with them.
class GameSuite : public ::testing::Test {
public:
    static void SetUpTestSuite() { start(); }
    static void TearDownTestSuite();

protected:
    // `prepare` runs in the suite's fresh saves folder before the game starts: a save to load, say.
    static void start(const entry::Options& options = {}, float frame_secs = Game::kFrameSecs,
                      const std::function<void()>& prepare = {});
    // Whether the game got to play; SetUp fails the test when it did not.
    static bool started();
    void SetUp() override;
    static Game& shared_game() { return *game_; }

private:
    static std::unique_ptr<TempSaves> saves_;  // a fresh island: no save from another run moves the player
    static std::unique_ptr<Game> game_;
    static bool fresh_;  // no test has played it yet
};

// The mean linear colour of a rectangle of a picture, in pixels from the top left.
glm::vec3 mean_colour(const eng::Screenshot& shot, glm::ivec2 from, glm::ivec2 to);

}  // namespace test
