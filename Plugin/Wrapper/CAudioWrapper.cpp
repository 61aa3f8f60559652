// The host-neutral core of one plug-in instance: construction, init, parsers and destruction.
#include "Plugin/Wrapper/CAudioWrapper.h"

#include <algorithm>
#include <cmath>

#include "Plugin/ModuleState.h"
#include "Plugin/UiScale.h"
#include "Sources/Audio/Graph/CAudioProcessBase.h"
#include "Sources/Audio/Graph/CAudioProcessDefBase.h"
#include "Sources/Audio/Interface/CAudioInterfaceBase.h"
#include "Sources/Audio/Interface/CAudioVizCollector.h"
#include "Sources/Audio/Params/CAudioCCTable.h"
#include "Sources/Audio/Params/CAudioEnv.h"
#include "Sources/Audio/Params/CAudioExtParam.h"
#include "Sources/Audio/Params/CAudioExtParamList.h"
#include "Sources/Audio/Params/CAudioParam.h"
#include "Sources/Audio/Params/CAudioParamCollector.h"
#include "Sources/Audio/Params/CAudioParamRegistry.h"
#include "Sources/Audio/Processes/CModOutput.h"
#include "Sources/Core/CApplication.h"
#include "Sources/Core/CApplicationData.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CPoolAllocator.h"
#include "Sources/Core/CStringArray.h"
#include "Sources/Core/CStringOps.h"
#include "Zefta/CZEFTAContext.h"
#include "Zefta/CZEFTAContextObject.h"
#include "Zefta/CZEFTARealDFTWorkspace.h"

namespace qel {

namespace {

// Room for posted flushes; one pending post is enough, the flag of each binding says what to do.
constexpr size_t kOwnerQueueCapacity = 8;

}  // namespace

// Sets up only the delivery of deferred work. The object tree, the kernel and the graphs come with
// init(), so their pointers stay null until then, which is why the destructor tests the ones it
// uses for null.
CAudioWrapper::CAudioWrapper() {
    programChangeBridge.setOwner(this);
    // The instance's own target, of its delivery domain: whichever thread calls in next runs
    // the store writes, syncs, refills and plans that other threads post.
    platform::DomainScope domain(m_domain);
    platform::LifeScope life(m_life);
    // Has to run while both scopes above are open: they tie the new target to this instance's
    // domain and life lock, and they close when the constructor returns. The lambda holds this, so
    // the target must be destroyed before the instance is gone.
    m_ownerTarget = platform::createTarget([this](uint32_t msg, uint64_t, int64_t) {
        // This message has no posted flag to clear. Each binding keeps its own pending mark, so a
        // surplus flush finds nothing to write.
        if (msg == kFlushGlobalParams) flushGlobalParams();
        if (msg == kSyncHostWrites) {
            // Cleared before the work, not after: a request made while the sync runs then sees no
            // message waiting and posts a new one. Cleared afterwards, that request could be taken
            // as already served and be lost. The refill and plan messages below keep the same
            // order.
            m_syncPosted.store(false, std::memory_order_release);
            syncHostWrites();
        }
        if (msg == kRefillPoolReserves) {
            m_refillPosted.store(false, std::memory_order_release);
            poolRefillReserves();
        }
        if (msg == kBuildPlans) {
            m_plansPosted.store(false, std::memory_order_release);
            buildRequestedPlans();
        }
    });
    // An id of 0 means that no target was made. The queue then stays null and postDeferred()
    // returns false for every message.
    if (m_ownerTarget.id != 0) {
        m_ownerQueue = platform::PostQueue::open(m_ownerTarget, kOwnerQueueCapacity);
    }
}

void CAudioWrapper::buildRequestedPlans() {
    // Null while a deactivation or an activation runs the graph on the set-up thread: the
    // requests stay and the first block after the activation posts them again.
    CZEFTARealDFTWorkspace* workspace = m_planWorkspace.load(std::memory_order_acquire);
    if (workspace == nullptr) return;
    // The returned error belongs to this method, so it is reported first and then destroyed.
    if (CError* err = workspace->buildRequested()) {
        reportError(err);  // that size's analysis keeps skipping its frames
        CError::destroy(err);
    }
}

// Tears down in dependency order: pending work of the kernel, observers, deferred writes, message
// delivery, the processes, the parameter bindings, and the object tree they all point into after
// them.
CAudioWrapper::~CAudioWrapper() {
    m_planWorkspace.store(nullptr, std::memory_order_release);
    // The kernel's outstanding work has to end before the processes below are deleted. The pointer
    // is null when init() never got as far as fetching the context.
    if (kernel != nullptr) kernel->waitAll();
    programChangeBridge.setTarget(nullptr, nullptr);
    if (winSizeListener != nullptr) winSizeListener->setTarget(nullptr, nullptr);
    // A store write or a host write still waiting for the pump is made now: nothing set by
    // the user is lost.
    syncHostWrites();
    // Must follow the sync: a host write that reaches a bound parameter there notifies its
    // binding, which marks a store write as pending. Flushing first would leave that write behind.
    flushGlobalParams();
    // From here postDeferred() finds no queue and returns false. The queue was opened on the
    // target, so it is let go before the target is destroyed.
    m_ownerQueue.reset();
    if (m_ownerTarget.id != 0) platform::destroyTarget(m_ownerTarget);
    // The main process feeds port 0 of the output process, so its ports are unlinked before it is
    // deleted; otherwise the output process would be left linked to freed memory.
    if (mainProcess != nullptr) {
        mainProcess->unlinkPorts();
        delete mainProcess;
        mainProcess = nullptr;
    }
    if (outputProcess != nullptr) {
        outputProcess->unlinkPorts();
        delete outputProcess;
        outputProcess = nullptr;
    }
    // The bindings observe parameters reached through the collector, which lives in the instance
    // tree, so they go while that tree still stands.
    for (int32_t i = globalParams.count() - 1; i >= 0; --i) {
        delete globalParams[i];
    }
    globalParams.setCount(0);
    delete winSizeListener;
    winSizeListener = nullptr;
    // Also takes the environment, collector and kernel object that processContext points to, hence
    // its place after both process trees.
    CObject::destroyTree(instanceRoot);
    instanceRoot = nullptr;
    for (int32_t i = channelLabels.count() - 1; i >= 0; --i) delete channelLabels[i];
    channelLabels.setCount(0);
}

intptr_t CAudioWrapper::hostResizeEditor(int32_t, int32_t) { return 0; }

// On failure value keeps what the caller put there, so callers can preset a fallback and pass it
// in.
bool CAudioWrapper::parseIntegerText(const CString& text, int32_t& value) {
    bool ok = false;
    const int32_t v = toInt(text, 0, &ok);
    if (ok) value = v;
    return ok;
}

CError* CAudioWrapper::acquirePluginCode() {
    const CString& text = project->getAttrString("plugin-code");
    if (text.length() != 4) {
        return QEL_ERROR("@qelstr_CAudioWrapper_acquirePluginCode_PluginCodeError Invalid plug-in "
                         "code in string '%1'.",
                         text);
    }
    pluginCode = 0;
    // Packs the first character into the highest byte: "abcd" gives 0x61626364.
    for (int32_t i = 0; i < 4; ++i) pluginCode = (pluginCode << 8) | (text.charAt(i) & 0xFFu);
    return nullptr;
}

CError* CAudioWrapper::parseVersion() {
    const CString& text = project->getAttrString("app-version");
    CStringArray parts;
    split(text, parts, '.', true);
    // Gives -1 for a part that is not a number, so that bad text and negative numbers fail the
    // same test below.
    const auto part = [&](int32_t i) {
        int32_t v = -1;
        return parseIntegerText(parts[i], v) ? v : -1;
    };
    if (parts.count() == 2 || parts.count() == 3) {
        versionMajor = part(0);
        versionMinor = part(1);
        versionBuild = parts.count() == 3 ? part(2) : 0;
        if (versionMajor >= 0 && versionMinor >= 0 && versionBuild >= 0) return nullptr;
    }
    return QEL_ERROR("@qelstr_CAudioWrapper_parseVersion_InvalidVersion Invalid version "
                     "specification in string '%1'.",
                     text);
}

// Each step relies on the ones before it, and the first error ends the sequence. What was made up
// to then stays in the fields for the destructor to release.
CError* CAudioWrapper::init() {
    CApplication* app = ModuleState::application();
    if (app == nullptr) {
        return QEL_ERROR("@qelstr_CAudioWrapper_init_NoApp No application object created.");
    }
    if (CError* err = CApplication::initRootObject(app, instanceRoot, CString())) {
        return QEL_PASS(err);
    }
    CObject* audio = nullptr;
    if (CError* err = instanceRoot->findObjectChecked(audio, CString("shared::audio"))) {
        return QEL_PASS(err);
    }
    CObject* made = nullptr;
    // The shared audio object names the template to build. The child is called "plugin", and the
    // "plugin.…" paths in initFields() and initGraphs() resolve through that name.
    if (CError* err = instanceRoot->createChild(made, audio->getAttrString("plugin-tag"),
                                                CString("plugin"), true)) {
        return QEL_PASS(err);
    }
    if (CError* err = instanceRoot->findObjectChecked(pluginObject, CString("plugin"))) {
        return QEL_PASS(err);
    }
    if (CError* err = instanceRoot->findObjectChecked(project, CString("shared::project"))) {
        return QEL_PASS(err);
    }
    // The order matters: initGraphs() needs the definitions, the collector and the filled process
    // context, initHostIndex() the parameter list, and initStoredSettings() the oversampling
    // parameter, all fetched here.
    if (CError* err = initFields()) return err;
    if (CError* err = initGraphs()) return err;
    initHostIndex();
    inputCount = 1;
    outputCount = 1;
    sidechainCount = 0;
    ioConfigChanged = true;
    initStoredSettings();
    return nullptr;
}

CError* CAudioWrapper::initFields() {
    pluginName = project->getAttrString("app-name");
    vendorName = project->getAttrString("app-vendor");
    if (pluginName.isEmpty()) {
        return QEL_ERROR("@qelstr_CAudioWrapper_init_PluginNameEmpty Plug-in name is empty.");
    }
    if (vendorName.isEmpty()) {
        return QEL_ERROR("@qelstr_CAudioWrapper_init_VendorNameEmpty Vendor name is empty.");
    }
    // Accepts 1 to 32 inclusive; the group count below accepts 1 to 8.
    internalChannelCount = project->getAttrInt("plugin-intchannel-count");
    if (internalChannelCount < 1 || internalChannelCount > 32) {
        return QEL_ERROR("@qelstr_CAudioWrapper_init_InvalidIntChannelCount Invalid "
                         "'plugin-intchannel-count' attribute value.");
    }
    groupCount = project->getAttrInt("plugin-group-count");
    if (groupCount < 1 || groupCount > 8) {
        return QEL_ERROR("@qelstr_CAudioWrapper_init_InvalidGroupCount Invalid "
                         "'plugin-group-count' attribute value.");
    }
    if (CError* err = acquirePluginCode()) return QEL_PASS(err);
    if (CError* err = parseVersion()) return QEL_PASS(err);

    if (CError* err = instanceRoot->findObjectChecked(kernelObject, CString("plugin.zefta-context")))
        return QEL_PASS(err);
    if (CError* err = instanceRoot->findObjectChecked(env, CString("plugin.audio-env")))
        return QEL_PASS(err);
    if (CError* err = instanceRoot->findObjectChecked(collector, CString("plugin.param-collector")))
        return QEL_PASS(err);
    if (CError* err = instanceRoot->findObjectChecked(vizCollector, CString("plugin.viz-collector")))
        return QEL_PASS(err);
    if (CError* err = instanceRoot->findObjectChecked(interfaceBase, CString("plugin.interface-base")))
        return QEL_PASS(err);
    if (CError* err = instanceRoot->findObjectChecked(extParamList, CString("plugin.ext-param-list")))
        return QEL_PASS(err);
    if (CError* err = instanceRoot->findObjectChecked(ccTable, CString("plugin.cctable")))
        return QEL_PASS(err);
    if (CError* err = instanceRoot->findObjectChecked(masterRegistry, CString("plugin.param-registry")))
        return QEL_PASS(err);
    if (CError* err = instanceRoot->findObjectChecked(mainDef, CString("shared::audio.modMain")))
        return QEL_PASS(err);
    if (CError* err = instanceRoot->findObjectChecked(outputDef, CString("shared::audio.modOutput")))
        return QEL_PASS(err);

    kernel = kernelObject->context();
    // Filled before initGraphs() passes the address of this one context to both process trees.
    processContext.env = env;
    processContext.kernel = kernel;
    processContext.collector = collector;
    processContext.vizCollector = vizCollector;

    paramOversamplingMode = collector->acquireParam(CString("plugin.modMain.host-oversampling-mode"));
    paramOffline = collector->acquireParam(CString("plugin.modMain.host-offline"));
    paramLatencyChange = collector->acquireParam(CString("plugin.modMain.host-latency-change"));

    rtOversamplingSetting = project->getAttrInt("auto-oversampling-rtmode");
    vizAlwaysActive = project->getAttrBool("is-viz-always-active");
    useHostTempo = project->getAttrBool("use-host-bpm");
    // Without the attribute paramBpm stays null and hostTempo keeps its initial 0. The -1 set here
    // is a value no real tempo has.
    if (useHostTempo) {
        hostTempo = -1.0;
        paramBpm = collector->acquireParam(CString("plugin.modMain.host-bpm"));
    }
    useHostRecording = project->getAttrBool("use-host-recording");
    if (useHostRecording) {
        hostRecording = false;
        paramRec = collector->acquireParam(CString("plugin.modMain.host-rec"));
    }
    return nullptr;
}

CError* CAudioWrapper::initGraphs() {
    mainName = CString("plugin.modMain");
    outputName = CString("plugin.modOutput");
    if (CError* err = mainDef->createProcessTree(mainProcess, mainName, &processContext, 0.0, 0, 0,
                                                 false, false, false)) {
        return QEL_PASS(err);
    }
    if (CError* err = outputDef->createProcessTree(outputProcess, outputName, &processContext, 0.0,
                                                   0, 0, false, false, false)) {
        return QEL_PASS(err);
    }
    // The definition comes from the object tree, so the type is known only at run time.
    // outputModule is a second view of outputProcess and is not deleted separately.
    outputModule = dynamic_cast<CModOutput*>(outputProcess);
    if (outputModule == nullptr) {
        return QEL_ERROR("@qelstr_CAudioWrapper_init_InvalidOutProcessType Output process object "
                         "'shared::audio.modOutput' is not of required 'CModOutput' type.");
    }

    const double scale = globalUiScale();
    // A window-width of 800 at a scale of 1.5 gives 1200.
    editorWidth = static_cast<int32_t>(roundToInt(scale * project->getAttrInt("window-width")));
    editorHeight = static_cast<int32_t>(roundToInt(scale * project->getAttrInt("window-height")));
    useWindowResizing = project->getAttrBool("use-window-resizing");
    if (useWindowResizing) {
        paramWindowSize = collector->acquireParam(CString("plugin.modMain.main-window-size"));
        // Takes the parameter's present size once; the listener attached below follows later
        // changes.
        updateWindowSize();
        winSizeListener = new CWinSizeParamListener;
        winSizeListener->setOwner(this);
        winSizeListener->setTarget(collector, paramWindowSize);
    }

    struct GlobalRow {
        const char* param;
        CApplicationData* store;
        const char* item;
    };
    // Each row ties a parameter to a text item of a store: the first four use the local data, the
    // last one the global data.
    const GlobalRow rows[] = {
        {"plugin.modMain.lp-oversampling-enable", &g_localData, "lp-oversampling-enable"},
        {"plugin.modMain.meter-rmstime", &g_localData, "integration-time"},
        {"plugin.modMain.meter-releasetime", &g_localData, "release-time"},
        {"plugin.modMain.meter-peaktime", &g_localData, "peak-level-hold-time"},
        {"plugin.modMain.denorm-enable", &g_globalData, "denorm-enable"},
    };
    for (const GlobalRow& row : rows) {
        // bind() also loads the stored text, so these parameters hold their stored settings once
        // the loop ends.
        addGlobalParam()->bind(collector, CString(row.param), row.store, CString(row.item));
    }

    inputFeed = mainProcess->addInputFeed(0, 0, 0.0);
    // runGraph() pushes the input chunks into this segment, runs the main process and then drains
    // the output process through the link made below.
    currentFeedSegment = inputFeed->current;
    mainProcess->addOutputLink(outputProcess, 0, 0);
    return nullptr;
}

void CAudioWrapper::initHostIndex() {
    extParamList->bindHost(this);
    for (int32_t i = 0; i < extParamList->count(); ++i) {
        const CAudioExtParam* ext = extParamList->paramAt(i);
        // An entry without a parameter gets no key but still uses up its host index.
        if (ext->param == nullptr) continue;
        // Group counts end at 8, so the group fits in the low byte: element 3 of group 1 gives key
        // 769. If two entries share a parameter and key, the later index replaces the earlier one.
        hostParamIndex[ext->param][(ext->element << 8) | ext->group] = i;
    }
}

void CAudioWrapper::initStoredSettings() {
    int32_t level = 1;
    if (!parseIntegerText(g_globalData.readString(CString("oversampling-level"), CString("1")),
                          level)) {
        level = 1;
    }
    oversamplingLevel = level;
    const CString force = g_globalData.readString(CString("force-2ch"), CString("0"));
    // Only the exact texts "1" and "true" switch this on.
    forceTwoChannels = force == "1" || force == "true";

    // The project's setting is one higher than the mode: 3 gives mode 2 and 0 gives -1. A setting
    // of 1 gives 0, which hostOversamplingMode already holds at first, so the parameter is not
    // written.
    const int32_t mode = rtOversamplingSetting - 1;
    if (mode != hostOversamplingMode) {
        hostOversamplingMode = mode;
        setParamValue(paramOversamplingMode, mode);
    }
}

CAudioWrapper::CGlobalParam* CAudioWrapper::addGlobalParam() {
    auto* global = new CGlobalParam(this);
    // The list owns the binding and the destructor deletes it; the caller only borrows the
    // pointer, and the binding follows nothing until bind() is called.
    globalParams.add(global);
    return global;
}

}  // namespace qel
