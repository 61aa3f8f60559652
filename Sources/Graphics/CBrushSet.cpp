// CBrushSet: reading and writing the "brsh" body.
#include "Sources/Graphics/CBrushSet.h"

#include "Sources/Core/CError.h"
#include "Sources/Core/CInputStream.h"
#include "Sources/Core/COutputStream.h"

namespace qel {

// Turns a counted list of brush records into CBrush objects and back, leaving the layout of a
// record to CBrush. Reading clears the set first, so the old brushes are gone even if it fails.
CError* CBrushSet::read(CInputStream& stream) {
    brushes.clear();
    int32_t count = 0;
    if (CError* err = readVersionAndCount(stream, count)) return QEL_PASS(err);
    // A negative count ends the read as a success with the set left empty.
    if (count < 0) return nullptr;
    for (uint32_t i = 0; i < static_cast<uint32_t>(count); ++i) {
        auto brush = std::make_unique<CBrush>();
        if (CError* err = brush->read(stream)) return QEL_PASS(err);
        brushes.push_back(std::move(brush));
    }
    return nullptr;
}

CError* CBrushSet::write(COutputStream& stream) {
    if (CError* err = stream.writeInt32(1)) return QEL_PASS(err);
    if (CError* err = stream.writeInt32(static_cast<int32_t>(brushes.size()))) return QEL_PASS(err);
    for (const auto& brush : brushes) {
        if (CError* err = brush->write(stream)) return QEL_PASS(err);
    }
    return nullptr;
}

}  // namespace qel
