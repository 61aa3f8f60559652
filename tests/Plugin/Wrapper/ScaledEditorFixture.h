// Test support: the product's editor through the module at the UI scale of the test's parameter
// (stored before the module starts, as at a host's run after the user chose it), with the
// preset content, and the windows of its description opened as their buttons open them.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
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

    // Opens a window template as a view's popup request does (with the request parameters of
    // WindowTemplates.h, `other` added); its renderer once shown.
    CWindowRenderer* openWindow(const char* tag, const std::vector<RequestParam>& other = {}) {
        auto* opener = at<CView>("ui.main-window.status-bar");
        if (opener == nullptr) return nullptr;
        requestWindow(opener, tag, other);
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

    // A pointer message at (x, y) of the window, the screen's pointer there too; a wheel
    // message carries the screen position, the others the window's.
    void pointerAt(CWindowRenderer* renderer, uint32_t msg, uint64_t flags, double x, double y) {
        const auto sx = static_cast<int32_t>(std::lround(renderer->actualX + x));
        const auto sy = static_cast<int32_t>(std::lround(renderer->actualY + y));
        platform::headless::setPointerPosition(sx, sy);
        const auto px = static_cast<int32_t>(std::lround(x));
        const auto py = static_cast<int32_t>(std::lround(y));
        const bool screen = msg == platform::kMsgMouseWheel;
        platform::headless::inject(renderer->window, msg, flags, screen ? platform::packPoint(sx, sy) : platform::packPoint(px, py));
        platform::pump();
    }

    ScopedUiScale scaleSetting;
};

// The suites' names of the three scales.
inline std::string scaleName(const ::testing::TestParamInfo<double>& info) {
    return info.param == 0.8 ? std::string("Scale080") : info.param == 1.0 ? std::string("Scale100") : std::string("Scale125");
}

}  // namespace qel::test
