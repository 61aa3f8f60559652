// The sanitised UI scale factor of the layout engine.
#include "Sources/UI/Views/LayoutScale.h"

#include <cmath>

namespace qel {

namespace {
double g_layoutUiScale = 1.0;
}

void setLayoutUiScale(double scale) {
    if (!std::isfinite(scale) || scale <= 0.0) {
        g_layoutUiScale = 1.0;
        return;
    }
    g_layoutUiScale = scale < kMinLayoutScale   ? kMinLayoutScale
                      : scale > kMaxLayoutScale ? kMaxLayoutScale
                                                : scale;
}

double layoutUiScale() { return g_layoutUiScale; }

}  // namespace qel
