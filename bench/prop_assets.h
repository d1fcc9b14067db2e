#pragma once
// The real prop set, as the props plugin builds it at start-up, made once for the process. Its
// stores live as long, so the handles stay good.
#include "engine/asset.h"
#include "engine/render.h"
#include "props/props.h"
#include "wind/wind.h"

namespace bench {

inline const props::PropAssets& prop_assets() {
    static eng::Assets<eng::Mesh> meshes;
    static eng::Assets<eng::StandardMaterial> materials;
    static eng::Assets<wind::WindMaterial> trees;
    static const props::PropAssets assets = props::make_prop_assets(meshes, materials, trees);
    return assets;
}

}  // namespace bench
