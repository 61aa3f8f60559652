// CSelectorScale: the percentage of a title, the nearest button and the stored factor.
#include "Sources/UI/Controls/CSelectorScale.h"

#include <cmath>

#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CSharedAttribute.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"

namespace qel {

namespace {
// Turns button titles into scale factors by parsing them as percentages, so the titles are the
// only table of available scales. An incoming scale is matched to the nearest button and passed on
// as "active-button"; a user's selection goes the other way and stores the button's factor through
// the shared attribute. The buttons must exist before a scale can be matched, which sets the order
// in initChilds.
constexpr char kScaleHeader[] = "Sources/UI/Controls/CSelectorScale";
}  // namespace

CSelectorScale::~CSelectorScale() { sharedAttribute.unbind(); }

CObject* CSelectorScale::create(CClassTable* table) { return createObject<CSelectorScale>(table); }

void CSelectorScale::buildClassTable(CClassTable* table) {
    using C = CSelectorScale;
    CSelector::buildClassTable(table);
    table->setAttrHandler("scale", &attrThunk<C, &C::attrScale, kScaleHeader, __LINE__>);
}

// Gathers whole and fractional digits as integers and divides once at the end: "62,5%" gives whole
// 62, fraction 5 and fractionScale 10, so 62.5. Any other character, even a space, a second
// separator or a late minus sign, makes the whole result 0.
double CSelectorScale::titlePercentage(const CString& title) {
    int64_t whole = 0;
    int64_t fraction = 0;
    double fractionScale = 1.0;
    bool negative = false;
    bool inFraction = false;
    bool first = true;
    for (int32_t i = 0; i < title.length(); ++i) {
        const uint16_t c = title.charAt(i);
        // Skipped wherever it stands, without clearing first, so a minus sign may still follow it.
        if (c == '%') continue;
        if (c == '-' && first) {
            negative = true;
        } else if ((c == ',' || c == '.') && !inFraction) {
            inFraction = true;
        } else if (c >= '0' && c <= '9') {
            // Digits past the precision of a double change nothing; stop accumulating there.
            if (!inFraction) {
                // The limit leaves room for one more digit without overflowing int64_t; further
                // digits are dropped, not counted as zeros.
                if (whole < INT64_MAX / 10 - 10) whole = whole * 10 + (c - '0');
            } else if (fractionScale < 1e17) {
                fraction = fraction * 10 + (c - '0');
                fractionScale *= 10.0;
            }
        } else {
            return 0.0;
        }
        first = false;
    }
    const double value = static_cast<double>(whole) + static_cast<double>(fraction) / fractionScale;
    return negative ? -value : value;
}

double CSelectorScale::buttonFactor(int32_t index) {
    // The index must name a button, as it is not checked here. "150%" gives 1.5.
    return titlePercentage(buttons[index]->getAttrString("title")) / 100.0;
}

CError* CSelectorScale::selectNearestButton(double x) {
    int32_t chosen = -1;
    // Also the largest distance accepted: with no buttons, or none closer than this, chosen stays
    // -1.
    double best = 999.0;
    for (int32_t i = 0; i < buttons.count(); ++i) {
        const double distance = std::fabs(buttonFactor(i) - x);
        // For x = 1.3 and buttons 100%, 125% and 150%, button 1 wins. The strict comparison leaves
        // a tie with the earlier button: 1.25 between 100% and 150% picks 100%.
        if (distance < best) {
            best = distance;
            chosen = i;
        }
    }
    if (CError* err = setAttrInt(CString("active-button"), chosen, true)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CSelectorScale::attrScale(CAttributeValue* value) {
    const double x = value != nullptr ? value->getReal(0.0) : 0.0;
    // With a NaN or infinite x no distance would compare below the limit and no button would be
    // chosen; 0 picks the smallest nearby factor instead.
    if (CError* err = selectNearestButton(std::isfinite(x) ? x : 0.0)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CSelectorScale::selectButton(int32_t index, bool isUserAction) {
    const int32_t old = activeIndex;
    if (CError* err = markActiveButton(index)) return QEL_PASS_NAMED(err, fullName);
    // Only a user's change is stored. Otherwise marking 125% as nearest to a stored 1.3 would
    // replace the 1.3 with 1.25.
    if (activeIndex == old || activeIndex < 0 || !isUserAction) return nullptr;
    CSharedAttribute* shared = sharedAttribute.tryGet();
    if (shared == nullptr) return nullptr;
    // The mark has changed and is not -1, so index names a button and its title can be read.
    if (CError* err = shared->setValue(fromDouble(buttonFactor(index), 4))) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CSelectorScale::initChilds() {
    // Builds the buttons first; the search below compares their titles and would find nothing in
    // an empty row.
    if (CError* err = CSelector::initChilds()) return QEL_PASS_NAMED(err, fullName);
    sharedAttribute.init(this, CString(), CString(), nullptr, CString("shared-attribute"));
    const double x = getAttrDouble("scale");
    if (CError* err = selectNearestButton(std::isfinite(x) ? x : 0.0)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

}  // namespace qel
