// The bypass generator ("audio:fltgen-bypass"): a filter type that appends no stage.
#pragma once

#include "Sources/Audio/Filters/CAudioFilterGen.h"

namespace qel {

class CClassTable;

// No settings. generate leaves the output exactly as it was.
class CAudioFilterBypassGen : public CAudioFilterGen {
public:
    static CObject* create(CClassTable* table);

    void generate(CGenArrayOutput& output, double sampleRate, const double* values,
                  int32_t valueCount, const CFilterValueNames& names,
                  CZEFTAContext* context, const double* points) const override;
};

}  // namespace qel
