// The picture on a screen (platform/screen_fit.h): the largest exactly-4:3 rectangle of whole
// device pixels, centred, and positions in it as the game's 800x600 client units.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/screen_fit.h"

namespace {

using player_rules::FitFourByThree;
using player_rules::FitRect;
using player_rules::ToClientUnits;

std::string Text(const FitRect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) +
           "x" + std::to_string(r.height);
}

// Whole pixels, exactly 4:3, as large as fits, centred with the odd pixel of a pair of bars on
// the right or below; nothing at all where not even 4x3 fits.
TEST(ScreenFit, TheLargestFourByThreeInWholePixelsCentred) {
    const struct {
        int width;
        int height;
        FitRect fit;
    } rows[] = {
        {800, 600, {0, 0, 800, 600}},
        {1600, 1200, {0, 0, 1600, 1200}},
        {1920, 1080, {240, 0, 1440, 1080}},   // wide: bars left and right
        {1000, 800, {0, 25, 1000, 750}},      // tall: bars above and below
        {1164, 2532, {0, 829, 1164, 873}},    // a phone held upright, 3 device pixels a point
        {1001, 750, {0, 0, 1000, 750}},       // the odd pixel on the right
        {1003, 751, {1, 0, 1000, 750}},       // bars of 1 and 2, and of 0 and 1
        {799, 600, {1, 1, 796, 597}},         // one short of 4:3: the next size down
        {800, 599, {2, 1, 796, 597}},
        {7, 5, {1, 1, 4, 3}},
        {4, 3, {0, 0, 4, 3}},
        {3, 100, {1, 50, 0, 0}},
        {100, 2, {50, 1, 0, 0}},
        {0, 0, {0, 0, 0, 0}},
        {-8, 600, {-4, 300, 0, 0}},
    };
    for (const auto& row : rows) {
        const FitRect fit = FitFourByThree(row.width, row.height);
        EXPECT_EQ(Text(fit), Text(row.fit)) << row.width << "x" << row.height;
    }
}

// A place in device pixels and the place in client units it should be.
struct Place {
    int x;
    int y;
    int clientX;
    int clientY;
};

void ExpectPlaces(const FitRect& fit, const std::vector<Place>& places) {
    for (const Place& place : places) {
        int x = -1;
        int y = -1;
        ToClientUnits(fit, place.x, place.y, 800, 600, &x, &y);
        EXPECT_EQ(x, place.clientX) << place.x << "," << place.y << " in " << Text(fit);
        EXPECT_EQ(y, place.clientY) << place.x << "," << place.y << " in " << Text(fit);
    }
}

// A place in device pixels, relative to the area the fit was made in, in client units: floored,
// and on a bar or beyond an edge held to the nearest edge of the client area.
TEST(ScreenFit, PlacesInClientUnitsFlooredAndHeldInside) {
    // 1920x1080, 1.8 device pixels a unit.
    ExpectPlaces({240, 0, 1440, 1080}, {
        {240, 0, 0, 0},
        {241, 1, 0, 0},        // 0.55 of a unit: floored, not rounded
        {242, 2, 1, 1},
        {960, 540, 400, 300},  // the middle
        {1679, 1079, 799, 599},
        {1680, 1080, 799, 599},  // just past the picture
        {0, 500, 0, 277},        // the left bar
        {239, 500, 0, 277},
        {1919, 500, 799, 277},   // the right bar
        {-40, -3, 0, 0},         // beyond the area (a captured pointer)
        {INT_MAX, INT_MAX, 799, 599},
        {INT_MIN, INT_MIN, 0, 0},
    });
    // A picture smaller than the client area: each device pixel is two units.
    ExpectPlaces({10, 0, 400, 300}, {
        {9, 0, 0, 0},
        {10, 1, 0, 2},
        {11, 299, 2, 598},
        {409, 300, 798, 599},
    });

    // A picture of one pixel each way: all of the client area.
    ExpectPlaces({5, 5, 1, 1}, {{5, 5, 0, 0}, {6, 6, 799, 599}});
    // A picture of no pixels (or fewer), or a client area of none, has no place but the corner.
    ExpectPlaces({1, 50, 0, 0}, {{2, 60, 0, 0}});
    ExpectPlaces({0, 0, -4, -3}, {{-9, -9, 0, 0}, {2, 2, 0, 0}});
    int x = -1;
    int y = -1;
    ToClientUnits({240, 0, 1440, 1080}, 960, 540, 0, -5, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

}  // namespace
