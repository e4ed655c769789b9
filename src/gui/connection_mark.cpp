#include "gui/connection_mark.h"

#include <algorithm>
#include <cmath>

#include <wx/image.h>

#include "gui/logo_plate.h"

namespace orven {

namespace {

struct Point {
    double x, y;
};

// How much of the pixel a shape covers, from the distance of the pixel's centre to the shape's
// edge (negative inside): smooth across one pixel.
double coverage(double outside) { return std::clamp(0.5 - outside, 0.0, 1.0); }

double distance_to_segment(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

}  // namespace

wxBitmap connection_mark(bool connected, int size, const wxColour& background) {
    size = std::max(size, 8);
    const bool dark = background.IsOk() && is_dark(background);
    // Greens and reds that keep a contrast of at least 3:1 with the window's background.
    const wxColour green = dark ? wxColour(102, 187, 106) : wxColour(46, 125, 50);
    const wxColour red = dark ? wxColour(239, 83, 80) : wxColour(198, 40, 40);
    const wxColour white(255, 255, 255);

    wxImage image(size, size);
    image.InitAlpha();
    const double r = size / 2.0 - 0.5;
    const Point centre{size / 2.0, size / 2.0};
    const double stroke = std::max(1.5, size / 7.0);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const Point p{x + 0.5, y + 0.5};
            const double from_centre = std::hypot(p.x - centre.x, p.y - centre.y);
            wxColour colour;
            double alpha = 0.0;
            if (connected) {
                // The disc, and the tick in white across it.
                alpha = coverage(from_centre - r);
                const Point a{size * 0.27, size * 0.52}, b{size * 0.43, size * 0.68}, c{size * 0.73, size * 0.34};
                const double tick = coverage(std::min(distance_to_segment(p, a, b), distance_to_segment(p, b, c)) -
                                             stroke / 2.0);
                auto mix = [&](unsigned char under, unsigned char over) {
                    return static_cast<unsigned char>(std::lround(under + (over - under) * tick));
                };
                colour = wxColour(mix(green.Red(), white.Red()), mix(green.Green(), white.Green()),
                                  mix(green.Blue(), white.Blue()));
            } else {
                // The ring, and the bar from its upper left to its lower right.
                const double ring = coverage(std::abs(from_centre - (r - stroke / 2.0)) - stroke / 2.0);
                const double d = (r - stroke / 2.0) / std::sqrt(2.0);
                const double bar = coverage(distance_to_segment(p, {centre.x - d, centre.y - d},
                                                                {centre.x + d, centre.y + d}) -
                                            stroke / 2.0);
                alpha = std::max(ring, bar);
                colour = red;
            }
            image.SetRGB(x, y, colour.Red(), colour.Green(), colour.Blue());
            image.SetAlpha(x, y, static_cast<unsigned char>(std::lround(alpha * 255.0)));
        }
    }
    return wxBitmap(image);
}

}  // namespace orven
