// The plug-in instance in-process: host rules, text parsers, oversampling modes, latency flags,
// shared settings between instances, and the editor's headless logic.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "Plugin/ModuleState.h"
#include "Sources/Audio/Params/CAudioEnv.h"
#include "Sources/Audio/Params/CAudioParam.h"
#include "Sources/Audio/Params/CAudioParamCollector.h"
#include "Plugin/Wrapper/CAudioWrapperVST.h"
#include "Plugin/Wrapper/CAudioWrapperVSTEditor.h"
#include "Plugin/Wrapper/CHostStateTrailer.h"
#include "Platform/Headless/HeadlessScreen.h"
#include "Platform/NativeWindow.h"
#include "Platform/Platform.h"
#include "Sources/UI/Windows/CWindowRenderer.h"
#include "Sources/Core/CApplication.h"
#include "Sources/Core/CApplicationData.h"
#include "Sources/Core/CCompressedChunk.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CMemoryReader.h"
#include "Sources/Core/CMemoryWriteBuffer.h"
#include "Sources/Core/CResourceReader.h"
#include "Sources/Core/CString.h"
#include "Sources/UI/Windows/CWindowClass.h"
#include "kWrapperTrees.h"
#include "tests/Audio/ParamCollectorTestUtil.h"
#include "tests/Plugin/Wrapper/ModuleStartup.h"
#include "tests/Support/TempAppDataFolders.h"

namespace caudiowrappertest {
namespace {

using qel::CString;

// What the test host answers; one per test, reached through a global (the callback has no
// user pointer before the instance exists).
struct TestHost {
    int32_t version = 2400;
    std::string product = "Test Host";
    std::string vendor = "Test Vendor";
    int32_t sizeWindowCalls = 0;
    int32_t lastWidth = 0;
    int32_t lastHeight = 0;
};
TestHost g_host;

intptr_t hostCallback(vst::AEffect*, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                      float) {
    switch (static_cast<vst::HostOpcode>(opcode)) {
    case vst::HostOpcode::Version:
        return g_host.version;
    case vst::HostOpcode::GetProductString:
        std::snprintf(static_cast<char*>(ptr), 65, "%s", g_host.product.c_str());
        return 1;
    case vst::HostOpcode::GetVendorString:
        std::snprintf(static_cast<char*>(ptr), 65, "%s", g_host.vendor.c_str());
        return 1;
    case vst::HostOpcode::SizeWindow:
        ++g_host.sizeWindowCalls;
        g_host.lastWidth = index;
        g_host.lastHeight = static_cast<int32_t>(value);
        return 1;
    default:
        return 0;
    }
}

void storeText(qel::CApplicationData& store, const char* item, const char* text) {
    qel::CMemoryWriteBuffer writer;
    ASSERT_EQ(writer.writeString(CString(text)), nullptr);
    qel::CByteBuffer bytes;
    writer.getData(bytes, true);
    store.writeValue(CString(item), bytes, nullptr, qel::chunkId("dstr"));
}

std::string itemText(qel::CApplicationData& store, const char* item) {
    const CString text = store.readString(CString(item), CString("<none>"));
    std::string out;
    for (int32_t i = 0; i < text.length(); ++i) out.push_back(static_cast<char>(text.charAt(i)));
    return out;
}

class CAudioWrapperTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qel::test::startModule(qel::kWrapperTrees); }
    static void TearDownTestSuite() { qel::test::stopModule(); }
    void SetUp() override { g_host = TestHost(); }

    CAudioWrapperVST* make() {
        CAudioWrapperVST* instance = CAudioWrapperVST::create(&hostCallback);
        EXPECT_NE(instance, nullptr);
        return instance;
    }
    static void destroy(CAudioWrapperVST* instance) {
        if (instance != nullptr) instance->dispatcher(static_cast<int32_t>(vst::Opcode::Close), 0, 0, nullptr, 0.0f);
    }

    qel::test::TempAppDataFolders appData;
};

TEST_F(CAudioWrapperTest, IntegerTextsOfStoredSettings) {
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    };
    const Case cases[] = {{"0x2", true, 2}, {"#2", true, 2},  {"$2", true, 2},  {"02", true, 2},
                          {"0", true, 0},   {"-1", true, -1}, {"2a", false, 0}, {"", false, 0},
                          {"9a", false, 0}, {"0X1f", true, 31}, {"-", false, 0}};
    for (const Case& c : cases) {
        int32_t value = 12345;
        EXPECT_EQ(CAudioWrapperVST::parseIntegerText(CString(c.text), value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST_F(CAudioWrapperTest, ProjectIdentityAndPublishedRecord) {
    CAudioWrapperVST* w = make();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->pluginCode, 0x6B343832u);  // "k482"
    EXPECT_EQ(w->getAeffect()->uniqueID, 0x6B343832);
    EXPECT_EQ(w->versionMajor, 2);
    EXPECT_EQ(w->versionMinor, 2);
    EXPECT_EQ(w->versionBuild, 0);
    EXPECT_EQ(w->getVendorVersion(), 131584);
    EXPECT_EQ(w->getAeffect()->numParams, 68);
    EXPECT_EQ(w->getAeffect()->numPrograms, 1);
    const int32_t flags = w->getAeffect()->flags;
    EXPECT_NE(flags & vst::flagBits(vst::EffectFlag::ProgramChunks), 0);
    EXPECT_NE(flags & vst::flagBits(vst::EffectFlag::CanReplacing), 0);
    EXPECT_NE(flags & vst::flagBits(vst::EffectFlag::CanDoubleReplacing), 0);
    EXPECT_NE(flags & vst::flagBits(vst::EffectFlag::HasEditor), 0);
    // The graph's latency from creation on: hosts read it before the first resume.
    EXPECT_GT(w->getAeffect()->initialDelay, 0);
    EXPECT_EQ(w->getAeffect()->initialDelay, static_cast<int32_t>(w->env->latency));
    // One label per published input.
    ASSERT_EQ(w->channelLabels.count(), 8);
    EXPECT_TRUE(*w->channelLabels[0] == "IN1");
    EXPECT_TRUE(*w->channelLabels[7] == "IN8");
    destroy(w);
}

TEST_F(CAudioWrapperTest, VersionTextsThatDoNotParseAreRefusedWithTheText) {
    CAudioWrapperVST* w = make();
    ASSERT_NE(w, nullptr);
    const CString kept = w->project->getAttrString("app-version");
    for (const char* text : {"2", "2.", "2.x", "2.-1", "2.4294967298", "1.2.3.4", "-1.2", ""}) {
        ASSERT_EQ(w->project->setAttribute("app-version", text, false), nullptr);
        qel::CError* err = w->parseVersion();
        ASSERT_NE(err, nullptr) << text;
        const CString& message = err->entry(0);
        std::string got;
        for (int32_t i = 0; i < message.length(); ++i) got.push_back(static_cast<char>(message.charAt(i)));
        EXPECT_NE(got.find(std::string("Invalid version specification in string '") + text + "'."),
                  std::string::npos)
            << got;
        qel::CError::destroy(err);
    }
    ASSERT_EQ(w->project->setAttribute(CString("app-version"), kept, false), nullptr);
    EXPECT_EQ(w->parseVersion(), nullptr);
    destroy(w);
}

// The state chunk's trailer comes after the compressed chunk, whose reader stops at the end
// of its zlib stream: a reader that knows nothing of the trailer reads the same body.
TEST_F(CAudioWrapperTest, ChunkReadersWithoutTrailerReadTheSameBody) {
    CAudioWrapperVST* w = make();
    ASSERT_NE(w, nullptr);
    for (int32_t form : {0, 1}) {
        void* data = nullptr;
        const intptr_t size =
            w->dispatcher(static_cast<int32_t>(vst::Opcode::GetChunk), form, 0, &data, 0.0f);
        ASSERT_GT(size, 16 + qel::CHostStateTrailer::kFooterSize);
        const auto* bytes = static_cast<const uint8_t*>(data);
        const uint32_t id = qel::chunkId(form == 0 ? "abnk" : "aprs");
        qel::CByteBuffer body;
        int32_t chunkSize = 0;
        ASSERT_EQ(qel::readCompressedDataAt(bytes + 16, static_cast<int32_t>(size - 16), body, id, chunkSize),
                  nullptr);
        EXPECT_LT(chunkSize, size - 16);
        qel::CHostStateTrailer trailer;
        bool found = false;
        ASSERT_EQ(trailer.read(bytes + 16 + chunkSize, size - 16 - chunkSize, found), nullptr);
        ASSERT_TRUE(found);
        EXPECT_EQ(trailer.hasProgram, form == 0);

        qel::CByteBuffer whole;
        qel::CMemoryReader all(bytes + 16, static_cast<int32_t>(size - 16));
        ASSERT_EQ(all.readCompressedData(whole, id), nullptr);
        qel::CByteBuffer cut;
        qel::CMemoryReader chunkOnly(bytes + 16, static_cast<int32_t>(chunkSize));
        ASSERT_EQ(chunkOnly.readCompressedData(cut, id), nullptr);
        ASSERT_GT(whole.getLength(), 0);
        ASSERT_EQ(whole.getLength(), cut.getLength());
        EXPECT_EQ(std::memcmp(whole.getData(), cut.getData(), static_cast<size_t>(cut.getLength())), 0);
    }
    destroy(w);
}

// The spectrum colours are one default list that every channel group reads; a state saved while
// each group had a colour of its own (as every state saved by an earlier version holds) gives
// each group its colour back.
TEST_F(CAudioWrapperTest, AStateWithASpectrumColourPerGroupLoadsEachGroupsColour) {
    const CString name("plugin.modMain.modCorvantis.spec-import-color");
    const auto colours = [&](CAudioWrapperVST* w) {
        std::vector<double> out;
        qel::CAudioParam* p = w->collector->findParam(name);
        if (p == nullptr) return out;
        qel::platform::ScopedLock guard(p->lock);
        for (int32_t g = 0; g < 8; ++g) {
            const double* e = p->currentValues.element(g, 0);
            out.push_back(e != nullptr ? e[0] : -1.0);
        }
        return out;
    };
    CAudioWrapperVST* a = make();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(colours(a), std::vector<double>(8, 0.0));
    qel::CAudioParam* p = a->collector->findParam(name);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->info.isDefined);
    for (int32_t g = 0; g < 8; ++g) {
        qel::paramtest::Change c(g, 0, {static_cast<double>(g), 1, 2, 3, 4});
        p->setValues(c.of(p), nullptr, qel::CAudioParamApplyContext{nullptr, nullptr, false, 0.0});
    }
    const std::vector<double> perGroup = {0, 1, 2, 3, 4, 5, 6, 7};
    ASSERT_EQ(colours(a), perGroup);
    void* data = nullptr;
    const intptr_t size = a->dispatcher(static_cast<int32_t>(vst::Opcode::GetChunk), 1, 0, &data, 0.0f);
    ASSERT_GT(size, 0);
    const std::vector<uint8_t> state(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    destroy(a);

    CAudioWrapperVST* b = make();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(colours(b), std::vector<double>(8, 0.0));
    b->dispatcher(static_cast<int32_t>(vst::Opcode::SetChunk), 1, size, const_cast<uint8_t*>(state.data()), 0.0f);
    EXPECT_EQ(colours(b), perGroup);
    destroy(b);
}

TEST_F(CAudioWrapperTest, HostRulesForChannelsLockAndFocus) {
    struct Case {
        int32_t version;
        const char* product;
        const char* vendor;
        const char* sync;  // stored "vst-func-sync", or null
        int32_t pins;
        bool lock;
        bool focus;
    };
    const Case cases[] = {
        {2299, "Host", "Steinberg", nullptr, 2, false, false},
        {2300, "Host", "Steinberg GmbH", nullptr, 8, false, true},
        {2400, "Sony ACID Pro", "V", nullptr, 2, false, true},
        {2400, "Sony ACID Pro 7", "V", nullptr, 8, false, true},
        {2400, "sony acid pro", "V", nullptr, 8, false, true},
        {2400, "My WaveLab 11", "V", nullptr, 8, true, true},
        {2400, "My wavelab 11", "V", nullptr, 8, false, true},
        {2400, "Host", "V", "TRUE", 8, false, true},
        {2400, "Host", "V", "1", 8, true, true},
        {2400, "Tracktion Waveform", "V", "0", 8, true, true},
    };
    for (const Case& c : cases) {
        g_host.version = c.version;
        g_host.product = c.product;
        g_host.vendor = c.vendor;
        qel::test::TempAppDataFolders::resetStores();
        if (c.sync != nullptr) storeText(qel::g_globalData, "vst-func-sync", c.sync);
        CAudioWrapperVST* w = make();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->getAeffect()->numInputs, c.pins) << c.product << " " << c.version;
        EXPECT_EQ(w->getAeffect()->numOutputs, c.pins) << c.product;
        EXPECT_EQ(w->channelLabels.count(), c.pins) << c.product;
        EXPECT_EQ(w->hasHostSyncLock(), c.lock) << c.product << " " << (c.sync ? c.sync : "");
        EXPECT_EQ(CAudioWrapperVST::focusOnPress(), c.focus) << c.vendor;
        EXPECT_EQ(qel::focusOnClick(), c.focus) << "the editor's windows follow: " << c.vendor;
        destroy(w);
    }
    // "force-2ch" forces two channels in every host.
    qel::test::TempAppDataFolders::resetStores();
    storeText(qel::g_globalData, "force-2ch", "true");
    CAudioWrapperVST* w = make();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->getAeffect()->numInputs, 2);
    destroy(w);
}

TEST_F(CAudioWrapperTest, OfflineOversamplingModeFollowsTheRateAndLevel) {
    CAudioWrapperVST* w = make();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->hostOversamplingMode, 1);  // real time: setting 2 - 1
    struct Case {
        int32_t level;
        double rate;
        int32_t mode;
    };
    const Case cases[] = {{1, 44100.0, 2}, {1, 96000.0, 1}, {1, 192000.0, 0}, {3, 44100.0, 3},
                          {-1, 192000.0, 0}, {2, 72000.0, 2}, {2, 143999.0, 2}, {2, 144000.0, 1}};
    for (const Case& c : cases) {
        w->oversamplingLevel = c.level;
        w->env->sampleRate = c.rate;
        w->setOffline(true);
        EXPECT_EQ(w->hostOversamplingMode, c.mode) << c.level << " " << c.rate;
    }
    w->setOffline(false);
    EXPECT_EQ(w->hostOversamplingMode, 1);
    w->rtOversamplingSetting = 0;
    w->setOffline(false);
    EXPECT_EQ(w->hostOversamplingMode, -1);
    destroy(w);
}

TEST_F(CAudioWrapperTest, StoredOversamplingLevelIsReadAsIntegerText) {
    struct Case {
        const char* text;
        int32_t level;
    };
    for (const Case& c : {Case{"0x2", 2}, Case{"$3", 3}, Case{"2a", 1}, Case{"", 1}, Case{"-1", -1}}) {
        qel::test::TempAppDataFolders::resetStores();
        storeText(qel::g_globalData, "oversampling-level", c.text);
        CAudioWrapperVST* w = make();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->oversamplingLevel, c.level) << c.text;
        destroy(w);
    }
}

TEST_F(CAudioWrapperTest, LatencyChangeFlagsAndActivationAreIdempotent) {
    CAudioWrapperVST* w = make();
    ASSERT_NE(w, nullptr);
    w->dispatcher(static_cast<int32_t>(vst::Opcode::SetSampleRate), 0, 0, nullptr, 48000.0f);
    w->dispatcher(static_cast<int32_t>(vst::Opcode::MainsChanged), 0, 1, nullptr, 0.0f);
    EXPECT_TRUE(w->env->isActive);
    EXPECT_EQ(w->getAeffect()->initialDelay, 502);
    EXPECT_FALSE(w->hostIOChangePending.load());
    EXPECT_TRUE(w->latencyChangeCleared);
    const double time = w->env->runningTime.load();
    w->activate();  // already active: nothing at all
    EXPECT_EQ(w->env->runningTime.load(), time);
    w->onLatencyChanged();
    EXPECT_TRUE(w->hostIOChangePending.load());
    w->clearLatencyChange();
    EXPECT_FALSE(w->hostIOChangePending.load());
    w->dispatcher(static_cast<int32_t>(vst::Opcode::MainsChanged), 0, 0, nullptr, 0.0f);
    EXPECT_FALSE(w->env->isActive);
    const double after = w->env->runningTime.load();
    w->deactivate();
    EXPECT_EQ(w->env->runningTime.load(), after);
    // A rate that is no rate keeps the previous one.
    for (double bad : {0.0, -44100.0, std::nan(""), HUGE_VAL}) {
        w->CAudioWrapper::setSampleRate(bad);
        EXPECT_EQ(w->env->sampleRate, 48000.0) << bad;
    }
    // Precision: 0 and 1 accepted, anything else refused and nothing changed.
    EXPECT_TRUE(w->setProcessPrecision(1));
    EXPECT_FALSE(w->setProcessPrecision(2));
    EXPECT_TRUE(w->is64BitProcessing());
    destroy(w);
}

// A plain instance's graph has taken everything well before the longest warm-up (its latency,
// 1024 frames and 50 ms) has run: its first resume runs no more silence than that, at least the
// latency. The running time counts the frames run.
TEST_F(CAudioWrapperTest, FirstResumeOfAPlainInstanceEndsItsWarmUpEarly) {
    for (int32_t block : {512, 32}) {
        CAudioWrapperVST* w = make();
        ASSERT_NE(w, nullptr);
        w->dispatcher(static_cast<int32_t>(vst::Opcode::SetSampleRate), 0, 0, nullptr, 44100.0f);
        w->dispatcher(static_cast<int32_t>(vst::Opcode::SetBlockSize), 0, block, nullptr, 0.0f);
        const double before = w->env->runningTime.load();
        w->dispatcher(static_cast<int32_t>(vst::Opcode::MainsChanged), 0, 1, nullptr, 0.0f);
        const double frames = (w->env->runningTime.load() - before) * 44100.0;
        EXPECT_GE(frames, 502.0) << block;
        EXPECT_LT(frames, 502.0 + 1024.0 + 2205.0) << block;
        destroy(w);
    }
}

// A shared setting changed in one instance is written to the store from the owner thread's
// message pump (never inside the change) and reaches the other instance.
TEST_F(CAudioWrapperTest, GlobalParametersAreSharedThroughTheStore) {
    CAudioWrapperVST* a = make();
    CAudioWrapperVST* b = make();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    qel::CAudioParam* pa = a->collector->findParam(CString("plugin.modMain.denorm-enable"));
    qel::CAudioParam* pb = b->collector->findParam(CString("plugin.modMain.denorm-enable"));
    ASSERT_NE(pa, nullptr);
    ASSERT_NE(pb, nullptr);
    ASSERT_TRUE(pa->info.isDefined);
    const auto value = [](qel::CAudioParam* p) {
        qel::platform::ScopedLock guard(p->lock);
        const double* e = p->currentValues.element(0, 0);
        return e != nullptr ? e[0] : -1.0;
    };
    const double initial = value(pa);
    const double flipped = initial > 0.5 ? 0.0 : 1.0;
    a->setParamValue(pa, flipped, a);
    EXPECT_EQ(itemText(qel::g_globalData, "denorm-enable"), "<none>");  // not written yet
    EXPECT_EQ(value(pb), initial);
    // Any dispatcher call on the owner thread pumps its messages.
    a->dispatcher(static_cast<int32_t>(vst::Opcode::GetVstVersion), 0, 0, nullptr, 0.0f);
    EXPECT_NE(itemText(qel::g_globalData, "denorm-enable"), "<none>");
    EXPECT_EQ(value(pb), flipped);
    EXPECT_EQ(value(pa), flipped);
    destroy(b);
    destroy(a);
}

// A stored setting is what a new instance starts with (a text the converter cannot read leaves
// the default), and starting does not write it back.
TEST_F(CAudioWrapperTest, StoredGlobalSettingIsLoadedAndKept) {
    struct Case {
        const char* text;
        double value;
    };
    for (const Case& c : {Case{"0", 0.0}, Case{"1", 1.0}, Case{"Off", 1.0}}) {
        qel::test::TempAppDataFolders::resetStores();
        storeText(qel::g_globalData, "denorm-enable", c.text);
        CAudioWrapperVST* w = make();
        ASSERT_NE(w, nullptr);
        w->dispatcher(static_cast<int32_t>(vst::Opcode::GetVstVersion), 0, 0, nullptr, 0.0f);
        qel::CAudioParam* p = w->collector->findParam(CString("plugin.modMain.denorm-enable"));
        ASSERT_NE(p, nullptr);
        double value = -1.0;
        {
            qel::platform::ScopedLock guard(p->lock);
            const double* e = p->currentValues.element(0, 0);
            if (e != nullptr) value = e[0];
        }
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(itemText(qel::g_globalData, "denorm-enable"), c.text);
        destroy(w);
        EXPECT_EQ(itemText(qel::g_globalData, "denorm-enable"), c.text);
    }
}

// A stored setting outside its parameter's range (hand-edited, another version's) gives the
// parameter's default, as one that does not read does, and is left as it is.
TEST_F(CAudioWrapperTest, AStoredSettingOutsideItsRangeGivesTheDefault) {
    struct Case {
        qel::CApplicationData* store;
        const char* item;
        const char* param;
        const char* text;
        double value;  // -1: the parameter's default
    };
    const Case cases[] = {
        {&qel::g_localData, "lp-oversampling-enable", "plugin.modMain.lp-oversampling-enable", "0", 0.0},
        {&qel::g_localData, "lp-oversampling-enable", "plugin.modMain.lp-oversampling-enable", "-7", -1.0},
        {&qel::g_localData, "lp-oversampling-enable", "plugin.modMain.lp-oversampling-enable", "2", -1.0},
        {&qel::g_globalData, "denorm-enable", "plugin.modMain.denorm-enable", "5", -1.0},
        {&qel::g_localData, "release-time", "plugin.modMain.meter-releasetime", "100000", -1.0},
        {&qel::g_localData, "peak-level-hold-time", "plugin.modMain.meter-peaktime", "-5", -1.0},
        {&qel::g_localData, "integration-time", "plugin.modMain.meter-rmstime", "", -1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.item) + " = '" + c.text + "'");
        qel::test::TempAppDataFolders::resetStores();
        storeText(*c.store, c.item, c.text);
        CAudioWrapperVST* w = make();
        ASSERT_NE(w, nullptr);
        w->dispatcher(static_cast<int32_t>(vst::Opcode::GetVstVersion), 0, 0, nullptr, 0.0f);
        qel::CAudioParam* p = w->collector->findParam(CString(c.param));
        ASSERT_NE(p, nullptr);
        double value = -2.0, def = -3.0;
        {
            qel::platform::ScopedLock guard(p->lock);
            const double* e = p->currentValues.element(0, 0);
            if (e != nullptr) value = e[0];
            const double* d = p->currentValues.defaultElement(0);
            if (d != nullptr) def = d[0];
        }
        EXPECT_EQ(value, c.value < 0.0 ? def : c.value);
        EXPECT_EQ(itemText(*c.store, c.item), c.text);
        destroy(w);
    }
}

TEST_F(CAudioWrapperTest, EditorGeometryAndLifecycleHeadless) {
    CAudioWrapperVST* w = make();
    ASSERT_NE(w, nullptr);
    auto* editor = static_cast<CAudioWrapperVSTEditor*>(w->getEditor());
    ASSERT_NE(editor, nullptr);
    vst::ERect* rect = nullptr;
    ASSERT_TRUE(editor->getRect(&rect));
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->right, w->editorWidth);
    EXPECT_EQ(rect->bottom, w->editorHeight);
    EXPECT_EQ(w->hostResizeEditor(900, 600), 1);
    ASSERT_TRUE(editor->getRect(&rect));
    EXPECT_EQ(rect->right, 900);
    EXPECT_EQ(rect->bottom, 600);
    EXPECT_EQ(g_host.sizeWindowCalls, 1);
    // Closed: close, idle and wheel do nothing.
    editor->close();
    editor->idle();
    EXPECT_FALSE(editor->onWheel(-1.0f));
    EXPECT_FALSE(editor->isOpen());
    EXPECT_EQ(w->vendorSpecific(0x73744341, 0x57686565, nullptr, 1.0f), 0);
    destroy(w);
}

// Open on the headless screen inside a host window: a second open is refused and leaves the
// first untouched, the host's wheel reaches the main window's renderer, close and reopen work.
TEST_F(CAudioWrapperTest, EditorOpensInTheHostWindowAndTakesTheWheelHeadless) {
    CAudioWrapperVST* w = make();
    ASSERT_NE(w, nullptr);
    auto* editor = static_cast<CAudioWrapperVSTEditor*>(w->getEditor());
    CAudioWrapperVSTEditor::allowHeadlessWindows(true);
    const uint64_t host = qel::platform::headless::createHostWindow(qel::platform::Rect{0, 0, 844, 610});
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(editor->open(reinterpret_cast<void*>(host))) << round;
        qel::CObject* root = editor->uiRoot();
        EXPECT_FALSE(editor->open(reinterpret_cast<void*>(host)));
        EXPECT_EQ(editor->uiRoot(), root);
        auto* renderer = dynamic_cast<qel::CWindowRenderer*>(
            root->findObject(CString("ui.main-window.window-renderer")));
        ASSERT_NE(renderer, nullptr);
        const qel::platform::WindowHandle window = renderer->window;
        EXPECT_TRUE(qel::platform::windowExists(window));
        editor->idle();
        EXPECT_EQ(w->vendorSpecific(0x73744341, 0x57686565, nullptr, -1.0f), 1);
        editor->close();
        EXPECT_FALSE(editor->isOpen());
        EXPECT_FALSE(qel::platform::windowExists(window));
    }
    CAudioWrapperVSTEditor::allowHeadlessWindows(false);
    destroy(w);
}

// Each host call on the instance's thread pumps that thread's messages and timers once, the
// idle call of an open editor included (the editor pumps, the dispatcher does not again): a
// message whose handler posts it again is delivered once per call.
TEST_F(CAudioWrapperTest, EachHostCallPumpsTheInstanceThreadOnce) {
    CAudioWrapperVST* w = make();
    ASSERT_NE(w, nullptr);
    auto* editor = static_cast<CAudioWrapperVSTEditor*>(w->getEditor());
    CAudioWrapperVSTEditor::allowHeadlessWindows(true);
    const uint64_t host = qel::platform::headless::createHostWindow(qel::platform::Rect{0, 0, 844, 610});
    int32_t deliveries = 0;
    qel::platform::TargetHandle self;
    self = qel::platform::createTarget([&](uint32_t, uint64_t, int64_t) {
        ++deliveries;
        qel::platform::post(self, 1, 0, 0);
    });
    ASSERT_EQ(qel::platform::post(self, 1, 0, 0), 0);
    const auto idle = [&] { w->dispatcher(static_cast<int32_t>(vst::Opcode::EditIdle), 0, 0, nullptr, 0.0f); };
    for (const bool open : {false, true, false}) {
        if (open) {
            ASSERT_TRUE(editor->open(reinterpret_cast<void*>(host)));
        } else if (editor->isOpen()) {
            editor->close();
        }
        for (int32_t call = 1; call <= 3; ++call) {
            deliveries = 0;
            idle();
            EXPECT_EQ(deliveries, 1) << (open ? "open" : "closed") << ", call " << call;
        }
    }
    qel::platform::destroyTarget(self);
    CAudioWrapperVSTEditor::allowHeadlessWindows(false);
    destroy(w);
}

// The host's samples as the graph takes them: the block form gives feedSample's value, bit for
// bit, for every kind of value at every position of blocks of any length, from 32-bit and
// 64-bit hosts.
struct FeedProbe : qel::CAudioWrapper {
    using qel::CAudioWrapper::feedSample;
    using qel::CAudioWrapper::feedSamples;
};

template <typename Sample>
void expectFeedsLikeOneByOne() {
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = {0.5, -0.0, std::numeric_limits<double>::quiet_NaN(), inf, -inf, 1e300, -1e300,
                             1e6, -1e6 - 1.0, 2e6, 1e-310, -0.25};
    constexpr int32_t kCount = sizeof(values) / sizeof(values[0]);
    for (int32_t n = 0; n <= 2 * kCount + 1; ++n) {
        for (int32_t shift = 0; shift < kCount; ++shift) {
            std::vector<Sample> in(static_cast<size_t>(n));
            for (int32_t i = 0; i < n; ++i) in[i] = static_cast<Sample>(values[(i + shift) % kCount]);
            std::vector<double> out(static_cast<size_t>(n) + 1, -7.0);
            FeedProbe::feedSamples(in.data(), out.data(), n);
            for (int32_t i = 0; i < n; ++i) {
                const double expected = FeedProbe::feedSample(static_cast<double>(in[i]));
                ASSERT_EQ(std::memcmp(&out[i], &expected, sizeof(double)), 0)
                    << "n " << n << " shift " << shift << " at " << i << ": " << out[i] << " for " << in[i];
            }
            EXPECT_EQ(out[n], -7.0) << "n " << n;
        }
    }
}

TEST(CAudioWrapperFeed, BlocksFeedAsSamplesOneByOne) {
    expectFeedsLikeOneByOne<float>();
    expectFeedsLikeOneByOne<double>();
}

// A host with no editor open may call only the parameter entries for a long time: the work that
// the audio thread's blocks left for later (the sync of their host writes) is delivered by a
// parameter call on any other thread (here neither the one that made the instance, which ended,
// nor the audio thread), never by one on the audio thread.
TEST_F(CAudioWrapperTest, ParameterCallsOffTheAudioThreadDeliverTheWorkBlocksLeft) {
    CAudioWrapperVST* w = nullptr;
    std::thread([&] { w = make(); }).join();  // made on a thread that ended
    ASSERT_NE(w, nullptr);
    const auto dispatch = [&](vst::Opcode opcode, intptr_t value = 0, float opt = 0.0f) {
        return w->dispatcher(static_cast<int32_t>(opcode), 0, value, nullptr, opt);
    };
    dispatch(vst::Opcode::SetSampleRate, 0, 44100.0f);
    dispatch(vst::Opcode::SetBlockSize, 512);
    dispatch(vst::Opcode::MainsChanged, 1);
    const int32_t channels = w->getAeffect()->numOutputs;
    std::vector<std::vector<float>> in(static_cast<size_t>(channels), std::vector<float>(512, 0.1f));
    std::vector<std::vector<float>> out(static_cast<size_t>(channels), std::vector<float>(512));
    std::vector<float*> inP, outP;
    for (auto& c : in) inP.push_back(c.data());
    for (auto& c : out) outP.push_back(c.data());
    // The audio thread stays (a thread that ended may lend its id to the next one): host
    // automation on it, blocks that take it, then a parameter call there.
    std::atomic<int32_t> stage{0};
    bool waitingOnAudio = false;
    std::thread audio([&] {
        for (int block = 0; block < 8; ++block) {
            w->getAeffect()->setParameter(w->getAeffect(), 3, 0.25f + 0.05f * static_cast<float>(block));
            w->getAeffect()->processReplacing(w->getAeffect(), inP.data(), outP.data(), 512);
        }
        (void)w->getAeffect()->getParameter(w->getAeffect(), 3);
        waitingOnAudio = w->hasDeferredWork();
        stage.store(1);
        while (stage.load() != 2) std::this_thread::yield();
    });
    while (stage.load() != 1) std::this_thread::yield();
    EXPECT_TRUE(waitingOnAudio) << "the blocks left no work, or the audio thread's parameter call delivered it";
    std::thread gui([&] { (void)w->getAeffect()->getParameter(w->getAeffect(), 3); });
    gui.join();
    EXPECT_FALSE(w->hasDeferredWork());
    EXPECT_EQ(w->deliverDeferredWork(), 0) << "work was left behind";
    stage.store(2);
    audio.join();
    dispatch(vst::Opcode::MainsChanged, 0);
    destroy(w);
}

}  // namespace
}  // namespace caudiowrappertest
