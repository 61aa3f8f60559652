// The audio interface client: the parameter client plus channel mirror, visualisation and group names.
#pragma once

#include <cstdint>

#include "Sources/Audio/Interface/CParamInterfaceClient.h"
#include "Sources/Audio/Params/CAudioParamInfo.h"
#include "Sources/Audio/Params/CAudioParamStorage.h"

namespace qel {

class CAudioInterfaceClient;
class CAudioInterfaceVizProcessor;
class CClassTable;

// Mirror of the group-names parameter.
class CGroupNamesParamListener : public CParamInterfaceParamListener {
public:
    CError* onParamInfo(CInputStream& reader) override;
    void onParamChange(const CAudioParamChange& change) override;

    CAudioInterfaceClient* owner = nullptr;
};

// One visualisation listener of the editor: the export slot (-1 for the live item) and name.
struct CVizClientRecord {
    int32_t exportSlot = -1;
    CString name;
};

// "audio:interface-client". Mirrors the instance's channel counts and sample rate (requested at
// init, refreshed by the audio side's notifications, each change announced by an event of the
// message's name), keeps the editor's visualisation listeners (ids from a counter of their
// own), hands visualisation messages to the attached viz processor, and mirrors the group
// names of "group-names-param".
class CAudioInterfaceClient : public CParamInterfaceClient {
public:
    CAudioInterfaceClient() = default;
    ~CAudioInterfaceClient() override = default;

    static CObject* create(CClassTable* table);
    static void buildClassTable(CClassTable* table);

    CError* init() override;
    void release() override;

    virtual CError* onClearClient();
    virtual CError* onStartViz();
    virtual CError* onStopViz();
    virtual CError* onUpdateInternalChannelCount();
    virtual CError* onUpdateGroupCount();
    virtual CError* onUpdateIOChannelCounts();
    virtual CError* onUpdateSampleRate();
    virtual CError* onVizData();
    virtual CError* onExportSlotNames();
    virtual CError* onImportChannelLabels();

    // 0 (nothing sent) once the 65535 visualisation ids of this client are used up.
    uint32_t listenViz(int32_t exportSlot, const CString& name);
    void unlistenViz(uint32_t id);
    void requestVizData();
    void requestExportSlotNames();
    CString& getGroupName(CString& out, int32_t group);

    uint32_t vizCounter = 0;
    CRBTree<int32_t, CVizClientRecord> vizListeners;
    CAudioInterfaceVizProcessor* vizProcessor = nullptr;  // not owned
    int32_t internalChannelCount = 2;
    int32_t groupCount = 2;
    int32_t inputCount = 2;
    int32_t outputCount = 2;
    int32_t sidechainCount = 0;
    double sampleRate = 44100.0;
    int32_t lastSampleRateCounter = 0;
    CAudioParamInfo groupNamesInfo;
    CAudioParamStorage groupNamesValues;
    CGroupNamesParamListener groupNamesListener;

private:
    void sendRequest(const char* name);
};

}  // namespace qel
