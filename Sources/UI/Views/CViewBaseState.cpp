// CViewBaseState: the state layer's init, active states and command hook.
#include "Sources/UI/Views/CViewBaseState.h"

#include "Sources/Core/CError.h"
#include "Sources/Core/CStringOps.h"

namespace qel {

namespace {

// Calls f with each blank-separated name of names.
template <class F>
void forEachName(const CString& names, F f) {
    const int32_t n = names.length();
    int32_t pos = 0;
    while (pos < n) {
        if (names.charAt(pos) == ' ') {
            ++pos;
            continue;
        }
        int32_t end = pos;
        while (end < n && names.charAt(end) != ' ') ++end;
        const CString one = mid(names, pos, end - pos);
        f(one);
        pos = end;
    }
}

}  // namespace

CError* CViewBaseState::init() {
    if (CError* err = CViewBasePlacement::init()) return QEL_PASS_NAMED(err, fullName);
    initialColorState = getAttrString("color-state");
    initialImageSetRange = getAttrString("image-set-range");
    currentVisual.colorState = initialColorState;
    currentVisual.imageSetRange = initialImageSetRange;
    targetVisual = currentVisual;
    return nullptr;
}

CError* CViewBaseState::initChilds() {
    if (CError* err = CObject::initChilds()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CViewBaseState::onSetState(CAttributeMap* parameters) {
    return setState(parameters->getOrInsertCStr("state").toString(), false);
}

CError* CViewBaseState::onTimer() { return nullptr; }

CError* CViewBaseState::onUnsetState(CAttributeMap* parameters) {
    return unsetState(parameters->getOrInsertCStr("state").toString(), false);
}

CError* CViewBaseState::runCommand(const CString& /*eventName*/, CAttributeMap* /*parameters*/) {
    return nullptr;
}

CError* CViewBaseState::setState(const CString& names, bool /*flag*/) {
    forEachName(names, [&](const CString& one) {
        for (const CString& s : activeStates) {
            if (s == one) return;
        }
        activeStates.push_back(one);
    });
    return nullptr;
}

CError* CViewBaseState::unsetState(const CString& names, bool /*flag*/) {
    forEachName(names, [&](const CString& one) {
        for (auto it = activeStates.begin(); it != activeStates.end(); ++it) {
            if (*it == one) {
                activeStates.erase(it);
                return;
            }
        }
    });
    return nullptr;
}

bool CViewBaseState::hasState(const char* stateName) const {
    for (const CString& s : activeStates) {
        if (s == stateName) return true;
    }
    return false;
}

}  // namespace qel
