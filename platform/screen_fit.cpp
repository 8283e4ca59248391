// The picture on a screen (screen_fit.h).
#include "platform/screen_fit.h"

#include <algorithm>
#include <cstdint>

namespace player_rules {

FitRect FitFourByThree(int width, int height) {
    // The whole divisions keep the shape exact: 1366 by 768 gives min(341, 256) = 256, so 1024 by
    // 768 at x 171. A negative side leaves k at 0.
    const int k = std::max(0, std::min(width / 4, height / 3));
    return FitRect{(width - 4 * k) / 2, (height - 3 * k) / 2, 4 * k, 3 * k};
}

namespace {

// (position - start) * units / size, floored, inside 0 .. units - 1.
int ToUnits(int position, int start, int size, int units) {
    if (size <= 0 || units <= 0) {
        return 0;
    }
    // Widened to 64 bits before the subtraction and the product, so neither overflows int; a
    // position before the start counts as 0.
    const int64_t offset = std::max<int64_t>(static_cast<int64_t>(position) - start, 0);
    return static_cast<int>(std::min<int64_t>(offset * units / size, units - 1));
}

}  // namespace

void ToClientUnits(const FitRect& fit, int x, int y, int clientWidth, int clientHeight,
                   int* clientX, int* clientY) {
    *clientX = ToUnits(x, fit.x, fit.width, clientWidth);
    *clientY = ToUnits(y, fit.y, fit.height, clientHeight);
}

}  // namespace player_rules
