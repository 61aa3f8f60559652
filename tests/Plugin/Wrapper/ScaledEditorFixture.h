// Test support: the product's editor through the module at the UI scale of the test's parameter
// (stored before the module starts, as at a host's run after the user chose it), with the
// preset content, and the windows of its description opened as their buttons open them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sources/Core/CApplicationData.h"
#include "Sources/Core/CResourceReader.h"
#include "kPresetResources.h"
#include "tests/Plugin/Wrapper/ModuleEditorFixture.h"
#include "tests/Plugin/Wrapper/WindowTemplates.h"
#include "tests/Support/ScopedUiScale.h"

namespace qel::test {

class ScaledEditorTest : public ModuleEditorTest, public ::testing::WithParamInterface<double> {
protected:
    static const CResourceEntry* resources() {
        static const std::vector<CResourceEntry> table = joinResourceTables({kWrapperTrees, kPresetResources});
        return table.data();
    }
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(scaleSetting.apply(GetParam(), error)) << error;
        g_localData.resetForTesting();
        startModule(resources());
        open();
    }
    void TearDown() override {
        close();
        stopModule();
        g_localData.resetForTesting();
    }

    // Opens a window template as a view's popup request does; its renderer once shown.
    CWindowRenderer* openWindow(const char* tag) {
        auto* opener = at<CView>("ui.main-window.status-bar");
        if (opener == nullptr) return nullptr;
        requestWindow(opener, tag);
        for (int i = 0; i < 40; ++i) {
            frames(1);
            if (opener->popupWindowName.isEmpty()) continue;
            auto* renderer = dynamic_cast<CWindowRenderer*>(editor->uiRoot()->findObject(opener->popupWindowName));
            if (renderer != nullptr && renderer->isContentShown) {
                frames(4);
                return renderer;
            }
        }
        return nullptr;
    }

    ScopedUiScale scaleSetting;
};

// The suites' names of the three scales.
inline std::string scaleName(const ::testing::TestParamInfo<double>& info) {
    return info.param == 0.8 ? std::string("Scale080") : info.param == 1.0 ? std::string("Scale100") : std::string("Scale125");
}

}  // namespace qel::test
