#version 330

// CRT look for the console picture: a tube face bent outwards, rounded
// glass corners with a soft edge, dark scanline gaps and a black border
// where the bent picture leaves the glass.

in vec2 fragTexCoord;
in vec4 fragColor;

uniform sampler2D texture0;
uniform vec4 colDiffuse;

uniform vec2 resolution;          // picture size in pixels
uniform float Brightness;         // light of the scanline centres; 0.75 keeps the colours
uniform float ScanlineIntensity;  // darkness of the gaps between rows; 0.002 takes away 30%
uniform float CurvatureRadius;    // how far the corners bend outwards
uniform float CornerSize;         // glass corner radius, percent of the height
uniform float Cornersmooth;       // sharpness of the glass edge (higher = harder)
uniform float Curvature;          // 0 = flat face, 1 = full bend
uniform float Border;             // 1 = black outside the glass, 0 = stretch the edge

out vec4 finalColor;

const float PI = 3.14159265;

// Barrel distortion: points move outwards with the square of their
// distance from the centre.
vec2 bend(vec2 uv)
{
    vec2 c = uv*2.0 - 1.0;
    c *= 1.0 + CurvatureRadius*Curvature*dot(c, c);
    return c*0.5 + 0.5;
}

// 1 inside the rounded glass, 0 outside, with a soft rim.
float glassMask(vec2 uv)
{
    vec2 px = uv*resolution;
    float radius = max(CornerSize*resolution.y/100.0, 0.001);
    vec2 halfSize = resolution*0.5;
    vec2 q = abs(px - halfSize) - (halfSize - radius);
    float dist = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - radius;
    float rim = 70.0/max(Cornersmooth, 1.0);
    return clamp(0.5 - dist/rim, 0.0, 1.0);
}

// Every other pixel row is a gap between scanlines; the bend makes the
// pattern curve with the glass.
float scanline(vec2 uv)
{
    float depth = clamp(ScanlineIntensity*150.0, 0.0, 1.0);
    float wave = 0.5 + 0.5*cos(PI*(uv.y*resolution.y - 0.5));
    return 1.0 - depth*(1.0 - wave);
}

// The bend shrinks the picture, so one screen pixel covers a little more
// than one picture pixel (up to about 1.3 near the corners). One sample per
// pixel would fall between some one-pixel rows and columns and drop them:
// box lines would break into dashes and letters lose rows. Instead the
// picture is averaged over the pixel's footprint, each picture pixel
// weighted by the area it shares with it, so every row and column adds to
// the screen. Where the bend leaves the picture at its scale (the centre),
// the footprint is one picture pixel and the copy stays sharp.
vec4 areaSample(vec2 uv)
{
    ivec2 size = textureSize(texture0, 0);
    vec2 p = uv*vec2(size);
    vec2 extent = clamp(fwidth(p), vec2(1.0), vec2(2.0));
    vec2 lo = p - 0.5*extent;
    vec2 hi = p + 0.5*extent;
    ivec2 first = ivec2(floor(lo));
    vec4 sum = vec4(0.0);
    // A footprint of at most two pixels touches at most three per axis.
    for (int j = 0; j < 3; ++j) {
        float y = float(first.y + j);
        float wy = max(min(hi.y, y + 1.0) - max(lo.y, y), 0.0);
        for (int i = 0; i < 3; ++i) {
            float x = float(first.x + i);
            float wx = max(min(hi.x, x + 1.0) - max(lo.x, x), 0.0);
            ivec2 at = clamp(first + ivec2(i, j), ivec2(0), size - 1);
            sum += texelFetch(texture0, at, 0)*(wx*wy);
        }
    }
    return sum/(extent.x*extent.y);
}

void main()
{
    vec2 uv = bend(fragTexCoord);
    bool outside = any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0)));
    vec2 sampleUv = clamp(uv, vec2(0.0), vec2(1.0));
    vec4 texel = areaSample(sampleUv)*colDiffuse*fragColor;

    vec3 rgb = texel.rgb*scanline(uv)*(Brightness + 0.25);
    float mask = (outside && Border > 0.5) ? 0.0 : glassMask(sampleUv);
    finalColor = vec4(rgb*mask, 1.0);
}
