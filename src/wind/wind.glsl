// Wind sway: each vertex moves along the one wind direction by its colour's alpha, in
// slow gusts rolling across the island with a quick flutter on top.
layout(std140) uniform Material {
    vec4 params;  // x: amplitude (m), y: flutter rate (rad/s), z: flat-shading mix
} wind;

vec3 wind_sway(vec3 p, float weight, float t) {
    // Broad waves about 120 m long travel across the island.
    float gust = 0.5 + 0.5 * sin(dot(p.xz, vec2(0.045, 0.025)) - 1.1 * t);
    float flutter = sin(dot(p.xz, vec2(0.8, 0.6)) + t * wind.params.y);
    float amount = (0.25 + 0.75 * gust * gust + 0.18 * flutter) * wind.params.x * weight;
    return vec3(p.x + 0.94 * amount, p.y - 0.15 * abs(amount), p.z + 0.34 * amount);
}

void material_vertex(inout Vertex v) {
    float weight = v.has_color ? v.color.a : 0.0;
    // Something lying on its side or upside down (a felled tree) stays still.
    vec3 up = normalize(v.model[1].xyz);
    weight *= max(up.y, 0.0);
    v.world_position = wind_sway(v.world_position, weight, view.camera_position.w);
    // The alpha is a weight, never transparency.
    v.color.a = 1.0;
}
