#include <algorithm>
#include <cmath>

#include "resources/picture.h"

namespace {

struct colour {
    double r, g, b, a;
};

// The shapes in a unit box (x to the right, y downwards, both 0..1 of the
// picture's height, x centred), so the drawing fits any size.
colour shade(double x, double y) {
    // Candle body: a rounded bar with a sable-brown vertical gradient.
    double body_half_width = 0.17, body_top = 0.42, body_bottom = 0.95, radius = 0.05;
    double dx = std::max(std::fabs(x) - (body_half_width - radius), 0.0);
    double dy = std::max(std::max(body_top + radius - y, y - (body_bottom - radius)), 0.0);
    if (std::hypot(dx, dy) <= radius && y >= body_top && y <= body_bottom) {
        double t = (y - body_top) / (body_bottom - body_top);
        double side = 1.0 - 0.35 * std::fabs(x) / body_half_width;  // rounded look
        return {(0.36 - 0.16 * t) * side, (0.25 - 0.12 * t) * side, (0.18 - 0.09 * t) * side, 1.0};
    }
    // Wick.
    if (std::fabs(x) < 0.012 && y > 0.36 && y < body_top) return {0.1, 0.08, 0.07, 1.0};
    // Flame: a drop, round at the bottom and pointed at the top, hot at its core.
    double flame_y = 0.29, flame_radius = 0.085;
    double v = (y - flame_y) / flame_radius;
    double u = x / flame_radius;
    double reach = v >= 0 ? std::sqrt(std::max(0.0, 1.0 - v * v)) : std::max(0.0, 1.0 + v / 2.4);
    if (v > -2.4 && v < 1.0 && std::fabs(u) < reach) {
        double core = 1.0 - std::fabs(u) / reach;
        return {1.0, 0.55 + 0.4 * core, 0.1 + 0.6 * core * core, 1.0};
    }
    return {0, 0, 0, 0};
}

}  // namespace

rgba_picture default_picture(uint32_t width, uint32_t height) {
    rgba_picture picture;
    picture.width = width;
    picture.height = height;
    picture.rgba.assign(size_t{width} * height * 4, 0);
    constexpr int kSamples = 4;  // per axis, for smooth edges
    for (uint32_t py = 0; py < height; ++py) {
        for (uint32_t px = 0; px < width; ++px) {
            colour sum = {0, 0, 0, 0};
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    double x = (px + (sx + 0.5) / kSamples - width / 2.0) / height;
                    double y = (py + (sy + 0.5) / kSamples) / height;
                    colour c = shade(x, y);
                    sum.r += c.r * c.a;
                    sum.g += c.g * c.a;
                    sum.b += c.b * c.a;
                    sum.a += c.a;
                }
            }
            unsigned char* q = &picture.rgba[(size_t{py} * width + px) * 4];
            if (sum.a <= 0) continue;
            q[0] = static_cast<unsigned char>(std::lround(255 * sum.r / sum.a));
            q[1] = static_cast<unsigned char>(std::lround(255 * sum.g / sum.a));
            q[2] = static_cast<unsigned char>(std::lround(255 * sum.b / sum.a));
            q[3] = static_cast<unsigned char>(std::lround(255 * sum.a / (kSamples * kSamples)));
        }
    }
    return picture;
}
