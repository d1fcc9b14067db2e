// Optional faceted lighting: blends the interpolated normal towards the face's own.
layout(std140) uniform Material {
    vec4 params;  // x: amplitude (m), y: flutter rate (rad/s), z: flat-shading mix
} wind;

void material_fragment(inout Surface s) {
    vec3 n = s.normal;
    vec3 face = normalize(cross(dFdy(s.world_position), dFdx(s.world_position)));
    // The screen's y direction depends on the target; the interpolated normal settles the side.
    if (dot(face, n) < 0.0) face = -face;
    s.normal = normalize(mix(n, face, wind.params.z));
}
