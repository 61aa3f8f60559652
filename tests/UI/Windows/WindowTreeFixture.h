// The tree of "tests/WindowTree.xml" loaded through the tree loader: the window shared data with
// its closer and opener, a main window, and test classes that record the window protocols (a
// renderer that records "perform-close-window" and "popup-changed", a view whose answer to
// "pre-close-window" is its attribute "answer"). A manual clock drives the timers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Sources/Core/CNotifyServer.h"
#include "Sources/Core/CResourceReader.h"
#include "Sources/Core/CTimer.h"
#include "Sources/UI/Windows/CWinDrag.h"
#include "Sources/UI/Windows/CWinErrorMessage.h"
#include "Sources/UI/Windows/CWinResizeHandle.h"
#include "Sources/UI/Windows/CWindowCloser.h"
#include "Sources/UI/Windows/CWindowOpener.h"
#include "Sources/UI/Windows/CWindowRenderer.h"
#include "Sources/UI/Windows/CWindowResizer.h"
#include "Sources/UI/Windows/CWindowSharedData.h"
#include "kWindowTrees.h"
#include "tests/UI/Views/ViewTestUtil.h"

namespace qel::windowtest {

using namespace qel::viewtest;

// What the test classes saw, in order: "ask <view>", "perform <renderer>",
// "popup-changed <renderer> <opener> <popup>", "constrain <renderer>".
inline std::vector<std::string>& events() {
    static std::vector<std::string> all;
    return all;
}

// The view tests' renderer (the real one with its timer children) with these events recorded.
class WindowTestRenderer : public viewtest::TestRenderer {
public:
    static CObject* create(CClassTable* table) { return createObject<WindowTestRenderer>(table); }
    static void buildClassTable(CClassTable* table) {
        viewtest::TestRenderer::buildClassTable(table);
        table->setEvent("perform-close-window", [](CObject* object) -> CError* {
            events().push_back("perform " + str(object->fullName));
            return nullptr;
        });
        table->setEventParams("popup-changed", [](CObject* object, CAttributeMap* p) -> CError* {
            events().push_back("popup-changed " + str(object->fullName) + " " +
                               str(p->getOrInsertCStr("opener").toString()) + " " +
                               str(p->getOrInsertCStr("popup").toString()));
            return nullptr;
        });
        table->setEvent("constrain-window", [](CObject* object) -> CError* {
            events().push_back("constrain " + str(object->fullName));
            return nullptr;
        });
        table->setEventParams("update-window-bounds", [](CObject* object, CAttributeMap* p) -> CError* {
            if (p->getOrInsertCStr("is-winsize").getInt(0) == 1) ++static_cast<WindowTestRenderer*>(object)->winsizeBounds;
            return nullptr;
        });
    }
    int32_t winsizeBounds = 0;  // "update-window-bounds" runs with "is-winsize" 1
};

// A UI parameter holding a window size: "w" and "h" at init; registers with its parent and,
// with "is-active", reports itself active. A write stores the element, is recorded, runs
// onWrite and, after the height, reports the change back as its bridge would.
class FakeWinsizeParam : public CObject, public CUIParamSource {
public:
    static CObject* create(CClassTable* table) { return createObject<FakeWinsizeParam>(table); }
    CError* init() override {
        if (CError* err = CObject::init()) return err;
        size[0] = getAttrDouble("w");
        size[1] = getAttrDouble("h");
        handler = dynamic_cast<CUIParamUpdateHandler*>(parent);
        if (handler != nullptr) {
            handler->registerUIParam(this);
            if (getAttrBool("is-active")) handler->onUIParamActivated(this);
        }
        return nullptr;
    }
    CObject* bridgeObject() override { return nullptr; }
    CUIParamValues getValues(int32_t elementOffset, int32_t) override {
        CUIParamValues out;
        out.values[0] = size[elementOffset == 0 ? 0 : 1];
        return out;
    }
    CError* setValues(int32_t elementOffset, const CUIParamValues& values, int32_t) override {
        size[elementOffset == 0 ? 0 : 1] = values.values[0];
        written.push_back(values.values[0]);
        if (onWrite) onWrite();
        if (elementOffset == 1 && handler != nullptr) return handler->handleUIParam(this, 0, 2);
        return nullptr;
    }
    double size[2] = {0.0, 0.0};
    std::vector<double> written;
    std::function<void()> onWrite;
    CUIParamUpdateHandler* handler = nullptr;
};

// "answer": empty confirms, "deny" denies, "silent" does not answer, "fail" fails the question.
class AnsweringView : public CView {
public:
    static CObject* create(CClassTable* table) { return createObject<AnsweringView>(table); }
    CError* onPreCloseWindow(CAttributeMap* parameters) override {
        events().push_back("ask " + str(fullName));
        const std::string answer = str(getAttrString("answer"));
        if (answer == "silent") return nullptr;
        if (answer == "fail") return QEL_ERROR("The question fails");
        return answerCloseRequest(parameters, answer != "deny");
    }
};

inline void registerWindowCreators() {
    registerViewCreators();
    static const bool done = [] {
        const CreatorRow rows[] = {
            {"ui:window-closer", &CWindowCloser::create, &CWindowCloser::buildClassTable},
            {"ui:window-opener", &CWindowOpener::create, &CWindowOpener::buildClassTable},
            {"core:timer", &CTimer::create, &CTimer::buildClassTable},
            {"test:renderer", &WindowTestRenderer::create, &WindowTestRenderer::buildClassTable},
            {"test:answer", &AnsweringView::create, &CView::buildClassTable},
            {"ui:window-resizer", &CWindowResizer::create, &CWindowResizer::buildClassTable},
            {"test:winsize-param", &FakeWinsizeParam::create, &CObject::buildClassTable},
            {"ui:window-drag", &CWinDrag::create, &CView::buildClassTable},
            {"ui:win-error-message", &CWinErrorMessage::create, &CWinErrorMessage::buildClassTable},
            {"ui:win-resize-handle", &CWinResizeHandle::create, &CView::buildClassTable},
        };
        registerCreatorRows(rows);
        return true;
    }();
    (void)done;
}

class WindowTreeTest : public ::testing::Test {
protected:
    WindowTreeTest() {
        registerWindowCreators();
        events().clear();
        uiClock = 0.0;
        resetUiClockForTesting();  // the first pass of this tree starts the clock at 0
        platform::setClock([this] { return nowMs; });
        if (sharedRoot() == nullptr) {
            m_shared = CObject::create(&baseClassTable());
            m_shared->setupRoot();
            setSharedRoot(m_shared);
        }
        CResourceReader::setResourceTable(kWindowTrees);
        CResourceReader::fillResourceMap();
        root = CObject::create(&baseClassTable());
        root->setupRoot();
        root->attachNotifyServer(new CNotifyServer);
        ViewTree::expectOk(root->loadFromResource(CString("tests/WindowTree.xml"), true));
        shared = at<CWindowSharedData>("ui.window-shared-data");
        closer = at<CWindowCloser>("ui.window-shared-data.window-closer");
        opener = at<CWindowOpener>("ui.window-shared-data.window-opener");
        main = at<CView>("ui.main");
        mainRenderer = at<CWindowRenderer>("ui.main.window-renderer");
    }
    ~WindowTreeTest() override {
        CObject::destroyTree(root);
        platform::pump();  // pending self-releases die with their targets
        CResourceReader::setResourceTable(nullptr);
        CResourceReader::freeResourceMap();
        if (m_shared != nullptr) {
            setSharedRoot(nullptr);
            CObject::destroyTree(m_shared);
        }
        platform::setClock(nullptr);
        uiClock = 0.0;
    }

    template <class T = CObject>
    T* at(const char* path) {
        return dynamic_cast<T*>(root->findObject(CString(path)));
    }

    // A window below parent: a root view of the tag with the attributes and its renderer
    // "window-renderer" (which registers the window).
    CView* addWindow(CObject* parent, const char* name, Attrs attrs = {}, const char* tag = "ui:view") {
        CAttributeMap map;
        fill(map, {{"is-root-view", "true"}, {"window-alignment", "bottom"}, {"width", "50"}, {"height", "50"}});
        fill(map, attrs);
        CView* view = nullptr;
        ViewTree::expectOk(parent->createChild(view, CString(tag), CString(name), false, nullptr, &map));
        CObject* renderer = nullptr;
        ViewTree::expectOk(view->createChild(renderer, CString("test:renderer"), CString("window-renderer"), false));
        return view;
    }
    static CWindowRenderer* rendererOf(CView* root) {
        return dynamic_cast<CWindowRenderer*>(root->findObject(CString(".window-renderer")));
    }
    // Moves the manual clock on and delivers what is due.
    void advance(uint64_t ms) {
        nowMs += ms;
        platform::pump();
    }

    uint64_t nowMs = 1000;
    CObject* root = nullptr;
    CWindowSharedData* shared = nullptr;
    CWindowCloser* closer = nullptr;
    CWindowOpener* opener = nullptr;
    CView* main = nullptr;
    CWindowRenderer* mainRenderer = nullptr;

private:
    CObject* m_shared = nullptr;
};

}  // namespace qel::windowtest
