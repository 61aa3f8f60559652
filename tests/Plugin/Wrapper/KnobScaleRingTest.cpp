// The scale ring a knob shows while the pointer rests on it, through the module at the three UI
// scales, at the default size and at the smallest: hovering each knob of the main window in turn
// changes, inside the ring's rectangle, no pixel of any text (the knobs' titles, the read-outs,
// the rows above) or of any other control (the other gain knob, the display's zoom bar), and the
// ring ends inside the window. The ring does show (its pixels change), so the test cannot pass
// by hiding it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Headless/HeadlessScreen.h"
#include "Sources/UI/Controls/CKnob.h"
#include "Sources/UI/Controls/CKnobLabels.h"
#include "Sources/UI/Text/CTextView.h"
#include "Sources/UI/Windows/CWindowResizer.h"
#include "tests/Plugin/Wrapper/HeadlessEditorFixture.h"
#include "tests/Plugin/Wrapper/MainWindowControls.h"
#include "tests/Plugin/Wrapper/ScaledEditorFixture.h"

namespace qel::test {
namespace knobscaleringtest {
namespace {

class KnobScaleRing : public ScaledEditorTest {
protected:
    struct Pixels {
        std::vector<uint32_t> all;
        int32_t width = 0;
        int32_t height = 0;
    };
    Pixels grab() {
        Pixels p;
        EXPECT_TRUE(platform::headless::windowPixels(window, p.all, p.width, p.height));
        return p;
    }
    // The part of a that lies in b (empty when they do not meet).
    static CLayoutRect meet(const CLayoutRect& a, const CLayoutRect& b) {
        const double x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
        const double x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
        CLayoutRect r = a;
        r.x = x0;
        r.y = y0;
        r.width = std::max(0.0, x1 - x0);
        r.height = std::max(0.0, y1 - y0);
        return r;
    }
    // The pixels of the rectangle (inside the pictures) that differ between the two pictures.
    struct Changes {
        int count = 0;
        int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // their bounding box, empty when count is 0
    };
    static Changes changes(const Pixels& a, const Pixels& b, const CLayoutRect& r) {
        Changes c;
        const int32_t x0 = std::max<int32_t>(0, static_cast<int32_t>(r.x));
        const int32_t y0 = std::max<int32_t>(0, static_cast<int32_t>(r.y));
        const int32_t x1 = std::min<int32_t>(a.width, static_cast<int32_t>(std::lround(r.x + r.width)));
        const int32_t y1 = std::min<int32_t>(a.height, static_cast<int32_t>(std::lround(r.y + r.height)));
        for (int32_t y = y0; y < y1; ++y) {
            for (int32_t x = x0; x < x1; ++x) {
                const size_t i = static_cast<size_t>(y) * static_cast<size_t>(a.width) + static_cast<size_t>(x);
                if ((a.all[i] & 0xFFFFFF) == (b.all[i] & 0xFFFFFF)) continue;
                if (c.count++ == 0) {
                    c.x0 = c.x1 = x;
                    c.y0 = y;
                }
                c.x0 = std::min(c.x0, x);
                c.x1 = std::max(c.x1, x);
                c.y1 = y;
            }
        }
        return c;
    }
    static int differing(const Pixels& a, const Pixels& b, const CLayoutRect& r) { return changes(a, b, r).count; }
    // The knobs of the main window, and the views a ring must leave alone: every shown text with
    // a title. The status line shows the hovered knob's hint by design and is left out.
    void collect(CObject* o) {
        auto* v = dynamic_cast<CView*>(o);
        if (v != nullptr && v->area != nullptr && !v->area->visible) return;
        if (v != nullptr && liesWithin(v, at<CObject>("ui.main-window.status-bar"))) return;
        // The labels of a ring are the ring's own (hidden while their knob is not hovered).
        if (dynamic_cast<CKnobLabels*>(o) != nullptr) return;
        if (auto* knob = dynamic_cast<CKnob*>(o); knob != nullptr && !knob->area->totalRect.isEmpty()) knobs.push_back(knob);
        if (v != nullptr && v->area != nullptr && !v->area->totalRect.isEmpty()) {
            if (dynamic_cast<CTextView*>(v) != nullptr && !v->getAttrString("title").isEmpty()) watched.push_back(v);
        }
        for (int32_t i = 0; i < o->children.count(); ++i) collect(o->children[i]);
    }
    void pointAt(int32_t x, int32_t y) {
        auto* main = at<CWindowRenderer>("ui.main-window.window-renderer");
        platform::headless::setPointerPosition(static_cast<int32_t>(main->actualX) + x, static_cast<int32_t>(main->actualY) + y);
        platform::headless::inject(window, platform::kMsgMouseMove, 0, platform::packPoint(x, y));
        platform::pump();
    }
    // Hovers each knob from a resting place (the group bar's empty middle) and compares.
    void hoverEachKnob(const char* size) {
        knobs.clear();
        watched.clear();
        collect(at<CObject>("ui.main-window"));
        ASSERT_GE(knobs.size(), 23u) << "the two gains and three knobs in each of the seven bands";
        // Every text with a title and every other control outside the status line.
        std::vector<CView*> spared = watched;
        std::vector<CView*> controls;
        collectControls(at<CObject>("ui.main-window"), controls);
        for (CView* c : controls) {
            if (!liesWithin(c, at<CObject>("ui.main-window.status-bar"))) spared.push_back(c);
        }
        int rings = 0;
        for (CKnob* knob : knobs) {
            const std::string name = narrowText(knob->fullName);
            SCOPED_TRACE(std::string(size) + " " + name);
            const CLayoutRect k = knob->area->totalRect;
            pointAt(2, 2);
            frames(20);  // the ring of the knob before fades out over 0.5 s
            const Pixels before = grab();
            pointAt(static_cast<int32_t>(k.x + knob->centerXPx), static_cast<int32_t>(k.y + knob->centerYPx));
            frames(12);  // the ring fades in over 0.2 s
            const Pixels after = grab();
            auto* labels = dynamic_cast<CKnobLabels*>(knob->findObject(CString(".knob-labels")));
            if (labels == nullptr || !labels->area->visible) continue;  // a knob without a ring
            const CLayoutRect ring = labels->area->totalRect;
            EXPECT_GT(differing(before, after, ring), 0) << "the ring shows";
            ++rings;
            for (CView* v : spared) {
                if (liesWithin(v, knob) || liesWithin(knob, v)) continue;
                EXPECT_EQ(differing(before, after, meet(ring, v->area->totalRect)), 0)
                    << narrowText(v->fullName) << " (" << v->area->totalRect.x << "," << v->area->totalRect.y << " "
                    << v->area->totalRect.width << "x" << v->area->totalRect.height << ") is drawn over";
            }
            const Changes box = changes(before, after, ring);
            EXPECT_TRUE(box.x0 > 0 && box.y0 > 0 && box.x1 < after.width - 1 && box.y1 < after.height - 1)
                << "the ring reaches the window's edge: changed " << box.x0 << "," << box.y0 << " .. " << box.x1 << ","
                << box.y1 << " in " << after.width << "x" << after.height;
            if (::testing::Test::HasFailure() && !written) {
                written = true;
                CLinearBitmap shot;
                ASSERT_EQ(shot.resize(after.width, after.height), nullptr);
                copyBgrx(after.all, after.width, after.height, 0, 0, shot);
                writePng(::testing::TempDir() + "knob-ring-" + scaleName({GetParam(), 0}) + ".png", shot);
            }
        }
        EXPECT_EQ(rings, 2) << "the gain knobs show their scales";
        pointAt(2, 2);
        frames(12);
    }

    std::vector<CKnob*> knobs;
    std::vector<CView*> watched;
    bool written = false;
};

TEST_P(KnobScaleRing, CoversNoTextAndNoOtherControlAndEndsInsideTheWindow) {
    hoverEachKnob("default size");
    const double s = GetParam();
    auto* resizer = at<CWindowResizer>("ui.main-window.window-renderer.window-resizer");
    ASSERT_NE(resizer, nullptr);
    resizer->requestWindowSize(std::round(800 * s), std::round(500 * s));
    frames(8);
    hoverEachKnob("800 x 500");
}

INSTANTIATE_TEST_SUITE_P(Scales, KnobScaleRing, ::testing::Values(0.8, 1.0, 1.25), scaleName);

}  // namespace
}  // namespace knobscaleringtest
}  // namespace qel::test
