// The sample-rate monitor: host rate from the interface client, processing rate from oversampling.
#include "Sources/UI/Meters/CSampleRateMonitor.h"

#include <cmath>

#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"

namespace qel {

namespace {

// Keeps two rates up to date, the host's and the one reached after oversampling, and announces a
// change of either. Client events, parameter registration, activation changes and value changes
// all lead to onSampleRateChange, which recomputes both rates from scratch. It compares them with
// the stored pair, so redundant triggers cost a calculation but send no event.
constexpr char kHeader[] = "Sources/UI/Meters/CSampleRateMonitor";
// Far below the spacing of doubles near 44100, so at audio rates the comparison amounts to a test
// for equality.
constexpr double kEpsilon = 2.220446049250313e-16;
// Doubling stops here: the product's factors end at 8x, and a value from outside never
// turns the rate into infinity.
constexpr int32_t kMaxDoublings = 16;

// Rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3. NaN and infinity give 0, and the
// clamp to 1e9 either way keeps the cast within the int32_t range.
int32_t roundedValue(CUIParamSource* param) {
    const double v = param->getValues(0, -1).values[0];
    if (!std::isfinite(v)) return 0;
    const double r = v >= 0 ? std::floor(v + 0.5) : -std::floor(0.5 - v);
    return static_cast<int32_t>(std::fmax(-1e9, std::fmin(1e9, r)));
}

}  // namespace

void CSampleRateMonitor::buildClassTable(CClassTable* table) {
    CObject::buildClassTable(table);
    table->setEvent("sample-rate-change",
                    &eventThunk<CSampleRateMonitor, &CSampleRateMonitor::onSampleRateChange, kHeader, 1>);
}

CError* CSampleRateMonitor::init() {
    if (CError* err = CObject::init()) return QEL_PASS_NAMED(err, fullName);
    qualityParam = nullptr;
    hostQualityParam = nullptr;
    // No real rate equals -1, so the call at the end of init stores its first result and sends
    // "update".
    hostSampleRate = -1.0;
    processingSampleRate = -1.0;
    interfaceClient.init(this, CString(), CString("sample-rate-change"), nullptr, CString("interface-client"));
    interfaceClient.isRequired = true;
    interfaceClient.listenEvent(CString("update-sample-rate"), CString("sample-rate-change"));
    return onSampleRateChange();
}

void CSampleRateMonitor::performRegisterUIParam(CUIParamSource* param) {
    auto* object = dynamic_cast<CObject*>(param);
    if (object != nullptr) {
        const CString& name = object->getAttrString("name");
        if (name == "quality-param") qualityParam = param;
        if (name == "host-quality-param") hostQualityParam = param;
    }
    // Runs for each registration, whichever parameter it was. This method returns nothing, so the
    // result is destroyed here.
    CError::destroy(onSampleRateChange());
}

void CSampleRateMonitor::onUIParamActivated(CUIParamSource*) { CError::destroy(onSampleRateChange()); }

void CSampleRateMonitor::onUIParamDeactivated(CUIParamSource*) { CError::destroy(onSampleRateChange()); }

CError* CSampleRateMonitor::performHandleUIParam(CUIParamSource*, int32_t, int32_t) { return onSampleRateChange(); }

CError* CSampleRateMonitor::onSampleRateChange() {
    CAudioInterfaceClient* client = interfaceClient.resolve();
    const double host = client != nullptr ? client->sampleRate : 44100.0;
    double processing = host;
    if (qualityParam != nullptr && hostQualityParam != nullptr) {
        // Both are queried before the test, so updateActive runs on the second parameter even when
        // the first is inactive.
        const bool hostActive = hostQualityParam->updateActive();
        const bool qualityActive = qualityParam->updateActive();
        if (hostActive && qualityActive) {
            const int32_t h = roundedValue(hostQualityParam);
            const int32_t q = roundedValue(qualityParam);
            // A nonzero quality overrides the host mode. At 44100, quality 3 doubles twice to
            // 176400; quality 0 with host mode 1 doubles once to 88200. Quality 1, or a negative
            // count, leaves the host rate.
            const int32_t n = q != 0 ? q - 1 : h;
            for (int32_t i = 0; i < n && i < kMaxDoublings; ++i) processing *= 2.0;
        }
    }
    if (std::fabs(hostSampleRate - host) <= kEpsilon && std::fabs(processingSampleRate - processing) <= kEpsilon) {
        return nullptr;
    }
    // Stored before the event, so handlers of "update" read the new rates, and a nested call that
    // finds the same rates returns early.
    hostSampleRate = host;
    processingSampleRate = processing;
    if (CError* err = sendEvent(CString("update"))) {
        reportError(err);
        CError::destroy(err);
    }
    return nullptr;
}

}  // namespace qel
