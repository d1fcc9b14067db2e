#pragma once
// The toy catalogue, the home's furniture catalogue and the known-issues tracker: the pages,
// and what their buttons do to the player's money, furniture and glitch switches.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "homes/homes.h"
#include "menu/rebuild.h"
#include "menu_state/menu_state.h"
#include "toys/toys.h"

namespace menu {

// The catalogue the B page sells from; the toys module drops entry i for SpawnToy{i}.
extern const std::array<toys::CatalogueEntry, toys::kToyKinds>& TOY_CATALOGUE;

// The heading of the home page: the best owned home's kind, else "Home".
std::string_view home_heading(const homes::Homes* homes, const economy::Stats& stats);

// The five answers REPORT A BUG gives, picked by the play time.
inline constexpr std::array<std::string_view, 5> kBugReplies{
    "Thank you! Your bug has been reclassified as a feature.",
    "Report received. Status: WORKING AS INTENDED.",
    "Duplicate of #001: 'Everything is fine.' Closed.",
    "Your report has been forwarded to the cow in charge.",
    "Cannot reproduce. (We didn't try.)",
};
std::size_t bug_reply_index(float playtime);

// "#001  VOLUNTARY RAGDOLL   [WORKING AS INTENDED]", or "#004  ???" before it is found.
std::string known_issue_title(std::size_t issue, bool found);

void build_toys_screen(eng::Commands& commands, eng::Entity column, const PageInputs& page);
void build_home_screen(eng::Commands& commands, eng::Entity column, const PageInputs& page);
void build_known_issues_screen(eng::Commands& commands, eng::Entity column, const PageInputs& page);

// What the three pages' buttons change.
struct CatalogueContext {
    MenuState& menu;
    economy::Stats& stats;
    eng::MessageWriter<toys::SpawnToy> toys;
    eng::MessageWriter<common::PlaySfx> sounds;
};
bool is_catalogue_action(MenuAction::Kind kind);
void apply_catalogue_action(const MenuAction& action, CatalogueContext& ctx);

// The presses of BuyToy, BuyFurnishing, ToggleKnownIssue and ReportBug, on the player's stats.
void handle_catalogue_presses(
    eng::Query<const eng::ui::Interaction&, const MenuAction&, eng::Changed<eng::ui::Interaction>> buttons,
    eng::ResMut<MenuState> menu, std::optional<eng::ResMut<economy::Stats>> stats,
    eng::MessageWriter<toys::SpawnToy> toys, eng::MessageWriter<common::PlaySfx> sounds);

}  // namespace menu
