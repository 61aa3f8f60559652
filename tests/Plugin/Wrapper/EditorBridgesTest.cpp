// The editor's parameter bridges in the joined interface description: every host-visible
// parameter has a bridge, and every bridge finds its audio parameter once the editor is open.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Platform/Headless/HeadlessScreen.h"
#include "Platform/NativeWindow.h"
#include "Plugin/Wrapper/CAudioWrapperVST.h"
#include "Plugin/Wrapper/CAudioWrapperVSTEditor.h"
#include "Sources/Audio/Interface/CAudioInterfaceClient.h"
#include "Sources/UI/Params/CMinMax.h"
#include "Sources/UI/Params/CParamBridge.h"
#include "Sources/UI/Params/CUIParam.h"
#include "Sources/UI/Params/CValueListAudio.h"
#include "tests/Plugin/Wrapper/ModuleStartup.h"
#include "tests/Support/TempAppDataFolders.h"
#include "kWrapperTrees.h"

namespace editorbridgestest {
namespace {

using qel::CObject;
using qel::CString;

// Reads nothing but the opcode, so it can be called while create() is still running and no
// instance pointer has come back yet. The version query gets 2400; every other request gets 0.
intptr_t quietHost(vst::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == static_cast<int32_t>(vst::HostOpcode::Version) ? 2400 : 0;
}

// Narrows character by character with a cast, which keeps ASCII names intact but not wider
// characters. The std::string result can be put in a std::set, compared with literals and printed
// by gtest.
std::string text(const CString& s) {
    std::string out;
    for (int32_t i = 0; i < s.length(); ++i) out.push_back(static_cast<char>(s.charAt(i)));
    return out;
}

// Depth first, with the parent visited before its children. The recursion happens inside a loop
// over `children`, so a visitor must not add or remove objects in the tree it is walking.
void walk(CObject* object, const std::function<void(CObject*)>& visit) {
    visit(object);
    for (CObject* child : object->children) walk(child, visit);
}

// The module is started once for the whole suite, while each test gets its own instance and editor
// through open(). `appData` is a member, so the temporary folders exist before open() and outlast
// TearDown().
class EditorBridgesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qel::test::startModule(qel::kWrapperTrees); }
    static void TearDownTestSuite() { qel::test::stopModule(); }
    void open() {
        w = CAudioWrapperVST::create(&quietHost);
        ASSERT_NE(w, nullptr);
        editor = static_cast<CAudioWrapperVSTEditor*>(w->getEditor());
        // A static switch, not a property of this editor: it has to be on before open() is called,
        // and TearDown() turns it off again so that it does not carry over into other suites.
        CAudioWrapperVSTEditor::allowHeadlessWindows(true);
        const uint64_t host = qel::platform::headless::createHostWindow(qel::platform::Rect{0, 0, 844, 610});
        // The headless screen hands out its window as an integer; the editor takes the parent as a
        // pointer, as a VST host passes it, hence the cast.
        ASSERT_TRUE(editor->open(reinterpret_cast<void*>(host)));
    }
    // With no instance there is nothing to undo, because open() stops at its null check before it
    // touches the switch or the editor. Otherwise the order matters: the editor closes first, as
    // the Close opcode ends the instance it belongs to. Nothing here deletes `w` or `editor`.
    void TearDown() override {
        if (w == nullptr) return;
        editor->close();
        CAudioWrapperVSTEditor::allowHeadlessWindows(false);
        w->dispatcher(static_cast<int32_t>(vst::Opcode::Close), 0, 0, nullptr, 0.0f);
    }
    qel::test::TempAppDataFolders appData;
    CAudioWrapperVST* w = nullptr;
    CAudioWrapperVSTEditor* editor = nullptr;
};

TEST_F(EditorBridgesTest, EveryHostVisibleParameterHasABridgeAndEveryBridgeItsParameter) {
    open();

    // The bridges of the editor tree by the audio parameter they name.
    std::set<std::string> bridged;
    int32_t bridges = 0;
    walk(editor->uiRoot(), [&](CObject* object) {
        auto* bridge = dynamic_cast<qel::CParamBridge*>(object);
        if (bridge == nullptr) return;
        ++bridges;
        const std::string param = text(bridge->getAttrString("param"));
        bridged.insert(param);
        // An EXPECT, so one run reports every unresolved bridge by its full name instead of
        // stopping at the first.
        EXPECT_TRUE(bridge->isDefined()) << text(bridge->fullName) << " finds no parameter " << param;
    });
    // Without a lower bound, a walk that found no bridges would pass the check inside the visitor
    // without testing anything.
    EXPECT_GT(bridges, 30);

    // The host's list: every entry's parameter is bridged.
    CObject* list = w->instanceRoot->findObject(CString("plugin.ext-param-list"));
    ASSERT_NE(list, nullptr);
    int32_t hostParams = 0;
    for (CObject* entry : list->children) {
        ++hostParams;
        const std::string param = text(entry->getAttrString("param-name"));
        // The set holds each parameter name once however many bridges share it, so count() is 0 or
        // 1, and the number of bridges need not match the number of host entries.
        EXPECT_TRUE(bridged.count(param)) << text(entry->getAttrString("ext-name")) << ": no bridge for " << param;
    }
    // An exact count: adding an entry to the host's list or dropping one fails here, and the
    // number has to change together with the list.
    EXPECT_EQ(hostParams, 68);
}

// The displayed ranges whose ends are parameters show the numbers of those parameters.
TEST_F(EditorBridgesTest, RangesFollowTheirParameters) {
    open();
    CObject* ui = editor->uiRoot()->findObject(CString("ui"));
    ASSERT_NE(ui, nullptr);
    // The EQ range's ends are decibels already; the spectrum's are linear gains shown in dB.
    struct Case {
        const char* range;
        const char* low;
        const char* high;
        bool isLinearGain;
    };
    const Case cases[] = {{"ui.min-max-gain", "ui.eqrange-low-bridge", "ui.eqrange-high-bridge", false},
                          {"ui.min-max-spectrum", "ui.spectrum-rangelow-bridge", "ui.spectrum-rangehigh-bridge", true}};
    for (const Case& c : cases) {
        auto* range = dynamic_cast<qel::CMinMax*>(ui->findObject(CString(c.range)));
        auto* low = dynamic_cast<qel::CParamBridge*>(ui->findObject(CString(c.low)));
        auto* high = dynamic_cast<qel::CParamBridge*>(ui->findObject(CString(c.high)));
        // The cast of a null lookup is null again, so a missing object and one of the wrong type
        // both stop here, with the range's name in the message.
        ASSERT_TRUE(range != nullptr && low != nullptr && high != nullptr) << c.range;
        // Brings a bridge's value to the unit of the range. A linear gain g becomes 20 * log10(g):
        // 1.0 gives 0 dB and 0.001 gives -60 dB. Values that are decibels already pass through
        // unchanged.
        auto shown = [&c](qel::CParamBridge* bridge) {
            qel::CUIParamValues v;
            bridge->getValues(0, 0, v);
            return c.isLinearGain ? 20.0 * std::log10(v.values[0]) : v.values[0];
        };
        EXPECT_NEAR(range->min, shown(low), 0.05) << c.range;
        EXPECT_NEAR(range->max, shown(high), 0.05) << c.range;
        // Strict, so a range collapsed to a single value fails even if both ends agree with their
        // bridges.
        EXPECT_LT(range->min, range->max) << c.range;
    }
}

// Lists made at run time from their templates in the open editor, over the module's own
// parameters, follow the interface client's count events.
TEST_F(EditorBridgesTest, AudioValueListsFromTheirTemplates) {
    open();
    CObject* ui = editor->uiRoot()->findObject(CString("ui"));
    ASSERT_NE(ui, nullptr);
    // Creates a value list under `ui` and returns it with a copy of its entries as they are right
    // after creation. The copy does not follow later changes; those have to be read through the
    // list pointer.
    auto make = [&](const char* name, std::vector<std::pair<const char*, const char*>> attrs) {
        qel::CAttributeMap map;
        for (const auto& [k, v] : attrs) map.getOrInsertCStr(k).setFromText(CString(v));
        qel::CValueListAudio* list = nullptr;
        qel::CError* err = ui->createChild(list, CString("ui:value-list"), CString(name), true, &map);
        EXPECT_EQ(err, nullptr) << (err != nullptr ? text(err->entry(0)) : "");
        // The message has been copied into the assertion by now, so the error can go. This also
        // runs on success, with a null pointer.
        qel::CError::destroy(err);
        std::vector<std::string> entries;
        // The null test in the condition turns a failed creation into an empty entry vector
        // instead of a crash.
        for (int32_t i = 0; list != nullptr && i < list->count(); ++i) entries.push_back(text(list->valueAt(i)));
        return std::make_pair(list, entries);
    };
    auto* client = dynamic_cast<qel::CAudioInterfaceClient*>(ui->findObject(CString("ui.interface-client")));
    ASSERT_NE(client, nullptr);
    auto [outs, outTexts] = make("test-outs", {{"mode", "audio-outs"}});
    ASSERT_EQ(outTexts.size(), static_cast<size_t>(client->outputCount));
    EXPECT_EQ(outTexts[0], "OUT1");
    const auto qualityTexts =
        make("test-quality", {{"mode", "audio-enum-value"}, {"bridge", "ui.quality-bridge"}}).second;
    EXPECT_EQ(qualityTexts, (std::vector<std::string>{"Auto", "1x", "2x", "4x", "8x"}));
    auto [channels, channelTexts] = make("test-channels", {{"mode", "audio-channels"}});
    ASSERT_NE(channels, nullptr);
    EXPECT_FALSE(channelTexts.empty());
    EXPECT_EQ(channelTexts[0], "A");

    // A routing change echoed by the audio side reaches the list through its UI params.
    const auto labels = make("test-labels", {{"mode", "audio-routing-labels"},
                                             {"routing-label-mode", "active-group-per-channel"},
                                             {"routing-label-show-all-groups", "true"}});
    ASSERT_FALSE(labels.second.empty());
    EXPECT_EQ(labels.second[0], "0");  // the first input feeds channel A of group 0
    auto* routing = dynamic_cast<qel::CParamBridge*>(ui->findObject(CString("ui.in-routing-bridge")));
    ASSERT_NE(routing, nullptr);
    // Default-constructed values written over the input routing stand for an input that feeds no
    // group. The label then changes from "0" to "-1" in the existing list, which is why the next
    // check reads labels.first and not the copied texts.
    qel::CUIParamValues none;
    routing->setValues(0, 0, none);
    EXPECT_EQ(text(labels.first->valueAt(0)), "-1");

    // The client announces a new count: the lists subscribed to it recompute.
    client->outputCount = 3;
    // Setting the count alone tells nobody; the event makes the lists recompute. The `outs` list
    // then has an index 2, and as labels count from 1, that entry reads "OUT3".
    EXPECT_EQ(client->sendEvent(CString("update-io-channel-counts")), nullptr);
    EXPECT_EQ(text(outs->valueAt(2)), "OUT3");
}

}  // namespace
}  // namespace editorbridgestest
