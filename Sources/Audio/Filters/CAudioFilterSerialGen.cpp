// The serial generator: item resolution, adjust factors and the cascade of the items' stages.
#include "Sources/Audio/Filters/CAudioFilterSerialGen.h"

#include "Sources/Core/CStringArray.h"
#include "Sources/Core/CStringOps.h"

namespace qel {

// Chains other generators: each item names one generator and holds factors for the values passed
// to it. Item init() must resolve the generator and parse the factors, and initChilds() must
// collect the items, before generate() has anything to run. generate() then walks the items in
// child order and lets each generator append its stages to the one shared output.
CAudioFilterSerialGenItem::~CAudioFilterSerialGenItem() { adjust.destroy(0); }

CObject* CAudioFilterSerialGenItem::create(CClassTable* table) {
    return createObject<CAudioFilterSerialGenItem>(table);
}

// Skipped empty parts shift the later factors: "2,,3" applies 3 to the second value. A malformed
// part keeps its place as 1.0.
void CAudioFilterSerialGenItem::parseAdjust(const CString& text, CDoubleArray& out) {
    CStringArray parts;
    split(text, parts, ',', true);
    for (int32_t i = 0; i < parts.count(); ++i) {
        double factor = 1.0;
        if (!CAudioFilterGen::parseNumberPart(parts[i], factor)) factor = 1.0;
        out.add(factor);
    }
}

CError* CAudioFilterSerialGenItem::init() {
    if (CError* err = CObject::init()) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = findObjectByAttr(generator, CString("fltgen"), true)) {
        // A null generator is what generate() tests to pass over an item whose init failed.
        generator = nullptr;
        return QEL_PASS_NAMED(err, fullName);
    }
    // A generator above the item would call itself through this item without end.
    for (CObject* up = parent; up != nullptr; up = up->parent) {
        if (up == generator) {
            generator = nullptr;
            return QEL_ERROR_NAMED(fullName,
                                   "@qelstr_CAudioFilterSerialGenItem_init_Cycle Generator '%1' "
                                   "contains this item.",
                                   getAttrString("fltgen"));
        }
    }
    // Cleared first because parseAdjust() appends; a second init would otherwise add to the old
    // factors.
    adjust.setCount(0);
    parseAdjust(getAttrString("adjust"), adjust);
    return nullptr;
}

CAudioFilterSerialGen::~CAudioFilterSerialGen() { items.destroy(0); }

CObject* CAudioFilterSerialGen::create(CClassTable* table) {
    return createObject<CAudioFilterSerialGen>(table);
}

CError* CAudioFilterSerialGen::initChilds() {
    if (CError* err = CObject::initChilds()) return QEL_PASS_NAMED(err, fullName);
    items.setCount(0);
    for (int32_t i = 0; i < children.count(); ++i) {
        // Children of other types are left out of the cascade without an error.
        if (auto* item = dynamic_cast<CAudioFilterSerialGenItem*>(children[i])) items.add(item);
    }
    return nullptr;
}

void CAudioFilterSerialGen::generate(CGenArrayOutput& output, double sampleRate,
                                     const double* values, int32_t valueCount,
                                     const CFilterValueNames& names,
                                     CZEFTAContext* context, const double* points) const {
    // Scratch values: inline up to four, heap beyond, released on return.
    CDoubleArray scratch;
    scratch.setCount(valueCount);
    for (int32_t i = 0; i < items.count(); ++i) {
        const CAudioFilterSerialGenItem* item = items[i];
        if (item->generator == nullptr) continue;
        for (int32_t k = 0; k < valueCount; ++k) {
            // Factors go by position and not by name, so "adjust" depends on the caller's value
            // order: 1000, 2, 1 with "2,0.5" becomes 2000, 1, 1.
            const double factor = k < item->adjust.count() ? item->adjust[k] : 1.0;
            // Always scaled from the caller's values, so one item's factors do not carry over to
            // the next.
            scratch[k] = factor * values[k];
        }
        item->generator->generate(output, sampleRate, scratch.data(), valueCount, names, context, points);
    }
}

}  // namespace qel
