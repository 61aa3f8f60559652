// CDynamicPalette and CDynamicColor: the look-up through linked dynamic colours.
#include "Sources/Graphics/CDynamicPalette.h"

#include <cmath>

#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CSystem.h"

namespace qel {

// Resolves a name to a colour through entries that may link to one another. Series are searched
// before colours, so a name in both maps gives the series entry. A linked entry leaves the choice
// to the end of its chain, while an unlinked one answers from its own data. A known name can still
// give null; the default colour stands for unknown names.
CDynamicColor* CDynamicColor::followLinks(CDynamicColor* entry) {
    for (int32_t depth = 0; entry != nullptr && depth < kMaxLinkDepth; ++depth) {
        CDynamicColor* next = entry->link.resolve();
        if (next == nullptr) break;
        entry = next;
    }
    return entry;
}

const CColor* CDynamicColor::pickMember(const CDynamicColor* entry, double position) {
    if (entry == nullptr || entry->members.empty()) return nullptr;
    const int64_t count = static_cast<int64_t>(entry->members.size());
    const double v = position * static_cast<double>(count - 1);
    // With 5 members, position 0.625 gives v = 2.5 and r = 3. Position 1.25 gives r = 5, past the
    // end, and so takes member 0 rather than the last one.
    const double r = v >= 0.0 ? std::floor(v + 0.5) : -std::floor(0.5 - v);
    // The range is tested on the double, because converting NaN or a value too large for int64_t
    // is undefined.
    const int64_t index = (std::isfinite(r) && r >= 0 && r < static_cast<double>(count)) ? static_cast<int64_t>(r) : 0;
    const CColor* const* slot = entry->members[static_cast<size_t>(index)];
    return slot ? *slot : nullptr;
}

const CColor* CDynamicColor::pickSeriesColor(CDynamicColor* entry, double position) {
    return pickMember(followLinks(entry), position);
}

const CColor* CDynamicColor::pickColor(CDynamicColor* entry, double position) {
    entry = followLinks(entry);
    if (entry != nullptr && entry->singleColor != nullptr) return entry->singleColor;
    return pickMember(entry, position);
}

const CColor* CDynamicPalette::findColor(const CString& name, double position) {
    const auto s = series.find(name);
    if (s != series.end()) {
        // While the link resolves, the entry's own members do not count, even if the chain ends at
        // an entry without members.
        if (CDynamicColor* linked = s->second->link.resolve())
            return CDynamicColor::pickSeriesColor(linked, position);
        return CDynamicColor::pickMember(s->second, position);
    }
    const auto c = colors.find(name);
    if (c != colors.end()) {
        if (CDynamicColor* linked = c->second->link.resolve())
            return CDynamicColor::pickColor(linked, position);
        if (c->second->singleColor != nullptr) return c->second->singleColor;
        return CDynamicColor::pickMember(c->second, position);
    }
    const std::string objectName = utf8FromString(getAttrString("name"));
    if (objectName.empty()) {
        debugLog("Color not found: '%s'", utf8FromString(name).c_str());
    } else {
        debugLog("Color not found: '%s' // %s", utf8FromString(name).c_str(), objectName.c_str());
    }
    return &defaultColor;
}

}  // namespace qel
