// Wardrobe requests: buying, choosing, taking off and random outfits, checked against the
// catalogue, with the hat swapped on the body in place and anything else left to the rebuild.
#include <chrono>

#include "characters/spawn.h"
#include "wardrobe/systems.h"

namespace wardrobe {
namespace {

constexpr glm::vec4 kHatPaintStamp{1.0f, 0.42f, 0.7f, 1.0f};
constexpr glm::vec4 kAccessoryStamp{0.32f, 0.93f, 0.64f, 1.0f};
constexpr float kPreviewVolume = 0.8f;
constexpr float kOutfitVolume = 0.6f;

std::uint32_t mix(std::uint32_t x) {
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

std::uint32_t bit(std::size_t row) { return 1u << (row % 32); }

template <typename Row>
std::vector<std::uint8_t> worn_choices(std::span<const Row> rows, std::uint32_t owned, const economy::Stats& stats) {
    std::vector<std::uint8_t> out{0};
    for (std::size_t row = 0; row < rows.size(); ++row)
        if (is_available(rows[row].unlock, row, owned, stats)) out.push_back(static_cast<std::uint8_t>(row + 1));
    return out;
}

// What a request acts on: the row's unlock and name, the owned set and the field it sets.
struct Slot {
    Unlock unlock;
    std::string_view name;
    std::uint32_t* owned = nullptr;
    std::uint8_t* field = nullptr;
    std::uint8_t worn = 0;  // the field's value once put on
    glm::vec4 stamp{1.0f};
    bool body = false;  // the body must be rebuilt
};

template <typename Row>
std::optional<Slot> slot_of(std::span<const Row> rows, std::uint8_t row, std::uint32_t& owned, std::uint8_t& field,
                            std::uint8_t offset, glm::vec4 stamp, bool body) {
    if (row >= rows.size()) return std::nullopt;
    return Slot{rows[row].unlock, rows[row].name, &owned, &field, static_cast<std::uint8_t>(row + offset), stamp, body};
}

// The table a buy or choose request names, or none when its value names no row.
std::optional<Slot> slot_for(RequestKind kind, std::uint8_t row, economy::Stats& s) {
    switch (kind) {
        case RequestKind::BuyHat:
        case RequestKind::ChooseHat:
            return slot_of<HatRow>(HATS, row, s.owned_hats, s.hat, 0, kHatPaintStamp, false);
        case RequestKind::BuyPaint:
        case RequestKind::ChoosePaint:
            return slot_of<PaintRow>(PAINTS, row, s.owned_paints, s.paint, 0, kHatPaintStamp, false);
        case RequestKind::BuyGlasses:
        case RequestKind::ChooseGlasses:
            return slot_of<Item>(GLASSES, row, s.owned_glasses, s.glasses, 1, kAccessoryStamp, true);
        case RequestKind::BuyBack:
        case RequestKind::ChooseBack:
            return slot_of<Item>(BACK_ITEMS, row, s.owned_back, s.back, 1, kAccessoryStamp, true);
        case RequestKind::BuyUnderglow:
        case RequestKind::ChooseUnderglow:
            return slot_of<UnderglowRow>(UNDERGLOWS, row, s.owned_underglows, s.underglow, 0, kAccessoryStamp, false);
        case RequestKind::BuyHorn:
        case RequestKind::ChooseHorn:
            return slot_of<HornRow>(HORNS, row, s.owned_horns, s.horn, 0, kAccessoryStamp, false);
        default: return std::nullopt;
    }
}

struct Feedback {
    eng::MessageWriter<juice::Stamp>& stamps;
    eng::MessageWriter<common::PlaySfx>& sounds;
    bool body = false;  // the look changed beyond the hat
};

void buy(std::optional<Slot> slot, std::uint8_t row, economy::Stats& s, Feedback& out) {
    if (!slot || slot->unlock.kind != UnlockKind::Price) return;
    // Bought before: wearing it again is choosing it, for free and quietly.
    const bool owned = *slot->owned & bit(row);
    if (!owned) {
        if (s.money < 0 || static_cast<std::uint64_t>(s.money) < slot->unlock.amount) return;
        s.money -= static_cast<std::int64_t>(slot->unlock.amount);
        *slot->owned |= bit(row);
        out.stamps.write(juice::Stamp{"NEW: " + std::string(slot->name), slot->stamp});
        out.sounds.write(common::PlaySfx{std::nullopt, 1.0f, 1.0f, common::Sfx::Success});
    }
    *slot->field = slot->worn;
    out.body |= slot->body;
}

void choose(std::optional<Slot> slot, std::uint8_t row, economy::Stats& s, Feedback& out) {
    if (!slot || !is_available(slot->unlock, row, *slot->owned, s)) return;
    *slot->field = slot->worn;
    out.body |= slot->body;
}

// Glasses and back items: 0, or the value worn, takes them off.
void choose_or_take_off(RequestKind kind, std::uint8_t value, std::uint8_t& field, economy::Stats& s, Feedback& out) {
    if (value == 0 || value == field) {
        field = 0;
        out.body = true;
        return;
    }
    choose(slot_for(kind, static_cast<std::uint8_t>(value - 1), s), static_cast<std::uint8_t>(value - 1), s, out);
}

void random_outfit(bool quick, std::uint32_t n, std::uint64_t elapsed_ns, economy::Stats& s) {
    const std::uint32_t seed = (n * 0x9E3779B1u) ^ static_cast<std::uint32_t>(elapsed_ns);
    std::uint32_t x = seed ^ (seed >> 16);
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    const std::uint32_t m = x * 0x846CA68Bu;
    const auto h = [m](std::uint32_t k) { return mix(m ^ k); };
    if (!quick) s.skin = static_cast<std::uint8_t>(h(1) % 8);
    s.shirt = static_cast<std::uint8_t>(h(2) % 14);
    s.trousers = static_cast<std::uint8_t>(h(3) % 8);
    s.hi_vis = h(4) % 3 == 0 ? 1 : 0;
    const std::vector<std::uint8_t> hats = available_hats(s);
    const std::vector<std::uint8_t> glasses = available_glasses(s);
    const std::vector<std::uint8_t> backs = available_back_items(s);
    s.hat = hats[h(5) % hats.size()];
    s.glasses = glasses[h(6) % glasses.size()];
    s.back = backs[h(7) % backs.size()];
    if (!quick) s.face = h(8) % 3 == 0 ? static_cast<std::uint8_t>(h(9) % 4 + 1) : 0;
}

void swap_hat(const economy::Stats& s, const characters::CharacterAssets& assets, const player::PlayerState& state,
              eng::Query<const characters::Character&>& characters,
              eng::Query<eng::Entity, const eng::ChildOf&, eng::With<characters::HatSlot>>& hats,
              eng::Commands& commands) {
    if (!state.body) return;
    const characters::Character* body = characters.get(*state.body);
    if (!body) return;
    const eng::Entity head = body->head;
    hats.each([&](eng::Entity hat, const eng::ChildOf& parent) {
        if (parent.parent == head) commands.entity(hat).despawn();
    });
    if (s.hat == kNoHat) return;
    const HatRow& row = hat_row(s.hat);
    const eng::Handle<eng::Mesh>* mesh = characters::hat_mesh(assets, row.style);
    if (!mesh) return;
    commands.spawn(eng::Mesh3d{*mesh},
                   eng::MeshMaterial3d<eng::StandardMaterial>{characters::palette_entry(assets.hat_materials, row.colour)},
                   eng::Transform::from_xyz(0.0f, characters::hat_height(row.style), 0.0f), eng::Visibility{},
                   eng::ChildOf{head}, characters::HatSlot{});
}

}  // namespace

std::vector<std::uint8_t> available_hats(const economy::Stats& stats) {
    std::vector<std::uint8_t> out;
    for (std::size_t row = 0; row < HATS.size(); ++row)
        if (is_available(HATS[row].unlock, row, stats.owned_hats, stats)) out.push_back(static_cast<std::uint8_t>(row));
    return out;
}

std::vector<std::uint8_t> available_glasses(const economy::Stats& stats) {
    return worn_choices<Item>(GLASSES, stats.owned_glasses, stats);
}

std::vector<std::uint8_t> available_back_items(const economy::Stats& stats) {
    return worn_choices<Item>(BACK_ITEMS, stats.owned_back, stats);
}

void handle_requests(eng::MessageReader<WardrobeRequest> requests, eng::ResMut<economy::Stats> stats,
                     eng::ResMut<characters::CharacterAssets> assets, eng::Res<player::PlayerState> state,
                     eng::Query<const characters::Character&> characters,
                     eng::Query<eng::Entity, const eng::ChildOf&, eng::With<characters::HatSlot>> hats,
                     eng::Commands commands, eng::MessageWriter<juice::Stamp> stamps,
                     eng::MessageWriter<common::PlaySfx> sounds, eng::ResMut<LookDirty> dirty,
                     eng::Res<eng::RealTime> clock, eng::Local<std::uint32_t> outfits,
                     std::optional<eng::ResMut<menu::MenuState>> menu) {
    if (requests.is_empty()) return;
    // The page that sent it shows what the request changed.
    if (menu) (*menu)->rebuild = true;
    economy::Stats& s = *stats;
    Feedback out{stamps, sounds};
    for (const WardrobeRequest& r : requests.read()) {
        const auto kind = static_cast<RequestKind>(r.kind);
        switch (kind) {
            case RequestKind::BuyHat:
            case RequestKind::BuyPaint:
            case RequestKind::BuyGlasses:
            case RequestKind::BuyBack:
            case RequestKind::BuyUnderglow:
            case RequestKind::BuyHorn: buy(slot_for(kind, r.value, s), r.value, s, out); break;
            case RequestKind::ChooseHat:
            case RequestKind::ChoosePaint:
            case RequestKind::ChooseUnderglow:
            case RequestKind::ChooseHorn: choose(slot_for(kind, r.value, s), r.value, s, out); break;
            case RequestKind::SetSkin: s.skin = r.value, out.body = true; break;
            case RequestKind::SetShirt: s.shirt = r.value, out.body = true; break;
            case RequestKind::SetTrousers: s.trousers = r.value, out.body = true; break;
            case RequestKind::ToggleVest: s.hi_vis = s.hi_vis ? 0 : 1, out.body = true; break;
            case RequestKind::ChooseGlasses: choose_or_take_off(kind, r.value, s.glasses, s, out); break;
            case RequestKind::ChooseBack: choose_or_take_off(kind, r.value, s.back, s, out); break;
            case RequestKind::ChooseFace: s.face = r.value == s.face ? 0 : r.value, out.body = true; break;
            case RequestKind::PreviewHorn:
                sounds.write(common::PlaySfx{std::nullopt, kPreviewVolume, 1.0f,
                                             r.value < HORNS.size() ? HORNS[r.value].sound : common::Sfx::Horn});
                break;
            case RequestKind::RandomOutfit:
            case RequestKind::QuickChange: {
                *outfits += 1;
                const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(clock->elapsed).count();
                random_outfit(kind == RequestKind::QuickChange, *outfits, static_cast<std::uint64_t>(ns), s);
                out.body = true;
                sounds.write(common::PlaySfx{std::nullopt, kOutfitVolume, 1.0f, common::Sfx::Boing});
                break;
            }
            default: break;  // no such request: nothing to do
        }
    }
    if (out.body) dirty->dirty = true;
    assets->player_look = player_look(s);
    swap_hat(s, *assets, *state, characters, hats, commands);
}

}  // namespace wardrobe
