#pragma once
// What the rest of the game reads of the menu: which page is open, the keyboard focus,
// the actions its buttons carry, the save request and version texts.
#include <glm/vec2.hpp>

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ecs.h"
#include "save_slot/save_slot.h"

namespace menu {

// What a menu button does when pressed: a kind and two argument bytes.
struct MenuAction {
    // The numbers are what buttons and saved pulses carry; keep them.
    enum class Kind : std::uint8_t {
        Resume = 0,
        OpenMap = 1,
        BuildHouse = 2,
        OpenGarage = 3,
        SaveGame = 4,
        CycleRadio = 5,
        QuitToTitle = 6,
        Quit = 7,
        BuyVehicle = 8,
        OrderDelivery = 9,
        SelectVehicle = 10,
        TuneVehicle = 11,
        BuyPunchPower = 12,
        SuperJump = 13,
        RocketBoost = 14,
        AlienEngine = 15,
        AutoRepair = 16,
        RepairVehicle = 17,
        SellResources = 18,
        OrderDisaster = 19,
        UpgradeIndustry = 20,
        BuyLogistics = 21,
        BuyNightShift = 22,
        Close = 23,
        OpenKnownIssues = 24,
        OpenTrophyCase = 25,
        OpenPostcardAlbum = 26,
        OpenWardrobe = 27,
        OpenPaintShop = 28,
        ChangeLook = 29,
        OpenSettings = 30,
        AdjustSetting = 31,
        StartPlaying = 32,
        AdoptCow = 33,
        WhistleForCow = 34,
        Unstick = 35,
        Back = 36,
        ToggleKnownIssue = 37,
        ReportBug = 38,
        OpenToys = 39,
        BuyToy = 40,
        BuyMetalDetector = 41,
        BuyFurnishing = 42,
        OpenJournal = 43,
        OpenThingsToDo = 44,
        GoTo = 45,
        ForgetWaypoint = 46,
        OpenWorlds = 47,
        TakeJob = 48,
        EndShift = 49,
        OpenJobs = 50,
        PlayWorld = 51,
        NewWorld = 52,
        DeleteWorld = 53,
        OpenChangelog = 54,
        OpenPrivacyPage = 55,
        OpenDownloadPage = 56,
        SkipUpdate = 57,
        ChooseDifficulty = 58,
    };
    static constexpr std::uint8_t kKindCount = 59;

    Kind kind = Kind::Resume;
    std::uint8_t first = 0;   // a vehicle kind, slot, row, step or choice; 0 when unused
    std::uint8_t second = 0;  // a second index; 0 when unused

    bool operator==(const MenuAction&) const = default;

    // AdjustSetting's step rides in the first byte as a signed byte (-1 is 0xFF).
    static MenuAction adjust_setting(std::int8_t step, std::uint8_t row);
    std::int8_t step() const;
};

// Kind in bits 0-7, first argument in 8-15, second in 16-23; the top byte is ignored.
std::uint32_t pack(MenuAction action);
// Nothing for a kind byte that names no action.
std::optional<MenuAction> unpack(std::uint32_t packed);

// The menu's one resource: which page is open and what its pages share.
struct MenuState {
    enum Screen : std::uint8_t {
        Closed = 0,
        Pause = 1,
        Garage = 2,
        KnownIssues = 3,
        TrophyCase = 4,
        PostcardAlbum = 5,
        Wardrobe = 6,
        PaintShop = 7,
        Settings = 8,
        Title = 9,
        Console = 10,
        Toys = 11,
        Home = 12,
        Journal = 13,
        ThingsToDo = 14,
        Jobs = 15,
        Worlds = 16,
        WhatsNew = 17,
        Changelog = 18,
    };
    static constexpr std::uint8_t kScreenCount = 19;

    std::string message;                     // the notice line under the heading
    std::vector<save::SaveSlot> world_slots;  // what the worlds page lists
    std::optional<std::uint32_t> whats_new_from;
    float order_cooldown = 0.0f;  // real seconds before another delivery
    float scroll = 0.0f;          // the scroll panel's offset, kept across rebuilds of one page
    std::optional<std::uint8_t> armed_delete;
    std::optional<std::uint8_t> new_world_difficulty;
    bool rebuild = false;
    bool from_title = false;
    // SAVE GAME was pressed: the notice shows the save's outcome once the writer reports it.
    bool awaiting_save = false;
    std::uint8_t screen = Closed;
    std::uint8_t built_screen = 0;
    std::uint8_t selected_vehicle = 255;  // 255: none
    std::optional<MenuAction> pulse;

    // The open page; a byte naming no page reads as Closed.
    Screen current() const;
    // How any writer outside the menu's keys changes the page: it asks for a rebuild and
    // drops the old page's notice, as a key does.
    void open(Screen page);
};

MenuState::Screen screen_from_byte(std::uint8_t byte);

// The keyboard focus among the buttons of the open page.
struct MenuCursor {
    std::optional<eng::Entity> focused;
    std::optional<eng::Entity> pressed;  // pressed with Enter this frame, released the next
    std::uint8_t focus_screen = 255;     // 255: none
    glm::vec2 focus_pos{0.0f};           // where the focus was, to put it back after a rebuild
    bool keyboard_mode = false;
};

// On the one root node of the menu's tree; removing these removes the whole menu.
struct MenuRoot {};
// On a page's scrolling panel.
struct MenuScroll {};

// Asks for the current world to be written now; several in a frame ask for one save.
struct SaveRequest {};
// BUILD A HOUSE: build mode starts as U on foot starts it, refusals and all.
struct BuildHouseRequest {};

struct Version {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t patch = 0;
    auto operator<=>(const Version&) const = default;
};

// Trimmed, every leading "v" skipped, then exactly three dot-separated unsigned 32-bit
// decimal parts (each may carry one leading "+"); anything else gives nothing.
std::optional<Version> parse_version(std::string_view text);
// One number that orders versions within its caps (4000, 999, 999), as the settings keep it.
std::uint32_t encode_version(Version v);

}  // namespace menu
