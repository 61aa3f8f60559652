// CVizExchange ("ui:viz-exchange"): the editor-side hub of visualisation packets.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "Sources/Audio/Interface/CAudioInterfaceClient.h"
#include "Sources/Audio/Interface/CAudioInterfaceVizProcessor.h"
#include "Sources/Audio/Interface/CAudioVizData.h"
#include "Sources/Audio/Interface/CVizItemPool.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CTarget.h"
#include "Sources/UI/Meters/CVizListener.h"

namespace qel {

class CClassTable;
class CTimer;

// Polls the audio side ("request-viz-data" on every tick of its child "timer", "viz-fps" ticks
// a second, at least 1), reads the "viz-data" answers, holds items stamped later than their
// packet until a later packet's time reaches them, and hands each item to the receivers
// registered under its viz name whose export slot, group and channel match. A receiver that
// got nothing for idle limit + 1 ticks (idle limit = round(0.25 x viz-fps)) while the exchange
// is active is reset once. Items live only until their delivery; the exchange then reads later
// items of their kind into them.
//
// Attributes read by init: "interface-client" (path of the CAudioInterfaceClient, required),
// "viz-fps" (real), "timer-tag" (type tag of the timer child).
//
// GUI thread only; no locks. Receivers may add or remove receivers from inside their callbacks.
class CVizExchange : public CObject, public CAudioInterfaceVizProcessor {
public:
    CVizExchange() = default;
    ~CVizExchange() override;

    static CObject* create(CClassTable* table) { return createObject<CVizExchange>(table); }
    static void buildClassTable(CClassTable* table);

    CError* init() override;
    void release() override;

    // A second registration of the same receiver under the same name changes nothing.
    void addListener(CVizListener* listener, const CString& vizName, int32_t exportSlot, int32_t group,
                     int32_t channel);
    void removeListener(CVizListener* listener, const CString& vizName);
    bool isVizActive() const { return active; }

    void startViz() override { active = true; }
    void stopViz() override { active = false; }
    void resetListeners() override;
    CError* readVizData(CInputStream& reader) override;
    CError* readExportSlotNames(CInputStream& reader) override;
    double getVizRate() override { return vizFps; }

    virtual CError* onTimer();

    struct Record {
        uint32_t vizListenerId = 0;
        int32_t exportSlot = -1;
        int32_t group = -1;    // -1: any
        int32_t channel = -1;  // -1: any
        int32_t idleTicks = 0;
        bool isIdle = true;
    };
    using RecordMap = std::map<CVizListener*, Record>;
    struct Held {
        CString vizName;
        std::unique_ptr<CAudioVizData> item;
    };

    CTarget<CAudioInterfaceClient*> interfaceClient;
    bool active = false;
    double vizFps = 1.0;
    int32_t idleLimit = 0;
    std::map<CString, RecordMap> listeners;
    std::map<double, std::vector<Held>> pending;
    std::map<int32_t, CString> exportSlotNames;
    CTimer* timer = nullptr;  // a child; owned by the tree

private:
    // Delivers item to the matching receivers of vizName; the caller destroys the item.
    void dispatch(const CString& vizName, CAudioVizData* item);
    std::vector<CVizListener*> scratch;  // receivers of one dispatch, reused
    CVizItemPool spareItems;             // items read into again by later packets
    CString readName;                    // the name of the entry being read
};

}  // namespace qel
