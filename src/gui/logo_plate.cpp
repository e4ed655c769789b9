#include "gui/logo_plate.h"

#include <algorithm>
#include <cmath>

#include <wx/image.h>

namespace orven {

namespace {

// Relative luminance of an sRGB colour, 0 (black) .. 1 (white).
double luminance(const wxColour& colour) {
    auto linear = [](unsigned char channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.Red()) + 0.7152 * linear(colour.Green()) + 0.0722 * linear(colour.Blue());
}

}  // namespace

bool is_dark(const wxColour& colour) {
    // Dark when white reads better on it than black: contrast with white above contrast with black.
    const double l = luminance(colour);
    // Equal contrast lies where (l + 0.05) squared is 1.05 * 0.05 = 0.0525, so colours below a
    // luminance of about 0.179 count as dark.
    return (1.0 + 0.05) / (l + 0.05) > (l + 0.05) / 0.05;
}

wxBitmap logo_for_background(const wxBitmap& logo, const wxColour& background) {
    if (!logo.IsOk() || !background.IsOk() || !is_dark(background)) return logo;
    wxImage image = logo.ConvertToImage();
    if (!image.HasAlpha()) image.InitAlpha();
    const int w = image.GetWidth();
    const int h = image.GetHeight();
    const double radius = std::min({6.0, w / 2.0, h / 2.0});
    // A mid grey, not white: in a blacked-out room a white plate would be the brightest thing on
    // the screen. The lettering keeps a contrast above 5:1 on it.
    const wxColour plate = LOGO_PLATE;
    // The plate's coverage of a pixel: 1 inside, 0 outside, smooth across the rounded corners.
    auto coverage = [&](int x, int y) {
        const double px = x + 0.5, py = y + 0.5;
        const double cx = std::clamp(px, radius, w - radius);
        const double cy = std::clamp(py, radius, h - radius);
        const double outside = std::hypot(px - cx, py - cy) - radius;
        return std::clamp(0.5 - outside, 0.0, 1.0);
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double a = image.GetAlpha(x, y) / 255.0;
            const double p = coverage(x, y) * (1.0 - a);
            const double out = a + p;
            auto mix = [&](unsigned char logo_channel, unsigned char plate_channel) {
                if (out <= 0.0) return static_cast<unsigned char>(0);
                return static_cast<unsigned char>(std::lround((a * logo_channel + p * plate_channel) / out));
            };
            image.SetRGB(x, y, mix(image.GetRed(x, y), plate.Red()), mix(image.GetGreen(x, y), plate.Green()),
                         mix(image.GetBlue(x, y), plate.Blue()));
            image.SetAlpha(x, y, static_cast<unsigned char>(std::lround(out * 255.0)));
        }
    }
    return wxBitmap(image);
}

}  // namespace orven
