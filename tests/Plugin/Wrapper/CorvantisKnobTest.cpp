// The output-gain knob of the editor, in-process on the headless screen: a pointer drag on the
// knob reaches the host as one edit gesture of the right parameter, undo restores the value, and
// a host change moves the knob at the next frame. Golden images (tests/Skin/golden): the knob
// with its scale labels at 0, 0.5 and 1, and the knob with its read-out at UI scales 0.8, 1.0
// and 1.25.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "Sources/Audio/Interface/CParamInterfaceClient.h"
#include "Sources/Core/CApplicationData.h"
#include "Sources/Graphics/CLinearBitmap.h"
#include "Sources/UI/Controls/CKnob.h"
#include "Sources/UI/Controls/CKnobLabels.h"
#include "Sources/UI/Params/CParamBridge.h"
#include "Sources/UI/Controls/CUIParamController.h"
#include "Sources/UI/Views/LayoutScale.h"
#include "Sources/UI/Windows/CWindowRenderer.h"
#include "Platform/Platform.h"
#include "kWrapperTrees.h"
#include "tests/Plugin/Wrapper/HeadlessEditorFixture.h"
#include "tests/Plugin/Wrapper/HostEditGesture.h"
#include "tests/Plugin/Wrapper/ModuleEditorFixture.h"
#include "tests/Plugin/Wrapper/RecordingHost.h"
#include "tests/Plugin/Wrapper/ModuleStartup.h"
#include "tests/Plugin/Wrapper/SavedHostState.h"
#include "tests/Skin/GoldenImage.h"
#include "tests/Support/ScopedUiScale.h"

namespace corvantisknobtest {
namespace {

// The output gain is host parameter 3.
constexpr int32_t kOutGain = 3;

using qel::test::g_hostEditCalls;

constexpr int32_t op(vst::HostOpcode o) { return static_cast<int32_t>(o); }

class CorvantisKnobTest : public qel::test::ModuleEditorTest {
protected:
    CorvantisKnobTest() { host = &qel::test::recordingHost; }
    void prepareInstance() override { g_hostEditCalls.clear(); }
    void onEditorOpen() override {
        knob = at<qel::CKnob>("ui.main-window.right-column.gains.out.out-gain.knob-base");
        ASSERT_NE(knob, nullptr);
    }

    // The knob face's centre in window pixels.
    int32_t centreX() const { return static_cast<int32_t>(knob->area->totalRect.x + knob->centerXPx); }
    int32_t centreY() const { return static_cast<int32_t>(knob->area->totalRect.y + knob->centerYPx); }
    // A left-button drag from the face's centre, dy pixels in steps of 4.
    void dragUp(int32_t dy) { drag(false, 0, dy); }
    // The same with the left or right button, other flags (Ctrl) held throughout; between the
    // press and the release, during() runs once.
    template <typename During = void (*)()>
    void drag(bool right, uint64_t held, int32_t dy, During during = [] {}) {
        const int32_t x = centreX();
        const int32_t y = centreY();
        const uint64_t button = right ? qel::platform::kFlagButtonR : qel::platform::kFlagButtonL;
        pointer(qel::platform::kMsgMouseMove, held, x, y);
        pointer(right ? qel::platform::kMsgRButtonDown : qel::platform::kMsgLButtonDown, button | held, x, y);
        for (int32_t d = 4; d <= dy; d += 4) {
            pointer(qel::platform::kMsgMouseMove, button | held, x, y - d);
            frames(1);
        }
        during();
        pointer(right ? qel::platform::kMsgRButtonUp : qel::platform::kMsgLButtonUp, held, x, y - dy);
        frames(5);
    }
    // The gain a bridge holds in a group (0 the first).
    double gain(const char* bridge, int32_t group) {
        auto* b = at<qel::CParamBridge>(bridge);
        qel::CUIParamValues v;
        if (b != nullptr) b->getValues(group, 0, v);
        return v.values[0];
    }

    // The host's index of the parameter named `name` ("1IGain"), -1 when there is none.
    int32_t hostIndex(const char* name) {
        for (int32_t i = 0; i < instance->getAeffect()->numParams; ++i) {
            char text[64] = {};
            instance->dispatcher(static_cast<int32_t>(vst::Opcode::GetParamName), i, 0, text, 0.0f);
            if (std::strcmp(text, name) == 0) return i;
        }
        return -1;
    }
    // The parameters the host saw automated since the record was cleared; each of them also
    // opened and closed its gesture, BeginEdit before its first automation, EndEdit after its last.
    std::set<int32_t> automatedByHost() {
        std::set<int32_t> automated;
        for (const auto& call : g_hostEditCalls) {
            if (call.opcode == op(vst::HostOpcode::Automate)) automated.insert(call.index);
        }
        for (int32_t index : automated) {
            int32_t begin = -1, end = -1, first = -1, last = -1;
            for (int32_t i = 0; i < static_cast<int32_t>(g_hostEditCalls.size()); ++i) {
                const auto& call = g_hostEditCalls[static_cast<size_t>(i)];
                if (call.index != index) continue;
                if (call.opcode == op(vst::HostOpcode::BeginEdit) && begin == -1) begin = i;
                if (call.opcode == op(vst::HostOpcode::EndEdit)) end = i;
                if (call.opcode == op(vst::HostOpcode::Automate)) {
                    if (first == -1) first = i;
                    last = i;
                }
            }
            EXPECT_NE(begin, -1) << "no BeginEdit of parameter " << index;
            EXPECT_LT(begin, first) << index;
            EXPECT_GT(end, last) << "no EndEdit after the last automation of parameter " << index;
        }
        return automated;
    }
    // Every host parameter's value.
    std::vector<float> hostValues() {
        std::vector<float> values;
        for (int32_t i = 0; i < instance->getAeffect()->numParams; ++i) values.push_back(instance->getParameter(i));
        return values;
    }
    // The RMS of every output for a 1 kHz sine of 0.25 on every input, once settled: a running
    // instance, 40 blocks of 512 samples at 48 kHz.
    std::vector<double> outputLevels() {
        instance->dispatcher(static_cast<int32_t>(vst::Opcode::SetSampleRate), 0, 0, nullptr, 48000.0f);
        instance->dispatcher(static_cast<int32_t>(vst::Opcode::SetBlockSize), 0, 512, nullptr, 0.0f);
        instance->dispatcher(static_cast<int32_t>(vst::Opcode::MainsChanged), 0, 1, nullptr, 0.0f);
        const auto ins = static_cast<size_t>(instance->getAeffect()->numInputs);
        const auto outs = static_cast<size_t>(instance->getAeffect()->numOutputs);
        std::vector<std::vector<float>> in(ins, std::vector<float>(512)), out(outs, std::vector<float>(512));
        std::vector<float*> inPtr, outPtr;
        for (auto& c : in) inPtr.push_back(c.data());
        for (auto& c : out) outPtr.push_back(c.data());
        std::vector<double> levels(outs, 0.0);
        for (int64_t b = 0, n = 0; b < 40; ++b) {
            for (int32_t i = 0; i < 512; ++i, ++n) {
                const auto v = static_cast<float>(0.25 * std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(n) / 48000.0));
                for (auto& c : in) c[static_cast<size_t>(i)] = v;
            }
            instance->processReplacing(inPtr.data(), outPtr.data(), 512);
        }
        for (size_t c = 0; c < outs; ++c) {
            double sum = 0.0;
            for (float v : out[c]) sum += static_cast<double>(v) * v;
            levels[c] = std::sqrt(sum / 512.0);
        }
        return levels;
    }
    // The instance's state, as a host saves it with its project, loaded into a fresh instance
    // with a fresh editor: the same parameter values, the same output for the same input, and
    // the two gain knobs showing their parameters.
    void expectAFreshInstanceGivenTheStateSoundsAndShowsTheSame() {
        const std::vector<uint8_t> state = qel::test::savedHostState(instance);
        ASSERT_FALSE(state.empty());
        const std::vector<float> values = hostValues();
        const std::vector<double> levels = outputLevels();
        close();
        open();
        ASSERT_NE(hostValues(), values) << "a fresh instance starts from other values";
        ASSERT_TRUE(qel::test::loadHostState(instance, state));
        frames(5);
        const std::vector<float> loaded = hostValues();
        ASSERT_EQ(loaded.size(), values.size());
        for (size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(loaded[i], values[i], 1e-6) << "parameter " << i;
        const std::vector<double> heard = outputLevels();
        ASSERT_EQ(heard.size(), levels.size());
        for (size_t c = 0; c < levels.size(); ++c) EXPECT_NEAR(heard[c], levels[c], 1e-4 * (levels[c] + 1e-3)) << "output " << c;
        frames(3);
        EXPECT_NEAR(knob->value, instance->getParameter(hostIndex("1OGain")), 1e-6);
        auto* in = at<qel::CKnob>("ui.main-window.right-column.gains.in.in-gain.knob-base");
        ASSERT_NE(in, nullptr);
        EXPECT_NEAR(in->value, instance->getParameter(hostIndex("1IGain")), 1e-6);
    }

    qel::CKnob* knob = nullptr;
};

TEST_F(CorvantisKnobTest, ShowsTheParameterItIsBoundTo) {
    EXPECT_NE(knob->uiParam, nullptr);
    EXPECT_NE(knob->controller, nullptr);
    EXPECT_FALSE(knob->isDisabledInTree());
    EXPECT_EQ(knob->frameFirst, 0);
    EXPECT_EQ(knob->frameLast, 84);
    EXPECT_NEAR(knob->value, instance->getParameter(kOutGain), 1e-6);
}

// The knob and its read-out each tell on the status line what they set, like the band panel's.
TEST_F(CorvantisKnobTest, KnobAndReadOutHaveHints) {
    for (const char* path : {"ui.main-window.right-column.gains.out.out-gain.knob-base", "ui.main-window.right-column.gains.out.out-gain.readout"}) {
        auto* view = at<qel::CView>(path);
        ASSERT_NE(view, nullptr) << path;
        EXPECT_NE(qel::test::narrowText(view->hint).find("Output gain"), std::string::npos) << path;
    }
}

TEST_F(CorvantisKnobTest, DragIsOneHostGestureOfTheOutputGainAndUndoRestoresIt) {
    const float before = instance->getParameter(kOutGain);
    dragUp(40);
    const float after = instance->getParameter(kOutGain);
    EXPECT_GT(after, before + 0.01f);

    // BeginEdit, then automation of the output gain only, then EndEdit.
    ASSERT_GE(g_hostEditCalls.size(), 3u);
    EXPECT_EQ(g_hostEditCalls.front().opcode, op(vst::HostOpcode::BeginEdit));
    EXPECT_EQ(g_hostEditCalls.front().index, kOutGain);
    EXPECT_EQ(g_hostEditCalls.back().opcode, op(vst::HostOpcode::EndEdit));
    EXPECT_EQ(g_hostEditCalls.back().index, kOutGain);
    int automated = 0;
    for (size_t i = 1; i + 1 < g_hostEditCalls.size(); ++i) {
        EXPECT_EQ(g_hostEditCalls[i].opcode, op(vst::HostOpcode::Automate)) << i;
        EXPECT_EQ(g_hostEditCalls[i].index, kOutGain) << i;
        ++automated;
    }
    EXPECT_GT(automated, 0);
    EXPECT_NEAR(g_hostEditCalls[g_hostEditCalls.size() - 2].value, after, 1e-6);
    EXPECT_NEAR(knob->value, after, 1e-6);

    // Undo in the editor: one step back in the history.
    auto* client = dynamic_cast<qel::CParamInterfaceClient*>(editor->uiRoot()->findObject(qel::CString("ui.interface-client")));
    ASSERT_NE(client, nullptr);
    ASSERT_GT(client->getUndoHistoryPos(), 0u);
    client->setUndoHistoryPos(client->getUndoHistoryPos() - 1);
    frames(5);
    EXPECT_NEAR(instance->getParameter(kOutGain), before, 1e-6);
    EXPECT_NEAR(knob->value, before, 1e-6);
}

// The two gain knobs are linked: a right-button drag on the output gain moves the input gain
// against it, Ctrl with the left button moves both the same way, the left button alone moves
// only the knob under the pointer.
TEST_F(CorvantisKnobTest, GainKnobsFollowEachOtherWithTheRightButtonOrCtrl) {
    struct Case {
        const char* what;
        bool right;
        uint64_t held;
        int32_t inDirection;  // of the input gain, while the output gain goes up
    };
    const Case cases[] = {
        {"left button", false, 0, 0},
        {"right button: inverted", true, 0, -1},
        {"left button with Ctrl: same direction", false, qel::platform::kFlagCtrl, 1},
        {"right button with Ctrl: same direction", true, qel::platform::kFlagCtrl, 1},
    };
    const int32_t outGain = hostIndex("1OGain");
    const int32_t inGain = hostIndex("1IGain");
    ASSERT_EQ(outGain, kOutGain);
    ASSERT_NE(inGain, -1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double out = gain("ui.outgain-bridge", 0);
        const double in = gain("ui.ingain-bridge", 0);
        g_hostEditCalls.clear();
        drag(c.right, c.held, 24);
        // The host sees every parameter the drag moved, and only those, each in its gesture.
        const std::set<int32_t> edited = c.inDirection == 0 ? std::set<int32_t>{outGain} : std::set<int32_t>{outGain, inGain};
        EXPECT_EQ(automatedByHost(), edited);
        EXPECT_GT(gain("ui.outgain-bridge", 0), out + 0.1);
        const double moved = gain("ui.ingain-bridge", 0) - in;
        if (c.inDirection == 0) {
            EXPECT_NEAR(moved, 0.0, 1e-9);
        } else {
            EXPECT_GT(moved * c.inDirection, 0.1) << moved;
        }
        EXPECT_FALSE(knob->isLinkActive) << "the release ends the link";
    }
    expectAFreshInstanceGivenTheStateSoundsAndShowsTheSame();
}

// Alt with the press edits the gain of every group with channels at once: a pop-up above the
// knob lists each such group with its value while the drag goes on, and the release hides it.
TEST_F(CorvantisKnobTest, AltDragEditsEveryGroupWithChannelsAndListsThemInAPopUp) {
    // A running instance, whose routing changes reach the editor.
    instance->dispatcher(static_cast<int32_t>(vst::Opcode::SetSampleRate), 0, 0, nullptr, 44100.0f);
    instance->dispatcher(static_cast<int32_t>(vst::Opcode::SetBlockSize), 0, 512, nullptr, 0.0f);
    instance->dispatcher(static_cast<int32_t>(vst::Opcode::MainsChanged), 0, 1, nullptr, 0.0f);
    frames(3);
    // Two groups with channels: the second input routed to the second group's first channel.
    auto* routing = at<qel::CParamBridge>("ui.in-routing-bridge");
    ASSERT_NE(routing, nullptr);
    const double channelC = 3.0;
    routing->sendChange(0, 1, 1, &channelC, false);
    frames(3);
    auto* popup = at<qel::CView>("ui.main-window.right-column.gains.out.out-gain.knob-base.knob-multichange");
    ASSERT_NE(popup, nullptr);
    // The second group starts apart from the first, so that each line must show its own group.
    auto* outGain = at<qel::CParamBridge>("ui.outgain-bridge");
    ASSERT_NE(outGain, nullptr);
    qel::CUIParamValues lower;
    outGain->getNormalizedValues(1, 0, lower);
    lower.values[0] -= 0.1;
    outGain->setNormalizedValues(1, 0, lower);
    frames(3);
    const double first = gain("ui.outgain-bridge", 0);
    const double second = gain("ui.outgain-bridge", 1);
    const double fourth = gain("ui.outgain-bridge", 3);
    // The lines as shown, and each group's value text as the bridge holds it.
    auto shown = [&] {
        std::vector<std::string> lines;
        auto* items = popup->findObject(qel::CString(".items"));
        if (items == nullptr) return lines;
        for (int32_t i = 0; i < items->children.count(); ++i) {
            lines.push_back(qel::test::narrowText(items->children[i]->getAttrString("value")));
        }
        return lines;
    };
    auto held = [&] {
        std::vector<std::string> lines;
        for (int32_t group : {0, 1}) {
            qel::CString text;
            outGain->getValueText(group, 0, 0, text, 0);
            lines.push_back(qel::test::narrowText(text));
        }
        return lines;
    };
    g_hostEditCalls.clear();
    qel::platform::headless::setKeyDown(qel::platform::kVkMenu, true);
    drag(false, 0, 24, [&] {
        EXPECT_TRUE(knob->isMultiChangeShown);
        EXPECT_TRUE(knob->controller->isMultiChange);
        EXPECT_TRUE(popup->hasState("show"));
        auto* items = popup->findObject(qel::CString(".items"));
        ASSERT_NE(items, nullptr);
        ASSERT_EQ(items->children.count(), 2) << "one line per group with channels";
        for (int32_t i = 0; i < 2; ++i) {
            EXPECT_FALSE(qel::test::narrowText(items->children[i]->getAttrString("group-name")).empty()) << i;
        }
        // Held still after the last move, the lines show where each group stands now.
        frames(5);
        EXPECT_EQ(shown(), held());
        EXPECT_NE(held()[0], held()[1]);
    });
    qel::platform::headless::setKeyDown(qel::platform::kVkMenu, false);
    EXPECT_GT(gain("ui.outgain-bridge", 0), first + 0.1);
    EXPECT_GT(gain("ui.outgain-bridge", 1), second + 0.1);
    EXPECT_NEAR(gain("ui.outgain-bridge", 3), fourth, 1e-9) << "a group without channels keeps its gain";
    EXPECT_FALSE(knob->isMultiChangeShown);
    EXPECT_FALSE(knob->controller->isMultiChange);
    EXPECT_FALSE(popup->hasState("show"));
    // The host sees the output gains of the two groups with channels automated, each in its
    // own gesture, and nothing else.
    EXPECT_EQ(automatedByHost(), (std::set<int32_t>{hostIndex("1OGain"), hostIndex("2OGain")}));
    expectAFreshInstanceGivenTheStateSoundsAndShowsTheSame();
}

// A double click on the knob's face resets the output gain as one edit gesture of the host:
// BeginEdit, the automation of the default, EndEdit.
TEST_F(CorvantisKnobTest, DoubleClickResetIsOneHostGesture) {
    instance->setParameter(kOutGain, 0.8f);
    frames(3);
    const float reset = 0.5f;  // the output gain's default, 0 dB in the middle of its range
    const int32_t x = centreX();
    const int32_t y = centreY();
    pointer(qel::platform::kMsgMouseMove, 0, x, y);
    pointer(qel::platform::kMsgLButtonDown, qel::platform::kFlagButtonL, x, y);
    pointer(qel::platform::kMsgLButtonUp, 0, x, y);
    g_hostEditCalls.clear();
    pointer(qel::platform::kMsgLButtonDoubleClick, qel::platform::kFlagButtonL, x, y);
    pointer(qel::platform::kMsgLButtonUp, 0, x, y);
    frames(5);
    EXPECT_NEAR(instance->getParameter(kOutGain), reset, 1e-6);
    qel::test::expectOneEditGesture(g_hostEditCalls, kOutGain, reset);
}

// A drag past the knob's edge wraps the hidden pointer round the knob. A mouse's next position
// follows the warp; a tablet's pen does not, and the drag then takes the pen's positions as they
// come: dragged by the same distance, both end at the same value, without the pen's jump.
TEST_F(CorvantisKnobTest, APenThatIgnoresThePointerWarpDragsAsFarAsAMouse) {
    auto* main = at<qel::CWindowRenderer>("ui.main-window.window-renderer");
    ASSERT_NE(main, nullptr);
    const int32_t travel = static_cast<int32_t>(knob->area->clipRect.height) + 24;
    float reached[2] = {0.0f, 0.0f};
    for (const bool pen : {false, true}) {
        SCOPED_TRACE(pen ? "pen" : "mouse");
        instance->setParameter(kOutGain, 0.2f);
        frames(3);
        const int32_t x = centreX();
        int32_t y = centreY();
        pointer(qel::platform::kMsgMouseMove, 0, x, y);
        pointer(qel::platform::kMsgLButtonDown, qel::platform::kFlagButtonL, x, y);
        const int32_t warpsBefore = qel::platform::pointerRecord().warpCount;
        int32_t warps = warpsBefore;
        for (int32_t d = 4; d <= travel; d += 4) {
            const qel::platform::PointerRecord record = qel::platform::pointerRecord();
            if (!pen && record.warpCount != warps) y = record.y - static_cast<int32_t>(main->actualY);  // the mouse is where it was put
            warps = record.warpCount;
            y -= 4;
            pointer(qel::platform::kMsgMouseMove, qel::platform::kFlagButtonL, x, y);
            frames(1);
        }
        pointer(qel::platform::kMsgLButtonUp, 0, x, y);
        frames(5);
        EXPECT_GT(warps, warpsBefore) << "the drag left the knob and the pointer was wrapped";
        reached[pen ? 1 : 0] = instance->getParameter(kOutGain);
    }
    EXPECT_GT(reached[0], 0.2f + 0.05f);
    EXPECT_LT(reached[0], 1.0f);
    EXPECT_NEAR(reached[1], reached[0], 0.01f);
}

// The undo history view of the main window: undo is enabled by a knob gesture, its click goes
// back to the history start (undo disabled, redo enabled) and redo returns the dragged value.
TEST_F(CorvantisKnobTest, HistoryViewUndoesAndRedoesTheKnobGesture) {
    auto button = [this](const char* name) {
        return dynamic_cast<qel::CView*>(editor->uiRoot()->findObject(qel::CString(name)));
    };
    qel::CView* undo = button("ui.main-window.top-bar.history.button-undo");
    qel::CView* redo = button("ui.main-window.top-bar.history.button-redo");
    ASSERT_NE(undo, nullptr);
    ASSERT_NE(redo, nullptr);
    auto disabled = [&] { return std::pair{undo->getAttrInt("is-disabled"), redo->getAttrInt("is-disabled")}; };
    EXPECT_EQ(disabled(), std::pair(1, 1));

    const float before = instance->getParameter(kOutGain);
    dragUp(40);
    const float after = instance->getParameter(kOutGain);
    ASSERT_GT(after, before + 0.01f);
    EXPECT_EQ(disabled(), std::pair(0, 1));

    click(undo);
    EXPECT_NEAR(instance->getParameter(kOutGain), before, 1e-6);
    EXPECT_NEAR(knob->value, before, 1e-6);
    EXPECT_EQ(disabled(), std::pair(1, 0));

    click(redo);
    EXPECT_NEAR(instance->getParameter(kOutGain), after, 1e-6);
    EXPECT_EQ(disabled(), std::pair(0, 1));
}

// A knob made at run time from the template "ui:knob" binds what its holder names.
TEST_F(CorvantisKnobTest, TemplateMakesABoundKnobWithLabelsAndReadOut) {
    auto* main = editor->uiRoot()->findObject(qel::CString("ui.main-window"));
    ASSERT_NE(main, nullptr);
    qel::CAttributeMap attributes;
    attributes.getOrInsertCStr("placement").setText(qel::CString("overlay"));
    attributes.getOrInsertCStr("bridge").setText(qel::CString("ui.ingain-bridge"));
    attributes.getOrInsertCStr("element").setText(qel::CString("0"));
    qel::CObject* made = nullptr;
    qel::CError* err = main->createChild(made, qel::CString("ui:knob"), qel::CString("in-gain"), true, &attributes);
    if (made != nullptr) made->pendingAttributes = nullptr;
    ASSERT_EQ(err, nullptr);
    frames(3);
    auto* k = dynamic_cast<qel::CKnob*>(made->findObject(qel::CString(".knob-base")));
    ASSERT_NE(k, nullptr);
    ASSERT_NE(k->uiParam, nullptr);
    EXPECT_FALSE(k->isDisabledInTree());
    EXPECT_NEAR(k->value, instance->getParameter(2), 1e-6);  // host parameter 2: the input gain
    EXPECT_EQ(k->knobLabels.get()->labels.count(), 7);
    auto* readout = dynamic_cast<qel::CView*>(made->findObject(qel::CString(".readout")));
    ASSERT_NE(readout, nullptr);
    EXPECT_FALSE(readout->getAttrString("title").isEmpty());
    EXPECT_FALSE(readout->getAttrString("title") == "?");
}

TEST_F(CorvantisKnobTest, HostChangeMovesTheKnobAtTheNextFrame) {
    instance->setParameter(kOutGain, 0.25f);
    frames(1);
    EXPECT_NEAR(knob->value, 0.25, 1e-6);
}

// Three frames of the film strip with the scale labels shown: the 120 x 120 pixels of the labels'
// backdrop round the knob, side by side.
TEST_F(CorvantisKnobTest, KnobWithLabelsAtZeroHalfAndOneMatchesTheGoldenImage) {
    qel::CKnobLabels* labels = knob->knobLabels.get();
    ASSERT_NE(labels, nullptr);
    EXPECT_EQ(labels->labels.count(), 7);
    ASSERT_EQ(labels->setState(qel::CString("show"), true), nullptr);
    // The ring's picture: the gain knobs' tight backdrop, 96 x 96.
    constexpr int32_t kSide = 96;
    qel::CLinearBitmap strip;
    ASSERT_EQ(strip.resize(3 * kSide, kSide), nullptr);
    const float values[] = {0.0f, 0.5f, 1.0f};
    for (int i = 0; i < 3; ++i) {
        instance->setParameter(kOutGain, values[i]);
        frames(3);
        ASSERT_NEAR(knob->value, values[i], 1e-6);
        qel::CLinearBitmap frame;
        qel::test::cropView(frame, window, labels);
        ASSERT_EQ(frame.width, kSide);
        ASSERT_EQ(frame.height, kSide);
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x)
                for (int32_t c = 0; c < 4; ++c) strip.pixel(kSide * i + x, y)[c] = frame.pixel(x, y)[c];
    }
    qel::test::expectGolden(strip, "knob-values", 3);
}

// The scale labels fade in over the "show" state's 0.2 s when the pointer enters the knob and
// out over the labels' own 0.5 s when it leaves: frames 34 ms apart show the ring part-drawn
// in between, each a little more (less) than the one before. Measured on the ring's pixels
// outside the knob's face.
TEST_F(CorvantisKnobTest, ScaleLabelsFadeInOverTheShowStateAndOutOverTheirOwnDuration) {
    qel::CKnobLabels* labels = knob->knobLabels.get();
    ASSERT_NE(labels, nullptr);
    const qel::CLayoutRect face = knob->area->totalRect;
    const qel::CLayoutRect ring = labels->area->totalRect;
    qel::CLinearBitmap hidden;
    qel::test::cropView(hidden, window, labels);
    // How far the ring's pixels are from the hidden ring.
    auto distance = [&] {
        qel::CLinearBitmap frame;
        qel::test::cropView(frame, window, labels);
        int64_t sum = 0;
        for (int32_t y = 0; y < frame.height; ++y) {
            for (int32_t x = 0; x < frame.width; ++x) {
                const double wx = ring.x + x, wy = ring.y + y;
                if (wx >= face.x && wx < face.x + face.width && wy >= face.y && wy < face.y + face.height) continue;
                for (int32_t c = 0; c < 3; ++c) sum += std::abs(frame.pixel(x, y)[c] - hidden.pixel(x, y)[c]);
            }
        }
        return static_cast<double>(sum);
    };
    // The distances of n frames, from the frame after the pointer's move on.
    auto series = [&](int32_t x, int32_t y, int n) {
        pointer(qel::platform::kMsgMouseMove, 0, x, y);
        std::vector<double> d;
        for (int i = 0; i < n; ++i) {
            frames(1);
            d.push_back(distance());
        }
        return d;
    };
    const std::vector<double> in = series(centreX(), centreY(), 12);
    const double shown = in.back();
    ASSERT_GT(shown, 1000.0) << "the labels show once the fade has ended";
    const std::vector<double> out = series(2, 2, 24);
    EXPECT_EQ(out.back(), 0.0) << "the labels are gone once the fade has ended";
    // Frames part-way, and the frame at which the fade has ended.
    auto between = [&](const std::vector<double>& d) {
        int n = 0;
        for (double v : d) n += v > 0.05 * shown && v < 0.95 * shown ? 1 : 0;
        return n;
    };
    EXPECT_GE(between(in), 3) << "0.2 s are six frames";
    EXPECT_GE(between(out), 9) << "0.5 s are fourteen frames";
    for (size_t i = 1; i < in.size(); ++i) EXPECT_GE(in[i], in[i - 1]) << "fade-in frame " << i;
    for (size_t i = 1; i < out.size(); ++i) EXPECT_LE(out[i], out[i - 1]) << "fade-out frame " << i;
    EXPECT_GT(out[9], 0.05 * shown) << "still visible 0.34 s after the pointer left";
}

// The knob and its read-out (the "out-gain" view) at the three UI scales. The module reads its
// scale at start-up, as a host's run with another stored "ui-scale" gives it.
TEST_F(CorvantisKnobTest, KnobAndReadOutAtThreeScalesMatchTheGoldenImages) {
    close();
    for (const auto& [scale, name] : {std::pair{0.8, "knob-readout-0.8"}, std::pair{1.0, "knob-readout-1.0"},
                                      std::pair{1.25, "knob-readout-1.25"}}) {
        SCOPED_TRACE(name);
        qel::test::stopModule();
        qel::test::ScopedUiScale setting;
        std::string error;
        ASSERT_TRUE(setting.apply(scale, error)) << error;
        qel::g_localData.resetForTesting();  // the store reads its folders and items again
        qel::test::startModule(qel::kWrapperTrees);
        open();
        instance->setParameter(kOutGain, 0.75f);
        frames(3);
        auto* view = dynamic_cast<qel::CView*>(editor->uiRoot()->findObject(qel::CString("ui.main-window.right-column.gains.out.out-gain")));
        ASSERT_NE(view, nullptr);
        const qel::CLayoutRect r = view->area->totalRect;
        EXPECT_NEAR(r.width, 56.0 * scale, 0.5);
        EXPECT_NEAR(knob->innerRadiusPx, 18.9 * r.width / 70.0, 1e-9);
        qel::CLinearBitmap out;
        crop(out, "ui.main-window.right-column.gains.out.out-gain");
        qel::test::expectGolden(out, name, 3);
        close();
        qel::test::stopModule();
    }
    qel::g_localData.resetForTesting();
    qel::test::startModule(qel::kWrapperTrees);
}

}  // namespace
}  // namespace corvantisknobtest
