// The whole text of a view that shows its text cut (elided with an ellipsis), which the status
// line reads in front of the hint. Views know no text of their own: the text views register the
// reader when their floor is linked in.
#pragma once

#include "Sources/Core/CString.h"

namespace qel {

class CView;

// The whole text that `view` shows cut, as markup, or empty when it shows its text whole (or is
// no text view).
using CutTextReader = CString (*)(CView& view);

// Installs the reader; the last one installed is used.
void setCutTextReader(CutTextReader reader);
// The reader's answer for `view`, or empty without a reader.
CString wholeTextWhenCut(CView& view);

}  // namespace qel
