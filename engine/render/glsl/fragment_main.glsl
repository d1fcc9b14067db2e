
void main() {
    // Fading by visibility range: an ordered dither, so fading things stay opaque.
    if (v_emissive_fade.w < 1.0 && v_emissive_fade.w <= bayer4(gl_FragCoord.xy)) discard;
    Surface s = standard_surface();
#ifdef MATERIAL_FRAGMENT
    material_fragment(s);
#endif
    if (u_flags.y == 1 && s.base_color.a < u_params.w) discard;
    vec3 color = s.unlit ? s.base_color.rgb : pbr_lighting(s);
    color += s.emissive;
    const int kAdd = 3;
    if (s.fog) color = u_flags.y == kAdd ? fade_in_fog(color, s.world_position) : apply_fog(color, s.world_position);
    // Blend and Add weigh the colour by alpha in the blend unit.
    float alpha = u_flags.y >= 2 ? s.base_color.a : 1.0;
    frag_color = vec4(color, alpha);
}
