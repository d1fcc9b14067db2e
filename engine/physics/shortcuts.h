#pragma once
// Ways the world steps where Bullet's own would give the same answer at more cost. All are on;
// tests turn them off to compare the two bit for bit.
namespace eng::physics_detail {

struct Shortcuts {
    // Compounds meet other shapes by a pass of our own over their parts, which works out each
    // part's box once where Bullet's works it out twice.
    bool compound_pass = true;
    // The list of awake bodies' pairs is kept from one substep to the next while it holds.
    bool keep_awake_pairs = true;
    // Two compounds, one without a tree over its parts, meet by our compound pass too, as
    // Bullet's algorithm for two compounds hands them to its own.
    bool compound_pairs = true;
    // A compound in a box round it that holds no triangle of a mesh, its parts' manifolds
    // empty, is not met with that mesh part by part.
    bool compound_clear_of_mesh = true;
    // The solver is handed each island's manifolds with points only, in Bullet's order, each
    // manifold's island read once for the sort.
    bool touching_islands = true;
    // While the manifolds come with the islands they came with, their sort by islands takes
    // the order the last sort gave.
    bool kept_island_order = true;
    // A solid ray's start is tested against a compound's parts round it alone, not by a
    // compound algorithm made for all of its parts.
    bool probe_parts = true;
    // The copy of bodies into their components looks at the bodies the step or a setter
    // stirred, not at every body, and the sleep markers are walked only after a change to sleep.
    bool stirred_bodies = true;
    // A convex body's pair with a mesh that its last pass found clear round it, without points,
    // is not dispatched while the body's box stays inside what that pass handed back.
    bool clear_mesh_pairs = true;
    // A body at the root of its hierarchy whose transforms changed but not its size is not
    // looked at again by the passes that hand components to bodies.
    bool placed_bodies = true;
};

Shortcuts& shortcuts();

}  // namespace eng::physics_detail
