#version 330 core
in vec2 v_uv;
out vec4 frag_color;
uniform sampler2D u_scene;
uniform vec4 u_lens;  // focal distance, focal length, aperture diameter, sensor metres to pixels
uniform vec3 u_limits;  // max diameter in pixels, max depth, 1 for bokeh
