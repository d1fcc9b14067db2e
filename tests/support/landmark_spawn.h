#pragma once
// A headless world to run a landmark spawn function in, with the mesh and material stores and
// the shared white material, and look-ups of what it made by name.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render.h"
#include "engine/transform.h"
#include "support/app.h"

namespace test {

struct LandmarkSpawnWorld {
    HeadlessApp app;
    eng::Handle<eng::StandardMaterial> white;

    LandmarkSpawnWorld() {
        app.init_resource<eng::Assets<eng::Mesh>>();
        app.init_resource<eng::Assets<eng::StandardMaterial>>();
        white = app.world().resource_mut<eng::Assets<eng::StandardMaterial>>()->add(eng::StandardMaterial{});
    }
    // Runs `build` once as a system, then applies its commands.
    void spawn(std::function<void(eng::Commands&, eng::Assets<eng::Mesh>&)> build) {
        app.add_systems(eng::Update, eng::system("spawn", [build](eng::Commands commands,
                                                                  eng::ResMut<eng::Assets<eng::Mesh>> meshes) {
                            build(commands, *meshes);
                        }));
        app.update();
    }
    std::vector<eng::Entity> named(std::string_view name) {
        std::vector<eng::Entity> out;
        for (auto [e, n] : app.world().query<eng::Entity, const eng::Name&>())
            if (n.text == name) out.push_back(e);
        return out;
    }
};

}  // namespace test
