// The UI scale that resource readers use to pick the nearest stored variant of a body.
#include "Sources/Graphics/CResourceScale.h"

#include <cmath>

namespace qel {

namespace {
double g_resourceScale = 1.0;
}  // namespace

double saneResourceScale(double scale) {
    if (!std::isfinite(scale) || scale <= 0.0) return 1.0;
    if (scale < kMinResourceScale) return kMinResourceScale;
    if (scale > kMaxResourceScale) return kMaxResourceScale;
    return scale;
}

void setResourceScale(double scale) { g_resourceScale = saneResourceScale(scale); }

double resourceScale() { return g_resourceScale; }

int32_t nearestVariant(const double* scales, int32_t count, double scale) {
    double best = 99999.0;
    int32_t chosen = -1;
    for (int32_t i = 0; i < count; ++i) {
        const double d = std::fabs(scales[i] - scale);
        if (best > d) {
            best = d;
            chosen = i;
        }
    }
    return chosen;
}

}  // namespace qel
