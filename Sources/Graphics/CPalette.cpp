// CPalette: reading and writing the "plte" body and looking colours up by name.
#include "Sources/Graphics/CPalette.h"

#include <cmath>
#include <string>

#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CInputStream.h"
#include "Sources/Core/COutputStream.h"
#include "Sources/Core/CSystem.h"

namespace qel {

// Fills the palette in file order: colours, then the fallback taken from them, then the series. A
// failure part-way returns the error and keeps what was stored up to then.
CError* CPalette::read(CInputStream& stream) {
    // Destroys the CColor objects, so pointers findColor gave out before a second read must no
    // longer be used.
    colors.clear();
    int32_t count = 0;
    if (CError* err = readVersionAndCount(stream, count)) return QEL_PASS(err);
    // A negative count ends the read as a success with no colours; fallback_ keeps its earlier
    // value, which is null on a first read.
    if (count < 0) return nullptr;
    for (uint32_t i = 0; i < static_cast<uint32_t>(count); ++i) {
        CString name;
        if (CError* err = stream.readString(name)) return QEL_PASS(err);
        auto color = std::make_unique<CColor>();
        if (CError* err = color->read(stream, false)) return QEL_PASS(err);
        colors[name] = std::move(color);  // a later duplicate wins
    }
    // "Default" is looked up before the series exist, so it is always a plain colour.
    auto fallback = std::make_unique<CColor>();
    // Searched directly, because findColor would answer a miss with fallback_, which is not set
    // yet.
    const auto it = colors.find(CString("Default"));
    if (it != colors.end()) {
        *fallback = *it->second;
    } else {
        debugLog("Color not found: '%s'", "Default");
        static const uint8_t kBlack[CColor::kRampBytes] = {};
        fallback->setOwnedRamp(kBlack);
    }
    fallback_ = std::move(fallback);
    int32_t seriesCount = 0;
    if (CError* err = stream.readInt32(seriesCount)) return QEL_PASS(err);
    for (uint32_t i = 0; i < static_cast<uint32_t>(seriesCount); ++i) {
        CString name;
        int32_t members = 0;
        if (CError* err = stream.readString(name)) return QEL_PASS(err);
        if (CError* err = stream.readInt32(members)) return QEL_PASS(err);
        // The unsigned comparison also refuses negative counts: -1 becomes 4294967295. Both 0 and
        // 65536 pass.
        if (static_cast<uint32_t>(members) > kMaxSeriesMembers) {
            return QEL_ERROR("@qelstr_CPalette_read_BadSeries Invalid member count %1 of "
                             "series '%2'.",
                             static_cast<uint32_t>(members), name);
        }
        series[name] = members;
    }
    return nullptr;
}

CError* CPalette::write(COutputStream& stream) {
    if (CError* err = stream.writeInt32(1)) return QEL_PASS(err);
    if (CError* err = stream.writeInt32(static_cast<int32_t>(colors.size()))) return QEL_PASS(err);
    // Entries go out in the map's key order, whatever order they were read in. Each pointer must
    // be non-null.
    for (const auto& [name, color] : colors) {
        if (CError* err = stream.writeString(name)) return QEL_PASS(err);
        if (CError* err = color->write(stream)) return QEL_PASS(err);
    }
    if (CError* err = stream.writeInt32(static_cast<int32_t>(series.size()))) return QEL_PASS(err);
    for (const auto& [name, members] : series) {
        if (CError* err = stream.writeString(name)) return QEL_PASS(err);
        if (CError* err = stream.writeInt32(members)) return QEL_PASS(err);
    }
    return nullptr;
}

// An exact colour name wins over a series of the same name. The palette keeps ownership of the
// result.
const CColor* CPalette::findColor(const CString& name, double position) const {
    const auto found = colors.find(name);
    if (found != colors.end()) return found->second.get();
    const auto s = series.find(name);
    if (s != series.end()) {
        // With 4 members, position 0.5 gives 1.5 and so index 2; position 2 gives index 6, past
        // the last member.
        const double v = position * (s->second - 1);
        const double r = v >= 0.0 ? std::floor(v + 0.5) : -std::floor(0.5 - v);
        // Clamped before the cast, since converting a double outside the range of long long is
        // undefined. NaN and infinity give index 0.
        const long long index = std::isfinite(r) ? static_cast<long long>(
                                                       std::fmax(-1e15, std::fmin(1e15, r)))
                                                 : 0;
        std::string member = utf8FromString(name) + "|" + std::to_string(index);
        CString memberName;
        memberName.setUtf8(member.c_str());
        // A missing member ends in the fallback, and the log then shows the member name, such as
        // "name|6".
        return findColor(memberName, 0.0);
    }
    debugLog("Color not found: '%s'", utf8FromString(name).c_str());
    return fallback_.get();
}

}  // namespace qel
