// The group selection of the shipped interface description, in an editor opened in-process on
// the headless screen: the two selectors, the four group controllers with every listed bridge
// found, the validation against the instance's active groups, and the run-time templates of
// the UI param and its controller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Headless/HeadlessScreen.h"
#include "Platform/Platform.h"
#include "Plugin/Wrapper/CAudioWrapperVST.h"
#include "Plugin/Wrapper/CAudioWrapperVSTEditor.h"
#include "Sources/Audio/Params/CAudioParam.h"
#include "Sources/Audio/Params/CAudioParamCollector.h"
#include "Sources/Core/CError.h"
#include "Sources/UI/Controls/CParamGroupController.h"
#include "Sources/UI/Controls/CSelectorGroupMinimal.h"
#include "Sources/UI/Controls/CUIParamController.h"
#include "Sources/UI/Params/CParamBridge.h"
#include "Sources/UI/Params/CParamGroupSelector.h"
#include "Sources/UI/Params/CUIParam.h"
#include "Sources/UI/Params/CValueList.h"
#include "Sources/UI/Windows/CWindowSharedData.h"
#include "kWrapperTrees.h"
#include "tests/Plugin/Wrapper/ModuleStartup.h"
#include "tests/Support/TempAppDataFolders.h"

namespace paramgroupeditortest {
namespace {

using qel::CString;

// The host's view of edit gestures: "begin N", "end N" and "automate N" in call order.
std::vector<std::string> g_gestures;

intptr_t quietHost(vst::AEffect*, int32_t opcode, int32_t index, intptr_t, void*, float) {
    switch (static_cast<vst::HostOpcode>(opcode)) {
    case vst::HostOpcode::Version:
        return 2400;
    case vst::HostOpcode::BeginEdit:
        g_gestures.push_back("begin " + std::to_string(index));
        return 1;
    case vst::HostOpcode::EndEdit:
        g_gestures.push_back("end " + std::to_string(index));
        return 1;
    case vst::HostOpcode::Automate:
        g_gestures.push_back("automate " + std::to_string(index));
        return 1;
    default:
        return 0;
    }
}

bool ok(qel::CError* err) {
    const bool good = err == nullptr;
    qel::CError::destroy(err);
    return good;
}

std::string text(const CString& s) {
    std::string out;
    for (int32_t i = 0; i < s.length(); ++i) out.push_back(static_cast<char>(s.charAt(i)));
    return out;
}

class ParamGroupEditorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qel::test::startModule(qel::kWrapperTrees); }
    static void TearDownTestSuite() { qel::test::stopModule(); }

    void SetUp() override {
        g_gestures.clear();
        wrapper = CAudioWrapperVST::create(&quietHost);
        ASSERT_NE(wrapper, nullptr);
        editor = static_cast<CAudioWrapperVSTEditor*>(wrapper->getEditor());
        CAudioWrapperVSTEditor::allowHeadlessWindows(true);
        host = qel::platform::headless::createHostWindow(qel::platform::Rect{0, 0, 844, 610});
        ASSERT_TRUE(editor->open(reinterpret_cast<void*>(host)));
        root = editor->uiRoot();
        idle();
    }
    void TearDown() override {
        if (editor != nullptr) editor->close();
        CAudioWrapperVSTEditor::allowHeadlessWindows(false);
        if (wrapper != nullptr) wrapper->dispatcher(static_cast<int32_t>(vst::Opcode::Close), 0, 0, nullptr, 0.0f);
    }
    void idle() {
        for (int i = 0; i < 4; ++i) {
            editor->idle();
            while (qel::platform::pump() > 0) {
            }
        }
    }
    template <class T>
    T* find(const char* path) {
        return dynamic_cast<T*>(root->findObject(CString(path)));
    }
    double audioValue(const char* name, int32_t group = 0) {
        auto* collector = dynamic_cast<qel::CAudioParamCollector*>(
            wrapper->instanceRoot->findObject(CString("plugin.param-collector")));
        qel::CAudioParam* p = collector != nullptr ? collector->acquireParam(CString(name)) : nullptr;
        if (p == nullptr) return -12345.0;
        qel::platform::ScopedLock hold(p->lock);
        const bool present = p->currentValues.isSetUp() && group < p->currentValues.groupCount() &&
                             p->currentValues.elementCount(group) > 0;
        return present ? *p->currentValues.element(group, 0) : -12345.0;
    }

    qel::test::TempAppDataFolders appData;
    CAudioWrapperVST* wrapper = nullptr;
    CAudioWrapperVSTEditor* editor = nullptr;
    uint64_t host = 0;
    qel::CObject* root = nullptr;
};

TEST_F(ParamGroupEditorTest, TheFourGroupControllersFindEveryListedBridge) {
    const struct {
        const char* path;
        int32_t count;
        const char* title;
    } controllers[] = {{"ui.uistyle-controller", 1, "UI style"},
                       {"ui.spectrum-controller", 15, "Spectrum mode"},
                       {"ui.eq-controller", 7, "Equalizer"},
                       {"ui.param-group-controller", 29, ""}};
    for (const auto& c : controllers) {
        SCOPED_TRACE(c.path);
        auto* controller = find<qel::CParamGroupController>(c.path);
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(text(controller->getAttrString("title")), c.title);
        ASSERT_EQ(controller->bridges.count(), c.count);
        for (int32_t i = 0; i < controller->bridges.count(); ++i) {
            qel::CParamBridge* bridge = controller->bridges[i]->tryGet();
            EXPECT_NE(bridge, nullptr) << text(controller->bridges[i]->defaultName);
            if (bridge != nullptr) {
                EXPECT_TRUE(bridge->isDefined()) << text(bridge->fullName);
            }
        }
    }
}

TEST_F(ParamGroupEditorTest, TheSelectorsStartOnTheirGroupsAndStayInsideTheActiveOnes) {
    auto* selector = find<qel::CParamGroupSelector>("ui.groupsel");
    auto* alternative = find<qel::CParamGroupSelector>("ui.groupsel-alt");
    ASSERT_NE(selector, nullptr);
    ASSERT_NE(alternative, nullptr);
    EXPECT_EQ(selector->groupIndex, 0);
    EXPECT_EQ(alternative->groupIndex, -1);
    auto* active = find<qel::CValueList>("ui.groupsel.active-groups-list");
    ASSERT_NE(active, nullptr);
    const auto activeGroups = [&] {
        std::vector<int32_t> groups;
        for (int32_t i = 0; i < active->count(); ++i) {
            groups.push_back(qel::CParamGroupSelector::parseTrailingIndex(active->titleAt(i)));
        }
        return groups;
    };
    EXPECT_EQ(activeGroups(), (std::vector<int32_t>{0, 1, 2, 3})) << "the shipped grouping";
    // Group 6 (index 5) has no channel: a request for it falls back to the first active group.
    ASSERT_TRUE(ok(selector->setGroupIndex(5)));
    EXPECT_EQ(selector->groupIndex, 0);
    // The compact selector shows the current group whenever the list or the group changes, and
    // may hear of a change before the group selector does: showing the group keeps the request.
    auto* minimal =
        find<qel::CSelectorGroupMinimal>("ui.main-window.group-row.buttons.selector-group-minimal");
    ASSERT_NE(minimal, nullptr);
    ASSERT_TRUE(ok(minimal->onUpdate(nullptr)));
    EXPECT_EQ(selector->groupIndex, 0);
    // The last two internal channels moved to group 6: the selector returns to the request as
    // soon as the list offers it, and writes it to "groupsel".
    auto* grouping = find<qel::CParamBridge>("ui.grouping-bridge");
    ASSERT_NE(grouping, nullptr);
    for (int32_t channel : {6, 7}) {
        qel::CUIParamValues group;
        group.values[0] = 5.0;
        grouping->setValues(0, channel, group);
    }
    idle();
    EXPECT_EQ(activeGroups(), (std::vector<int32_t>{0, 1, 2, 5}));
    EXPECT_EQ(selector->groupIndex, 5);
    EXPECT_DOUBLE_EQ(audioValue("plugin.modMain.groupsel"), 5.0);
    EXPECT_EQ(find<qel::CParamGroupController>("ui.param-group-controller")->groupIndex, 5);
    // The editor opens again on the group that the parameter holds.
    editor->close();
    ASSERT_TRUE(editor->open(reinterpret_cast<void*>(host)));
    root = editor->uiRoot();
    idle();
    EXPECT_EQ(find<qel::CParamGroupSelector>("ui.groupsel")->groupIndex, 5);
}

TEST_F(ParamGroupEditorTest, TheUnderlayGroupParameterChoosesTheAlternativeGroup) {
    auto* alternative = find<qel::CParamGroupSelector>("ui.groupsel-alt");
    auto* underlay = find<qel::CParamBridge>("ui.spec-underlay-group-bridge");
    ASSERT_NE(alternative, nullptr);
    ASSERT_NE(underlay, nullptr);
    // 0 is "no group"; 1-8 name a group by its number.
    for (const auto& [value, index] : {std::pair{3.0, 2}, std::pair{1.0, 0}, std::pair{0.0, -1}}) {
        qel::CUIParamValues values;
        values.values[0] = value;
        underlay->setValues(0, 0, values);
        idle();
        EXPECT_EQ(alternative->groupIndex, index) << "underlay group " << value;
    }
}

TEST_F(ParamGroupEditorTest, AControllerMadeAtRunTimeHasItsDefaults) {
    qel::CObject* main = root->findObject(CString("ui.main-window"));
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->findTemplate(CString("ui:ui-param")));
    qel::CAttributeMap attrs;
    attrs.getOrInsertCStr("update-fps").setFromText("15");
    qel::CObject* made = nullptr;
    ASSERT_TRUE(ok(main->createChild(made, CString("ui:ui-param-controller"), CString("probe"), true, &attrs)));
    made->pendingAttributes = nullptr;
    auto* controller = dynamic_cast<qel::CUIParamController*>(made);
    ASSERT_NE(controller, nullptr);
    EXPECT_DOUBLE_EQ(controller->sensitivity, 1.0);
    EXPECT_FALSE(controller->isAxisZero);
    EXPECT_FALSE(controller->useFirstElementReset);
    EXPECT_TRUE(controller->isClickThrough);
    ASSERT_NE(controller->updateTimer, nullptr);
    EXPECT_EQ(controller->updateTimer->getAttrInt("fps"), 15);
}

// The editor closes while a control is dragged: the host's gesture ends, and what the drag
// changed (also values the update timer still held) stays, as one undo step.
TEST_F(ParamGroupEditorTest, ClosingTheEditorMidDragEndsTheHostGesture) {
    for (const char* fps : {"0", "15"}) {
        SCOPED_TRACE(fps);
        if (!editor->isOpen()) {
            ASSERT_TRUE(editor->open(reinterpret_cast<void*>(host)));
            root = editor->uiRoot();
            idle();
        }
        // A UI param on the output gain (a host parameter) and a controller in the main window.
        qel::CObject* owner = root->findObject(CString("ui.groupsel"));
        qel::CObject* param = nullptr;
        qel::CAttributeMap paramAttrs;
        paramAttrs.getOrInsertCStr("bridge").setFromText("ui.outgain-bridge");
        paramAttrs.getOrInsertCStr("group-selector").setFromText("ui.groupsel");
        // Creation parameters override the template's defaults.
        ASSERT_TRUE(ok(owner->createChild(param, CString("ui:ui-param"), CString("probe-param"), true, &paramAttrs)));
        param->pendingAttributes = nullptr;
        qel::CObject* main = root->findObject(CString("ui.main-window"));
        qel::CAttributeMap attrs;
        attrs.getOrInsertCStr("ui-param").setFromText("ui.groupsel.probe-param");
        attrs.getOrInsertCStr("update-fps").setFromText(fps);
        qel::CObject* made = nullptr;
        ASSERT_TRUE(ok(main->createChild(made, CString("ui:ui-param-controller"), CString("probe"), true, &attrs)));
        made->pendingAttributes = nullptr;
        auto* controller = dynamic_cast<qel::CUIParamController*>(made);
        ASSERT_NE(controller, nullptr);
        auto* shared = dynamic_cast<qel::CWindowSharedData*>(root->findObject(CString("ui.window-shared-data")));
        ASSERT_NE(shared, nullptr);
        const double before = audioValue("plugin.modMain.modOutGain.gain");
        g_gestures.clear();
        shared->hidInfo.prevY = 300.0;
        controller->beginEdit(qel::CUIParamController::kModeDrag, 0, 1, nullptr);
        shared->hidInfo.prevY = 250.0;
        controller->dragEdit(false, false, true);
        editor->close();
        ASSERT_GE(g_gestures.size(), 2u);
        EXPECT_EQ(g_gestures.front().rfind("begin ", 0), 0u);
        EXPECT_EQ(g_gestures.back(), "end" + g_gestures.front().substr(5));
        EXPECT_GT(audioValue("plugin.modMain.modOutGain.gain"), before);
    }
}

}  // namespace

// The first edit of a band beyond the ones the group stores: the bands in between are filled
// from the common list on the way, but the host sees one gesture, of the edited band alone.
TEST_F(ParamGroupEditorTest, AnEditBeyondTheStoredBandsIsAGestureOfThatBandAlone) {
    auto* bridge = find<qel::CParamBridge>("ui.eq-freq-bridge");
    ASSERT_NE(bridge, nullptr);
    ASSERT_TRUE(bridge->isDefined());
    // The second group: host-visible like the first, and storing fewer bands at the start.
    constexpr int32_t kGroup = 1;
    const int32_t stored = bridge->getElementCount(kGroup);
    const int32_t band = stored + 2;
    ASSERT_LT(band, 7) << "a band the host sees";
    qel::CUIParamValues before;
    bridge->getValues(kGroup, band, before);
    qel::CUIParamValues values = before;
    values.values[0] = before.values[0] * 1.5;
    g_gestures.clear();
    bridge->beginChange(kGroup, false, 0, nullptr, 0);
    bridge->setValues(kGroup, band, values);
    bridge->endChange();
    idle();
    ASSERT_GE(bridge->getElementCount(kGroup), band + 1) << "the band is stored";
    qel::CUIParamValues after;
    bridge->getValues(kGroup, band, after);
    EXPECT_NEAR(after.values[0], values.values[0], 1e-9 * values.values[0]);
    for (int32_t padded = stored; padded < band; ++padded) {
        qel::CUIParamValues v;
        bridge->getValues(kGroup, padded, v);
        EXPECT_EQ(v.values[0], bridge->getDefaultValue(padded, 0)) << "band " << padded << " keeps its default";
    }
    ASSERT_GE(g_gestures.size(), 3u);
    const std::string index = g_gestures.front().substr(6);
    EXPECT_EQ(g_gestures.front(), "begin " + index);
    EXPECT_EQ(g_gestures.back(), "end " + index);
    for (size_t i = 1; i + 1 < g_gestures.size(); ++i) EXPECT_EQ(g_gestures[i], "automate " + index) << i;
}
}  // namespace paramgroupeditortest
