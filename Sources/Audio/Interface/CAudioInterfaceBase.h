// The audio interface base: the parameter interface plus visualisation, channel and host commands.
#pragma once

#include <cstdint>

#include "Sources/Audio/Interface/CParamInterfaceBase.h"
#include "Sources/Core/CBridge.h"
#include "Sources/Core/CString.h"

namespace qel {

class CAudioInterfaceBase;
class CAudioInterfaceDataProvider;
class CAudioVizCollector;
class CClassTable;
struct CVizItem;

// One registered visualisation listener: slot -1 holds the live item, other slots the name.
struct CVizListenerRecord {
    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

    int32_t listenerId = 0;
    int32_t exportSlot = -1;
    CString name;
    CVizItem* item = nullptr;
};

// Observer of the collector's subject (key 0): the export slot names changed, so every client
// gets "export-slot-names" again.
class CExportSlotNameListener : public CBridge {
public:
    explicit CExportSlotNameListener(CAudioInterfaceBase* base) : owner(base) {}
    ~CExportSlotNameListener() override;
    void onNotify(const CBridgeNotification* record) override;

    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

    CAudioInterfaceBase* owner;
};

// "audio:interface-base". Adds to the parameter interface the commands "listen-viz",
// "unlisten-viz", "request-viz-data", "request-export-slot-names",
// "request-internal-channel-count", "request-group-count", "request-io-channel-counts",
// "request-sample-rate" and "import-channel-labels", forwards the edit hooks and the settling
// of host edits to the data provider and sends the wrapper's notifications ("clear-client",
// "start-viz", "stop-viz", "update-io-channel-counts", "update-sample-rate"). Commands reach it
// only after setDataProvider and until release.
class CAudioInterfaceBase : public CParamInterfaceBase {
public:
    CAudioInterfaceBase() = default;
    ~CAudioInterfaceBase() override;

    static CObject* create(CClassTable* table);
    static void buildClassTable(CClassTable* table);

    // The parameter interface's init, then "viz-collector" and the export-slot-name listener.
    CError* init() override;
    // Detaches that listener, unregisters every viz listener from the collector, then the
    // parameter interface's release.
    void release() override;

    void onEditBegin(CAudioParam* param, int32_t group, int32_t element) override;
    void onEditEnd(CAudioParam* param, int32_t group, int32_t element) override;
    void settleHostEdits() override;

    virtual CError* onListenViz();
    virtual CError* onUnlistenViz();
    virtual CError* onRequestVizData();
    virtual CError* onRequestExportSlotNames();
    virtual CError* onRequestInternalChannelCount();
    virtual CError* onRequestGroupCount();
    virtual CError* onRequestIOChannelCounts();
    virtual CError* onRequestSampleRate();
    virtual CError* onImportChannelLabels();

    // Stores the provider and registers this base with its connector.
    void setDataProvider(CAudioInterfaceDataProvider* provider);
    void sendClearClient();
    void sendStartViz(int32_t client);
    void sendStopViz(int32_t client);
    void sendIOChannelCounts(int32_t client);
    void sendSampleRate(int32_t client);
    void sendExportSlotNames(int32_t client);

    CAudioInterfaceDataProvider* dataProvider = nullptr;  // not owned
    CAudioVizCollector* vizCollector = nullptr;           // not owned
    CRBTree<int32_t, CVizListenerRecord*> vizListeners;   // owned; undoLock
    CExportSlotNameListener* exportSlotNameListener = nullptr;  // owned
    uint32_t sampleRateCounter = 0;                       // baseLock

private:
    void sendNotification(const char* name, int32_t client);
};

}  // namespace qel
