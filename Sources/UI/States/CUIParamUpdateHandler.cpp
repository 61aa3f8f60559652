// CUIParamUpdateHandler: how UI params report to their owner, in plain and registered-path mode.
#include "Sources/UI/States/CUIParamUpdateHandler.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CObject.h"
#include "Sources/UI/Views/CView.h"

namespace qel {

namespace {

// Routes what UI params report to their owner in one of two modes, chosen by usesRegisteredPaths.
// In plain mode registrations, activity and changes go straight to the owner's virtual operations.
// Once a path is declared, a matching registration, an activity report or a change first runs
// checkUIParamActivity, which recomputes isAllActive and may disable the owning view. A change
// goes on to onUIParamUpdate only if isAllActive then holds. Paths have to be declared before the
// params register, since binding happens only at registration.
std::string text(const CString& s) {
    std::string out;
    for (int32_t i = 0; i < s.length(); ++i) out.push_back(static_cast<char>(s.charAt(i)));
    return out;
}

std::string fullNameOf(CUIParamSource* param) {
    auto* object = dynamic_cast<CObject*>(param);
    return object != nullptr ? text(object->fullName) : std::string();
}

}  // namespace

bool isParamBridge(const CObject* object) { return object != nullptr && object->tag == "ui:param-bridge"; }

void CUIParamUpdateHandler::trace(const char* format, ...) const {
    if (!isTraceOn) return;
    // vsnprintf cuts a longer message to 511 characters and still terminates it.
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    writeLogLine(CString(line));
}

bool CUIParamUpdateHandler::isParamActive(CUIParamSource* param) { return param->updateActive(); }

int32_t CUIParamUpdateHandler::declareUIParam(const CString& path, bool isRequired) {
    usesRegisteredPaths = true;
    // operator[] creates the entry under the current nextId, so ids run 0, 1, 2 and walking the
    // map follows the order of declaration.
    DeclaredParam& entry = declaredParams[nextId];
    entry.isRequired = isRequired;
    entry.path = CString::copy(path);
    trace("registerUIParam %i %s", static_cast<int>(nextId), text(path).c_str());
    return nextId++;
}

CError* CUIParamUpdateHandler::registerUIParam(CUIParamSource* param) {
    if (!usesRegisteredPaths) {
        performRegisterUIParam(param);
        return nullptr;
    }
    // resolveFullName belongs to CObject, so in this mode the owner has to be a CObject as well as
    // a handler.
    auto* self = dynamic_cast<CObject*>(this);
    if (self == nullptr) return QEL_ERROR("@qelstr_CUIParamUpdateHandler_registerUIParam_NotObject Not an object.");
    auto* paramObject = dynamic_cast<CObject*>(param);
    for (auto& [id, entry] : declaredParams) {
        if (paramObject == nullptr || !(self->resolveFullName(entry.path) == paramObject->fullName)) continue;
        // The first match ends the walk: if two entries designate the same param, only the one
        // with the lower id is bound.
        entry.param = param;
        trace("performRegisterUIParam %i %s %p", static_cast<int>(id), text(entry.path).c_str(),
              static_cast<void*>(param));
        if (CError* err = checkUIParamActivity()) return QEL_PASS(err);
        return nullptr;
    }
    trace("performRegisterUIParam NOT HANDLED %s", fullNameOf(param).c_str());
    return nullptr;
}

CError* CUIParamUpdateHandler::notifyUIParamActivated(CUIParamSource* param) { return notifyActivity(param, true); }

CError* CUIParamUpdateHandler::notifyUIParamDeactivated(CUIParamSource* param) { return notifyActivity(param, false); }

CError* CUIParamUpdateHandler::notifyActivity(CUIParamSource* param, bool isActive) {
    if (!usesRegisteredPaths) {
        if (isActive) {
            onUIParamActivated(param);
        } else {
            onUIParamDeactivated(param);
        }
        return nullptr;
    }
    // It does not matter which param reported, because the check evaluates the required entries
    // from scratch.
    if (CError* err = checkUIParamActivity()) return QEL_PASS(err);
    return nullptr;
}

CError* CUIParamUpdateHandler::handleUIParam(CUIParamSource* param, int32_t first, int32_t count) {
    if (!usesRegisteredPaths) {
        if (CError* err = performHandleUIParam(param, first, count)) return QEL_PASS(err);
        return nullptr;
    }
    if (CError* err = checkUIParamActivity()) return QEL_PASS(err);
    trace("handleUIParam active=%i", isAllActive ? 1 : 0);
    if (!isAllActive) return nullptr;
    for (auto& [id, entry] : declaredParams) {
        // A param that matched no declared path finds no entry here, and its change is dropped
        // without an error.
        if (entry.param != param) continue;
        if (CError* err = onUIParamUpdate(UIParamUpdate{first, count, param, id})) return QEL_PASS(err);
        return nullptr;
    }
    return nullptr;
}

CError* CUIParamUpdateHandler::checkUIParamActivity() {
    // updateActive may report back here (a nested check); the inner run finds the activity
    // settled, so the outer walk goes on with the same result.
    isAllActive = true;
    // Optional entries never count against the result, so with no required entry isAllActive stays
    // true.
    for (auto& [id, entry] : declaredParams) {
        if (!entry.isRequired) continue;
        if (entry.param == nullptr) {
            if (isMissingAllowed) continue;
            isAllActive = false;
            break;
        }
        if (!isParamActive(entry.param)) {
            isAllActive = false;
            break;
        }
    }
    // With both switches off the disabled state of the view is left untouched.
    if (!isDisableWhenMissing && !isDisableWhenInactive) return nullptr;
    bool disable = false;
    // A second walk is needed because disabling follows its own switches. With one required param
    // missing, isMissingAllowed false and isDisableWhenMissing false, isAllActive is false but
    // this entry does not disable the view.
    for (auto& [id, entry] : declaredParams) {
        if (!entry.isRequired) continue;
        if (entry.param == nullptr) {
            if (isMissingAllowed) continue;
            if (isDisableWhenMissing) {
                disable = true;
                break;
            }
            continue;
        }
        if (isDisableWhenInactive && !isParamActive(entry.param)) {
            if (isTraceOn) {
                CObject* bridge = entry.param->bridgeObject();
                trace("param %s is inactive", bridge != nullptr ? text(bridge->fullName).c_str() : "");
            }
            disable = true;
            break;
        }
    }
    trace("checkUIParamActivity active=%i disable=%i", isAllActive ? 1 : 0, disable ? 1 : 0);
    // An owner that is no view gets only the isAllActive result.
    if (auto* view = dynamic_cast<CView*>(this)) {
        if (CError* err = view->setDisabled(disable)) return QEL_PASS(err);
    }
    return nullptr;
}

}  // namespace qel
