// CSampleRateMonitor ("ui:sample-rate-monitor"): the host and processing sample rates for the
// frequency displays.
#pragma once

#include "Sources/Audio/Interface/CAudioInterfaceClient.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CTarget.h"
#include "Sources/UI/States/CUIParamUpdateHandler.h"

namespace qel {

class CClassTable;

// hostSampleRate follows the interface client ("interface-client", its "update-sample-rate");
// processingSampleRate is that rate doubled n times, n = quality - 1 for a quality (child UI
// param "quality-param", rounded) other than 0, else the host oversampling mode (child
// "host-quality-param"); without both parameters registered and active it is the host rate.
// Both are -1 until first computed. "update" goes out after every change of either.
// GUI thread only; no locks.
class CSampleRateMonitor : public CObject, public CUIParamUpdateHandler {
public:
    static CObject* create(CClassTable* table) { return createObject<CSampleRateMonitor>(table); }
    static void buildClassTable(CClassTable* table);

    CError* init() override;

    virtual CError* onSampleRateChange();

    void performRegisterUIParam(CUIParamSource* param) override;
    void onUIParamActivated(CUIParamSource* param) override;
    void onUIParamDeactivated(CUIParamSource* param) override;
    CError* performHandleUIParam(CUIParamSource* param, int32_t first, int32_t count) override;

    CTarget<CAudioInterfaceClient*> interfaceClient;
    CUIParamSource* qualityParam = nullptr;      // a child; not owned
    CUIParamSource* hostQualityParam = nullptr;  // a child; not owned
    double hostSampleRate = -1.0;
    double processingSampleRate = -1.0;
};

}  // namespace qel
