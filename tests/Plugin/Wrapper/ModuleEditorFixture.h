// Test support: the product's editor in-process on the headless screen, through the module:
// the module started per test (so that a test can restart it, as at a host's next run, to see
// what it stored), a plug-in instance whose editor is open in a headless host window, the UI
// clock the test's own, over temporary application-data folders. Pointer input goes to the
// editor's window as the platform's messages; frames are the host's idle calls.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "Platform/Headless/HeadlessScreen.h"
#include "Platform/NativeWindow.h"
#include "Platform/Platform.h"
#include "Plugin/Wrapper/CAudioWrapperVST.h"
#include "Plugin/Wrapper/CAudioWrapperVSTEditor.h"
#include "Sources/Core/CApplicationData.h"
#include "Sources/Core/CObject.h"
#include "Sources/Graphics/CLinearBitmap.h"
#include "Sources/UI/Views/CView.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Windows/CWindowRenderer.h"
#include "kWrapperTrees.h"
#include "tests/Plugin/Wrapper/ModuleStartup.h"
#include "tests/Plugin/Wrapper/SavedHostState.h"
#include "tests/Plugin/Wrapper/WindowCrop.h"
#include "tests/Support/TempAppDataFolders.h"

namespace qel::test {

class ModuleEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        startModule(kWrapperTrees);
        open();
    }
    void TearDown() override {
        close();
        stopModule();
    }

    // The host's calls on a new instance before its editor opens; by default the sample rate.
    virtual void prepareInstance() {
        instance->dispatcher(static_cast<int32_t>(vst::Opcode::SetSampleRate), 0, 0, nullptr, 48000.0f);
    }
    // Called after every open of the editor (also reopenEditor), with its first frames drawn.
    virtual void onEditorOpen() {}

    void open() {
        platform::setClock([] { return nowMs; });
        platform::headless::resetScreen();
        CAudioWrapperVSTEditor::allowHeadlessWindows(true);
        instance = CAudioWrapperVST::create(host);
        ASSERT_NE(instance, nullptr);
        prepareInstance();
        editor = static_cast<CAudioWrapperVSTEditor*>(instance->getEditor());
        openEditor();
    }
    void close() {
        if (editor != nullptr) editor->close();
        if (instance != nullptr) instance->dispatcher(static_cast<int32_t>(vst::Opcode::Close), 0, 0, nullptr, 0.0f);
        editor = nullptr;
        instance = nullptr;
        CAudioWrapperVSTEditor::allowHeadlessWindows(false);
        platform::setClock({});
    }
    // The editor closed and opened again on the same instance.
    void reopenEditor() {
        editor->close();
        openEditor();
    }
    // The state a host saves, given to a fresh instance with its editor open (this one closed),
    // then ten frames.
    void reopenWithSavedState() {
        ASSERT_NO_FATAL_FAILURE(reopenWithStateOf(instance, [this] {
            close();
            open();
        }));
        frames(10);
    }
    // The editor and the module closed and started again, as at a host's next run.
    void restart() {
        close();
        stopModule();
        g_localData.resetForTesting();  // the store reads its folder and items again
        startModule(kWrapperTrees);
        open();
    }

    template <class T>
    T* at(const std::string& path) {
        return dynamic_cast<T*>(editor->uiRoot()->findObject(CString(path.c_str())));
    }
    // n frames, each 34 ms after the one before.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            nowMs += 34;
            editor->idle();
            platform::pump();
        }
    }
    // A pointer message to the main window, or to another window of the editor.
    void pointer(uint32_t msg, uint64_t flags, int32_t x, int32_t y) { pointer(window, msg, flags, x, y); }
    void pointer(platform::WindowHandle target, uint32_t msg, uint64_t flags, int32_t x, int32_t y) {
        platform::headless::setPointerPosition(x, y);
        platform::headless::inject(target, msg, flags, platform::packPoint(x, y));
        platform::pump();
    }
    // A left click in the middle of the view, in the window that shows it, then three frames.
    void click(CObject* object) {
        auto* view = dynamic_cast<CView*>(object);
        ASSERT_NE(view, nullptr);
        CWindowRenderer* renderer = view->getWindowRenderer();
        ASSERT_NE(renderer, nullptr);
        const CLayoutRect r = view->area->totalRect;
        clickAt(renderer->window, static_cast<int32_t>(r.x + r.width / 2), static_cast<int32_t>(r.y + r.height / 2));
    }
    // A left click at (x, y) of a window of the editor, then three frames.
    void clickAt(platform::WindowHandle target, int32_t x, int32_t y) {
        pointer(target, platform::kMsgMouseMove, 0, x, y);
        pointer(target, platform::kMsgLButtonDown, platform::kFlagButtonL, x, y);
        pointer(target, platform::kMsgLButtonUp, 0, x, y);
        frames(3);
    }
    // The view's pixels as a bitmap.
    void crop(CLinearBitmap& out, const std::string& path) { cropView(out, window, at<CView>(path)); }

    // A host of VST 2.4 that answers nothing else.
    static intptr_t hostCallback(vst::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
        return static_cast<vst::HostOpcode>(opcode) == vst::HostOpcode::Version ? 2400 : 0;
    }

    // The UI clock of every test in the binary: it only moves forward.
    static inline uint64_t nowMs = 2000000;

    // The host the instances are made with; a subclass may set its own in its constructor.
    vst::HostCallback host = &hostCallback;

    TempAppDataFolders appData;
    CAudioWrapperVST* instance = nullptr;
    CAudioWrapperVSTEditor* editor = nullptr;
    platform::WindowHandle window{};

private:
    void openEditor() {
        const uint64_t parent = platform::headless::createHostWindow(platform::Rect{0, 0, 1100, 800});
        ASSERT_TRUE(editor->open(reinterpret_cast<void*>(parent)));
        auto* renderer = at<CWindowRenderer>("ui.main-window.window-renderer");
        ASSERT_NE(renderer, nullptr);
        window = renderer->window;
        frames(10);
        onEditorOpen();
    }
};

}  // namespace qel::test
