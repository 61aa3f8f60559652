// Helpers for view and layout tests: creator registration, a small editor tree (shared window
// data, dynamic palette, root view), attribute maps, float expectations and log capture.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CFramework.h"
#include "Sources/Core/CNotifyServer.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CObjectFactory.h"
#include "Sources/Core/CTimer.h"
#include "Sources/Graphics/CDynamicPalette.h"
#include "Sources/UI/Controls/CGlobalTexture.h"
#include "Sources/UI/Controls/CGradient.h"
#include "Sources/UI/Controls/CPicture.h"
#include "Sources/UI/Views/CStdEventBridge.h"
#include "Sources/UI/Views/CView.h"
#include "Sources/UI/Windows/CSectorMap.h"
#include "Sources/UI/Windows/CWindowOpener.h"
#include "Sources/UI/Windows/CWindowRenderer.h"
#include "Sources/UI/Windows/CWindowSharedData.h"

namespace qel::viewtest {

inline std::string str(const CString& s) {
    std::string out;
    for (int32_t i = 0; i < s.length(); ++i) out.push_back(static_cast<char>(s.charAt(i)));
    return out;
}

// Message entry of an error; destroys the record.
inline std::string takeMessage(CError* err) {
    if (err == nullptr) return "<no error>";
    std::string m = str(err->entry(0));
    CError::destroy(err);
    return m;
}

// All entries of an error; destroys the record.
inline std::vector<std::string> takeEntries(CError* err) {
    std::vector<std::string> out;
    if (err == nullptr) return out;
    for (int32_t i = 0; i < err->count(); ++i) out.push_back(str(err->entry(i)));
    CError::destroy(err);
    return out;
}

// One creator registration of a test: tag, creator and class-table builder.
struct CreatorRow {
    const char* tag;
    CCreatorFunc creator;
    CClassTableBuilder builder;
};

// Registers each row with a table of its own (the tables live until exit).
template <size_t N>
void registerCreatorRows(const CreatorRow (&rows)[N]) {
    for (const CreatorRow& row : rows) {
        CClassTable* table = new CClassTable();
        row.builder(table);
        CError::destroy(registerCreator(CString(row.tag), row.creator, table));
    }
}

// A window opener that keeps every request queued and opens nothing, so that tests read the
// requests the views make.
class HeldOpener : public CWindowOpener {
public:
    static CObject* create(CClassTable* table) { return createObject<HeldOpener>(table); }
    CError* onUpdateTimer() override { return nullptr; }
};

// The window renderer of the view tests: the real one, with the timer children that the
// windows of the interface description give it ("render-timer" always, "deactivate-timer" in
// popups, "winpos-store-timer" where the position is stored), and a count of the window events
// that views send it (each still runs the renderer's own handler).
class TestRenderer : public CWindowRenderer {
public:
    static CObject* create(CClassTable* table) { return createObject<TestRenderer>(table); }
    static void buildClassTable(CClassTable* table) {
        CWindowRenderer::buildClassTable(table);
        table->setEvent("content-ready", &count<&TestRenderer::contentReadyCount, &CWindowRenderer::onContentReady>);
        table->setEvent("close-window", &count<&TestRenderer::closeRequestCount, &CWindowRenderer::onCloseWindow>);
        table->setEvent("focus-lost", &count<&TestRenderer::focusLostCount, &CWindowRenderer::onFocusLost>);
        table->setEvent("popup-close", &count<&TestRenderer::popupCloseCount, &CWindowRenderer::onPopupClose>);
        table->setEventParams("update-window-bounds", &countBounds);
    }
    CError* initChilds() override {
        if (CError* err = addTimer("render-timer", "30")) return err;
        if (rootView != nullptr && rootView->getAttrBool("is-popup-window")) {
            if (CError* err = addTimer("deactivate-timer", "30")) return err;
        }
        if (rootView != nullptr && rootView->getAttrBool("is-window-position-stored")) {
            if (CError* err = addTimer("winpos-store-timer", "3")) return err;
        }
        return CWindowRenderer::initChilds();
    }
    int32_t contentReadyCount = 0;
    int32_t boundsUpdateCount = 0;
    int32_t closeRequestCount = 0;
    int32_t focusLostCount = 0;
    int32_t popupCloseCount = 0;

private:
    CError* addTimer(const char* name, const char* fps) {
        CAttributeMap map;
        map.getOrInsertCStr("fps").setFromText(CString(fps));
        CObject* timer = nullptr;
        return createChild(timer, CString("core:timer"), CString(name), false, nullptr, &map);
    }
    template <int32_t TestRenderer::*Counter, CError* (CWindowRenderer::*Handler)()>
    static CError* count(CObject* object) {
        auto* r = static_cast<TestRenderer*>(object);
        ++(r->*Counter);
        return (r->*Handler)();
    }
    static CError* countBounds(CObject* object, CAttributeMap* parameters) {
        auto* r = static_cast<TestRenderer*>(object);
        ++r->boundsUpdateCount;
        return r->onUpdateWindowBounds(parameters);
    }
};

// Registers the view tags once per process.
inline void registerViewCreators() {
    static const bool done = [] {
        const CreatorRow rows[] = {
            {"ui:view", &CView::create, &CView::buildClassTable},
            {"ui:knob-multichange-item", &CView::create, &CView::buildClassTable},
            {"ui:window-shared-data", &CWindowSharedData::create, &CWindowSharedData::buildClassTable},
            {"test:held-opener", &HeldOpener::create, &CWindowOpener::buildClassTable},
            {"ui:window-renderer", &TestRenderer::create, &TestRenderer::buildClassTable},
            {"core:timer", &CTimer::create, &CTimer::buildClassTable},
            {"ui:dynamic-palette", &CDynamicPalette::create, &CObject::buildClassTable},
            {"core:object", &CObject::create, &CObject::buildClassTable},
            {"ui:picture", &CPicture::create, &CView::buildClassTable},
            {"ui:overlay-global-light", &CGlobalTexture::create, &CView::buildClassTable},
            {"ui:overlay-gradient", &CGradient::create, &CView::buildClassTable},
            {"ui:ui-event-bridge", &CStdEventBridge::create, &CObject::buildClassTable},
        };
        registerCreatorRows(rows);
        return true;
    }();
    (void)done;
}

using Attrs = std::initializer_list<std::pair<const char*, const char*>>;

inline void fill(CAttributeMap& map, Attrs attrs) {
    for (const auto& [k, v] : attrs) map.getOrInsertCStr(k).setFromText(v);
}

// Tree root -> "ui" -> {"window-shared-data" (with a held "window-opener"), "palette", "main"
// (the root view)}. withEvents
// gives the root a notify server and makes "ui" the event owner, so that sent events reach
// their listeners; a renderer needs that event owner, so withRenderer implies it.
class ViewTree {
public:
    explicit ViewTree(Attrs mainAttrs = {}, bool withRenderer = false, bool withEvents = false) {
        registerViewCreators();
        withEvents = withEvents || withRenderer;
        // Objects of an editor tree stay writable while a shared tree exists.
        if (sharedRoot() == nullptr) {
            m_shared = CObject::create(&baseClassTable());
            m_shared->setupRoot();
            setSharedRoot(m_shared);
        }
        root = CObject::create(&baseClassTable());
        root->setupRoot();
        if (withEvents) root->attachNotifyServer(new CNotifyServer);
        expectOk(root->createChild(ui, CString(withEvents ? "ui:ui-event-bridge" : "core:object"),
                                   CString("ui"), false));
        expectOk(ui->createChild(shared, CString("ui:window-shared-data"),
                                 CString("window-shared-data"), false));
        expectOk(shared->createChild(opener, CString("test:held-opener"), CString("window-opener"), false));
        expectOk(ui->createChild(palette, CString("ui:dynamic-palette"), CString("palette"), false));
        CAttributeMap map;
        fill(map, {{"is-root-view", "true"}});
        fill(map, mainAttrs);
        expectOk(ui->createChild(main, CString("ui:view"), CString("main"), false, nullptr, &map));
        if (withRenderer) {
            expectOk(main->createChild(renderer, CString("ui:window-renderer"),
                                       CString("window-renderer"), false));
        }
    }
    ~ViewTree() {
        CObject::destroyTree(root);
        if (m_shared != nullptr) {
            setSharedRoot(nullptr);
            CObject::destroyTree(m_shared);
        }
    }
    ViewTree(const ViewTree&) = delete;
    ViewTree& operator=(const ViewTree&) = delete;

    CView* add(CObject* parent, const char* name, Attrs attrs = {}, const char* tag = "ui:view") {
        CAttributeMap map;
        fill(map, attrs);
        CView* view = nullptr;
        expectOk(parent->createChild(view, CString(tag), CString(name), false, nullptr, &map));
        return view;
    }
    CError* addChecked(CObject* parent, const char* name, Attrs attrs, CView*& view) {
        CAttributeMap map;
        fill(map, attrs);
        return parent->createChild(view, CString("ui:view"), CString(name), false, nullptr, &map);
    }
    void layout() { expectOk(main->area->update()); }
    // Sizes the root's back buffer to its laid-out size, as the window renderer does when it
    // shows or re-places the window; only then do views register in its sectors.
    void sizeBackBuffer() {
        expectOk(main->sectorMap->resize(main, main->area->clipRect.width, main->area->clipRect.height));
    }

    static void expectOk(CError* err) {
        if (err != nullptr) {
            ADD_FAILURE() << takeMessage(err);
        }
    }

    CObject* root = nullptr;
    CObject* ui = nullptr;
    CWindowSharedData* shared = nullptr;
    HeldOpener* opener = nullptr;
    CDynamicPalette* palette = nullptr;
    CView* main = nullptr;
    TestRenderer* renderer = nullptr;

private:
    CObject* m_shared = nullptr;
};

// Sets an attribute with its handler run now; failures are test failures.
inline void set(CObject* o, const char* name, const char* value) {
    ViewTree::expectOk(o->setAttribute(name, value, true));
}

// Captures the debug-log lines written while it lives.
class LogCapture {
public:
    LogCapture() {
        m_path = ::testing::TempDir() + "view_log_" + std::to_string(++counter()) + ".txt";
        std::remove(m_path.c_str());
        setDebugLogPath(m_path.c_str());
    }
    ~LogCapture() {
        setDebugLogPath(nullptr);
        std::remove(m_path.c_str());
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::ifstream in(m_path, std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            out.push_back(line);
        }
        return out;
    }

private:
    static int& counter() {
        static int n = 0;
        return n;
    }
    std::string m_path;
};

// The rectangle as a tuple for EXPECT_EQ with readable output.
inline std::vector<double> rect(const CLayoutRect& r) { return {r.x, r.y, r.width, r.height}; }

}  // namespace qel::viewtest
