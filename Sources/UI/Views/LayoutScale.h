// The UI scale factor as the views and the layout engine use it: always a sane positive number.
#pragma once

namespace qel {

// Limits of a usable factor; a value outside them (or zero, negative, NaN) is replaced.
inline constexpr double kMinLayoutScale = 0.25;
inline constexpr double kMaxLayoutScale = 8.0;

// Sets the factor that pixel numbers of view attributes are multiplied by. Zero, negative and
// non-finite values give 1.0; others are limited to [kMinLayoutScale, kMaxLayoutScale].
// Module start-up (before any editor exists) and tests; then only read on the GUI thread.
void setLayoutUiScale(double scale);
// The sanitised factor; 1.0 until set.
double layoutUiScale();

}  // namespace qel
