// Fixture of the editor tests that need the product's editor tree: the module started once per
// suite with the product's trees, then per test a plug-in instance whose editor is open in a
// headless host window, over temporary application-data folders.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Platform/Headless/HeadlessScreen.h"
#include "Plugin/Wrapper/CAudioWrapperVST.h"
#include "Plugin/Wrapper/CAudioWrapperVSTEditor.h"
#include "Sources/Core/CApplicationData.h"
#include "Sources/Core/CString.h"
#include "kWrapperTrees.h"
#include "tests/Plugin/Wrapper/ModuleStartup.h"
#include "tests/Support/TempAppDataFolders.h"

namespace qel::test {

inline std::string narrowText(const CString& s) {
    std::string out;
    for (int32_t i = 0; i < s.length(); ++i) out.push_back(static_cast<char>(s.charAt(i)));
    return out;
}

class HeadlessEditorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { startModule(kWrapperTrees); }
    static void TearDownTestSuite() { stopModule(); }

    void SetUp() override {
        instance = CAudioWrapperVST::create(&hostCallback);
        ASSERT_NE(instance, nullptr);
        editor = static_cast<CAudioWrapperVSTEditor*>(instance->getEditor());
        CAudioWrapperVSTEditor::allowHeadlessWindows(true);
        const uint64_t host = platform::headless::createHostWindow(platform::Rect{0, 0, 844, 610});
        ASSERT_TRUE(editor->open(reinterpret_cast<void*>(host)));
        window = editor->uiRoot()->findObject(CString("ui.main-window"));
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        if (editor != nullptr) editor->close();
        CAudioWrapperVSTEditor::allowHeadlessWindows(false);
        if (instance != nullptr) instance->dispatcher(static_cast<int32_t>(vst::Opcode::Close), 0, 0, nullptr, 0.0f);
    }

    // Closes the instance, restarts the module (which reads the stored UI scale again) and opens
    // a new instance with its editor (the subclass's SetUp and TearDown run).
    void reopenModule() {
        TearDown();
        stopModule();
        g_localData.resetForTesting();
        startModule(kWrapperTrees);
        SetUp();
    }

    // A host of VST 2.4 that answers nothing else.
    static intptr_t hostCallback(vst::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
        return opcode == static_cast<int32_t>(vst::HostOpcode::Version) ? 2400 : 0;
    }

    TempAppDataFolders appData;
    CAudioWrapperVST* instance = nullptr;
    CAudioWrapperVSTEditor* editor = nullptr;
    CObject* window = nullptr;  // "ui.main-window"
};

}  // namespace qel::test
