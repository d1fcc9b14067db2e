// A quick change of clothes in a phone booth while the police are after the player: out of
// their sight it drops a star (never the last) and brings the escape most of the way.
#include <algorithm>
#include <cmath>
#include <limits>

#include "chatter/chatter.h"
#include "gadgets/gadgets.h"

namespace gadgets {
namespace {

constexpr float kPromptEvery = 4.0f;
constexpr glm::vec4 kQuickChange{0.3f, 0.8f, 1.0f, 1.0f};

}  // namespace

void quick_change(UseKeys keys, Focus focus, eng::Res<eng::Time> time, Player player, Bodies bodies, Booths booths,
                  common::UsePlaces uses,
                  Witnesses pedestrians, std::optional<eng::ResMut<chase::Wanted>> wanted,
                  eng::ResMut<economy::Stats> stats, eng::Local<QuickChangeMemory> memory,
                  eng::MessageWriter<wardrobe::WardrobeRequest> requests, eng::MessageWriter<common::PlaySfx> sounds,
                  eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::Notify> notices,
                  eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<npc::Say> says) {
    // No star, no pursuit: every booth may be used again in the next one.
    if (!wanted || chase::whole_level_byte((*wanted)->stars) == 0) {
        memory->used_booths.clear();
        return;
    }
    chase::Wanted& w = **wanted;
    memory->prompt_cooldown = std::max(memory->prompt_cooldown - time->delta_secs(), 0.0f);
    if (!player || (*player)->vehicle || !(*player)->body) return;
    const eng::GlobalTransform* body = bodies.get(*(*player)->body);
    if (!body) return;
    const std::optional<BoothFound> booth = nearest_booth_within(booths, body->translation());
    if (!booth) return;
    std::vector<eng::Entity>& used = memory->used_booths;
    if (std::find(used.begin(), used.end(), booth->entity) != used.end()) return;

    const bool pressed = keys && (*keys)->just_pressed(eng::KeyCode::KeyG);
    if (!pressed || (focus && (*focus)->ui_open)) {
        if (memory->prompt_cooldown > 0.0f) return;
        memory->prompt_cooldown = kPromptEvery;
        notices.write(common::Notify{"G: QUICK CHANGE IN THE PHONE BOOTH!", 1});
        return;
    }

    const glm::vec3 q = booth->position;
    if (!common::nearest_use(uses, kBoothTaker, body->translation(), q)) return;
    (*keys)->consume(eng::KeyCode::KeyG);
    used.push_back(booth->entity);
    requests.write(wardrobe::request(wardrobe::RequestKind::QuickChange));
    sounds.write(common::PlaySfx{q, 1.0f, 1.3f, common::Sfx::Whoosh});
    effects.write(common::SpawnFx{q + glm::vec3(0.0f, 1.5f, 0.0f), {0.0f, 3.0f, 0.0f}, 30, 1.0f,
                                  common::FxKind::Confetti});
    if (const std::optional<eng::Entity> witness = nearest_witness(pedestrians, q))
        says.write(chatter::say_line_ref(*witness, chatter::code(chatter::SpeakerKind::Witness),
                                         chatter::code(chatter::Topic::QuickChange), 2.3f));

    // Out of sight long enough (or nobody knows how long): the new look works.
    if (w.unseen >= 1.0f || std::isnan(w.unseen)) {
        const float old = w.stars;
        w.stars = std::max(old - 1.0f, 1.0f);
        const float raised = std::fmax(w.unseen, 0.6f * escape_time_for_level(w.stars));
        if (!std::isnan(raised)) w.unseen = raised;
        if (stats->quickchanges < std::numeric_limits<std::uint32_t>::max()) ++stats->quickchanges;
        stamps.write(feedback::Stamp{"QUICK CHANGE!", kQuickChange});
        notices.write(common::Notify{chase::whole_level_byte(old) >= 2 ? "THEY'RE LOOKING FOR SOMEBODY ELSE NOW"
                                                                       : "NEW LOOK: THEY'RE NOT SURE IT'S YOU",
                                     1});
    } else {
        notices.write(common::Notify{"QUICK CHANGE! ...THEY SAW THAT, THOUGH", 1});
    }
}

}  // namespace gadgets
