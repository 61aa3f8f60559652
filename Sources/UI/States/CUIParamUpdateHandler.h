// The binding between UI params and the objects that own them: what an owner reads of a UI
// param (CUIParamSource) and how UI params report to their owner (CUIParamUpdateHandler).
// The UI-parameter layer implements CUIParamSource in its UI param class; the state switches
// (and later the other owners of UI params) implement the handler.
#pragma once

#include <cstdint>

#include "Sources/Core/CCheckedObject.h"

namespace qel {

class CError;
class CObject;

// The values of one element of a parameter: four doubles.
struct CUIParamValues {
    double values[4] = {0.0, 0.0, 0.0, 0.0};
};

// The part of a UI param its owner reads. GUI thread.
class CUIParamSource {
public:
    virtual ~CUIParamSource() = default;
    // The parameter bridge the UI param resolved from its "bridge", or null.
    virtual CObject* bridgeObject() = 0;
    // The element (the UI param's own element + elementOffset) in the group (negative: the
    // UI param's current group), read through the bridge; zeros while the UI param is
    // inactive. Re-checks whether it is active and tells its owner when that changed.
    virtual CUIParamValues getValues(int32_t elementOffset, int32_t group) = 0;
    // Writes the values of that element in that group through the bridge. A UI param that
    // cannot write keeps this default, which writes nothing and succeeds.
    virtual CError* setValues(int32_t /*elementOffset*/, const CUIParamValues& /*values*/, int32_t /*group*/) {
        return nullptr;
    }
};

// True when the object is a parameter bridge (type tag "ui:param-bridge"), the only class a
// UI param binds to.
bool isParamBridge(const CObject* object);

// The base through which an object owns UI params. A UI param finds it on its parent at init
// and registers; it reports every change that concerns it. In direct mode (the only one the
// state layer uses) both reach the perform operations at once. GUI thread.
class CUIParamUpdateHandler : public CCheckedObject {
public:
    // A UI param whose parent is this object registers.
    virtual void performRegisterUIParam(CUIParamSource* param) = 0;
    // The UI param became active (bridge resolved and bound) or inactive.
    virtual void onUIParamActivated(CUIParamSource* /*param*/) {}
    virtual void onUIParamDeactivated(CUIParamSource* /*param*/) {}
    // Elements first .. first + count - 1 of the UI param changed.
    virtual CError* performHandleUIParam(CUIParamSource* param, int32_t first, int32_t count) = 0;

    void registerUIParam(CUIParamSource* param) { performRegisterUIParam(param); }
    // performHandleUIParam; an error gets a location entry.
    CError* handleUIParam(CUIParamSource* param, int32_t first, int32_t count);
};

}  // namespace qel
