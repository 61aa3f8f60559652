// Where a secondary window goes so that it leaves the editor's main window in sight.
#pragma once

#include <vector>

namespace qel {

class CString;

namespace windowpos {

struct Rect;

// A place beside the editor for a window of size (w, h) that would open at (x, y) over it:
// below, right of, left of or above the editor rectangle, tried in that order for an alignment
// that puts the window under its opener ("bottom", "bottom-center", "bottom-local-center") and
// right, left, below, above for the others. Each candidate keeps the aligned coordinate along
// the editor's edge, slid into the work area; the first that lies wholly inside the work area
// and covers none of `keepClear` (the title bars of the windows open already) wins, else the
// first inside the work area. False (x, y unchanged) when the window does not overlap the
// editor or no candidate fits.
bool placeBesideEditor(const CString& alignment, const Rect& editor, const Rect& workArea,
                       const std::vector<Rect>& keepClear, double w, double h, double& x, double& y);

}  // namespace windowpos
}  // namespace qel
