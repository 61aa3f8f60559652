// Helpers of the value-list tests: a list built under an editor tree with events, from child
// nodes given as a small tree, with recorders of "values-changed" and "value-list-ready".
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sources/Core/CError.h"
#include "Sources/UI/Params/CValueList.h"
#include "tests/UI/States/StatesTestUtil.h"

namespace qel::valuelisttest {

using statetest::Recorder;
using viewtest::str;
using viewtest::ViewTree;

// A child node of the list: its tag, one attribute and its own children.
struct Node {
    const char* tag;
    const char* attr;
    const char* value;
    std::vector<Node> children;
};

inline std::vector<std::string> texts(const CStringArray& array) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < array.count(); ++i) out.push_back(str(array[i]));
    return out;
}

inline void addNodes(CObject* parent, const std::vector<Node>& nodes) {
    for (const Node& node : nodes) {
        CObject* child = nullptr;
        ViewTree::expectOk(parent->addChild(child, CString(node.tag), CString("item"), false));
        if (node.attr != nullptr) ViewTree::expectOk(child->setAttribute(node.attr, node.value, false));
        addNodes(child, node.children);
    }
}

// An editor tree with events and two recorders: "ui.changed" hears "values-changed" and
// "ui.ready" hears "value-list-ready" of the object "ui.list".
struct ListTree {
    ListTree() {
        statetest::registerRecorder();
        Recorder::calls().clear();
        ViewTree::expectOk(t.ui->createChild(changed, CString("test:recorder"), CString("changed"), false));
        ViewTree::expectOk(t.ui->createChild(ready, CString("test:recorder"), CString("ready"), false));
        changed->listenObject(CString("ui.list"), CString("values-changed"), CString("ping"));
        ready->listenObject(CString("ui.list"), CString("value-list-ready"), CString("ping"));
    }
    // Creates "ui.list" of the tag with the attributes and the child nodes, then runs its
    // creation steps as the tree loader does (init, deferred attributes, initChilds).
    template <class T>
    T* make(const char* tag, viewtest::Attrs attrs, const std::vector<Node>& nodes = {}) {
        CObject* object = nullptr;
        ViewTree::expectOk(t.ui->addChild(object, CString(tag), CString("list"), false));
        auto* list = dynamic_cast<T*>(object);
        EXPECT_NE(list, nullptr);
        for (const auto& [k, v] : attrs) ViewTree::expectOk(object->setAttribute(k, v, false));
        addNodes(object, nodes);
        lastError = object->init();
        if (lastError == nullptr) lastError = object->applyDeferredAttributes();
        if (lastError == nullptr) lastError = object->initChilds();
        return list;
    }
    int32_t count(const char* recorder) const {
        const std::string name = std::string("ui.") + recorder;
        int32_t n = 0;
        for (const auto& call : Recorder::calls()) n += call.name == name ? 1 : 0;
        return n;
    }
    int32_t changes() const { return count("changed"); }
    ViewTree t{{}, false, true};
    Recorder* changed = nullptr;
    Recorder* ready = nullptr;
    CError* lastError = nullptr;
};

}  // namespace qel::valuelisttest
