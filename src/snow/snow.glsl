// Falling snow and blowing sand: every flake's four vertices sit at its seed point; the
// vertex hook makes it fall and drift, wraps it into the box round the camera, turns it to
// face the camera and thins the field out by the amount. It hands the fade and the distance
// on in the colour, and the fragment hook rounds the quad into a soft disc fogged its own way.
layout(std140) uniform Material {
    vec4 params;  // amount shown, fall speed, box size, disc size factor
    vec4 wind;    // drift x, flutter, drift z, fog density
    vec4 color;   // disc colour, opacity
    vec4 fog;     // fog colour
} snow;

float snow_step(float e0, float e1, float x) {
    float t = clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

#ifdef MATERIAL_VERTEX
void material_vertex(inout Vertex v) {
    float t = view.camera_position.w;
    vec3 c = view.camera_position.xyz;
    float box = snow.params.z;
    if (box <= 0.0) {
        // Nothing written yet: every flake a point at the eye, invisible.
        v.world_position = c;
        v.color = vec4(0.0);
        return;
    }
    float phase = v.color.z;
    float speed = snow.params.y * (0.7 + 0.6 * phase);
    float flutter = snow.wind.y;
    vec3 p = v.local_position;
    p.y -= t * speed;
    p.x += t * snow.wind.x + sin(t * (0.6 + phase) + 40.0 * phase) * 0.6 * flutter;
    p.z += t * snow.wind.z + cos(t * (0.5 + 0.8 * phase) + 23.0 * phase) * 0.6 * flutter;
    vec3 r = p - c + 0.5 * box;
    vec3 w = r - floor(r / box) * box - 0.5 * box;
    // The view matrix's rows are the camera's right and up in the world.
    vec3 right = normalize(vec3(view.view_matrix[0][0], view.view_matrix[1][0], view.view_matrix[2][0]));
    vec3 up = normalize(vec3(view.view_matrix[0][1], view.view_matrix[1][1], view.view_matrix[2][1]));
    float on = v.color.y < snow.params.x ? 1.0 : 0.0;
    float size = v.color.x * snow.params.w * on;
    v.world_position = c + w + (right * v.uv.x + up * v.uv.y) * size;
    float d = length(w);
    // Gone toward the box's edge, so the wrap does not pop, and right in front of the lens.
    float fade = (1.0 - snow_step(0.3 * box, 0.5 * box, d)) * snow_step(0.3, 1.1, d);
    v.color = vec4(fade, d, 0.0, 1.0);
}
#endif

#ifdef MATERIAL_FRAGMENT
void material_fragment(inout Surface s) {
    float r2 = dot(s.uv, s.uv);
    if (r2 > 1.0) discard;
    float fade = s.base_color.x;
    float d = s.base_color.y;
    float alpha = (1.0 - r2) * (1.0 - r2) * fade * snow.color.a;
    float k = d * snow.wind.w;
    float f = 1.0 - exp(-(k * k));
    s.base_color = vec4(snow.color.rgb * (1.0 - f) + snow.fog.rgb * f, alpha);
    s.emissive = vec3(0.0);
    s.unlit = true;
    s.fog = false;
}
#endif
