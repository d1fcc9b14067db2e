
float coc_radius(vec2 uv) {
    float d = min(-view_position(uv).z, u_limits.y);
    float s = u_lens.x, f = u_lens.y, a = u_lens.z;
    float coc = a * f * abs(d - s) / max(d * (s - f), 1e-6);
    return clamp(coc * u_lens.w, 0.0, u_limits.x) * 0.5;
}
void main() {
    float r = coc_radius(v_uv);
    vec4 centre = texture(u_scene, v_uv);
    if (r < 0.5) { frag_color = centre; return; }
    vec2 px = 1.0 / vec2(textureSize(u_scene, 0));
    vec3 sum = centre.rgb;
    float weight = 1.0;
    const int N = 40;
    for (int i = 1; i < N; ++i) {
        // A golden-angle disc; the gaussian mode weighs the middle more.
        float t = sqrt(float(i) / float(N));
        float ang = float(i) * 2.39996323;
        vec2 off = vec2(cos(ang), sin(ang)) * t * r;
        vec2 uv = v_uv + off * px;
        // A sharp sample in front must not smear over a blurred background.
        float sr = coc_radius(uv);
        float w = sr >= t * r - 0.5 || sr >= r ? 1.0 : 0.0;
        if (u_limits.z == 0.0) w *= exp(-2.0 * t * t);
        sum += texture(u_scene, uv).rgb * w;
        weight += w;
    }
    frag_color = vec4(sum / weight, centre.a);
}
