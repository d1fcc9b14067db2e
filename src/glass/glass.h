#pragma once
// Frosted-glass UI panels: the world is drawn into an offscreen scene image, shown
// full-screen beneath the UI, and glass materials blur and tint it behind panels.
#include <cstddef>
#include <memory>

#include "engine/app.h"
#include "engine/asset.h"
#include "engine/ui.h"

namespace glass {

// Fixed asset ids, below the generated range.
inline constexpr eng::AssetId kSceneImage = 0x61A55000;
inline constexpr eng::AssetId kGlassShader = 0x61A55001;
inline constexpr const char* kGlassShaderPath = "quillmoor/glass.glsl";

inline constexpr std::size_t kStyleCount = 5;

// The glass material of a style (0 … 4); any other index gives style 0. The
// materials sample the scene image and live for the whole run.
std::shared_ptr<const eng::ui::UiMaterial> style_material(std::size_t style);

void setup_glass(eng::World& world);
void resize_scene_target(eng::World& world);

struct GlassPlugin {
    void build(eng::App& app) const;
};

}  // namespace glass
