// Test support: every window template of the editor's description besides the main window, and
// the request parameters that their openers in the description give them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Sources/Core/CAttributeMap.h"
#include "Sources/UI/Views/CView.h"

namespace qel::test {

// The window templates; the popup list opens without a list to show ("<no items>") unless its
// request gives one.
inline const char* const kWindowTags[] = {
    "ui:win-settings",          "ui:win-global-settings",       "ui:win-channel-routing",
    "ui:win-channel-label-setup", "ui:win-group-name-setup",    "ui:label-copy-paste",
    "ui:win-error-message",     "ui:win-message",               "ui:win-confirmation",
    "ui:win-whatsnew",          "ui:spectrum-editor",           "ui:window-app-popup-list",
    "ui:win-preset-manager",    "ui:win-preset-manager-routing", "ui:presets",
    "ui:virtual-keyboard",      "ui:virtual-keyboard-digital",  "ui:virtual-keyboard-freq"};

// Parameters that the openers of some windows give, as their buttons in the description give
// them: the popup list shows the preset menu of the main window's "..." button (without a list
// it has no size and is never shown), the confirmation asks about the preset manager's "Set as
// Default", the message window tells that no file chooser is installed.
struct RequestParam {
    const char* tag;
    const char* name;
    const char* value;
};
inline const RequestParam kRequestParams[] = {
    {"ui:window-app-popup-list", "popup-text-source", "ui.main-window.top-bar.presets.quick-preset-list.dynlist-presets"},
    {"ui:window-app-popup-list", "popup-inner-border", "LR6"},
    {"ui:window-app-popup-list", "popup-max-item-count", "16"},
    {"ui:window-app-popup-list", "popup-dynamic-list-parent-id", "-1"},
    {"ui:window-app-popup-list", "popup-dynamic-list-parent-item", "0"},
    {"ui:window-app-popup-list", "selected-item", "-1"},
    {"ui:win-message", "title", "File dialog"},
    {"ui:win-message", "title-message", "No file chooser is installed (zenity or kdialog); Debian's package zenity provides one."},
    {"ui:win-message", "is-text-wrapped", "false"},
    {"ui:win-confirmation", "title", "Set as Default?"},
    {"ui:win-confirmation", "title-message", "Use this preset as default preset?"},
    {"ui:win-confirmation", "title-confirm", "[B]Set as Default[/B]"},
    {"ui:win-confirmation", "title-close", "Cancel"},
};

// Asks the opener for the window of the template as a view's popup request does, with the
// request parameters above; `other` adds to them or replaces them.
inline void requestWindow(CView* opener, const char* tag, const std::vector<RequestParam>& other = {}) {
    CAttributeMap p;
    p.getOrInsertCStr("popup-tag").setFromText(tag);
    p.getOrInsertCStr("is-popup-toggle-always-create").setBool(true);
    for (const RequestParam& r : kRequestParams) {
        if (std::strcmp(tag, r.tag) == 0) p.getOrInsertCStr(r.name).setFromText(r.value);
    }
    for (const RequestParam& r : other) p.getOrInsertCStr(r.name).setFromText(r.value);
    EXPECT_EQ(opener->runEventParams(CString("popup-toggle"), &p), nullptr);
}

}  // namespace qel::test
