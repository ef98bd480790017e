/*
 * Holds the renderer's GLSL programs as text and pairs vertex with fragment stages. The bodies
 * carry no version line: ShaderPrelude supplies it for desktop or ES, and the optional defines
 * select the variant of the mesh shader. Lighting is computed in linear colour by squaring inputs
 * and taking the square root of the result, so the passes that read a finished view work on
 * encoded values. Uniform names and attribute locations are the contract with the code that draws.
 */
#include "client/Shaders.h"

namespace sv::client {

namespace {

// Shared by the lit and reveal programs. The inverse transpose keeps normals perpendicular to
// surfaces under uneven scale, which requires an invertible uModel. Painted colour is squared into
// linear light (0.5 becomes 0.25) while alpha passes unchanged. Both shadow positions are written
// in every variant, so the outputs match the fragment stage's inputs whatever SHADOWS is.
const char* kMeshVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;  // a model's painted colour (sRGB); white for the primitives
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat4 uShadowMatrix[2];  // world to each shadowed light's map: xy texture, z depth, all 0..1
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
out vec4 vShadow0;
out vec4 vShadow1;
void main() {
  vec4 w = uModel * vec4(aPos, 1.0);
  vWorld = w.xyz;
  vNormal = normalize(mat3(transpose(inverse(uModel))) * aNormal);
  vUv = aUv;
  vColor = vec4(aColor.rgb * aColor.rgb, aColor.a);
  vShadow0 = uShadowMatrix[0] * w;
  vShadow1 = uShadowMatrix[1] * w;
  gl_Position = uViewProj * w;
}
)";

// Decoding and encoding use a gamma of 2 (a square and a square root): within a few levels of sRGB's
// own curve, and a software rasteriser pays for every pow.
const char* kMeshFragment = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
in vec4 vShadow0;
in vec4 vShadow1;
uniform vec4 uColor;     // linear
uniform sampler2D uTex;  // sRGB
uniform vec3 uEmission;  // linear, added after the shoulder: a lamp may glow white
uniform int uWorldUV;
uniform vec3 uAmbient;   // linear: the baked light of the room as the light manager set it
uniform vec3 uMoon;      // linear: the night's faint cold light, from uMoonDir
uniform vec3 uMoonDir;
uniform vec3 uCamPos;
uniform int uLightCount;
uniform vec4 uLightPos[8];    // xyz, range
uniform vec4 uLightDir[8];    // xyz forward, cosine of half the cone (-2 for a point light)
uniform vec4 uLightColor[8];  // linear rgb x intensity; w 1 for ultraviolet
uniform float uShadowTexel;   // the first SHADOWS lights of the list cast shadows, each from its layer
uniform highp sampler2DArrayShadow uShadow;
uniform vec4 uFog;            // enabled, mode, density, unused
uniform vec2 uFogRange;
uniform vec3 uFogColor;       // linear
out vec4 outColor;

// Light past the knee rolls off toward `top` instead of clipping: a wall in the flashlight's hotspot at
// arm's length keeps its colour and pattern. The brightest channel sets the scale for all three, so a
// hue never washes out to white. Below the knee nothing changes.
vec3 Shoulder(vec3 x) {
  const float knee = 0.45;
  const float top = 0.9;
  float m = max(max(x.r, x.g), x.b);
  if (m <= knee) return x;
  float over = m - knee;
  return x * ((knee + over / (1.0 + over / (top - knee))) / m);
}

// SHADOWS (0, 1 or 2) and SOFT are fixed when the program is built: a software rasteriser runs both sides
// of a branch, so a lookup that a uniform switched off would still be paid for on every pixel.
#if SHADOWS > 0
float ShadowAt(float layer, vec4 p) {
  vec3 s = p.xyz / p.w;
  if (p.w <= 0.0 || s.z >= 1.0) return 1.0;
#ifdef SOFT
  float t = uShadowTexel;
  return 0.25 * (texture(uShadow, vec4(s.xy + vec2(-t, -t), layer, s.z)) +
                 texture(uShadow, vec4(s.xy + vec2(t, -t), layer, s.z)) +
                 texture(uShadow, vec4(s.xy + vec2(-t, t), layer, s.z)) +
                 texture(uShadow, vec4(s.xy + vec2(t, t), layer, s.z)));
#else
  return texture(uShadow, vec4(s.xy, layer, s.z));
#endif
}
#endif

// What light i gives a surface at `n` facing: its share (xyz) and its ultraviolet (w).
vec4 LightFrom(int i, vec3 n, float shadow) {
  vec3 d = uLightPos[i].xyz - vWorld;
  float dist = length(d);
  vec3 l = d / max(dist, 1e-4);
  // Falls smoothly to nothing at the range, brighter close by, with no edge anywhere.
  float x = min(dist / uLightPos[i].w, 1.0);
  float fall = 1.0 - x * x;
  float k = fall * fall / (1.0 + 6.0 * x * x) * shadow;
  if (uLightDir[i].w > -1.5)
    k *= smoothstep(uLightDir[i].w, mix(uLightDir[i].w, 1.0, 0.45), dot(-l, uLightDir[i].xyz));
  if (uLightColor[i].w > 0.5) return vec4(vec3(0.010, 0.001, 0.048) * k, k);
  return vec4(uLightColor[i].rgb * (k * max(dot(n, l), 0.0)), 0.0);
}

void main() {
  vec3 n = normalize(gl_FrontFacing ? vNormal : -vNormal);
  vec2 uv = vUv;
  if (uWorldUV == 1) {
    // Level surfaces repeat their texture every 2 m whatever their size, projected along their facing.
    vec3 a = abs(n);
    uv = (a.y > max(a.x, a.z) ? vWorld.xz : (a.x > a.z ? vec2(vWorld.z, -vWorld.y) : vec2(vWorld.x, -vWorld.y))) * 0.5;
  }
  vec4 tex = texture(uTex, uv);
  vec4 base = uColor * vColor * vec4(tex.rgb * tex.rgb, tex.a);
  // A sky-lit key from above keeps shapes readable in flat baked light.
  vec3 light = uAmbient * (0.75 + 0.35 * max(dot(n, vec3(0.3, 0.9, 0.2)), 0.0));
  light += uMoon * (0.45 + 0.55 * max(dot(n, uMoonDir), 0.0));
  vec4 sum = vec4(0.0);  // xyz light, w ultraviolet
  int first = 0;
#if SHADOWS > 0
  if (uLightCount > 0) sum += LightFrom(0, n, ShadowAt(0.0, vShadow0));
  first = 1;
#endif
#if SHADOWS > 1
  if (uLightCount > 1) sum += LightFrom(1, n, ShadowAt(1.0, vShadow1));
  first = 2;
#endif
  for (int i = first; i < uLightCount; ++i) sum += LightFrom(i, n, 1.0);
  light += sum.xyz;
  float ultra = sum.w;  // ultraviolet light falling here
  vec4 c;
#ifdef REVEAL
  if (ultra < 0.02 || base.a < 0.05) discard;
  c = vec4(base.rgb * 2.56 + uEmission, base.a * clamp(ultra * 1.5, 0.0, 1.0));
#else
  c = vec4(Shoulder(base.rgb * light) + uEmission, base.a);
#endif
  if (uFog.x > 0.5) {
    float z = length(vWorld - uCamPos);
    float f;
    if (uFog.y < 0.5) f = clamp((uFogRange.y - z) / max(uFogRange.y - uFogRange.x, 1e-4), 0.0, 1.0);
    else if (uFog.y < 1.5) f = exp(-uFog.z * z);
    else f = exp(-(uFog.z * z) * (uFog.z * z));
    c.rgb = mix(uFogColor, c.rgb, f);
  }
  outColor = vec4(sqrt(max(c.rgb, vec3(0.0))), c.a);
}
)";

// Position sits at location 0 as in the mesh shader, so the same vertex data fits both. For the
// comparison in ShadowAt to hold, uViewProj here and the light's uShadowMatrix must describe the
// same projection, the latter shifted from -1..1 to 0..1.
const char* kShadowVertex = R"(
layout(location = 0) in vec3 aPos;
uniform mat4 uModel;
uniform mat4 uViewProj;
void main() {
  gl_Position = uViewProj * (uModel * vec4(aPos, 1.0));
}
)";

// Shadow lookups compare depth alone, which the rasteriser writes by itself, so the colour is a
// constant.
const char* kShadowFragment = R"(
out vec4 outColor;
void main() {
  outColor = vec4(1.0);
}
)";

// Vertex colour is passed on without squaring, unlike the mesh shader's: the interface is blended
// in encoded values and its fragment stage applies no square root either.
const char* kUIVertex = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uTransform;  // layout pixels to clip space: the screen's, or a world-space canvas's
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = uTransform * vec4(aPos, 0.0, 1.0);
}
)";

// With uAlphaTexture set, the red channel is coverage and the colour comes from the vertex: red
// 0.5 under a vertex alpha of 0.8 gives alpha 0.4. Otherwise the texture multiplies the vertex
// colour. Colour is not multiplied by alpha here, so blending has to do that.
const char* kUIFragment = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
uniform int uAlphaTexture;
out vec4 outColor;
void main() {
  vec4 t = texture(uTex, vUv);
  outColor = uAlphaTexture == 1 ? vec4(vColor.rgb, vColor.a * t.r) : vColor * t;
}
)";

// One triangle over the whole target; vUv runs 0..1 across it.
const char* kFullScreenVertex = R"(
out vec2 vUv;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  vUv = p;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// What glows past the threshold, averaged over the four texels a quarter-size pixel covers.
const char* kBrightFragment = R"(
in vec2 vUv;
uniform sampler2D uScene;
uniform vec2 uTexel;  // of the scene
out vec4 outColor;
void main() {
  vec3 c = texture(uScene, vUv + vec2(-uTexel.x, -uTexel.y)).rgb + texture(uScene, vUv + vec2(uTexel.x, -uTexel.y)).rgb +
           texture(uScene, vUv + vec2(-uTexel.x, uTexel.y)).rgb + texture(uScene, vUv + vec2(uTexel.x, uTexel.y)).rgb;
  c *= 0.25;
  outColor = vec4(max(c - vec3(0.82), vec3(0.0)) * 5.0, 1.0);
}
)";

// Five weights along one axis, read as three bilinear taps.
const char* kBlurFragment = R"(
in vec2 vUv;
uniform sampler2D uScene;
uniform vec2 uStep;  // one texel along the axis
out vec4 outColor;
void main() {
  vec3 c = texture(uScene, vUv).rgb * 0.294 + texture(uScene, vUv + uStep * 1.333).rgb * 0.353 +
           texture(uScene, vUv - uStep * 1.333).rgb * 0.353;
  outColor = vec4(c, 1.0);
}
)";

// Order counts: bloom is added first so that the hunt's tint and the dark edges act on it too, and
// grain comes last so that they do not weaken it. At a corner dot(q, q) is 0.5, so brightness
// falls to 0.55 without a hunt and to 0.15 at uHunt 1. The tint never replaces more than 0.6 of
// the colour. The hash yields 0..1023, which becomes at most 0.015 either way, just under 4 levels
// of 255.
const char* kPostFragment = R"(
in vec2 vUv;
uniform sampler2D uScene;
uniform sampler2D uBloom;
uniform int uPost;       // 0: the view stretched alone
uniform int uBloomOn;
uniform float uHunt;     // 0..1: how far the hunt's colour has come in
out vec4 outColor;
void main() {
  vec3 c = texture(uScene, vUv).rgb;
  if (uPost == 1) {
    if (uBloomOn == 1) c += texture(uBloom, vUv).rgb * 0.55;
    // The hunt drains the colour toward a dull red and closes the edges in.
    float l = dot(c, vec3(0.299, 0.587, 0.114));
    c = mix(c, vec3(l * 1.2, l * 0.55, l * 0.5), uHunt * 0.6);
    vec2 q = vUv - 0.5;
    c *= clamp(1.0 - dot(q, q) * (0.9 + 0.8 * uHunt), 0.0, 1.0);
    // Grain fixed to the screen's pixels: it breaks up the banding of dark gradients in 8 bits and
    // gives the dark a texture, while the same view stays the same picture from frame to frame.
    uvec2 p = uvec2(gl_FragCoord.xy);
    uint h = p.x * 1973u + p.y * 9277u + 26699u;
    h = (h ^ (h >> 13u)) * 1274126177u;
    h = h ^ (h >> 16u);
    c += (float(h & 1023u) / 1023.0 - 0.5) * 0.03;
  }
  outColor = vec4(c, 1.0);
}
)";

// Indexed by shadow count, then by softness. Row 0 repeats itself because without shadows there is
// no lookup to soften. SHADOWS is defined even when it is 0, since the mesh shader tests its value
// with #if.
constexpr const char* kDefines[3][2] = {
    {"#define SHADOWS 0\n", "#define SHADOWS 0\n"},
    {"#define SHADOWS 1\n", "#define SHADOWS 1\n#define SOFT 1\n"},
    {"#define SHADOWS 2\n", "#define SHADOWS 2\n#define SOFT 1\n"},
};

}  // namespace

// GLSL wants the version before anything else, so this text goes ahead of the defines and the
// body. ES gives fragment shaders no default precision for floats or for array shadow samplers, so
// both are stated.
std::string ShaderPrelude(bool es) {
  if (!es) return "#version 330 core\n";
  return "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp "
         "sampler2DArrayShadow;\n";
}

// Counts outside the table are clamped: -1 builds the variant without shadows, 5 the one with two.
// Shadowed lights must come first in the light list, as the shader takes them by index: with
// SHADOWS 2 and five lights, 0 and 1 look up their layers and 2 to 4 go through the plain loop. At
// half its range a point light keeps 0.5625 / 2.5 = 0.225 of its strength, and a brightest channel
// of 0.9 leaves Shoulder as 0.675.
ShaderSource LitShader(int shadows, bool soft) {
  return {"lit", kMeshVertex, kMeshFragment,
          kDefines[shadows < 0   ? 0
                   : shadows > 2 ? 2
                                 : shadows][soft ? 1 : 0]};
}
// Shows a surface only where ultraviolet light falls; ordinary lights add nothing to that sum.
// Strength below 0.02 discards the pixel, 0.4 gives 0.6 of the surface's alpha, and from about
// 0.67 it shows in full. With SHADOWS 0 every light counts as unshadowed here.
ShaderSource RevealShader() {
  return {"reveal", kMeshVertex, kMeshFragment, "#define SHADOWS 0\n#define REVEAL 1\n"};
}
ShaderSource ShadowShader() {
  return {"shadow", kShadowVertex, kShadowFragment};
}
ShaderSource UIShader() {
  return {"ui", kUIVertex, kUIFragment};
}
ShaderSource BrightShader() {
  return {"bright", kFullScreenVertex, kBrightFragment};
}
// Meant to run once per axis, with uStep along x and then y. Each outer tap lies a third of the
// way between two texels, so linear filtering splits its 0.353 into about 0.235 and 0.118; nearest
// filtering would break the weights. They add up to 1, so brightness is kept.
ShaderSource BlurShader() {
  return {"blur", kFullScreenVertex, kBlurFragment};
}
// Like the bright and blur passes it needs three vertices and no attributes: ids 0, 1 and 2 land
// at (-1,-1), (3,-1) and (-1,3), which covers the whole target without a diagonal seam.
ShaderSource PostShader() {
  return {"post", kFullScreenVertex, kPostFragment};
}

}  // namespace sv::client
