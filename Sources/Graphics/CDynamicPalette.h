// CDynamicPalette and CDynamicColor: colours looked up through tree objects that may link to
// one another by name.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Sources/Core/CObject.h"
#include "Sources/Core/CString.h"
#include "Sources/Core/CTarget.h"
#include "Sources/Graphics/CColor.h"

namespace qel {

// One entry of a dynamic palette: a single colour, or a list of colour slots (addresses of
// places holding a colour pointer, read at look-up time), and a link to another dynamic colour
// that stands for this one while it resolves.
//
// Links are followed at most kMaxLinkDepth times in one look-up, so a cycle of links ends at
// the entry reached last instead of looping; an empty member list gives no colour (null).
//
// Threads: GUI thread only; no locks.
class CDynamicColor : public CObject {
public:
    static constexpr int32_t kMaxLinkDepth = 64;

    // The entry a chain of resolving links leads to.
    static CDynamicColor* followLinks(CDynamicColor* entry);
    // Member round(position x (count - 1)) (halves away from zero); an index outside the list
    // takes member 0. Null without members.
    static const CColor* pickMember(const CDynamicColor* entry, double position);
    // After the links: the member at the position (the single colour is not consulted).
    static const CColor* pickSeriesColor(CDynamicColor* entry, double position);
    // After the links: the single colour when there is one, else the member at the position.
    static const CColor* pickColor(CDynamicColor* entry, double position);

    std::vector<const CColor* const*> members;
    const CColor* singleColor = nullptr;
    CTarget<CDynamicColor*> link;
};

// Looks colours up by name: series entries first, then colour entries; an unknown name logs
// "Color not found: '<name>'" (with " // <object name>" when the palette has a name) and gives
// the default colour.
class CDynamicPalette : public CObject {
public:
    static CObject* create(CClassTable* table) { return createObject<CDynamicPalette>(table); }
    const CColor* findColor(const CString& name, double position);

    std::map<CString, CDynamicColor*> series;   // not owned
    std::map<CString, CDynamicColor*> colors;   // not owned
    CColor defaultColor;
};

}  // namespace qel
