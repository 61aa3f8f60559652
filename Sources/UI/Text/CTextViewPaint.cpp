// CTextView: the image slots of bands, selection and caret, and painting one sector.
#include "Sources/UI/Text/CTextView.h"

namespace qel {

void CTextView::updateSlotRects() {}
void CTextView::paint() {}

}  // namespace qel
