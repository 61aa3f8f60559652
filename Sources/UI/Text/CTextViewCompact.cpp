// CTextView: the compact size of the text, the scroll ratios and the centring of the selection.
#include "Sources/Core/CError.h"
#include "Sources/UI/Text/CTextView.h"

namespace qel {

CError* CTextView::updateCompactSize() { return nullptr; }
CError* CTextView::updateScrollRatios() { return nullptr; }
CError* CTextView::scrollToSelectedParagraph() { return nullptr; }

}  // namespace qel
