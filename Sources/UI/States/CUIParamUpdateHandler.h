// The binding between UI params and the objects that own them: what an owner reads of a UI
// param (CUIParamSource) and how UI params report to their owner (CUIParamUpdateHandler).
// The UI-parameter layer implements CUIParamSource in its UI param class; the state switches
// (and later the other owners of UI params) implement the handler.
#pragma once

#include <cstdint>
#include <map>

#include "Sources/Core/CCheckedObject.h"
#include "Sources/Core/CString.h"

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
    // Re-evaluates whether the UI param is active and reports a change to its owner; returns
    // the activity. A UI param that is always bound keeps this default.
    virtual bool updateActive() { return true; }
    // The element's values normalised to 0..1 (zeros while inactive); a UI param without a
    // normalised form keeps this default.
    virtual CUIParamValues getElementData(int32_t /*elementOffset*/, int32_t /*group*/) { return {}; }
    // The normalised value of that value index as the editor shows it, read back as a number
    // ("2.5k" is 2500); 0 without a bridge.
    virtual double getDisplayNumber(double /*normalized*/, int32_t /*valueIndex*/) { return 0.0; }
};

// What the registered-path mode hands to onUIParamUpdate: the changed run (count 0: all
// elements), the UI param and the id its path was declared under.
struct UIParamUpdate {
    int32_t elementOffset = 0;
    int32_t elementCount = 0;
    CUIParamSource* param = nullptr;
    int32_t id = -1;
};

// True when the object is a parameter bridge (type tag "ui:param-bridge"), the only class a
// UI param binds to.
bool isParamBridge(const CObject* object);

// The base through which an object owns UI params. A UI param finds it on its parent at init
// and registers; it reports every change that concerns it. Two modes:
// - plain (the default): registrations, activity and changes reach the owner's virtual
//   operations at once (performRegisterUIParam, onUIParamActivated/Deactivated,
//   performHandleUIParam);
// - registered paths: the owner declares in its init the paths of the UI params it expects
//   (declareUIParam, ids 0, 1, ... in order); each registering UI param binds to the first
//   declared path that designates it, the handler tracks whether every required one is present
//   and active (isAllActive), disables the owning view when not, and delivers changes through
//   onUIParamUpdate only while all are active.
// GUI thread only; no locks.
class CUIParamUpdateHandler : public CCheckedObject {
public:
    struct DeclaredParam {
        bool isRequired = false;
        CString path;                      // as declared, relative to the owner
        CUIParamSource* param = nullptr;   // not owned; null until a UI param registers under it
    };

    bool isAllActive = false;
    bool isTraceOn = false;
    bool isDisableWhenMissing = true;
    bool isDisableWhenInactive = true;
    bool isMissingAllowed = false;
    bool usesRegisteredPaths = false;
    int32_t nextId = 0;
    std::map<int32_t, DeclaredParam> declaredParams;


    // A UI param whose parent is this object registers.
    virtual void performRegisterUIParam(CUIParamSource* param) = 0;
    // The UI param became active (bridge resolved and bound) or inactive.
    virtual void onUIParamActivated(CUIParamSource* /*param*/) {}
    virtual void onUIParamDeactivated(CUIParamSource* /*param*/) {}
    // Elements first .. first + count - 1 of the UI param changed.
    virtual CError* performHandleUIParam(CUIParamSource* param, int32_t first, int32_t count) = 0;

    // Registered-path mode: a change of a declared UI param while all are active.
    virtual CError* onUIParamUpdate(const UIParamUpdate& /*update*/) { return nullptr; }

    // Declares a path (relative to the owner) and switches to registered-path mode for good;
    // returns its id. Owners declare in their init, before their children initialise.
    int32_t declareUIParam(const CString& path, bool isRequired);
    // Called by a UI param from its init.
    CError* registerUIParam(CUIParamSource* param);
    // Called by a UI param whenever its activity changes.
    CError* notifyUIParamActivated(CUIParamSource* param);
    CError* notifyUIParamDeactivated(CUIParamSource* param);
    // Called by a UI param for every change of elements first .. first + count - 1 (count 0:
    // all of them); errors get a location entry.
    CError* handleUIParam(CUIParamSource* param, int32_t first, int32_t count);
    // Recomputes isAllActive and, where enabled, the disabled state of the owning view.
    CError* checkUIParamActivity();

private:
    // The UI param's activity after re-evaluation.
    static bool isParamActive(CUIParamSource* param);
    CError* notifyActivity(CUIParamSource* param, bool isActive);
    void trace(const char* format, ...) const __attribute__((format(printf, 2, 3)));
};

}  // namespace qel
