// Snack stands: where they go, what they sell and what the vendor says.
#include <cmath>

#include <fmt/format.h>

#include "culture/paint.h"
#include "culture/pass.h"
#include "worldgen/queries.h"

namespace culture {
namespace {

constexpr Snack kVendorTable[] = {
    {"STROOPWAFELS", "a stroopwafel", 2, "LEKKER!",
     {"A warm stroopwafel ($2), the syrup still runny. The proper way: on a cup of coffee till it goes soft. You "
      "haven't got a coffee. You eat it anyway.",
      "Another stroopwafel ($2). The man at the stand has made forty thousand of these. He's still proud of every one."}},
    {"HARING", "a herring", 3, "LEKKER!",
     {"Hollandse Nieuwe ($3): hold the herring by the tail, tip your head back, lower it in. With onions. Now you're "
      "Dutch.",
      "Haring met uitjes ($3). \"Lekker, hè?\" It is. It really is. Don't tell anyone."}},
    {"PASTECHI", "a pastechi", 2, "DUSHI!",
     {"A pastechi ($2), straight from the fryer: cheese inside, hotter than the sun. You burn your mouth. Dushi!",
      "Another pastechi ($2). Poko poko: they're better when you wait. You don't wait."}},
    {"KESHI YENA", "keshi yena", 5, "DUSHI!",
     {"Keshi yena ($5): a whole Edam cheese, stuffed with spiced chicken and baked. A Curaçao classic. You'll need a "
      "nap.",
      "Keshi yena ($5). The lady at the stand says her grandmother's was better. It's perfect."}},
    {"BATIDO", "a batido", 3, "DUSHI!",
     {"A batido ($3): papaya, milk and ice, in a blender that sounds like a scooter. Fresh!",
      "Batido di mango ($3). Cold, sweet, gone in four seconds. Danki!"}},
    {"KANELBULLAR", "a kanelbulle", 2, "MUMS!",
     {"A kanelbulle ($2) and a coffee: that's fika. You're doing fika now. Lagom.",
      "Another kanelbulle ($2). Cardamom, cinnamon, a pearl-sugar crunch. Nobody here is in a hurry."}},
    {"GLOGG", "a glögg", 3, "SKÅL!",
     {"A glögg ($3), hot, with raisins and almonds at the bottom of the cup. The Nordic way through winter.",
      "Glögg ($3). Your hands are warm again. Your nose is still cold. Skål!"}},
    {"KORV", "korv med bröd", 2, "MUMS!",
     {"Korv med bröd ($2): a sausage in bread, mustard, ketchup, crispy onions. Eaten standing up, in the snow.",
      "Another korv ($2). The man at the stand says \"varsågod\" and goes back to looking at the mountains."}},
    {"BREZELN", "a Brezel", 2, "LECKER!",
     {"A Brezel ($2): salty, warm, folded like crossed arms. The baker nods. Correct.",
      "Another Brezel ($2). Two is correct. Three would be showing off."}},
    {"BRATWURST", "a Bratwurst", 3, "LECKER!",
     {"A Bratwurst ($3) in a roll, with mustard, and a stern look for anyone who asks for ketchup.",
      "Bratwurst ($3). It's Feierabend somewhere. Here, probably."}},
    {"STRUDEL", "Apfelstrudel", 3, "LECKER!",
     {"Apfelstrudel ($3) with vanilla sauce. Grandma-approved. Wanderlust restored.",
      "More strudel ($3). The pastry is so thin you could read the menu through it. Gemütlich."}},
};

const StandOffer kDutch[] = {{"STROOPWAFELS", {0.85f, 0.55f, 0.25f, 1.0f}}, {"HARING", {0.3f, 0.55f, 0.9f, 1.0f}}};
const StandOffer kCaribbean[] = {{"PASTECHI", {1.0f, 0.72f, 0.2f, 1.0f}},
                                 {"KESHI YENA", {0.95f, 0.35f, 0.5f, 1.0f}},
                                 {"BATIDO", {0.3f, 0.8f, 0.6f, 1.0f}}};
const StandOffer kNordic[] = {{"KANELBULLAR", {0.8f, 0.5f, 0.22f, 1.0f}},
                              {"GLOGG", {0.7f, 0.1f, 0.12f, 1.0f}},
                              {"KORV", {0.95f, 0.75f, 0.2f, 1.0f}}};
const StandOffer kAlpine[] = {{"BREZELN", {0.62f, 0.38f, 0.16f, 1.0f}},
                              {"BRATWURST", {0.75f, 0.15f, 0.12f, 1.0f}},
                              {"STRUDEL", {0.9f, 0.7f, 0.3f, 1.0f}}};

constexpr int kAttempts = 40;

}  // namespace

std::span<const Snack> vendor_table() { return kVendorTable; }

SnackFind find_snack(std::string_view name, std::size_t from) {
    const std::span<const Snack> table = vendor_table();
    for (std::size_t i = from; i < table.size(); ++i)
        if (table[i].sign == name) return {i, &table[i]};
    return {table.size(), nullptr};
}

std::string snack_prompt(const Snack& snack) {
    return fmt::format("{}: G for {} (${})", snack.sign, snack.item, snack.price);
}

std::span<const StandOffer> stands_of(std::uint8_t culture) {
    switch (culture) {
        case 3: return kDutch;
        case 4: return kCaribbean;
        case 7: return kNordic;
        case 8: return kAlpine;
        default: return {};
    }
}

namespace pass {

void add_snack_stands(Run& run, std::size_t t, SplitMix64& extras) {
    const worldgen::Town& town = run.world.towns[t];
    const worldgen::IslandLayout& source = run.source(t);
    std::vector<const worldgen::Road*> roads;
    for (const worldgen::Road& road : source.roads)
        if (road.has_pavement != 0 && road.from == static_cast<std::int64_t>(t) && worldgen::total_length(road) > 30.0f)
            roads.push_back(&road);
    if (roads.empty()) return;

    for (const StandOffer& offer : stands_of(town.culture)) {
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            const worldgen::Road& road = *roads[extras.next_u64() % roads.size()];
            const float length = worldgen::total_length(road);
            const worldgen::RoadPoint p = worldgen::road_point_at(road, 8.0f + extras.next_unit() * (length - 16.0f));
            if (std::hypot(p.point.x - town.centre.x, p.point.z - town.centre.y) > 0.8f * town.radius) continue;
            const float side = extras.next_unit() < 0.5f ? 1.0f : -1.0f;
            const glm::vec2 n = sideways(p.direction);
            const glm::vec2 q = glm::vec2(p.point.x, p.point.z) + side * (road.half_width + 3.0f) * n;
            if (run.refused(t, q, 1.2f, 1.3f, 3.2f)) continue;

            run.spots.add(q);
            const eng::Handle<eng::Mesh> mesh =
                run.meshes.add(meshgen::finish_mesh(build_market_stall_mesh(offer.sign, offer.awning)));
            const float y = run.surface_at(t, q);
            const float yaw = std::atan2(side * n.x, side * n.y);
            const eng::Entity e =
                spawn_decor(run, mesh, {q.x, y, q.y}, yaw, cuboid_at({0.0f, 1.1f, 0.0f}, {1.2f, 1.1f, 0.8f}), "Snack stand");
            make_breakable(run, e);
            if (const SnackFind found = find_snack(offer.sign); found.row)
                run.commands.entity(e).insert(SnackStand{std::string(offer.sign)}, common::Interactable{}, kSnackUse,
                                              common::Hint{snack_prompt(*found.row)});
            ++run.counts.extras;
            break;
        }
    }
}

}  // namespace pass
}  // namespace culture
