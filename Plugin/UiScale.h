// The global UI scale factor: read once at module start-up from the product store's "ui-scale".
#pragma once

#include "Sources/Core/CString.h"

namespace qel {

// The scale a stored "ui-scale" text gives: an optional "-", decimal digits, optionally one "."
// or "," followed by decimal digits, and nothing else (8-bit or UTF-16 alike). A text that does
// not match, or whose value is not above 0 or is above kMaxUiScale, gives 1.0: a zero or
// negative factor would collapse every pixel size of the interface, a huge one make windows
// larger than any screen.
constexpr double kMaxUiScale = 8.0;
double parseUiScale(const CString& text);

// Module start-up (after initModulePath): reads the product store's "ui-scale" item (default
// "1.0"; a damaged item is logged and reads as empty) and sets the global scale from it.
// Nothing reads the item again while the module stays loaded. Does file I/O.
void loadUiScale();

// The factor every pixel number of the interface is multiplied by; 1.0 before loadUiScale.
// Set on the start-up thread before any editor exists, then only read (any thread).
double globalUiScale();

}  // namespace qel
