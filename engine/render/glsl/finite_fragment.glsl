#version 330 core
out vec4 frag_color;
uniform sampler2D u_scene;
// A NaN or infinite channel is drawn as 0. Left in, the blurs after this would spread one such
// pixel over much of the picture, and the tone curve turn all of that black.
void main() {
    vec4 c = texelFetch(u_scene, ivec2(gl_FragCoord.xy), 0);
    bvec4 bad = bvec4(ivec4(isnan(c)) | ivec4(isinf(c)));
    frag_color = mix(c, vec4(0.0), bad);
}
