
#define MAX_POINT_LIGHTS 16
#define MAX_SPOT_LIGHTS 8
#define MAX_CASCADES 4
layout(std140) uniform View {
    mat4 view_proj;
    mat4 view_matrix;
    vec4 camera_position;  // w: time in seconds
    vec4 counts;           // x: exposure, y: point lights, z: spot lights, w: cascades (0: no shadow)
    vec4 sun_direction;    // towards the sun; w: depth bias
    vec4 sun_color;        // already scaled by illuminance and exposure; w: normal bias in texels
    vec4 ambient_sky;
    vec4 ambient_ground;
    vec4 fog_color;
    vec4 fog_sun_color;
    vec4 fog_params;       // x: kind (-1 none, 0 linear, 1 exp, 2 exp2), y: start or density, z: end, w: sun exponent
    vec4 cascade_far[MAX_CASCADES];  // x: far view depth, y: texel size
    mat4 cascade_matrix[MAX_CASCADES];
    vec4 point_position[MAX_POINT_LIGHTS];  // w: range
    vec4 point_color[MAX_POINT_LIGHTS];     // w: radius
    vec4 spot_position[MAX_SPOT_LIGHTS];    // w: range
    vec4 spot_direction[MAX_SPOT_LIGHTS];   // w: cos outer
    vec4 spot_color[MAX_SPOT_LIGHTS];       // w: cos inner
    vec4 environment;                       // x: intensity in exposure, y: blurriest mip, z: 1 when on
} view;
uniform sampler2D material_tex0;
uniform sampler2D material_tex1;
uniform sampler2D material_tex2;
uniform sampler2D material_tex3;
