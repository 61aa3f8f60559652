// Preset management in the product's editor: the preset manager windows of the description
// over the instance's registries, preset and bank files saved and loaded through the window
// (the host's parameters come back), a damaged bank refused, a user bank seen by a second
// instance, and the confirmation window running its event on the manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Headless/HeadlessScreen.h"
#include "Platform/NativeWindow.h"
#include "Platform/Platform.h"
#include "Sources/Audio/Params/CAudioPresetBank.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CFramework.h"
#include "Sources/UI/Presets/CDynListPresets.h"
#include "Sources/UI/Presets/CPresetFile.h"
#include "Sources/UI/Presets/CPresetManager.h"
#include "Sources/UI/Presets/CQuickPresetSelector.h"
#include "Sources/UI/Presets/CStoredPresetList.h"
#include "Sources/Core/CTimer.h"
#include "Sources/UI/Text/CTextView.h"
#include "Sources/UI/Windows/CWindowRenderer.h"
#include "Sources/UI/Text/CTextWrapper.h"
#include "tests/Plugin/Wrapper/EditorTextSupport.h"
#include "tests/Plugin/Wrapper/HeadlessEditorFixture.h"
#include "tests/Support/ScopedEnv.h"
#include "kPresetResources.h"
#include "tests/Support/SineBlocks.h"

namespace editorpresetstest {
namespace {

using qel::CString;
using qel::test::narrowText;

class EditorPresetsTest : public qel::test::HeadlessEditorTest {
protected:
    // The module's trees and skin with its preset data (factory bank, shipped stored lists).
    static void SetUpTestSuite() {
        static const std::vector<qel::CResourceEntry> table =
            qel::joinResourceTables({qel::kWrapperTrees, qel::kPresetResources});
        qel::test::startModule(table.data());
    }
    static void settle() {
        for (int i = 0; i < 20 && qel::platform::pump() > 0; ++i) {
        }
    }
    // A window of the description made as the popup opener makes it, under the main window.
    qel::CObject* open(qel::CObject* parent, const char* tag, const char* name,
                       std::vector<std::pair<const char*, const char*>> attrs = {}) {
        qel::CAttributeMap map;
        for (const auto& [k, v] : attrs) map.getOrInsertCStr(k).setFromText(CString(v));
        qel::CObject* made = nullptr;
        qel::CError* err = parent->createChild(made, CString(tag), CString(name), true, &map);
        EXPECT_EQ(err, nullptr) << (err != nullptr ? narrowText(err->entry(0)) : std::string());
        qel::CError::destroy(err);
        settle();
        return made;
    }
    static std::vector<std::string> rows(qel::CTextView* list) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < list->wrapper->paragraphCount(); ++i) out.push_back(narrowText(list->wrapper->getParagraph(i).text));
        return out;
    }
    static void run(qel::CObject* o, const char* event, std::vector<std::pair<const char*, std::string>> params = {}) {
        qel::CAttributeMap p;
        for (const auto& [k, v] : params) p.getOrInsertCStr(k).setFromText(CString(v.c_str()));
        qel::CError* err = o->runEventParams(CString(event), &p);
        EXPECT_EQ(err, nullptr) << event << ": " << (err != nullptr ? narrowText(err->entry(0)) : std::string());
        qel::CError::destroy(err);
        settle();
    }
    static void select(qel::CPresetManager* m, qel::CTextView* list, int32_t row) {
        list->wrapper->selectParagraph(row);
        run(m, "preset-update");
    }
    std::vector<float> hostParameters() const {
        std::vector<float> values;
        for (int32_t i = 0; i < instance->getAeffect()->numParams; ++i) values.push_back(instance->getParameter(i));
        return values;
    }
    // A window of the description opened in its own native window, as a button's popup request
    // opens it (here from the status line); its root, or null.
    qel::CObject* openWindow(const char* tag) {
        auto* opener = dynamic_cast<qel::CView*>(window->findObject(CString(".status-bar")));
        if (opener == nullptr) return nullptr;
        qel::CAttributeMap p;
        p.getOrInsertCStr("popup-tag").setFromText(CString(tag));
        p.getOrInsertCStr("is-popup-toggle-always-create").setBool(true);
        qel::CError* err = opener->runEventParams(CString("popup-toggle"), &p);
        EXPECT_EQ(err, nullptr);
        qel::CError::destroy(err);
        for (int i = 0; i < 5; ++i) {
            editor->idle();
            settle();
        }
        qel::CObject* renderer = opener->popupWindowName.isEmpty() ? nullptr : editor->uiRoot()->findObject(opener->popupWindowName);
        return renderer != nullptr ? renderer->parent : nullptr;
    }
    // A left click at (x, y) of a window, through its native events; the pointer is there on
    // the screen too (where the window finds the view under it).
    void press(qel::CWindowRenderer* renderer, int32_t x, int32_t y) {
        qel::platform::Rect at;
        ASSERT_EQ(qel::platform::getWindowRect(renderer->window, at), 0);
        for (const auto& [msg, flags] : {std::pair<uint32_t, uint64_t>{qel::platform::kMsgMouseMove, 0},
                                         {qel::platform::kMsgLButtonDown, qel::platform::kFlagButtonL},
                                         {qel::platform::kMsgLButtonUp, 0}}) {
            qel::platform::headless::setPointerPosition(at.left + x, at.top + y);
            qel::platform::headless::inject(renderer->window, msg, flags, qel::platform::packPoint(x, y));
            qel::platform::pump();
        }
        settle();
    }
    // A left click in the middle of a view of a window, through the window's native events.
    void click(qel::CObject* root, const char* path) {
        auto* renderer = dynamic_cast<qel::CWindowRenderer*>(root->findObject(CString(".window-renderer")));
        auto* view = dynamic_cast<qel::CView*>(root->findObject(CString(path)));
        ASSERT_NE(renderer, nullptr);
        ASSERT_NE(view, nullptr) << path;
        const int32_t x = static_cast<int32_t>(view->area->totalRect.x + view->area->totalRect.width / 2);
        const int32_t y = static_cast<int32_t>(view->area->totalRect.y + view->area->totalRect.height / 2);
        press(renderer, x, y);
    }
    // A left click on a row of a list, through its window's native events.
    void clickRow(qel::CObject* root, qel::CTextView* list, int32_t row) {
        auto* renderer = dynamic_cast<qel::CWindowRenderer*>(root->findObject(CString(".window-renderer")));
        ASSERT_NE(renderer, nullptr);
        ASSERT_LT(row, list->wrapper->paragraphCount());
        const qel::CTextParagraph& p = list->wrapper->getParagraph(row);
        const int32_t x = static_cast<int32_t>(list->area->totalRect.x + 40.0);
        const int32_t y = static_cast<int32_t>(list->area->totalRect.y + p.y + 6.0);
        press(renderer, x, y);
    }
    // Two single clicks on a row (the first selects it, the second is a click on the selected
    // row), then the pump until the click-to-edit delay has passed; the row's edit box, or null
    // when none opens.
    qel::CTextView* renameByClicks(qel::CObject* root, qel::CTextView* list, int32_t row) {
        clickRow(root, list, row);
        clickRow(root, list, row);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (list->editboxTimer != nullptr && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            qel::platform::pump();
        }
        settle();
        return editBoxOf(list);
    }
    // The list's inline edit box as its next layout pass makes it (a window other than the main
    // one lays out on its own render timer), or null when none opens.
    qel::CTextView* editBoxOf(qel::CTextView* list) {
        if (list->isEditboxPending) {
            list->isEditboxPending = false;
            qel::CError* err = list->createEditBox();
            EXPECT_EQ(err, nullptr) << (err != nullptr ? narrowText(err->entry(0)) : std::string());
            qel::CError::destroy(err);
        }
        settle();
        if (list->editboxName.isEmpty()) return nullptr;
        return dynamic_cast<qel::CTextView*>(
            editor->uiRoot()->findObject(CString((narrowText(list->editboxName) + ".readout").c_str())));
    }
    // Types the name into the box (its selected text gives way) and commits it with Enter.
    void typeAndEnter(qel::CTextView* box, const std::string& typed) {
        qel::test::typeAndEnter(box, typed);
        for (int i = 0; i < 5; ++i) {
            editor->idle();
            settle();
        }
    }
    std::string folder() const { return appData.path() + "/files/"; }
    // The output of the first output channel for 64 blocks of a 1 kHz sine after a restart of
    // the processing (suspend, resume): the last block.
    std::vector<double> lastBlock() {
        instance->dispatcher(static_cast<int32_t>(vst::Opcode::MainsChanged), 0, 0, nullptr, 0.0f);
        instance->dispatcher(static_cast<int32_t>(vst::Opcode::SetSampleRate), 0, 0, nullptr, 48000.0f);
        instance->dispatcher(static_cast<int32_t>(vst::Opcode::SetBlockSize), 0, 256, nullptr, 0.0f);
        instance->dispatcher(static_cast<int32_t>(vst::Opcode::MainsChanged), 0, 1, nullptr, 0.0f);
        qel::test::SineBlocks blocks(*instance, 256, 48000.0);
        for (int block = 0; block < 64; ++block) {
            blocks.fillAll(block * 256, 1000.0, 0.5);
            blocks.process(*instance);
        }
        return std::vector<double>(blocks.output(0), blocks.output(0) + 256);
    }
};

TEST_F(EditorPresetsTest, TheThreeManagerWindowsOpenOverTheirRegistries) {
    const struct {
        const char* tag;
        const char* title;
        bool banks;
    } windows[] = {{"ui:win-preset-manager", "Preset Manager - Tavrelo Corvantis", true},
                   {"ui:win-preset-manager-routing", "Routing Presets", false},
                   {"ui:presets", "Spectrum Mode Presets", false}};
    int n = 0;
    for (const auto& w : windows) {
        SCOPED_TRACE(w.tag);
        // The name built by append: MinGW's g++ sees an overlapping copy in "m" + std::to_string(n)
        // (a -Wrestrict false positive on the temporary's insert at 0).
        std::string name = "m";
        name += std::to_string(n++);
        auto* m = dynamic_cast<qel::CPresetManager*>(open(window, w.tag, name.c_str()));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(narrowText(m->getAttrString("title")), w.title);
        EXPECT_EQ(m->bankList != nullptr, w.banks);
        ASSERT_NE(m->presetList, nullptr);
        EXPECT_NE(m->registryListenerId, 0u);
        EXPECT_NE(m->presetAdd, nullptr);
        EXPECT_NE(m->presetActivate, nullptr);
        if (w.banks) {
            EXPECT_EQ(rows(m->bankList), (std::vector<std::string>{"Session Bank", "Factory ROM"}));
            EXPECT_EQ(narrowText(m->registryId), "k482");
            EXPECT_GT(m->sessionNames.count(), 0);
            EXPECT_EQ(static_cast<int32_t>(rows(m->presetList).size()), m->sessionNames.count());
            EXPECT_GT(m->factoryNames.count(), 0);
        }
    }
    // The routing window lists the nine shipped routing presets.
    auto* routing = dynamic_cast<qel::CPresetManager*>(window->findObject(CString(".m1")));
    ASSERT_NE(routing, nullptr);
    EXPECT_EQ(rows(routing->presetList).size(), 9u);
    auto* quick = dynamic_cast<qel::CQuickPresetSelector*>(window->findObject(CString(".group-row.spectrum.spectrum-presets")));
    ASSERT_NE(quick, nullptr);
    EXPECT_EQ(quick->sharedNames.count(), 6);
}

// A new bank opens its name's edit box at once; a second click on a selected bank or preset
// opens it after the click-to-edit delay (the list asks the manager first); Enter stores the
// typed name. Every list of the three windows: the banks and presets of the main manager, the
// routing and spectrum presets.
TEST_F(EditorPresetsTest, EveryManagerListRenamesItsClickedRow) {
    auto* m = dynamic_cast<qel::CPresetManager*>(openWindow("ui:win-preset-manager"));
    ASSERT_NE(m, nullptr);
    click(m, ".c.banks.buttons.add");
    qel::CTextView* box = editBoxOf(m->bankList);
    ASSERT_NE(box, nullptr);
    typeAndEnter(box, "Drums");
    ASSERT_EQ(m->userBanks.size(), 1u);
    EXPECT_EQ(narrowText(m->userBanks[0]->name), "Drums");
    EXPECT_EQ(rows(m->bankList)[2], "Drums");

    // The new bank, clicked twice, takes a new name.
    box = renameByClicks(m, m->bankList, 2);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(narrowText(box->wrapper->getParagraph(0).text), "Drums");
    typeAndEnter(box, "Keys");
    EXPECT_EQ(narrowText(m->userBanks[0]->name), "Keys");
    EXPECT_EQ(rows(m->bankList)[2], "Keys");

    // A session program renamed in the window is the host's program name; the factory bank's
    // names stay as they are.
    clickRow(m, m->bankList, 0);
    box = renameByClicks(m, m->presetList, 1);
    ASSERT_NE(box, nullptr);
    typeAndEnter(box, "Lead");
    char name[64] = {0};
    instance->dispatcher(static_cast<int32_t>(vst::Opcode::GetProgramNameIndexed), 1, 0, name, 0.0f);
    EXPECT_EQ(std::string(name), "Lead");
    clickRow(m, m->bankList, 1);
    EXPECT_EQ(renameByClicks(m, m->presetList, 1), nullptr);

    // A spectrum preset a user saved before.
    qel::CStoredPresetList::Banks saved;
    saved.push_back(std::make_unique<qel::CAudioPresetBank>());
    saved[0]->addPreset()->name = CString("QLSP:Mine");
    ASSERT_EQ(qel::CStoredPresetList::write(CString("spectrum-presets-user"), false, saved, nullptr), nullptr);
    for (const char* tag : {"ui:win-preset-manager-routing", "ui:presets"}) {
        SCOPED_TRACE(tag);
        auto* single = dynamic_cast<qel::CPresetManager*>(open(window, tag, tag + 3));
        ASSERT_NE(single, nullptr);

        ASSERT_FALSE(single->userBanks.empty());
        ASSERT_GT(single->userBanks[0]->presetCount(), 0);
        box = renameByClicks(single, single->presetList, 0);
        ASSERT_NE(box, nullptr);
        typeAndEnter(box, "Renamed");
        const std::string stored = narrowText(single->userBanks[0]->preset(0)->name);
        EXPECT_EQ(stored.substr(stored.find(':') + 1), "Renamed") << stored;
        EXPECT_EQ(rows(single->presetList)[0], "Renamed");
    }
}

// A click on the selected row waits half a second before it opens the row's edit box, so that
// a double click (which activates the program) comes first: the list's click-to-edit timer
// ticks after 0.5 s, and 0.2 s after the click no box is open yet.
TEST_F(EditorPresetsTest, AClickOnTheSelectedRowWaitsHalfASecondBeforeItEdits) {
    auto* m = dynamic_cast<qel::CPresetManager*>(openWindow("ui:win-preset-manager"));
    ASSERT_NE(m, nullptr);
    clickRow(m, m->presetList, 1);
    clickRow(m, m->presetList, 1);
    auto* timer = dynamic_cast<qel::CTimer*>(m->presetList->editboxTimer);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->periodMs(), 500u);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        qel::platform::pump();
    }
    EXPECT_NE(m->presetList->editboxTimer, nullptr) << "the delay ran out early";
    EXPECT_EQ(editBoxOf(m->presetList), nullptr);
}

// The preset "+" is off while the session or the factory bank is selected (a new preset goes
// into a user bank): a click adds nothing, and its hint in the window's status line says why.
// With a user bank selected it adds the plug-in's state there.
TEST_F(EditorPresetsTest, PresetAddSaysWhyItTakesAUserBank) {
    auto* m = dynamic_cast<qel::CPresetManager*>(openWindow("ui:win-preset-manager"));
    ASSERT_NE(m, nullptr);
    qel::CView* add = m->presetAdd;
    auto* status = m->findObject(CString(".window-status"));
    ASSERT_NE(add, nullptr);
    ASSERT_NE(status, nullptr);
    for (int32_t bank : {0, 1}) {
        SCOPED_TRACE(bank);
        clickRow(m, m->bankList, bank);
        EXPECT_TRUE(add->isDisabledInTree());
        click(m, ".c.presets.buttons.add");
        EXPECT_TRUE(m->userBanks.empty());
        const std::string hint = narrowText(status->getAttrString("title"));
        EXPECT_NE(hint.find("new preset"), std::string::npos) << hint;
        EXPECT_NE(hint.find("add or select a user bank first"), std::string::npos) << hint;
    }
    click(m, ".c.banks.buttons.add");
    qel::CTextView* box = editBoxOf(m->bankList);
    ASSERT_NE(box, nullptr);
    typeAndEnter(box, "Mine");
    EXPECT_FALSE(add->isDisabledInTree());
    click(m, ".c.presets.buttons.add");
    ASSERT_EQ(m->userBanks.size(), 1u);
    EXPECT_EQ(m->userBanks[0]->presetCount(), 1);
}

// The on-screen keyboard that a name's edit box opens leaves the box in sight: a new bank's and
// a new preset's name in the preset manager, a spectrum preset's in its window; below the box
// where the screen has room, above it where the window stands low on the screen.
TEST_F(EditorPresetsTest, TheKeyboardLeavesTheBoxBeingNamedInSight) {
    // The box's read-out, its keyboard once open, and whether the two overlap on the screen.
    const auto keyboardCovers = [&](qel::CObject* root, qel::CTextView* list, bool& opened) {
        opened = false;
        qel::CTextView* box = editBoxOf(list);
        if (box == nullptr) return false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        qel::CWindowRenderer* keyboard = nullptr;
        while (keyboard == nullptr && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            qel::platform::pump();
            qel::CObject* made = box->popupWindowName.isEmpty() ? nullptr : editor->uiRoot()->findObject(box->popupWindowName);
            keyboard = dynamic_cast<qel::CWindowRenderer*>(made);
            if (keyboard != nullptr && keyboard->window == 0) keyboard = nullptr;
        }
        settle();
        auto* renderer = dynamic_cast<qel::CWindowRenderer*>(root->findObject(CString(".window-renderer")));
        qel::platform::Rect window, keys;
        if (keyboard == nullptr || renderer == nullptr || qel::platform::getWindowRect(renderer->window, window) != 0 ||
            qel::platform::getWindowRect(keyboard->window, keys) != 0) {
            return false;
        }
        const qel::CLayoutRect r = box->area->totalRect;
        // A box of no size is in nobody's sight.
        opened = r.width >= 40.0 && r.height >= 10.0;
        const double left = window.left + r.x, top = window.top + r.y;
        const bool covers = keys.left < left + r.width && keys.right > left && keys.top < top + r.height && keys.bottom > top;
        typeAndEnter(box, "Named");
        return covers;
    };
    auto* m = dynamic_cast<qel::CPresetManager*>(openWindow("ui:win-preset-manager"));
    ASSERT_NE(m, nullptr);
    auto* renderer = dynamic_cast<qel::CWindowRenderer*>(m->findObject(CString(".window-renderer")));
    ASSERT_NE(renderer, nullptr);
    qel::platform::Rect at;
    ASSERT_EQ(qel::platform::getWindowRect(renderer->window, at), 0);
    bool opened = false;
    for (int32_t low : {0, 1}) {
        SCOPED_TRACE(low);
        if (low == 1) {
            // The window's bottom at the work area's (the screen's last 40 pixels are the task bar).
            const int32_t height = at.bottom - at.top;
            qel::platform::headless::moveWindowFromOutside(renderer->window, {at.left, 1040 - height, at.right, 1040});
            settle();
        }
        click(m, ".c.banks.buttons.add");
        EXPECT_FALSE(keyboardCovers(m, m->bankList, opened)) << "the keyboard covers the new bank's name";
        EXPECT_TRUE(opened) << "no keyboard, or a box of no size";
        click(m, ".c.presets.buttons.add");
        EXPECT_FALSE(keyboardCovers(m, m->presetList, opened)) << "the keyboard covers the new preset's name";
        EXPECT_TRUE(opened);
    }
    auto* spectrum = dynamic_cast<qel::CPresetManager*>(open(window, "ui:presets", "spectrum-presets"));
    ASSERT_NE(spectrum, nullptr);
    click(spectrum, ".c.presets.buttons.add");
    EXPECT_FALSE(keyboardCovers(spectrum, spectrum->presetList, opened)) << "the keyboard covers the spectrum preset's name";
    EXPECT_TRUE(opened);
}

TEST_F(EditorPresetsTest, PresetAndBankFilesRoundTripThroughTheWindow) {
    std::filesystem::create_directories(folder());
    auto* m = dynamic_cast<qel::CPresetManager*>(open(window, "ui:win-preset-manager", "manager"));
    ASSERT_NE(m, nullptr);
    select(m, m->bankList, 0);
    select(m, m->presetList, m->currentProgram);
    const std::vector<float> before = hostParameters();
    const std::vector<double> sound = lastBlock();
    run(m, "perform-preset-save", {{"path", folder()}, {"filename", "state.cpf"}});
    run(m, "perform-bank-save", {{"path", folder()}, {"filename", "session.cbf"}});
    ASSERT_TRUE(std::filesystem::exists(folder() + "state.cpf"));
    ASSERT_TRUE(std::filesystem::exists(folder() + "session.cbf"));
    EXPECT_TRUE(m->pendingRequests.empty());

    // Every host parameter but the bypass (0), which no preset carries.
    char name[64] = {0};
    instance->getParameterName(0, name);
    ASSERT_EQ(std::string(name), "Bypass");
    for (int32_t i = 1; i < instance->getAeffect()->numParams; ++i) instance->setParameter(i, before[i] < 0.5f ? 0.9f : 0.1f);
    settle();
    EXPECT_NE(lastBlock(), sound);
    ASSERT_NE(hostParameters(), before);
    run(m, "perform-preset-load", {{"path", folder()}, {"filename", "state.cpf"}});
    // While the instance runs, changes reach the audio side with its next blocks.
    const std::vector<double> again = lastBlock();
    const std::vector<float> after = hostParameters();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) EXPECT_NEAR(after[i], before[i], 1e-6) << i;
    double peak = 0.0;
    for (size_t i = 0; i < sound.size(); ++i) {
        EXPECT_NEAR(again[i], sound[i], 1e-9) << i;
        peak = std::max(peak, std::fabs(sound[i]));
    }
    EXPECT_GT(peak, 0.1);

    // The bank becomes a user bank below the selection, stored for every instance.
    run(m, "perform-bank-load", {{"path", folder()}, {"filename", "session.cbf"}});
    ASSERT_EQ(m->userBanks.size(), 1u);
    EXPECT_EQ(m->userBanks[0]->presetCount(), m->sessionNames.count());
    EXPECT_EQ(rows(m->bankList).size(), 3u);

    ::CAudioWrapperVST* second = ::CAudioWrapperVST::create(&hostCallback);
    ASSERT_NE(second, nullptr);
    auto* secondEditor = static_cast<::CAudioWrapperVSTEditor*>(second->getEditor());
    const uint64_t host = qel::platform::headless::createHostWindow(qel::platform::Rect{0, 0, 844, 610});
    ASSERT_TRUE(secondEditor->open(reinterpret_cast<void*>(host)));
    qel::CObject* secondWindow = secondEditor->uiRoot()->findObject(CString("ui.main-window"));
    auto* other = dynamic_cast<qel::CPresetManager*>(open(secondWindow, "ui:win-preset-manager", "manager2"));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(rows(other->bankList), rows(m->bankList));
    // A change in one window reaches the other without reopening it.
    run(m, "bank-add");
    EXPECT_EQ(rows(other->bankList).size(), 4u);
    secondEditor->close();
    second->dispatcher(static_cast<int32_t>(vst::Opcode::Close), 0, 0, nullptr, 0.0f);
}

TEST_F(EditorPresetsTest, ADamagedBankIsRefusedAndTheConfirmationRunsItsEvent) {
    std::filesystem::create_directories(folder());
    std::ofstream(folder() + "damaged.cbf") << "not a bank";
    auto* m = dynamic_cast<qel::CPresetManager*>(open(window, "ui:win-preset-manager", "manager"));
    ASSERT_NE(m, nullptr);
    const std::vector<float> before = hostParameters();
    run(m, "perform-bank-load", {{"path", folder()}, {"filename", "damaged.cbf"}});
    EXPECT_TRUE(m->userBanks.empty());
    EXPECT_EQ(hostParameters(), before);

    qel::CObject* confirm = open(window, "ui:win-confirmation", "confirm",
                                 {{"confirm-event", "bank-add"}, {"owner-window", "ui.main-window.manager"},
                                  {"title", "Add?"}, {"title-message", "Add a bank?"}, {"title-confirm", "[B]Add[/B]"}});
    ASSERT_NE(confirm, nullptr);
    qel::CObject* button = confirm->findObject(CString(".buttons.confirm"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(narrowText(button->getAttrString("title")), "[B]Add[/B]");
    auto* view = dynamic_cast<qel::CView*>(button);
    ASSERT_NE(view, nullptr);
    qel::CError* err = view->runCommand(CString("mouse-release"), nullptr);
    EXPECT_EQ(err, nullptr) << (err != nullptr ? narrowText(err->entry(0)) : std::string());
    qel::CError::destroy(err);
    settle();
    EXPECT_EQ(m->userBanks.size(), 1u);
    EXPECT_EQ(narrowText(m->userBanks[0]->name), "Bank");

    qel::CObject* message = open(window, "ui:win-message", "message",
                                 {{"title", "Bank file load"}, {"title-message", "Unsupported file or file read error."}});
    ASSERT_NE(message, nullptr);
    auto* text = dynamic_cast<qel::CTextView*>(message->findObject(CString(".message")));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(narrowText(text->getAttrString("title")), "Unsupported file or file read error.");
}

// A second failure while the first message is open is not lost: the first message stays until
// it is closed, then the second opens; a third waits behind the second.
TEST_F(EditorPresetsTest, MessagesThatArriveWhileOneIsOpenWaitTheirTurn) {
    std::filesystem::create_directories(folder());
    std::ofstream(folder() + "damaged.cbf") << "not a bank";
    auto* m = dynamic_cast<qel::CPresetManager*>(open(window, "ui:win-preset-manager", "manager"));
    ASSERT_NE(m, nullptr);
    const auto shownMessage = [&]() -> qel::CObject* {
        for (int i = 0; i < 5; ++i) {
            editor->idle();
            settle();
        }
        qel::CObject* renderer = m->popupWindowName.isEmpty() ? nullptr : editor->uiRoot()->findObject(m->popupWindowName);
        return renderer != nullptr ? renderer->parent : nullptr;
    };
    for (int i = 0; i < 3; ++i) run(m, "perform-bank-load", {{"path", folder()}, {"filename", "damaged.cbf"}});
    std::vector<std::string> seen;
    for (int turn = 0; turn < 3; ++turn) {
        qel::CObject* message = shownMessage();
        ASSERT_NE(message, nullptr) << "message " << turn + 1 << " was not shown";
        EXPECT_EQ(narrowText(message->getAttrString("title")), "Bank file load");
        EXPECT_EQ(std::find(seen.begin(), seen.end(), narrowText(message->fullName)), seen.end());
        seen.push_back(narrowText(message->fullName));
        // One message at a time: the next waits while this one is open.
        EXPECT_EQ(shownMessage(), message);
        click(message, ".buttons.close");
    }
    EXPECT_EQ(shownMessage(), nullptr);
}

// A bank saved into a folder that is not there: the message window names the chosen file and
// says why in words.
TEST_F(EditorPresetsTest, AFailedSaveNamesTheChosenFileInItsMessage) {
    auto* m = dynamic_cast<qel::CPresetManager*>(open(window, "ui:win-preset-manager", "manager"));
    ASSERT_NE(m, nullptr);
    select(m, m->bankList, 0);
    run(m, "perform-bank-save", {{"path", folder() + "missing/"}, {"filename", "Mine.cbf"}});
    ASSERT_FALSE(m->popupWindowName.isEmpty());
    qel::CObject* renderer = editor->uiRoot()->findObject(m->popupWindowName);
    ASSERT_NE(renderer, nullptr);
    ASSERT_NE(renderer->parent, nullptr);
    EXPECT_EQ(narrowText(renderer->parent->getAttrString("title")), "Bank file save");
    auto* text = dynamic_cast<qel::CTextView*>(renderer->parent->findObject(CString(".message")));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(narrowText(text->getAttrString("title")),
              "The file '" + folder() + "missing/Mine.cbf' could not be saved: No such file or directory.");
}

// The spectrum mode presets a user keeps: a list saved earlier shows in the main window's quick
// selector when the editor opens, and one added in "Spectrum Mode Presets" joins it at once.
TEST_F(EditorPresetsTest, UserSpectrumPresetsShowInTheQuickSelector) {
    editor->close();
    {
        qel::CStoredPresetList::Banks banks;
        banks.push_back(std::make_unique<qel::CAudioPresetBank>());
        banks[0]->addPreset()->name = CString("spectrum:Saved Earlier");
        qel::CError* err = qel::CStoredPresetList::write(CString("spectrum-presets-user"), false, banks, nullptr);
        ASSERT_EQ(err, nullptr) << narrowText(err->entry(0));
    }
    const uint64_t host = qel::platform::headless::createHostWindow(qel::platform::Rect{0, 0, 844, 610});
    ASSERT_TRUE(editor->open(reinterpret_cast<void*>(host)));
    window = editor->uiRoot()->findObject(CString("ui.main-window"));
    ASSERT_NE(window, nullptr);
    settle();
    auto* quick = dynamic_cast<qel::CQuickPresetSelector*>(window->findObject(CString(".group-row.spectrum.spectrum-presets")));
    ASSERT_NE(quick, nullptr);
    auto shown = [quick] {
        qel::CStringArray items;
        quick->getItems(0, items);
        std::vector<std::string> out;
        for (int32_t i = 0; i < items.count(); ++i) out.push_back(narrowText(items[i]));
        return out;
    };
    ASSERT_EQ(quick->sharedNames.count(), 6);
    std::vector<std::string> items = shown();
    ASSERT_EQ(items.size(), 8u);
    EXPECT_EQ(items[6], qel::CQuickPresetSelector::kSeparator);
    EXPECT_EQ(items[7], "Saved Earlier");

    auto* m = dynamic_cast<qel::CPresetManager*>(open(window, "ui:presets", "spectrum"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(rows(m->presetList), (std::vector<std::string>{"Saved Earlier"}));
    run(m, "preset-add");
    for (int i = 0; i < 5; ++i) {
        editor->idle();
        settle();
    }
    ASSERT_EQ(rows(m->presetList).size(), 2u);
    items = shown();
    ASSERT_EQ(items.size(), 9u);
    EXPECT_EQ(items[8], rows(m->presetList)[1]);
}

TEST_F(EditorPresetsTest, ThePresetMenuActivatesTheChosenProgram) {
    auto* list = dynamic_cast<qel::CDynListPresets*>(window->findObject(CString(".top-bar.presets.quick-preset-list.dynlist-presets")));
    ASSERT_NE(list, nullptr);
    settle();
    qel::CStringArray items;
    list->fetchItems(0, items);
    ASSERT_EQ(items.count(), 2);
    EXPECT_EQ(narrowText(items[0]), "Session Bank");
    EXPECT_EQ(narrowText(items[1]), "Factory ROM");
    list->fetchItems(1, items);
    ASSERT_GT(items.count(), 2);
    // The popup's choice of the third session program, as the popup list reports it.
    auto* button = dynamic_cast<qel::CView*>(window->findObject(CString(".top-bar.presets.quick-preset-list")));
    ASSERT_NE(button, nullptr);
    run(button, "popup-result", {{"list-id", "1"}, {"index", "2"}, {"text", narrowText(items[2])}});
    for (int i = 0; i < 5; ++i) {
        editor->idle();
        settle();
    }
    EXPECT_EQ(instance->dispatcher(static_cast<int32_t>(vst::Opcode::GetProgram), 0, 0, nullptr, 0.0f), 2);
}

// A factory program chosen in the "..." menu or activated in the preset manager is the host's
// program of the same number, with the factory name; every one of the 17 is reachable.
TEST_F(EditorPresetsTest, AChosenFactoryProgramIsTheHostsProgramOfItsNumber) {
    const int32_t programs = instance->getAeffect()->numPrograms;
    ASSERT_EQ(programs, 17);
    auto* button = dynamic_cast<qel::CView*>(window->findObject(CString(".top-bar.presets.quick-preset-list")));
    ASSERT_NE(button, nullptr);
    auto* m = dynamic_cast<qel::CPresetManager*>(open(window, "ui:win-preset-manager", "manager"));
    ASSERT_NE(m, nullptr);
    auto current = [this] {
        for (int i = 0; i < 5; ++i) {
            editor->idle();
            settle();
        }
        char name[64] = {0};
        instance->dispatcher(static_cast<int32_t>(vst::Opcode::GetProgramName), 0, 0, name, 0.0f);
        return std::make_pair(
            static_cast<int32_t>(instance->dispatcher(static_cast<int32_t>(vst::Opcode::GetProgram), 0, 0, nullptr, 0.0f)),
            std::string(name));
    };
    select(m, m->bankList, 1);
    const std::vector<std::string> factory = rows(m->presetList);
    ASSERT_EQ(static_cast<int32_t>(factory.size()), programs);
    EXPECT_EQ(factory[16], "Warm Mix Bus");
    for (int32_t index : {16, 3, 0}) {
        SCOPED_TRACE(index);
        run(button, "popup-result", {{"list-id", "2"}, {"index", std::to_string(index)}, {"text", factory[static_cast<size_t>(index)]}});
        EXPECT_EQ(current(), std::make_pair(index, factory[static_cast<size_t>(index)]));
    }
    for (int32_t index : {7, 16}) {
        SCOPED_TRACE(index);
        select(m, m->bankList, 1);
        select(m, m->presetList, index);
        run(m, "preset-activate");
        EXPECT_EQ(current(), std::make_pair(index, factory[static_cast<size_t>(index)]));
    }
    // The host's choice and the session bank's rows say the same.
    instance->dispatcher(static_cast<int32_t>(vst::Opcode::SetProgram), 0, 5, nullptr, 0.0f);
    EXPECT_EQ(current().first, 5);
    select(m, m->bankList, 0);
    EXPECT_EQ(m->currentProgram, 5);
}

// The top bar's program display shows the host's current program (number and name) after every
// program change, the host's included; its arrows make the neighbouring program the host's
// current one, wrapping at both ends.
TEST_F(EditorPresetsTest, TheTopBarShowsTheCurrentProgramAndItsArrowsStep) {
    auto* program = window->findObject(CString(".top-bar.program"));
    ASSERT_NE(program, nullptr);
    auto host = [this](vst::Opcode opcode, intptr_t value = 0, void* ptr = nullptr) {
        return static_cast<int32_t>(instance->dispatcher(static_cast<int32_t>(opcode), 0, value, ptr, 0.0f));
    };
    auto expectShown = [&](int32_t index) {
        for (int i = 0; i < 5; ++i) {
            editor->idle();
            settle();
        }
        char name[64] = {0};
        host(vst::Opcode::GetProgramName, 0, name);
        EXPECT_EQ(host(vst::Opcode::GetProgram), index);
        EXPECT_EQ(qel::test::narrowText(program->getAttrString("program-number")), std::to_string(index + 1));
        // The host's name is cut to its 24 characters; the display shows the whole one.
        const std::string whole = qel::test::narrowText(program->getAttrString("program-name"));
        EXPECT_EQ(whole.substr(0, std::string(name).size()), std::string(name));
        EXPECT_FALSE(std::string(name).empty());
        auto* shown = window->findObject(CString(".top-bar.program.display.name"));
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(qel::test::narrowText(shown->getAttrString("title")), whole);
    };
    expectShown(0);
    for (int32_t index : {5, 16, 2}) {
        SCOPED_TRACE(index);
        host(vst::Opcode::SetProgram, index);
        expectShown(index);
    }
    run(program, "previous-program");
    expectShown(1);
    host(vst::Opcode::SetProgram, 16);
    run(program, "next-program");
    expectShown(0);
    run(program, "previous-program");
    expectShown(16);
}

// The "..." menu's factory list holds more programs than it shows at once: it shows its scroll
// bar, scrolls with the wheel and the keys, and its last program is chosen by a click.
TEST_F(EditorPresetsTest, TheProgramMenuScrollsToEveryFactoryProgram) {
    auto* button = dynamic_cast<qel::CView*>(window->findObject(CString(".top-bar.presets.quick-preset-list")));
    ASSERT_NE(button, nullptr);
    auto listOf = [this](qel::CView* opener) -> qel::CTextView* {
        for (int i = 0; i < 5; ++i) {
            editor->idle();
            settle();
        }
        if (opener->popupWindowName.isEmpty()) return nullptr;
        qel::CObject* renderer = editor->uiRoot()->findObject(opener->popupWindowName);
        if (renderer == nullptr || renderer->parent == nullptr) return nullptr;
        return dynamic_cast<qel::CTextView*>(renderer->parent->findObject(CString(".list")));
    };
    auto send = [](qel::CView* view, const char* event, std::vector<std::pair<const char*, double>> values) {
        qel::CAttributeMap m;
        for (const auto& [k, v] : values) m.getOrInsertCStr(k).setReal(v);
        qel::CError* err = view->runEventParams(CString(event), &m);
        EXPECT_EQ(err, nullptr) << event;
        qel::CError::destroy(err);
    };
    // A click on a paragraph of a list that is not scrolled.
    auto click = [&](qel::CTextView* list, int32_t row) {
        const double y = list->wrapper->getParagraph(row).y + 3.0;
        send(list, "mouse-move", {{"x", 12.0}, {"y", y}});
        send(list, "mouse-press", {{"x", 12.0}, {"y", y}});
        send(list, "mouse-release", {{"x", 12.0}, {"y", y}});
    };
    send(button, "mouse-press", {{"x", 5.0}, {"y", 5.0}});
    qel::CTextView* banks = listOf(button);
    ASSERT_NE(banks, nullptr);
    ASSERT_EQ(banks->wrapper->paragraphCount(), 2);
    click(banks, 1);
    qel::CTextView* programs = listOf(banks);
    ASSERT_NE(programs, nullptr);
    ASSERT_EQ(programs->wrapper->paragraphCount(), 17);
    const double ratio = programs->getAttrDouble("ratio-y");
    ASSERT_LT(ratio, 1.0);
    auto* bar = dynamic_cast<qel::CView*>(programs->findObject(CString(".scroller-v")));
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->getAttrBool("is-hidden"));
    EXPECT_TRUE(dynamic_cast<qel::CView*>(banks->findObject(CString(".scroller-v")))->getAttrBool("is-hidden"));

    EXPECT_EQ(programs->getAttrDouble("offset-y"), 0.0);
    send(programs, "mouse-wheel", {{"x", 12.0}, {"y", 12.0}, {"delta", -1.0}});
    editor->idle();
    EXPECT_GT(programs->getAttrDouble("offset-y"), 0.0);
    for (const auto& [key, offset] : std::vector<std::pair<int32_t, double>>{
             {qel::CTextWrapper::kKeyHome, 0.0}, {qel::CTextWrapper::kKeyEnd, 1.0 - ratio}}) {
        qel::CAttributeMap k;
        k.getOrInsertCStr("keycode").setInt(key);
        qel::CError* err = programs->runEventParams(CString("key-press"), &k);
        EXPECT_EQ(err, nullptr);
        qel::CError::destroy(err);
        editor->idle();
        EXPECT_NEAR(programs->getAttrDouble("offset-y"), offset, 1e-4) << key;
    }
    // Scrolled to the end, the last program is the bottom line of the list.
    const double bottom = programs->area->totalRect.height - 8.0;
    send(programs, "mouse-move", {{"x", 12.0}, {"y", bottom}});
    send(programs, "mouse-press", {{"x", 12.0}, {"y", bottom}});
    send(programs, "mouse-release", {{"x", 12.0}, {"y", bottom}});
    for (int i = 0; i < 5; ++i) {
        editor->idle();
        settle();
    }
    EXPECT_EQ(instance->dispatcher(static_cast<int32_t>(vst::Opcode::GetProgram), 0, 0, nullptr, 0.0f), 16);
    char name[64] = {0};
    instance->dispatcher(static_cast<int32_t>(vst::Opcode::GetProgramName), 0, 0, name, 0.0f);
    EXPECT_EQ(std::string(name), "Warm Mix Bus");
}

// Not on Windows: the stand-in chooser is a shell script in place of the Linux desktop's program.
#if !defined(_WIN32)
TEST_F(EditorPresetsTest, BankSaveRunsThroughTheDesktopChooser) {
    // A stand-in for the desktop chooser on PATH that answers with a chosen file.
    std::filesystem::create_directories(folder() + "bin");
    const std::string chosen = folder() + "From Chooser.cbf";
    {
        std::ofstream script(folder() + "bin/zenity");
        script << "#!/bin/sh\necho '" << chosen << "'\n";
    }
    std::filesystem::permissions(folder() + "bin/zenity", std::filesystem::perms::owner_all);
    qel::test::ScopedEnv path("PATH", (folder() + "bin").c_str());

    auto* m = dynamic_cast<qel::CPresetManager*>(open(window, "ui:win-preset-manager", "manager"));
    ASSERT_NE(m, nullptr);
    run(m, "bank-add");
    select(m, m->bankList, 2);
    run(m, "bank-save");
    for (int i = 0; i < 200 && !std::filesystem::exists(chosen); ++i) {
        settle();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        qel::platform::pump();
    }
    ASSERT_TRUE(std::filesystem::exists(chosen));
    qel::CAudioPresetBank bank;
    qel::CError* err = qel::CPresetFile::loadBank(CString(chosen.c_str()), CString("k482"), bank);
    EXPECT_EQ(err, nullptr);
    qel::CError::destroy(err);
    EXPECT_EQ(narrowText(bank.name), "Bank");
}
#endif

}  // namespace

TEST_F(EditorPresetsTest, TheRoutingWindowOffersTheRoutingPresetsAndTheirManager) {
    qel::CObject* routing = open(window, "ui:win-channel-routing", "routing");
    ASSERT_NE(routing, nullptr);
    // The menu: the shipped routing presets, checked against this configuration (mid-side
    // allowed, no side-chain).
    auto* list = dynamic_cast<qel::CDynListPresets*>(routing->findObject(CString(".content.presets.quick-preset-list.dynlist-presets")));
    ASSERT_NE(list, nullptr);
    settle();
    qel::CStringArray items;
    list->fetchItems(0, items);
    std::vector<std::string> titles;
    for (int32_t i = 0; i < items.count(); ++i) titles.push_back(narrowText(items[i]));
    EXPECT_EQ(titles, (std::vector<std::string>{"Default Stereo", "2.1 Stereo", "5.1 Surround", "Dual Mono", "Mid-Side Stereo",
                                                "Mono To Stereo", "(n/a) Stereo Side-Chain", "(n/a) Mono Side-Chain",
                                                "Force Mono"}));
    for (int32_t i = 0; i < items.count(); ++i) EXPECT_EQ(list->findOrLoadItem(0, i), i == 6 || i == 7) << i;

    // "Routing Presets" opens the routing preset manager.
    auto* button = dynamic_cast<qel::CView*>(routing->findObject(CString(".content.presets.routing-presets")));
    ASSERT_NE(button, nullptr);
    run(button, "mouse-release");
    ASSERT_FALSE(button->popupWindowName.isEmpty());
    qel::CObject* renderer = editor->uiRoot()->findObject(button->popupWindowName);
    ASSERT_NE(renderer, nullptr);
    auto* manager = dynamic_cast<qel::CPresetManager*>(renderer->parent);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(narrowText(manager->getAttrString("title")), "Routing Presets");
    EXPECT_EQ(rows(manager->presetList).size(), 9u);
}
}  // namespace editorpresetstest
