// CUIParamUpdateHandler: the direct-mode report of UI params to their owner.
#include "Sources/UI/States/CUIParamUpdateHandler.h"

#include "Sources/Core/CError.h"
#include "Sources/Core/CObject.h"

namespace qel {

bool isParamBridge(const CObject* object) { return object != nullptr && object->tag == "ui:param-bridge"; }

CError* CUIParamUpdateHandler::handleUIParam(CUIParamSource* param, int32_t first, int32_t count) {
    if (CError* err = performHandleUIParam(param, first, count)) return QEL_PASS(err);
    return nullptr;
}

}  // namespace qel
