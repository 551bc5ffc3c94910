// The loading-screen poster: a dusk sky over hills and a lake, a goal gate, a landing pad and a
// quadcopter with its rotor discs, under the game's name. Portrait, so the lobby's slow vertical
// pan has somewhere to go. Every pixel is a pure function of its position (2 x 2 supersampled);
// no noise, so the PNG stays small and the bytes never change.

#include "tools/assetgen/Models.h"

#include <stb/stb_image_write.h>

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string_view>

namespace assetgen {

namespace {

using glm::vec2;
using glm::vec3;

// Clamping t to [0, 1] lets callers pass gradient positions that run past either end; for example,
// Mix(a, b, 1.4) returns b, so every colour band holds its end colour beyond its range.
vec3 Mix(const vec3& a, const vec3& b, float t) { return a + (b - a) * std::clamp(t, 0.0f, 1.0f); }

// Vertical gradient in poster pixels with y pointing down: top at y = 0, mid at y = 760 and low at
// y = 1140. Below 1140 the clamp in Mix holds low, and a negative y holds top.
vec3 Sky(float y) {
    const vec3 top(0.05f, 0.07f, 0.22f), mid(0.38f, 0.3f, 0.55f), low(1.0f, 0.62f, 0.36f);
    if (y < 760.0f) return Mix(top, mid, y / 760.0f);
    return Mix(mid, low, (y - 760.0f) / 380.0f);
}

// Gives the y of the far hill line at column x, and Landscape paints pixels with a larger y as
// hill. The value ranges from 1060 - 110 - 45 = 905 to 1060 + 45 = 1105.
float FarRidge(float x) {
    return 1060.0f - 110.0f * (0.5f + 0.5f * std::sin(x * 0.006f + 1.0f)) -
           45.0f * std::sin(x * 0.017f + 2.0f);
}

// The near hill line, drawn over the far hills, lies between 1235 - 70 - 25 = 1140 and 1235 + 70 +
// 25 = 1330.
float NearRidge(float x) { return 1235.0f - 70.0f * std::sin(x * 0.004f + 0.5f) - 25.0f * std::sin(x * 0.013f); }

// Axis-aligned ellipse with centre c and half-axes r. The boundary counts as inside.
bool InEllipse(vec2 p, vec2 c, vec2 r) {
    const vec2 d = (p - c) / r;
    return glm::dot(d, d) <= 1.0f;
}

// All four edges are inclusive, and x0 <= x1 and y0 <= y1 are expected.
bool InRect(vec2 p, float x0, float y0, float x1, float y1) {
    return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1;
}

// Distance from p to the segment a-b.
float SegmentDistance(vec2 p, vec2 a, vec2 b) {
    const vec2 ab = b - a;
    // t is the projection of p onto the line through a and b, clamped so that the nearest point
    // stays on the segment and falls back to an endpoint beyond either end.
    const float t = std::clamp(glm::dot(p - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f);
    return glm::length(p - (a + ab * t));
}

// --- Title lettering: a 5 x 7 block font for the letters of the name --------------------------

struct Glyph {
    char letter;
    // Seven rows of five characters each, where '1' marks a lit cell.
    std::array<std::string_view, 7> rows;
};

// Holds only the letters that kTitle uses. A title letter missing from this table falls through
// the lookup and draws as blank.
constexpr std::array<Glyph, 9> kGlyphs{{
    {'F', {"11111", "10000", "10000", "11110", "10000", "10000", "10000"}},
    {'L', {"10000", "10000", "10000", "10000", "10000", "10000", "11111"}},
    {'I', {"01110", "00100", "00100", "00100", "00100", "00100", "01110"}},
    {'T', {"11111", "00100", "00100", "00100", "00100", "00100", "00100"}},
    {'E', {"11111", "10000", "10000", "11110", "10000", "10000", "11111"}},
    {'R', {"11110", "10001", "10001", "11110", "10100", "10010", "10001"}},
    {'W', {"10001", "10001", "10001", "10101", "10101", "10101", "01010"}},
    {'N', {"10001", "11001", "10101", "10011", "10001", "10001", "10001"}},
    {'G', {"01110", "10001", "10000", "10111", "10001", "10001", "01111"}},
}};

constexpr std::string_view kTitle = "FLITTERWING";
// Side of one font cell in poster pixels.
constexpr float kCell = 14.0f;
constexpr float kTitleTop = 170.0f;

bool TitleCovers(vec2 p) {
    // Each letter takes 6 columns (5 of glyph and 1 of gap), and the trailing gap is dropped: 11 *
    // 6 * 14 - 14 = 910 px wide, so left = (1080 - 910) / 2 = 85.
    const float width = static_cast<float>(kTitle.size()) * 6.0f * kCell - kCell;
    const float left = 0.5f * (static_cast<float>(kPosterWidth) - width);
    const float cx = (p.x - left) / kCell, cy = (p.y - kTitleTop) / kCell;
    // This rejects points left of, above or below the text. Points past the right end are caught
    // by the letter >= size test.
    if (cx < 0.0f || cy < 0.0f || cy >= 7.0f) return false;
    const int column = static_cast<int>(cx), row = static_cast<int>(cy);
    const std::size_t letter = static_cast<std::size_t>(column / 6);
    // Column 5 of each 6-column group is the gap between letters.
    if (letter >= kTitle.size() || column % 6 == 5) return false;
    for (const Glyph& g : kGlyphs) {
        if (g.letter == kTitle[letter]) return g.rows[row][column % 6] == '1';
    }
    return false;
}

// --- The scene ---------------------------------------------------------------------------------

vec3 Landscape(vec2 p) {
    vec3 c = Sky(p.y);
    const vec2 sun(700.0f, 1000.0f);
    const float d = glm::length(p - sun);
    // Inside radius 115 the sun is a solid disc. Outside it a 1/d² glow is added, worth 0.45 at
    // the edge and 0.1125 at twice the radius.
    if (d < 115.0f) c = vec3(1.0f, 0.9f, 0.62f);
    else c += vec3(1.0f, 0.55f, 0.3f) * (0.45f * 115.0f * 115.0f / (d * d));
    // Each later layer overwrites the earlier one, so the near hills, and then the lake, cover the
    // far hills.
    if (p.y > FarRidge(p.x)) c = Mix(vec3(0.42f, 0.3f, 0.5f), vec3(0.85f, 0.5f, 0.42f), (p.y - 960.0f) / 400.0f);
    if (p.y > NearRidge(p.x)) c = Mix(vec3(0.16f, 0.3f, 0.19f), vec3(0.06f, 0.13f, 0.06f), (p.y - 1200.0f) / 720.0f);
    if (InEllipse(p, vec2(350.0f, 1360.0f), vec2(320.0f, 55.0f))) {
        // Samples the sky at 2340 - y, so the lake's top edge at y = 1305 reads sky row 1035 and
        // its bottom edge at 1415 reads row 925. Only Sky is sampled, so the sun does not show in
        // the water.
        c = Sky(2.0f * 1300.0f - p.y - 260.0f) * 0.8f;  // the sky mirrored in the water
    }
    return c;
}

vec3 Gate(vec2 p, vec3 c) {
    const vec3 orange(0.96f, 0.45f, 0.08f), white(0.95f, 0.95f, 0.93f);
    // The posts are tested before the top bar, so they stay solid orange where the two overlap.
    if (InRect(p, 640.0f, 1150.0f, 664.0f, 1430.0f) || InRect(p, 910.0f, 1150.0f, 934.0f, 1430.0f)) {
        return orange;
    }
    if (InRect(p, 640.0f, 1150.0f, 934.0f, 1176.0f)) {
        // The bar spans 294 px, which gives 12 stripes of 24.5 px that alternate from white at x =
        // 640.
        return (static_cast<int>((p.x - 640.0f) / 24.5f) % 2 == 0) ? white : orange;
    }
    return c;
}

vec3 LandingPad(vec2 p, vec3 c) {
    const vec2 center(540.0f, 1690.0f), radius(330.0f, 95.0f);
    if (!InEllipse(p, center, radius)) return c;
    // Points between 86% and 100% of the ellipse form the yellow rim.
    if (!InEllipse(p, center, radius * 0.86f)) return vec3(0.95f, 0.78f, 0.1f);
    // The H, drawn in the pad's own squashed coordinates.
    const vec2 q = (p - center) / vec2(1.0f, radius.y / radius.x);
    // The legs are 44 units wide and centred at |x| = 80, so they reach from 58 to 102 units out.
    const bool leg = std::abs(std::abs(q.x) - 80.0f) < 22.0f && std::abs(q.y) < 150.0f;
    const bool bar = std::abs(q.x) < 80.0f && std::abs(q.y) < 20.0f;
    return (leg || bar) ? vec3(0.95f) : vec3(0.1f, 0.16f, 0.32f);
}

vec3 Drone(vec2 p, vec3 c) {
    const vec3 frame(0.05f, 0.05f, 0.07f);
    const vec2 body(540.0f, 700.0f);
    struct Rotor {
        vec2 center;
        float radius;
    };
    // Back rotors sit higher and smaller: the drone is seen from slightly above and behind.
    const std::array<Rotor, 4> rotors{{{{290.0f, 690.0f}, 150.0f},
                                       {{790.0f, 690.0f}, 150.0f},
                                       {{380.0f, 600.0f}, 110.0f},
                                       {{700.0f, 600.0f}, 110.0f}}};
    // Arms and motor blocks, then the body, canopy and nose, return early as opaque shapes. The
    // rotor discs and lights therefore only tint pixels that none of these cover.
    for (const Rotor& r : rotors) {
        // The hub sits 18 px below the disc centre, and each arm runs from the body centre to its
        // hub, 22 px thick.
        const vec2 hub = r.center + vec2(0.0f, 18.0f);
        if (SegmentDistance(p, body, hub) < 11.0f) return frame;
        if (InRect(p, hub.x - 18.0f, hub.y - 22.0f, hub.x + 18.0f, hub.y + 12.0f)) return frame;
    }
    if (InEllipse(p, body, vec2(120.0f, 42.0f))) return frame;
    if (InEllipse(p, body + vec2(0.0f, -30.0f), vec2(70.0f, 26.0f))) return vec3(0.1f, 0.55f, 0.6f);
    if (InEllipse(p, body + vec2(0.0f, 16.0f), vec2(26.0f, 18.0f))) return vec3(0.95f, 0.42f, 0.08f);
    // The discs are flattened to 16% of their radius in height and blend 55% toward grey.
    for (const Rotor& r : rotors) {
        // A spinning disc: a translucent blur over whatever lies behind it.
        if (InEllipse(p, r.center, vec2(r.radius, r.radius * 0.16f))) c = Mix(c, vec3(0.2f, 0.22f, 0.26f), 0.55f);
    }
    // Marker lights glow under the motors.
    for (std::size_t i = 0; i < rotors.size(); ++i) {
        const vec2 light = rotors[i].center + vec2(0.0f, 46.0f);
        const float d2 = glm::dot(p - light, p - light);
        // Indices 0 and 2 are the left rotors and glow red, while 1 and 3 on the right glow green.
        const vec3 tint = (i % 2 == 0) ? vec3(1.0f, 0.25f, 0.2f) : vec3(0.3f, 1.0f, 0.45f);
        // The glow is 1 at the light and 0.5 at about 11 px away. It is additive and can push past
        // 1, which the final clamp in BuildPosterPng absorbs.
        c += tint * (120.0f / (d2 + 120.0f));
    }
    return c;
}

vec3 Title(vec2 p, vec3 c) {
    if (TitleCovers(p)) return vec3(0.98f, 0.96f, 0.9f);
    // The shadow is the same lettering shifted 5 px right and down. It is tested after the text,
    // so it only darkens pixels the text leaves uncovered.
    if (TitleCovers(p - vec2(5.0f, 5.0f))) return c * 0.35f;  // drop shadow
    return c;
}

// The layers run back to front, and each one receives the colour built so far.
vec3 Shade(vec2 p) {
    vec3 c = Landscape(p);
    c = Gate(p, c);
    c = LandingPad(p, c);
    c = Drone(p, c);
    return Title(p, c);
}

// Follows stb's write-callback signature. context is the vector passed to stbi_write_png_to_func,
// and each chunk stb hands over is appended in order.
void AppendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

std::vector<std::uint8_t> BuildPosterPng() {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kPosterWidth) * kPosterHeight * 3);
    // Four samples sit at the quarter points inside each pixel and are averaged with the 0.25
    // below.
    const float offsets[2] = {0.25f, 0.75f};
    for (int y = 0; y < kPosterHeight; ++y) {
        for (int x = 0; x < kPosterWidth; ++x) {
            vec3 sum(0.0f);
            for (float oy : offsets) {
                for (float ox : offsets) sum += Shade(vec2(x + ox, y + oy));
            }
            const vec3 c = glm::clamp(sum * 0.25f, 0.0f, 1.0f);
            std::uint8_t* px = &rgb[(static_cast<std::size_t>(y) * kPosterWidth + x) * 3];
            // Rounds to nearest, so 0.5 * 255 = 127.5 becomes 128.
            for (int k = 0; k < 3; ++k) px[k] = static_cast<std::uint8_t>(std::lround(c[k] * 255.0f));
        }
    }
    std::vector<std::uint8_t> png;
    // stb returns 0 on failure, and that case becomes an exception rather than an empty result.
    if (stbi_write_png_to_func(AppendBytes, &png, kPosterWidth, kPosterHeight, 3, rgb.data(),
                               kPosterWidth * 3) == 0) {
        throw std::runtime_error("assetgen: PNG encoding failed");
    }
    return png;
}

}  // namespace assetgen
