// The layout engine's reporting interface and its base trace.
#include "Sources/UI/Views/CViewAreaUpdateHandler.h"

#include <cmath>

#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CStringOps.h"

namespace qel {

namespace {
constexpr double kEpsilon = 2.220446049250313e-16;
}

bool CLayoutRect::sameAs(const CLayoutRect& other) const {
    return std::fabs(x - other.x) <= kEpsilon && std::fabs(y - other.y) <= kEpsilon &&
           std::fabs(width - other.width) <= kEpsilon &&
           std::fabs(height - other.height) <= kEpsilon;
}

CString layoutRectText(const CLayoutRect& r) {
    CString text("(");
    append(text, fromDouble(r.x, 2));
    append(text, " ");
    append(text, fromDouble(r.y, 2));
    append(text, "; ");
    append(text, fromDouble(r.width, 2));
    append(text, " x ");
    append(text, fromDouble(r.height, 2));
    append(text, ")");
    return text;
}

CError* CViewAreaUpdateHandler::handleViewAreaUpdate(const CLayoutRect& total,
                                                     const CLayoutRect& clip) {
    if (!debug) return nullptr;
    CString line("handleViewAreaUpdate \"");
    append(line, name);
    append(line, "\" Total=");
    append(line, layoutRectText(total));
    append(line, " Clip=");
    if (clip.sameAs(total)) {
        append(line, "no");
    } else {
        append(line, layoutRectText(clip));
    }
    writeLogLine(line);
    return nullptr;
}

CError* CViewAreaUpdateHandler::updateCompactSize() { return nullptr; }

}  // namespace qel
