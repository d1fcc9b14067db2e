#pragma once
// A character asset set whose handles come from real stores, one asset each, so
// a part is told by its handle.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "characters/characters.h"
#include "engine/asset.h"
#include "engine/render.h"

namespace test {

struct TestCharacterAssets {
    eng::Assets<eng::Mesh> meshes;
    eng::Assets<eng::StandardMaterial> materials;
    characters::CharacterAssets set;

    TestCharacterAssets() {
        namespace hat = characters::hat;
        const auto mesh = [&] { return meshes.add(eng::Mesh::cuboid({0.1f, 0.1f, 0.1f})); };
        const auto material = [&] { return materials.add(eng::StandardMaterial{}); };
        const auto list = [](std::size_t n, auto make) {
            std::vector<decltype(make())> out;
            for (std::size_t i = 0; i < n; ++i) out.push_back(make());
            return out;
        };
        set.glasses = list(5, mesh);
        set.face_pieces = list(4, mesh);
        set.back_pieces = list(8, mesh);
        set.skin_materials = list(8, material);
        set.shirt_materials = list(14, material);
        set.trouser_materials = list(8, material);
        set.hat_materials = list(6, material);
        for (auto* m : {&set.torso_mesh, &set.vest_mesh, &set.head_mesh, &set.neck_mesh, &set.leg_mesh, &set.arm_mesh,
                        &set.hand_mesh, &set.eye_mesh, &set.pupil_mesh})
            *m = mesh();
        for (auto* m : {&set.accessory_material, &set.eye_material, &set.pupil_material, &set.vest_material})
            *m = material();
        for (std::uint8_t style = 0; style <= hat::kTyroleanHat; ++style)
            if (style != hat::kNone) set.hat_meshes[style] = mesh();
    }
};

}  // namespace test
