#pragma once
// Pure noise and maths functions shared by the whole game. No state: the
// same arguments give the same result on every run and every thread, which the
// seeded world relies on.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <string>

// The 32-bit integer mixer behind the noise lattices and the procedural choices along roads.
constexpr std::uint32_t mix32(std::uint32_t v) {
    v ^= v >> 16;
    v *= 0x7FEB352Du;
    v ^= v >> 15;
    v *= 0x846CA68Bu;
    v ^= v >> 16;
    return v;
}

// Gradient noise on the unit lattice, roughly -1..1; exactly 0 at lattice points.
float noise2(float x, float y, std::uint32_t seed);

// Fractal sum of noise2; octave i uses seed + 1013 i. Zero octaves give NaN.
float fbm2(float x, float y, std::uint32_t octaves, float lacunarity, float gain, std::uint32_t seed);

// 0xRRGGBB read as sRGB, returned as linear RGBA with alpha 1.
glm::vec4 color_from_hex(std::uint32_t rgb);

// 1234567 -> "1,234,567"; the most negative value included.
std::string format_thousands(std::int64_t n);

// The rotation whose forward (-Z) looks along `direction` with up as near +Y as it can be.
glm::quat look_rotation(glm::vec3 direction);

struct SegmentDistance {
    float distance;
    float t;  // 0 at a, 1 at b
};
SegmentDistance segment_distance_2d(glm::vec2 p, glm::vec2 a, glm::vec2 b);
