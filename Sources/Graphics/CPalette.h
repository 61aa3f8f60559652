// CPalette: named colours and colour series of one colour scheme ("plte" body).
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "Sources/Core/CDataSet.h"
#include "Sources/Core/CString.h"
#include "Sources/Graphics/CColor.h"

namespace qel {

// Body "plte":
//   version u32 (1; another version: success with no colours)
//   colour count u32, then per colour: name (stream string), opacity f64, ramp 768 bytes
//   series count u32, then per series: name (stream string), member count u32
// A series' members are ordinary colours named "<series>|<index>" (index 0..count-1).
//
// Threads: read at start-up, then only read (GUI thread); no locks.
class CPalette : public CDataSet {
public:
    // Most members a series may declare; more is damage.
    static constexpr uint32_t kMaxSeriesMembers = 65536;

    ~CPalette() override = default;

    uint32_t getId() const override { return makeId("plte"); }
    CError* read(CInputStream& stream) override;
    CError* write(COutputStream& stream) override;

    // The colour of name; a series name picks member round(position x (count - 1)) (halves
    // away from zero, not clamped). Unknown: logs "Color not found: '<name>'" and gives the
    // fallback colour (a copy of "Default"; null before a version-1 body was read).
    const CColor* findColor(const CString& name, double position) const;

    const CColor* fallbackColor() const { return fallback_.get(); }

    std::map<CString, std::unique_ptr<CColor>> colors;
    std::map<CString, int32_t> series;

private:
    std::unique_ptr<CColor> fallback_;
};

}  // namespace qel
