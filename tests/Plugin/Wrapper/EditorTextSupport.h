// Test support for the text views of the plug-in's editor opened in-process: a host callback,
// texts as std::string, an editable text field placed in the main window, and typing into it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Plugin/VST/AudioEffectX.h"
#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CObject.h"
#include "Sources/UI/Text/CTextView.h"
#include "Sources/UI/Text/CTextWrapper.h"
#include "Sources/UI/Views/CViewArea.h"

namespace qel::test {

// The host answers only its version.
inline intptr_t editorHostCallback(vst::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == static_cast<int32_t>(vst::HostOpcode::Version) ? 2400 : 0;
}

inline std::string text(const CString& s) {
    std::string out;
    for (int32_t i = 0; i < s.length(); ++i) out.push_back(static_cast<char>(s.charAt(i)));
    return out;
}

// An editable text field "name", 200 x 20 at (300, 200) of the main window "ui.main-window",
// focusable, in the base font, with the extra attributes; laid out at once. Null (and a failure)
// when it cannot be made.
template <size_t N>
CTextView* addTextField(CObject* uiRoot, const char* name, const std::pair<const char*, const char*> (&extra)[N]) {
    CObject* main = uiRoot->findObject(CString("ui.main-window"));
    if (main == nullptr) return nullptr;
    CAttributeMap attrs;
    const std::pair<const char*, const char*> base[] = {
        {"placement", "overlay"}, {"outer-border", "L300 T200"}, {"width", "200"}, {"height", "20"},
        {"is-focusable", "true"}, {"text-alignment", "left"}, {"font-name", "shared::font.base"},
        {"text-color", "Text"}, {"z-index", "1000"}};
    for (const auto& [k, v] : base) attrs.getOrInsertCStr(k).setFromText(v);
    for (const auto& [k, v] : extra) attrs.getOrInsertCStr(k).setFromText(v);
    CTextView* field = nullptr;
    if (CError* err = main->createChild(field, CString("ui:textview"), CString(name), false, nullptr, &attrs)) {
        ADD_FAILURE() << text(err->entry(0));
        CError::destroy(err);
        return nullptr;
    }
    if (auto* view = dynamic_cast<CView*>(main)) {
        if (CError* err = view->area->update()) CError::destroy(err);
    }
    return field;
}

// Types the text into an edit box's read-out (its selected text gives way) and commits it with
// Enter, as key presses the window routes to the box.
inline void typeAndEnter(CTextView* box, const std::string& typed) {
    std::vector<int32_t> codes(typed.begin(), typed.end());
    codes.push_back(CTextWrapper::kKeyEnter);
    for (int32_t code : codes) {
        CAttributeMap k;
        k.getOrInsertCStr("keycode").setInt(code);
        CError* err = box->runEventParams(CString("key-press"), &k);
        EXPECT_EQ(err, nullptr);
        CError::destroy(err);
    }
}

}  // namespace qel::test
