// The back-buffer map of a root view: dirty sectors and view registration. Sector (c, r) covers
// the window pixels 128c to 128c + 127 across and 128r to 128r + 127 down.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Sources/UI/Windows/CSectorMap.h"

namespace qel {
namespace {

using Keys = std::vector<CSectorMap::Key>;

Keys sorted(Keys keys) {
    std::sort(keys.begin(), keys.end());
    return keys;
}

TEST(SectorMap, InvalidateRectListsEveryTouchedSectorOnce) {
    struct Case {
        const char* what;
        double x, y, w, h;
        Keys want;
    };
    const Case cases[] = {
        {"a whole 300 x 200 window", 0, 0, 300, 200, {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}}},
        {"ends on a sector edge: 128 to 255", 128, 0, 128, 10, {{1, 0}}},
        {"one pixel past the edge", 127, 127, 2, 2, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}},
        {"left of and above the window: cut at 0", -50, -50, 60, 60, {{0, 0}}},
        {"under 1e-5 wide", 10, 10, 0.000009, 50, {}},
        {"under 1e-5 high", 10, 10, 50, 0.000009, {}},
        {"entirely left of the window", -40, 0, 30, 10, {}},
    };
    for (const Case& k : cases) {
        CSectorMap map;
        map.invalidateRect(k.x, k.y, k.w, k.h);
        map.invalidateRect(k.x, k.y, k.w, k.h);  // listed once however often
        EXPECT_EQ(sorted(map.dirtySectors()), k.want) << k.what;
        for (const CSectorMap::Key& key : k.want) {
            ASSERT_NE(map.sector(key.first, key.second), nullptr) << k.what;
            EXPECT_TRUE(map.sector(key.first, key.second)->fullRepaint) << k.what;
        }
        map.clearDirty();
        EXPECT_TRUE(map.dirtySectors().empty());
        for (const CSectorMap::Key& key : k.want) EXPECT_FALSE(map.sector(key.first, key.second)->fullRepaint);
    }
}

}  // namespace
}  // namespace qel
