// The UI scale that resource readers use to pick the nearest stored variant of a body.
#pragma once

#include <cstdint>

namespace qel {

// Scale variants are stored for the UI scales 0.8, 1.0 and 1.25 (ascending). A reader keeps the
// variant whose scale is nearest the resource scale: starting from a distance of 99999, only a
// strictly smaller distance wins, so the first of equally near variants is kept.
//
// Threads: set on the start-up thread before any resource is read, then only read.

// Sets the scale resources are read at. A value that is not a finite number above zero is
// replaced by 1.0, and the rest is clamped to kMinResourceScale..kMaxResourceScale, so no
// absurd factor reaches the variant choice.
void setResourceScale(double scale);
// The scale set last (1.0 until set).
double resourceScale();
// The sane scale a requested factor gives (the rule of setResourceScale).
double saneResourceScale(double scale);

inline constexpr double kMinResourceScale = 0.25;
inline constexpr double kMaxResourceScale = 8.0;

// Index of the variant nearest scale among count scales, or -1 when count is 0.
int32_t nearestVariant(const double* scales, int32_t count, double scale);

}  // namespace qel
