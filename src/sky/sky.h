#pragma once
// The game's clock and the hub of its weather: the time of day, the rain and fog, the
// regional look of the sky, and the one rule that turns them into the sky's, the light's
// and the ambient colours, so that everything painted from them shows the same sky.
#include <glm/glm.hpp>

#include <cstdint>

#include "engine/app.h"
#include "engine/asset.h"
#include "engine/render.h"

namespace sky {

// The game clock; the save keeps `time` and `day`.
struct TimeOfDay {
    float time = 0.34f;          // fraction of a day: 0 midnight, 0.5 noon; 0.34 is about 08:10
    float day_length = 1200.0f;  // game seconds per day
    float speed = 1.0f;          // 0 stops the clock
    // Up one at each midnight, and whenever `time` is set back by more than 0.3.
    std::uint32_t day = 0;
};

// Events and storms ask for rain and fog through the targets; the clock eases the current
// values toward them, and readers use the current values.
struct Weather {
    float rain = 0.0f;
    float rain_target = 0.0f;
    float fog = 0.0f;
    float fog_target = 0.0f;
};

// How the sky is tinted here and now. The weights are in [0, 1] and written by the modules
// that know where the camera is; the sky only reads them.
struct SkyTint {
    glm::vec3 colour{0.0f};  // linear; the special tint a world event asks for
    float strength = 0.0f;   // eased toward `target` by the clock
    float target = 0.0f;     // set back to 0 when the event that raised it ends
    // Inside the mainland. The desert's own readers take it as their desert amount.
    float mainland = 0.0f;
    float north = 0.0f;
    float tunnel = 0.0f;  // how deep inside a mountain tunnel
    float blizzard = 0.0f;
    float woods = 0.0f;
    // Inside the desert, faded out high above the ground. Its writer fills it from the
    // woods' canopy.
    float desert = 0.0f;
    float sandstorm = 0.0f;
};

// The three colours a sky-facing mesh is painted from.
struct SkyPalette {
    glm::vec3 zenith{0.0f};
    glm::vec3 horizon{0.0f};
    glm::vec3 glow{0.0f};  // round the sun
};

// Everything the sky, the light, the fog and the ambient light take from one moment; linear.
struct SkyColours {
    glm::vec3 zenith{0.0f};
    glm::vec3 horizon{0.0f};
    glm::vec3 glow{0.0f};
    glm::vec3 sun_colour{0.0f};  // of the directional light
    float illuminance = 0.0f;    // lux
    glm::vec3 light_dir{0.0f};   // toward the sun by day, the moon by night
    float ambient = 0.0f;        // the sky's ambient light shines at 0.35 of it
    glm::vec3 ambient_colour{0.0f};
    float night = 0.0f;  // 0 by day, 1 in full night
    float day = 0.0f;    // the day weight: 1 by day, 0 by night

    SkyPalette palette() const { return {zenith, horizon, glow}; }
};

// Unit vector toward the sun at a time of day: it rises at 0.2, culminates (short of the
// zenith, leaning toward +z) at 0.5, sets at 0.8, and passes under the horizon by night.
glm::vec3 sun_direction(float time);

// The sun's height over the horizon for a day fraction, about -1 to 1: below 0 at night. The
// walkers, the fair lights and the happenings share this one curve.
float sun_height(float day_fraction);

// The sky for a sun direction, the tint and the current rain. At night the light is the
// moon's, and `sun_dir` is overwritten with the moon's direction for the caller to go on with.
SkyColours compute_sky_colours(glm::vec3& sun_dir, const SkyTint& tint, float rain);

// The sky's colour seen along the unit direction `dir`, with the glow round the sun; alpha 1.
glm::vec4 sky_colour_toward(glm::vec3 dir, glm::vec3 sun_dir, const SkyPalette& palette);

// ---- the spawned sky ----

// The dome round the camera; `timer` paces its recolouring.
struct SkyDome {
    eng::Handle<eng::Mesh> mesh;
    float timer = 0.0f;
};
struct SunDisk {};
struct MoonDisk {};
struct Stars {};
// The directional light of the sun by day and the moon by night. Its cascades and shadow
// map are set once at the spawn; the graphics settings may change them afterwards.
struct SunLight {};
// A drifting cumulus or wisp.
struct Cloud {
    glm::vec3 velocity{0.0f};  // metres per second
};

// The cube map of the sky the main camera is lit by, and the time to its next repaint.
struct SkyReflection {
    eng::Handle<eng::Image> image;
    float timer = 0.0f;
};
// One material for every cumulus, one for every wisp, so that they are recoloured at once.
struct CloudMaterial {
    eng::Handle<eng::StandardMaterial> material;
};
struct WispMaterial {
    eng::Handle<eng::StandardMaterial> material;
};

// On a point or spot light exactly while the sky hides it for having no intensity.
struct DarkHidden {};

struct SkyPlugin {
    void build(eng::App& app) const;
};

}  // namespace sky
