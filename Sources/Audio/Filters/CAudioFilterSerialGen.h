// The serial generator ("audio:fltgen-serial"): cascades the stages of other generators.
#pragma once

#include <cstdint>

#include "Sources/Audio/Filters/CAudioFilterGen.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CSmallArray.h"

namespace qel {

class CClassTable;

// One link of the cascade ("audio:fltgen-serial-item"): "fltgen" names the generator (required),
// "adjust" is a comma-separated list of factors applied by position to the caller's values
// before the call (positions beyond the list use 1.0; a malformed factor counts as 1.0).
class CAudioFilterSerialGenItem : public CObject {
public:
    ~CAudioFilterSerialGenItem() override;
    static CObject* create(CClassTable* table);

    // CObject::init; "fltgen" resolved (findObjectByAttr errors); "adjust" parsed: split at
    // every ",", empty parts skipped, each part read as CAudioFilterGen::parseNumberPart, 1.0
    // when malformed. Nothing is reported for a bad part.
    CError* init() override;

    // Pure parse of an "adjust" text into factors (appended to out).
    static void parseAdjust(const CString& text, CDoubleArray& out);

    CAudioFilterGen* generator = nullptr;  // not owned
    CDoubleArray adjust;                   // factors by value position
};

// The cascade: each item's generator in child order, on the caller's values scaled by the
// item's factors; the stages follow one another and their delays add up. No items: nothing.
class CAudioFilterSerialGen : public CAudioFilterGen {
public:
    ~CAudioFilterSerialGen() override;
    static CObject* create(CClassTable* table);

    // CObject::initChilds, then collects the CAudioFilterSerialGenItem children in order.
    CError* initChilds() override;

    void generate(CGenArrayOutput& output, double sampleRate, const double* values,
                  int32_t valueCount, const CFilterValueNames& names,
                  CZEFTAContext* context, const double* points) const override;

    CPtrArrayOf<CAudioFilterSerialGenItem> items;  // not owned
};

}  // namespace qel
