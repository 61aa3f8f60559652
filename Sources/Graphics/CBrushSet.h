// CBrushSet: the ordered brushes of one "brsh" body.
#pragma once

#include <memory>
#include <vector>

#include "Sources/Core/CDataSet.h"
#include "Sources/Graphics/CBrush.h"

namespace qel {

// Body "brsh": version u32 (1; another version: success, empty set), brush count u32, then the
// brush records (CBrush.h).
class CBrushSet : public CDataSet {
public:
    ~CBrushSet() override = default;

    uint32_t getId() const override { return makeId("brsh"); }
    // On an error the failing brush is dropped and the brushes read before it stay.
    CError* read(CInputStream& stream) override;
    CError* write(COutputStream& stream) override;

    std::vector<std::unique_ptr<CBrush>> brushes;
};

}  // namespace qel
