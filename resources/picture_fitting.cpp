#include <algorithm>
#include <cmath>

#include "resources/picture.h"

rgba_picture fit_picture(const rgba_picture& source, uint32_t width, uint32_t height) {
    if (source.width == width && source.height == height) return source;
    double scale = std::min(static_cast<double>(width) / source.width, static_cast<double>(height) / source.height);
    uint32_t fitted_width = std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(source.width * scale)));
    uint32_t fitted_height = std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(source.height * scale)));
    fitted_width = std::min(fitted_width, width);
    fitted_height = std::min(fitted_height, height);
    uint32_t left = (width - fitted_width) / 2;
    uint32_t top = (height - fitted_height) / 2;
    double step_x = static_cast<double>(source.width) / fitted_width;
    double step_y = static_cast<double>(source.height) / fitted_height;

    rgba_picture target;
    target.width = width;
    target.height = height;
    target.rgba.assign(size_t{width} * height * 4, 0);
    for (uint32_t y = 0; y < fitted_height; ++y) {
        double y0 = y * step_y, y1 = (y + 1) * step_y;
        for (uint32_t x = 0; x < fitted_width; ++x) {
            double x0 = x * step_x, x1 = (x + 1) * step_x;
            // Premultiplied sums, so that transparent pixels lend no colour.
            double sum[4] = {0, 0, 0, 0};
            double area = 0;
            for (uint32_t sy = static_cast<uint32_t>(y0); sy < source.height && sy < y1; ++sy) {
                double cover_y = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
                for (uint32_t sx = static_cast<uint32_t>(x0); sx < source.width && sx < x1; ++sx) {
                    double weight = cover_y * (std::min<double>(sx + 1, x1) - std::max<double>(sx, x0));
                    const unsigned char* p = &source.rgba[(size_t{sy} * source.width + sx) * 4];
                    double alpha = p[3] / 255.0;
                    for (int c = 0; c < 3; ++c) sum[c] += weight * alpha * p[c];
                    sum[3] += weight * p[3];
                    area += weight;
                }
            }
            unsigned char* q = &target.rgba[(size_t{top + y} * width + left + x) * 4];
            if (area <= 0 || sum[3] <= 0) continue;
            for (int c = 0; c < 3; ++c) {
                q[c] = static_cast<unsigned char>(std::min(255.0, std::round(sum[c] * 255.0 / sum[3])));
            }
            q[3] = static_cast<unsigned char>(std::min(255.0, std::round(sum[3] / area)));
        }
    }
    return target;
}
