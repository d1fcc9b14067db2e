#pragma once
// The game window's icon: a yellow rounded square with a cartoon cow's face.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/app.h"
#include "engine/image.h"
#include "engine/window.h"

namespace window_icon {

inline constexpr std::uint32_t kIconSize = 128;

// The icon drawn in RGBA, 128 × 128.
eng::Picture draw_icon();
// The icon as a PNG stream; encoded once, on first use.
const std::vector<std::uint8_t>& window_icon_png();

// One attempt at putting `png` on a native window (null while it is not open yet).
// True when the attempts are over: the icon is set, or the picture is unusable.
bool try_set_icon(std::span<const std::uint8_t> png, eng::NativeWindow* native);

void set_window_icon(eng::Local<bool> done, eng::Query<eng::Entity, eng::With<eng::PrimaryWindow>> primaries,
                     std::optional<eng::Res<eng::NativeWindows>> natives);

struct WindowIconPlugin {
    void build(eng::App& app) const;
};

}  // namespace window_icon
