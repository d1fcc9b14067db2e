#pragma once
// What other modules ask of the pet cow. The pet itself comes later; until it does, whoever
// sends a request registers it.
namespace pets {

// The adopted cow is to come trotting to the player.
struct WhistleForPet {};

}  // namespace pets
