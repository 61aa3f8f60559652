// Texts that a text view with "is-text-ellipsis" draws cut: which paragraph is cut, and the whole
// text of a label that is, for the hint (CTextViewPaint.cpp).
#pragma once

#include <cstdint>

#include "Sources/Core/CString.h"

namespace qel {

class CTextView;

// Whether paragraph `index` of the view is wider than its text column, so that it is drawn cut,
// ending in an ellipsis; false without "is-text-ellipsis" or with wrapping.
bool isParagraphCut(CTextView& view, int32_t index);
// The cut paragraphs of a label, as markup, or empty; a list (hoverable rows) reads its hovered
// row's instead, in its own hint.
CString wholeTextWhenCut(CTextView& view);

}  // namespace qel
