// Texts fit the views that show them: the editor rendered through the module at the three UI
// scales, each text's ink (the pixels that change when the text view is made transparent)
// measured against its view and the views around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Headless/HeadlessScreen.h"
#include "Sources/Audio/Params/CAudioPresetBank.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/Graphics/CLinearBitmap.h"
#include "Sources/UI/Controls/CKnobLabels.h"
#include "Sources/UI/Controls/CSelectorGroup.h"
#include "Sources/UI/Lists/CURLOpener.h"
#include "Sources/UI/Params/CParamBridge.h"
#include "Sources/UI/Presets/CPresetManager.h"
#include "Sources/UI/Presets/CStoredPresetList.h"
#include "Plugin/VST/VstAbi.h"
#include "Sources/Audio/Interface/CParamInterfaceClient.h"
#include "Sources/UI/Text/CTextView.h"
#include "Sources/UI/Text/CTextViewAutoScroll.h"
#include "Sources/UI/Text/TextViewCut.h"
#include "Sources/UI/Windows/CWindowResizer.h"
#include "Sources/UI/Views/CViewArea.h"
#include "tests/Plugin/Wrapper/HeadlessEditorFixture.h"
#include "tests/Plugin/Wrapper/ScaledEditorFixture.h"
#include "tests/Skin/GoldenImage.h"
#include "tests/Skin/InkMarks.h"

namespace qel::test {
namespace textfittest {
namespace {

// A text's ink: the window pixels that change when its view is made transparent, and their
// bounding box (inclusive; empty when nothing was drawn).
struct Ink {
    int32_t left = 0, top = 0, right = -1, bottom = -1;
    int32_t width = 0;
    std::vector<bool> mask;  // window pixels, row by row
    bool empty() const { return right < left; }
    bool at(int32_t x, int32_t y) const { return mask[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
    bool endsInThreeStops() const {
        return qel::test::endsInThreeStops(left, right + 1, top, bottom + 1, [this](int x, int y) { return at(x, y); });
    }
};

class TextFit : public ScaledEditorTest {
protected:
    // The ink of the text view: the pixels of its window that change when the attributes are
    // given the values (by default, when the view is made transparent; with its text colours
    // changed, the glyphs without the bands of a list's selected item).
    Ink inkOf(CTextView* text, std::initializer_list<std::pair<const char*, const char*>> changes = {{"opacity", "0"}}) {
        Ink box;
        CWindowRenderer* renderer = text->getWindowRenderer();
        if (renderer == nullptr) return box;
        std::vector<uint32_t> shown, bare;
        int32_t width = 0, height = 0;
        frames(2);
        if (!platform::headless::windowPixels(renderer->window, shown, width, height)) return box;
        std::vector<CString> before;
        for (const auto& [name, value] : changes) {
            before.push_back(text->getAttrString(name));
            EXPECT_EQ(text->setAttribute(CString(name), CString(value), true), nullptr) << name;
        }
        text->invalidate();
        frames(2);
        platform::headless::windowPixels(renderer->window, bare, width, height);
        size_t k = 0;
        for (const auto& change : changes) {
            const CString& old = before[k++];
            const bool isOpacity = std::strcmp(change.first, "opacity") == 0;
            EXPECT_EQ(text->setAttribute(CString(change.first), old.isEmpty() && isOpacity ? CString("1") : old, true), nullptr);
        }
        text->invalidate();
        frames(2);
        box.left = width;
        box.top = height;
        box.width = width;
        box.mask.assign(shown.size(), false);
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                const size_t i = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
                if ((shown[i] & 0xFFFFFF) == (bare[i] & 0xFFFFFF)) continue;
                box.mask[i] = true;
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
        }
        return box;
    }

    // Opens every other window in turn, hands its root and tag to `measure` and closes it again.
    template <typename Measure>
    void forEachWindow(Measure&& measure) {
        for (const char* tag : kWindowTags) {
            CWindowRenderer* renderer = openWindow(tag);
            ASSERT_NE(renderer, nullptr) << tag;
            measure(renderer->parent, std::string(tag));
            ASSERT_EQ(renderer->parent->runEvent(CString("close-window")), nullptr);
            frames(3);
        }
    }

    // A text that reads whole in its view: its ink lies inside the view clear of the right edge
    // and, unless the text starts at the view's left, of the left edge too (a centred text cut
    // on both sides touches both), and ends in no ellipsis.
    void expectWhole(CTextView* text) {
        const CLayoutRect r = text->area->totalRect;
        const int32_t first = static_cast<int32_t>(std::floor(r.x));
        const int32_t last = static_cast<int32_t>(std::ceil(r.x + r.width)) - 1;
        const Ink ink = inkOf(text);
        ASSERT_FALSE(ink.empty());
        if (text->getAttrString("text-alignment") == "left") {
            EXPECT_GE(ink.left, first) << "ink cut at the left edge";
        } else {
            EXPECT_GT(ink.left, first) << "ink cut at the left edge";
        }
        EXPECT_LT(ink.right, last) << "ink cut at the right edge";
        EXPECT_FALSE(ink.endsInThreeStops());
        EXPECT_FALSE(isParagraphCut(*text, 0)) << "drawn cut";
    }
    // A left click at (x, y) of the window, then three frames.
    void clickOver(CWindowRenderer* renderer, double x, double y) {
        pointerAt(renderer, platform::kMsgMouseMove, 0, x, y);
        pointerAt(renderer, platform::kMsgLButtonDown, platform::kFlagButtonL, x, y);
        pointerAt(renderer, platform::kMsgLButtonUp, 0, x, y);
        frames(3);
    }
    // The main window's status line text.
    std::string mainStatus() {
        auto* status = at<CObject>("ui.main-window.status-bar.window-status");
        return status != nullptr ? narrowText(status->getAttrString("title")) : std::string();
    }
    // The rows of a popup list, each checked against its scroll bar (or the list's edge while
    // all rows show and the bar is hidden): the glyphs of every row end left of it, and a row too
    // long for the list ends in an ellipsis. The glyphs are told from the bands of the hovered
    // and selected rows by changing the text colours.
    void expectRowsClearOfTheBar(CTextView* list, int32_t& cutRows) {
        auto* holder = dynamic_cast<CView*>(list->findObject(CString(".scroller-v")));
        ASSERT_NE(holder, nullptr);
        const bool shown = !holder->getAttrBool("is-hidden");
        EXPECT_EQ(shown, list->getAttrDouble("ratio-y") < 1.0) << "a scroll bar only while rows are out of sight";
        const double barLeft = shown ? holder->area->clipRect.x : list->area->clipRect.x + list->area->clipRect.width;
        const Ink ink = inkOf(list, {{"text-color", "Background"}, {"paragraph-select-text-color", "/Background"}});
        ASSERT_FALSE(ink.empty());
        EXPECT_LT(ink.right, barLeft) << "a row runs under the scroll bar";
        const CLayoutRect clip = list->area->clipRect;
        cutRows = 0;
        for (int32_t i = 0; i < list->wrapper->paragraphCount(); ++i) {
            const CTextParagraph& row = list->wrapper->getParagraph(i);
            const auto top = static_cast<int32_t>(std::ceil(std::max(clip.y, list->area->totalRect.y + row.y)));
            const auto bottom = static_cast<int32_t>(std::floor(std::min(clip.y + clip.height, list->area->totalRect.y + row.y + row.height)));
            if (bottom - top < row.height - 1.0) continue;  // not wholly in sight
            SCOPED_TRACE(narrowText(row.text));
            const bool stops = endsInThreeStops(ink.left, static_cast<int32_t>(barLeft), top, bottom,
                                                [&ink](int x, int y) { return ink.at(x, y); });
            EXPECT_EQ(stops, isParagraphCut(*list, i));
            cutRows += stops ? 1 : 0;
        }
    }
};

// Group names on the group row's buttons, which share the row four ways: the short names of
// instruments and buses read whole, clear of both edges of the label ("Drums" read "Dru..."); a
// name as long as the name window takes (16 characters) shows its start at the label's left
// edge and ends in an ellipsis inside the label (centred, it showed a slice from its middle,
// "ums b"). The names are given to the four groups four at a time.
TEST_P(TextFit, LongGroupNamesShowTheirStartOnTheGroupButtons) {
    auto* names = at<CParamBridge>("ui.group-names-bridge");
    auto* row = at<CSelectorGroup>("ui.main-window.group-row.bottom-frame.group-sel-view.group-selector");
    ASSERT_NE(names, nullptr);
    ASSERT_NE(row, nullptr);
    struct Case {
        const char* name;
        bool fits;
    };
    const Case kCases[] = {{"Drums bus", false}, {"Vocals and choir", false}, {"3", true},      {"Wide", true},
                           {"Drums", true},      {"Bass", true},              {"Vocals", true}, {"Keys", true},
                           {"Guitar", true},     {"Piano", true},             {"Synth", true},  {"Brass", true}};
    for (size_t round = 0; round < std::size(kCases); round += 4) {
        for (int32_t g = 0; g < 4; ++g) names->setValueText(0, g, 0, CString(kCases[round + static_cast<size_t>(g)].name));
        frames(5);
        ASSERT_EQ(row->buttons.count(), 4);
        for (int32_t g = 0; g < 4; ++g) {
            const Case& c = kCases[round + static_cast<size_t>(g)];
            SCOPED_TRACE(c.name);
            EXPECT_EQ(narrowText(row->buttons[g]->getAttrString("title")), c.name);
            auto* label = dynamic_cast<CTextView*>(row->buttons[g]->findObject(CString(".label")));
            ASSERT_NE(label, nullptr);
            if (c.fits) {
                expectWhole(label);
                continue;
            }
            const Ink ink = inkOf(label);
            ASSERT_FALSE(ink.empty());
            EXPECT_LE(ink.left - std::floor(label->area->totalRect.x), 2.0 * GetParam()) << "the name's start at the label's left edge";
            EXPECT_TRUE(ink.endsInThreeStops());
        }
    }
}

// The group label beside the group buttons, for a group that no input is routed to (the second
// group by default): "No active channels" reads whole (it was cut after "No active"). Saved with
// QEL_SAVE_PICTURES=<folder>, the window with short group names and the third program, whose
// name is one of the longer factory names, shows the group row and the top bar for a look.
TEST_P(TextFit, TheGroupLabelSaysWholeThatNoChannelIsActive) {
    instance->dispatcher(static_cast<int32_t>(vst::Opcode::SetProgram), 0, 2, nullptr, 0.0f);
    frames(5);
    auto* names = at<CParamBridge>("ui.group-names-bridge");
    auto* row = at<CSelectorGroup>("ui.main-window.group-row.bottom-frame.group-sel-view.group-selector");
    auto* label = at<CTextView>("ui.main-window.group-row.group-label-view.group-label");
    ASSERT_TRUE(names != nullptr && row != nullptr && label != nullptr);
    const char* const kNames[] = {"Drums", "Bass", "Vocals", "Guitar"};
    for (int32_t g = 0; g < 4; ++g) names->setValueText(0, g, 0, CString(kNames[g]));
    frames(5);
    ASSERT_EQ(row->buttons.count(), 4);
    click(row->buttons[1]);
    frames(10);  // the scroll arrows fade out over 0.15 s where the text fits
    ASSERT_EQ(narrowText(label->getAttrString("title")), "No active channels");
    double width = 0.0, height = 0.0;
    label->wrapper->layout(width, height);
    EXPECT_LE(width, label->area->totalRect.width - label->wrapper->borderLeft - label->wrapper->borderRight)
        << "wider than the label: it slides instead of reading whole";
    expectWhole(label);
    if (const char* folder = std::getenv("QEL_SAVE_PICTURES")) {
        CLinearBitmap image;
        crop(image, "ui.main-window");
        const std::string scale = GetParam() == 0.8 ? "0.8" : GetParam() == 1.0 ? "1.0" : "1.25";
        EXPECT_TRUE(writePng(std::string(folder) + "/main-window-" + scale + ".png", image));
    }
}

// The routing window's group row (buttons 35 wide): a group name too long for its button shows
// its start, elided inside the label (centred, it showed a slice of its middle, ")rum"), and
// the status line reads it whole while the pointer is over the button.
TEST_P(TextFit, LongGroupNamesInTheRoutingWindowAreElidedAndReadWholeInTheHint) {
    auto* names = at<CParamBridge>("ui.group-names-bridge");
    ASSERT_NE(names, nullptr);
    names->setValueText(0, 0, 0, CString("Drums bus"));
    frames(3);
    CWindowRenderer* routing = openWindow("ui:win-channel-routing");
    ASSERT_NE(routing, nullptr);
    CObject* array = routing->parent->findObject(CString(".content.groups.array"));
    ASSERT_NE(array, nullptr);
    CView* button = nullptr;
    for (int32_t i = 0; i < array->children.count() && button == nullptr; ++i) {
        button = dynamic_cast<CView*>(array->children[i]->findObject(CString(".button")));
    }
    ASSERT_NE(button, nullptr);
    auto* label = dynamic_cast<CTextView*>(button->findObject(CString(".label")));
    ASSERT_NE(label, nullptr);
    ASSERT_EQ(narrowText(label->wrapper->getParagraph(0).text), "Drums bus");
    const Ink ink = inkOf(label);
    ASSERT_FALSE(ink.empty());
    const CLayoutRect l = label->area->totalRect;
    EXPECT_LE(ink.left - l.x, 4.0 * GetParam()) << "the name's start at the label's left";
    EXPECT_LT(ink.right, l.x + l.width) << "the name runs past the label";

    platform::Rect window;
    ASSERT_EQ(platform::getWindowRect(routing->window, window), 0);
    const CLayoutRect r = button->area->totalRect;
    const int32_t x = static_cast<int32_t>(r.x + r.width / 2), y = static_cast<int32_t>(r.y + r.height / 2);
    platform::headless::setPointerPosition(window.left + x, window.top + y);
    platform::headless::inject(routing->window, platform::kMsgMouseMove, 0, platform::packPoint(x, y));
    frames(3);
    auto* status = routing->parent->findObject(CString(".window-status"));
    ASSERT_NE(status, nullptr);
    const std::string hint = narrowText(status->getAttrString("title"));
    EXPECT_EQ(hint.rfind("Drums bus", 0), 0u) << hint;
}

// The popup window that a view below `root` has open, or null.
CWindowRenderer* openPopupBelow(CObject* root, CObject* ui) {
    std::vector<CObject*> pending{root};
    while (!pending.empty()) {
        CObject* object = pending.back();
        pending.pop_back();
        if (auto* view = dynamic_cast<CView*>(object); view != nullptr && !view->popupWindowName.isEmpty()) {
            return dynamic_cast<CWindowRenderer*>(ui->findObject(view->popupWindowName));
        }
        for (int32_t i = 0; i < object->children.count(); ++i) pending.push_back(object->children[i]);
    }
    return nullptr;
}

// The popup lists of selectors as narrow as their buttons (the dynamics and harmonics modes and a
// band's type): each opens as wide as its longest entry, so that no entry is cut (they were cut
// to stubs that looked alike, "Exp E...", "Exp H...").
TEST_P(TextFit, SelectorPopupsShowTheirEntriesWhole) {
    for (const char* path : {"ui.main-window.right-column.modes.dynamics.value-selector",
                             "ui.main-window.right-column.modes.harmonics.value-selector",
                             "ui.main-window.band-strip.bands.object0.head.type"}) {
        SCOPED_TRACE(path);
        auto* opener = at<CView>(path);
        ASSERT_NE(opener, nullptr);
        click(opener);
        CWindowRenderer* popup = openPopupBelow(opener, editor->uiRoot());
        ASSERT_NE(popup, nullptr) << "the list opened";
        auto* list = dynamic_cast<CTextView*>(popup->parent->findObject(CString(".list")));
        ASSERT_NE(list, nullptr);
        ASSERT_GT(list->wrapper->paragraphCount(), 2);
        for (int32_t i = 0; i < list->wrapper->paragraphCount(); ++i) {
            EXPECT_FALSE(isParagraphCut(*list, i)) << narrowText(list->wrapper->getParagraph(i).text);
        }
        ASSERT_EQ(popup->parent->runEvent(CString("close-window")), nullptr);
        frames(3);
    }
}

// List texts start a few pixels in from the list's edge: the preset manager's bank and preset
// lists, and a popup list whose opener gives it no border of its own (the harmonics selector's).
// The glyphs are told from the bands of the selected item by changing the text colours.
TEST_P(TextFit, ListTextsStartAFewPixelsInFromTheListsEdge) {
    struct Measured {
        std::string what;
        CTextView* list;
    };
    std::vector<Measured> lists;
    CWindowRenderer* manager = openWindow("ui:win-preset-manager");
    ASSERT_NE(manager, nullptr);
    for (const char* path : {".c.banks.frame.list", ".c.presets.frame.list"}) {
        lists.push_back({path, dynamic_cast<CTextView*>(manager->parent->findObject(CString(path)))});
    }
    auto* harmonics = at<CView>("ui.main-window.right-column.modes.harmonics.value-selector");
    ASSERT_NE(harmonics, nullptr);
    click(harmonics);
    CWindowRenderer* popup = openPopupBelow(harmonics, editor->uiRoot());
    ASSERT_NE(popup, nullptr) << "the harmonics list opened";
    lists.push_back({"harmonics popup", dynamic_cast<CTextView*>(popup->parent->findObject(CString(".list")))});
    for (const Measured& m : lists) {
        SCOPED_TRACE(m.what);
        ASSERT_NE(m.list, nullptr);
        const Ink ink = inkOf(m.list, {{"text-color", "Background"}, {"paragraph-select-text-color", "/Background"}});
        ASSERT_FALSE(ink.empty());
        const double padding = ink.left - m.list->area->totalRect.x;
        EXPECT_GE(padding, 4.0 * GetParam());
    }
}

// The What's new window: its text keeps inside the list's text column (the list's inner
// borders, so clear of the window's border on both sides), and each rule between releases
// spans that column (the rule image was drawn once, short, from the list's very edge). The
// rules are the rows of the list's ink that is not its glyphs wider than a bullet.
TEST_P(TextFit, WhatsNewKeepsItsTextAndRulesInTheTextColumn) {
    CWindowRenderer* renderer = openWindow("ui:win-whatsnew");
    ASSERT_NE(renderer, nullptr);
    auto* list = dynamic_cast<CTextView*>(renderer->parent->findObject(CString(".list")));
    ASSERT_NE(list, nullptr);
    const CLayoutRect r = list->area->totalRect;
    const double columnLeft = r.x + list->area->value(kVarInnerBorderLeft);
    const double columnRight = r.x + r.width - list->area->value(kVarInnerBorderRight);
    ASSERT_GE(columnLeft - r.x, 6.0 * GetParam());
    ASSERT_GE(r.x + r.width - columnRight, 6.0 * GetParam());

    const Ink glyphs = inkOf(list, {{"text-color", "Background"}});
    ASSERT_FALSE(glyphs.empty());
    EXPECT_GE(glyphs.left, std::floor(columnLeft));
    EXPECT_LE(glyphs.right, std::ceil(columnRight)) << "the text runs past its column towards the border";

    const Ink all = inkOf(list);
    int32_t rules = 0;
    for (int32_t y = all.top; y <= all.bottom; ++y) {
        int32_t from = all.width, to = -1, count = 0;
        for (int32_t x = all.left; x <= all.right; ++x) {
            if (!all.at(x, y) || glyphs.at(x, y)) continue;
            from = std::min(from, x);
            to = std::max(to, x);
            ++count;
        }
        if (count < 30.0 * GetParam()) continue;  // no rule here, at most a bullet
        ++rules;
        SCOPED_TRACE(y);
        EXPECT_NEAR(from, columnLeft, 1.0) << "the rule starts at the column's left";
        EXPECT_NEAR(to + 1, columnRight, 1.0) << "the rule ends at the column's right";
    }
    EXPECT_GE(rules, 2) << "a rule between each two releases";
}

// Every hint of a window is read whole in the window's own status line: laid out in the line's
// label, it is no taller than the label and, unless it wraps, no wider (a hint longer than the
// window is wide ran past its right edge). The main window's hints are laid out at the default
// size and at the smallest (800 x 500), where its status line is narrowest.
TEST_P(TextFit, EveryHintOfAWindowIsReadWholeInItsStatusLine) {
    std::string cut;
    const auto measure = [&cut, this](CObject* root, const std::string& what) {
        CString statusPath(".");
        append(statusPath, root->getAttrString("window-status-path"));
        auto* status = dynamic_cast<CView*>(root->findObject(statusPath));
        auto* label = status != nullptr ? dynamic_cast<CTextView*>(status->findObject(CString(".label"))) : nullptr;
        if (label == nullptr || !status->area->visible) return;
        std::vector<CString> hints;
        std::vector<CObject*> pending{root};
        while (!pending.empty()) {
            CObject* object = pending.back();
            pending.pop_back();
            if (auto* view = dynamic_cast<CView*>(object); view != nullptr && !view->hint.isEmpty()) hints.push_back(view->hint);
            for (int32_t i = 0; i < object->children.count(); ++i) pending.push_back(object->children[i]);
        }
        for (const CString& hint : hints) {
            ASSERT_EQ(status->setAttribute(CString("title"), hint, true), nullptr);
            frames(1);
            double width = 0.0, height = 0.0;
            label->wrapper->layout(width, height);
            const CLayoutRect r = label->area->totalRect;
            const double room = r.width - label->wrapper->borderLeft - label->wrapper->borderRight;
            const double tall = r.height - label->wrapper->borderTop - label->wrapper->borderBottom;
            // A wrapped line may end in a blank past the edge; only its height can be cut.
            if ((!label->isTextWrapped && width > room + 0.5) || height > tall + 0.5) {
                cut += what + " (" + std::to_string(static_cast<int>(width)) + " x " + std::to_string(static_cast<int>(height)) +
                       " in " + std::to_string(static_cast<int>(room)) + " x " + std::to_string(static_cast<int>(tall)) +
                       "): " + narrowText(hint) + "\n";
            }
        }
        ASSERT_EQ(status->setAttribute(CString("title"), CString(), true), nullptr);
    };
    auto* main = at<CObject>("ui.main-window");
    auto* resizer = at<CWindowResizer>("ui.main-window.window-renderer.window-resizer");
    ASSERT_NE(main, nullptr);
    ASSERT_NE(resizer, nullptr);
    for (const auto& [width, height] : {std::pair{844, 610}, std::pair{800, 500}}) {
        resizer->requestWindowSize(width * GetParam(), height * GetParam());
        frames(5);
        measure(main, "main window at " + std::to_string(width) + " x " + std::to_string(height));
    }
    forEachWindow(measure);
    EXPECT_TRUE(cut.empty()) << cut;
}

// The settings window's date of the last version check, beside its button: after a check it
// fits its view or is drawn cut, ending in an ellipsis inside the view, and the window's status
// line reads it whole while the pointer is over it (it was cut mid-date, with no hint).
TEST_P(TextFit, TheLastCheckDateIsElidedAndReadWholeInTheHint) {
    CURLOpener::setLauncherForTesting([](const std::string&) {});
    CWindowRenderer* settings = openWindow("ui:win-settings");
    ASSERT_NE(settings, nullptr);
    CObject* root = settings->parent;
    auto* button = dynamic_cast<CView*>(root->findObject(CString(".content.credits.check-row.check-update")));
    auto* date = dynamic_cast<CTextView*>(root->findObject(CString(".content.credits.check-row.last-check-date")));
    ASSERT_NE(button, nullptr);
    ASSERT_NE(date, nullptr);
    const CLayoutRect b = button->area->clipRect;
    clickOver(settings, b.x + b.width / 2, b.y + b.height / 2);
    CURLOpener::setLauncherForTesting(nullptr);
    const std::string whole = narrowText(date->getAttrString("title"));
    ASSERT_EQ(whole.rfind("(last checked on ", 0), 0u) << whole;
    frames(3);
    const Ink ink = inkOf(date);
    ASSERT_FALSE(ink.empty());
    const CLayoutRect r = date->area->clipRect;
    EXPECT_LT(ink.right, r.x + r.width) << "the date runs past its view";
    double width = 0.0, height = 0.0;
    date->wrapper->layout(width, height);
    const double room = date->area->totalRect.width - date->wrapper->borderLeft - date->wrapper->borderRight;
    EXPECT_TRUE(width <= room + 0.5 || isParagraphCut(*date, 0)) << "cut with no ellipsis: " << width << " in " << room;

    pointerAt(settings, platform::kMsgMouseMove, 0, r.x + r.width / 2, r.y + r.height / 2);
    frames(3);
    auto* status = root->findObject(CString(".window-status"));
    ASSERT_NE(status, nullptr);
    const std::string hint = narrowText(status->getAttrString("title"));
    if (isParagraphCut(*date, 0)) {
        EXPECT_EQ(hint.rfind(whole, 0), 0u) << hint;
    }
}

// Every one-line text of the main window and of every other window, laid out in its view: it is
// no wider than its view's text column, or it is drawn cut, ending in an ellipsis (and read whole
// in the status line). Texts that slide under the pointer (the group label), edit boxes and lists
// show the rest otherwise.
TEST_P(TextFit, EveryOneLineTextFitsOrEndsInAnEllipsis) {
    std::string cut;
    const auto measure = [&cut](CObject* root, const std::string& what) {
        std::vector<CObject*> pending{root};
        while (!pending.empty()) {
            CObject* object = pending.back();
            pending.pop_back();
            if (auto* view = dynamic_cast<CView*>(object); view != nullptr && view->area != nullptr && !view->area->visible) continue;
            for (int32_t i = 0; i < object->children.count(); ++i) pending.push_back(object->children[i]);
            auto* text = dynamic_cast<CTextView*>(object);
            if (text == nullptr || text->isTextWrapped || text->wrapper->isParagraphHoverable || !text->wrapper->isReadOnly) continue;
            if (dynamic_cast<CTextViewAutoScroll*>(text) != nullptr || text->area->clipRect.width < 1.0) continue;
            // A knob's scale labels are drawn unclipped round the knob.
            if (dynamic_cast<CKnobLabels*>(text->parent) != nullptr) continue;
            const double room = text->area->totalRect.width - text->wrapper->borderLeft - text->wrapper->borderRight;
            for (int32_t i = 0; i < text->wrapper->paragraphCount(); ++i) {
                const CTextParagraph& p = text->wrapper->getParagraph(i);
                double width = 0.0;
                for (const auto& line : p.lines) width = std::max(width, line->width - 1.0);
                if (width > room + 0.5 && !isParagraphCut(*text, i)) {
                    cut += what + " " + narrowText(text->fullName) + " (" + std::to_string(static_cast<int>(width)) + " in " +
                           std::to_string(static_cast<int>(room)) + "): " + narrowText(p.text) + "\n";
                }
            }
        }
    };
    measure(at<CObject>("ui.main-window"), "main window");
    forEachWindow(measure);
    EXPECT_TRUE(cut.empty()) << cut;
}

// The top bar's program name. At the default size every factory program's name reads whole in
// its box ("Vocal Presence Lift" read "Vocal Pr..."). At the smallest size (800 x 500) the
// longest one shows its start and ends in an ellipsis inside the box, and the status line reads
// it whole while the pointer is over the box.
TEST_P(TextFit, FactoryProgramNamesReadWholeInTheTopBarOrElidedAtTheSmallestSize) {
    const int32_t programs = instance->getAeffect()->numPrograms;
    ASSERT_EQ(programs, 17);
    auto* name = at<CTextView>("ui.main-window.top-bar.program.display.name");
    auto* box = at<CView>("ui.main-window.top-bar.program.display");
    auto* resizer = at<CWindowResizer>("ui.main-window.window-renderer.window-resizer");
    auto* main = at<CWindowRenderer>("ui.main-window.window-renderer");
    ASSERT_NE(name, nullptr);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(resizer, nullptr);
    ASSERT_NE(main, nullptr);
    for (int32_t p = 0; p < programs; ++p) {
        instance->dispatcher(static_cast<int32_t>(vst::Opcode::SetProgram), 0, p, nullptr, 0.0f);
        frames(3);
        const std::string shown = narrowText(name->wrapper->getParagraph(0).text);
        SCOPED_TRACE(shown);
        ASSERT_FALSE(shown.empty());
        expectWhole(name);
    }

    const std::string whole = "Gentle Tube Warmth on Mids";
    instance->dispatcher(static_cast<int32_t>(vst::Opcode::SetProgram), 0, 1, nullptr, 0.0f);
    frames(5);
    resizer->requestWindowSize(800 * GetParam(), 500 * GetParam());
    frames(10);  // the group label's scroll arrows fade in over 0.15 s where its name is cut
    ASSERT_EQ(narrowText(name->wrapper->getParagraph(0).text), whole);
    const Ink ink = inkOf(name);
    ASSERT_FALSE(ink.empty());
    const CLayoutRect r = name->area->totalRect;
    EXPECT_LE(ink.left - r.x, 2.0 * GetParam()) << "the name's start at the box's left";
    EXPECT_LT(ink.right, r.x + r.width) << "the name runs past its box";
    EXPECT_TRUE(isParagraphCut(*name, 0)) << "the name fits: nothing to elide";
    // A box with room for the stops alone shows only them, below the middle of the box.
    EXPECT_TRUE(ink.endsInThreeStops() || ink.top > r.y + r.height / 2) << "no ellipsis";

    const CLayoutRect b = box->area->clipRect;
    pointerAt(main, platform::kMsgMouseMove, 0, b.x + b.width / 2, b.y + b.height / 2);
    frames(3);
    const std::string hint = mainStatus();
    EXPECT_EQ(hint.rfind(whole, 0), 0u) << hint;
}

// The history popup over many steps: no entry runs under the list's scroll bar; the popup is as
// wide as its longest entry, so that entries show whole (one that did not would end in an
// ellipsis and be read whole in the main window's status line while the pointer is over it).
TEST_P(TextFit, HistoryEntriesKeepClearOfTheScrollBarAndShowWhole) {
    const std::string title = "Control point position change (Vocals and choir)";
    auto* client = at<CParamInterfaceClient>("ui.interface-client");
    auto* gain = at<CParamBridge>("ui.ingain-bridge");
    auto* button = at<CView>("ui.main-window.top-bar.history.button-select");
    ASSERT_NE(client, nullptr);
    ASSERT_NE(gain, nullptr);
    ASSERT_NE(button, nullptr);
    // Fourteen steps, each one gain change named as a drag of control points in several groups.
    for (int i = 0; i < 14; ++i) {
        const uint32_t id = client->createUndoData(CString(), false, static_cast<uint32_t>(-1));
        gain->setUndoId(static_cast<int32_t>(id));
        gain->setValueText(0, 0, 0, CString(i % 2 == 0 ? "1.5" : "-1.5"));
        gain->setUndoId(-1);
        client->submitUndoData(id, CString(title.c_str()));
    }
    frames(5);
    ASSERT_GE(client->getUndoHistoryCount(), 15);

    click(button);
    CWindowRenderer* popup = openPopupBelow(button, editor->uiRoot());
    ASSERT_NE(popup, nullptr) << "the history opened";
    auto* list = dynamic_cast<CTextView*>(popup->parent->findObject(CString(".list")));
    ASSERT_NE(list, nullptr);
    ASSERT_LT(list->getAttrDouble("ratio-y"), 1.0) << "ten rows of fifteen: the list scrolls";
    int32_t cutRows = 0;
    expectRowsClearOfTheBar(list, cutRows);
    EXPECT_EQ(cutRows, 0);

    // The pointer over the last entry in sight.
    const CLayoutRect clip = list->area->clipRect;
    int32_t row = -1;
    for (int32_t i = 0; i < list->wrapper->paragraphCount(); ++i) {
        const CTextParagraph& p = list->wrapper->getParagraph(i);
        if (narrowText(p.text) == title && list->area->totalRect.y + p.y + p.height <= clip.y + clip.height) row = i;
    }
    ASSERT_GE(row, 0);
    const CTextParagraph& p = list->wrapper->getParagraph(row);
    pointerAt(popup, platform::kMsgMouseMove, 0, clip.x + clip.width / 3, list->area->totalRect.y + p.y + p.height / 2);
    frames(3);
    if (isParagraphCut(*list, row)) {
        const std::string hint = mainStatus();
        EXPECT_EQ(hint.rfind(title, 0), 0u) << hint;
    }
}

// The preset menu's Factory submenu: its 17 programs scroll, and no row runs under the scroll bar.
TEST_P(TextFit, FactoryProgramRowsKeepClearOfTheScrollBar) {
    auto* button = at<CView>("ui.main-window.top-bar.presets.quick-preset-list");
    ASSERT_NE(button, nullptr);
    click(button);
    CWindowRenderer* banks = openPopupBelow(button, editor->uiRoot());
    ASSERT_NE(banks, nullptr) << "the preset menu opened";
    auto* bankList = dynamic_cast<CTextView*>(banks->parent->findObject(CString(".list")));
    ASSERT_NE(bankList, nullptr);
    ASSERT_GE(bankList->wrapper->paragraphCount(), 2);
    const CTextParagraph& factory = bankList->wrapper->getParagraph(1);
    clickOver(banks, bankList->area->totalRect.x + 12.0 * GetParam(), bankList->area->totalRect.y + factory.y + factory.height / 2);
    frames(5);
    CWindowRenderer* programs = openPopupBelow(bankList, editor->uiRoot());
    ASSERT_NE(programs, nullptr) << "the Factory submenu opened";
    auto* list = dynamic_cast<CTextView*>(programs->parent->findObject(CString(".list")));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->wrapper->paragraphCount(), 17);
    int32_t cutRows = 0;
    expectRowsClearOfTheBar(list, cutRows);
}

// The preset manager's four lists (the main window's banks and presets, the routing and the
// spectrum presets) over more rows than they show, each name too long for its row: the glyphs
// of every row end left of the list's scroll bar, at the top and scrolled by the wheel to the end.
TEST_P(TextFit, PresetManagerRowsKeepClearOfTheScrollBar) {
    const auto store = [](const char* name, bool isGlobal, int32_t banks, const char* tag) {
        CStoredPresetList::Banks list;
        for (int32_t b = 0; b < banks; ++b) {
            list.push_back(std::make_unique<CAudioPresetBank>());
            list.back()->name = CString(("Drum and percussion bus settings " + std::to_string(b + 1)).c_str());
            for (int32_t i = 0; i < 30; ++i) {
                const std::string preset = std::string(tag) + "Wide vocal and choir air with a soft low end, gentle saturation and a long release " + std::to_string(i + 1);
                list.back()->addPreset()->name = CString(preset.c_str());
            }
        }
        EXPECT_EQ(CStoredPresetList::write(CString(name), isGlobal, list, nullptr), nullptr) << name;
    };
    store("shared-banks", false, 30, "");
    store("routing-presets", true, 1, "");
    store("spectrum-presets-user", false, 1, "QLSP:");

    const struct {
        const char* tag;
        const char* list;
    } lists[] = {{"ui:win-preset-manager", ".c.banks.frame.list"},
                 {"ui:win-preset-manager", ".c.presets.frame.list"},
                 {"ui:win-preset-manager-routing", ".c.presets.frame.list"},
                 {"ui:presets", ".c.presets.frame.list"}};
    for (const auto& l : lists) {
        SCOPED_TRACE(std::string(l.tag) + l.list);
        CWindowRenderer* renderer = openWindow(l.tag);
        ASSERT_NE(renderer, nullptr);
        auto* manager = dynamic_cast<CPresetManager*>(renderer->parent);
        auto* list = dynamic_cast<CTextView*>(renderer->parent->findObject(CString(l.list)));
        ASSERT_NE(manager, nullptr);
        ASSERT_NE(list, nullptr);
        if (list == manager->presetList && manager->bankList != nullptr) {
            // The first user bank's presets.
            manager->bankList->wrapper->selectParagraph(2);
            ASSERT_EQ(manager->runEvent(CString("preset-update")), nullptr);
            frames(4);
        }
        ASSERT_EQ(list->wrapper->paragraphCount(), manager->bankList == list ? 32 : 30);
        ASSERT_LT(list->getAttrDouble("ratio-y"), 1.0) << "the list scrolls";
        int32_t cutRows = 0;
        expectRowsClearOfTheBar(list, cutRows);
        EXPECT_GT(cutRows, 0) << "names too long for a row end in an ellipsis";

        const CLayoutRect clip = list->area->clipRect;
        for (int i = 0; i < 40; ++i) {
            pointerAt(renderer, platform::kMsgMouseWheel, static_cast<uint64_t>(static_cast<uint16_t>(-120)) << 16,
                      clip.x + clip.width / 3, clip.y + clip.height / 2);
        }
        frames(4);
        EXPECT_NEAR(list->getAttrDouble("offset-y") + list->getAttrDouble("ratio-y"), 1.0, 1e-3) << "scrolled to the end";
        expectRowsClearOfTheBar(list, cutRows);
        EXPECT_GT(cutRows, 0);
        ASSERT_EQ(renderer->parent->runEvent(CString("close-window")), nullptr);
        frames(4);
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, TextFit, ::testing::Values(0.8, 1.0, 1.25), scaleName);

}  // namespace
}  // namespace textfittest
}  // namespace qel::test
