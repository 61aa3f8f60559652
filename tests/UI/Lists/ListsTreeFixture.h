// Fixture of the dynamic-list tests: the tree of "tests/ListsTree.xml" (the wrapper template, a
// value list, colour swatches and their chip lists) under an editor root with events, and an
// owner object that binds a dynamic-list link and counts the updates it hears.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sources/Core/CNotifyServer.h"
#include "Sources/Core/CResourceReader.h"
#include "Sources/Core/CStringArray.h"
#include "Sources/Core/CTarget.h"
#include "Sources/UI/Lists/CColorSwatch.h"
#include "Sources/UI/Lists/CDynListValueList.h"
#include "Sources/UI/Lists/CDynListWhatsNew.h"
#include "Sources/UI/Params/CValueList.h"
#include "kListsTrees.h"
#include "tests/UI/Views/ViewTestUtil.h"

namespace qel::liststest {

using viewtest::str;

// Copies the array in index order into a standard vector, so a test can compare a whole list in
// one expectation. An empty array gives an empty vector.
inline std::vector<std::string> texts(const CStringArray& array) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < array.count(); ++i) out.push_back(str(array[i]));
    return out;
}

// An owner of a dynamic-list link; its handler "list-updated" counts the runs.
class ListOwner : public CObject {
public:
    static CObject* create(CClassTable* table) { return createObject<ListOwner>(table); }
    static void buildClassTable(CClassTable* table) {
        CObject::buildClassTable(table);
        // The cast relies on this class table being registered together with ListOwner::create, as
        // registerListCreators does. Another class sharing the table would be cast to the wrong
        // type here.
        table->setEvent("list-updated", [](CObject* object) -> CError* {
            ++static_cast<ListOwner*>(object)->updates;
            return nullptr;
        });
    }
    CTarget<CDynListObject*> link;
    int updates = 0;
};

inline void registerListCreators() {
    // The initializer of the static runs once per process, so the rows are registered a single
    // time however many fixtures are constructed.
    static const bool done = [] {
        const viewtest::CreatorRow rows[] = {
            {"ui:value-list-manual", &CValueList::create, &CValueList::buildClassTable},
            {"ui:color-swatch", &CColorSwatch::create, &CObject::buildClassTable},
            {"ui:dynlist-color-swatch", &CDynListColorSwatch::create, &CObject::buildClassTable},
            {"ui:dynlist-value-list", &CDynListValueList::create, &CDynListValueList::buildClassTable},
            {"ui:dynlist-whats-new", &CDynListWhatsNew::create, &CObject::buildClassTable},
            {"test:list-owner", &ListOwner::create, &ListOwner::buildClassTable},
        };
        viewtest::registerCreatorRows(rows);
        return true;
    }();
    (void)done;
}

// The constructor builds everything and the destructor takes it down. As gtest constructs a new
// fixture object for each test, no test sees changes another one made to the tree.
class ListsTree : public ::testing::Test {
protected:
    ListsTree() {
        viewtest::registerViewCreators();
        registerListCreators();
        // A shared root is made only when none is set. m_shared then stays null if another owner
        // provided it, and the destructor uses that to decide whether the shared root is its own
        // to destroy.
        if (sharedRoot() == nullptr) {
            m_shared = CObject::create(&baseClassTable());
            m_shared->setupRoot();
            setSharedRoot(m_shared);
        }
        // The table and its map have to be in place before loadFromResource below, which looks the
        // tree up by its resource name.
        CResourceReader::setResourceTable(kListsTrees);
        CResourceReader::fillResourceMap();
        root = CObject::create(&baseClassTable());
        root->setupRoot();
        // Attached before the load, so the server is already there while the nodes of the tree are
        // created.
        root->attachNotifyServer(new CNotifyServer);
        viewtest::ViewTree::expectOk(root->loadFromResource(CString("tests/ListsTree.xml"), true));
        ui = root->findObject(CString("ui"));
    }
    ~ListsTree() override {
        // The tree goes first, while the resource table, the resource map and the shared root it
        // was built with still exist.
        CObject::destroyTree(root);
        CResourceReader::setResourceTable(nullptr);
        CResourceReader::freeResourceMap();
        if (m_shared != nullptr) {
            // The global pointer is cleared before the object is destroyed, so sharedRoot() does
            // not return a dying tree, and the next fixture finds null and makes its own.
            setSharedRoot(nullptr);
            CObject::destroyTree(m_shared);
        }
    }

    template <class T = CObject>
    T* at(const char* path) {
        // Gives null both when nothing is found at the path and when the object there has another
        // type, so a test should check the result before using it.
        return dynamic_cast<T*>(root->findObject(CString(path)));
    }
    // A new owner under "ui" with the attributes given.
    ListOwner* addOwner(const char* name, viewtest::Attrs attrs) {
        CAttributeMap map;
        viewtest::fill(map, attrs);
        ListOwner* owner = nullptr;
        viewtest::ViewTree::expectOk(ui->createChild(owner, CString("test:list-owner"), CString(name), false, nullptr, &map));
        return owner;
    }

    CObject* root = nullptr;
    CObject* ui = nullptr;

private:
    CObject* m_shared = nullptr;
};

}  // namespace qel::liststest
