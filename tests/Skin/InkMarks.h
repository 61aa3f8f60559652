// Test support: reading rendered text from its ink, for tests that check how a text was cut.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

namespace qel::test {

// Whether the last three marks of ink in the rectangle [x0, x1) x [y0, y1) (runs of columns
// holding ink, as isInk(x, y) tells) all lie below the middle of the ink's rows: the stops of
// an ellipsis, not letters cut at the edge.
template <class IsInk>
bool endsInThreeStops(int x0, int x1, int y0, int y1, IsInk isInk) {
    int inkTop = y1;
    int inkBottom = y0 - 1;
    std::vector<std::pair<int, int>> marks;  // first and last column of each mark
    for (int x = x0; x < x1; ++x) {
        bool column = false;
        for (int y = y0; y < y1; ++y) {
            if (!isInk(x, y)) continue;
            column = true;
            inkTop = std::min(inkTop, y);
            inkBottom = std::max(inkBottom, y);
        }
        if (!column) continue;
        if (!marks.empty() && marks.back().second == x - 1) {
            marks.back().second = x;
        } else {
            marks.emplace_back(x, x);
        }
    }
    if (marks.size() < 4) return false;
    const double middle = (inkTop + inkBottom) / 2.0;
    for (size_t m = marks.size() - 3; m < marks.size(); ++m) {
        for (int x = marks[m].first; x <= marks[m].second; ++x) {
            for (int y = y0; y < middle; ++y) {
                if (isInk(x, y)) return false;
            }
        }
    }
    return true;
}

}  // namespace qel::test
