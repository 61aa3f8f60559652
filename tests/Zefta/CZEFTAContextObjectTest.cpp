// The "audio:zefta-context" tree node: the context exists from init to detachment.
#include "Zefta/CZEFTAContextObject.h"

#include <gtest/gtest.h>

#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CFramework.h"
#include "Sources/Core/CNotifyServer.h"

namespace qel {
namespace czeftacontextobjecttest {
namespace {

class CZEFTAContextObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        CZEFTAContextObject::buildClassTable(&m_table);
        bool inserted = false;
        auto* entry = creatorRegistry().findOrInsert(CString("audio:zefta-context"), &inserted);
        if (inserted) entry->value = CCreatorRecord{&CZEFTAContextObject::create, &m_table};
        m_registered = inserted;
        CObject::buildClassTable(&m_rootTable);
        m_root = new CObject();
        m_root->setupRoot();
        m_root->classTable = &m_rootTable;
        m_root->eventMap = &m_rootTable.eventMap;
    }
    void TearDown() override {
        if (m_root) CObject::destroyTree(m_root);
        if (m_registered)
            creatorRegistry().erase(creatorRegistry().find(CString("audio:zefta-context")));
    }

    CZEFTAContextObject* make() {
        CZEFTAContextObject* node = nullptr;
        CError* err = m_root->createChild(node, CString("audio:zefta-context"),
                                          CString("zefta-context"), false);
        EXPECT_EQ(err, nullptr);
        CError::destroy(err);
        return node;
    }

    CClassTable m_table;
    CClassTable m_rootTable;
    CObject* m_root = nullptr;
    bool m_registered = false;
};

TEST_F(CZEFTAContextObjectTest, CreatedNodeOwnsAContextUntilItIsDetached) {
    CZEFTAContextObject* node = make();
    ASSERT_NE(node, nullptr);
    CZEFTAContext* ctx = node->context();
    ASSERT_NE(ctx, nullptr);
    ZEFTAHandle h;
    ASSERT_EQ(ctx->acquireBuffer(4096, h), nullptr);  // still referenced at teardown
    EXPECT_EQ(h, 0);

    node->detachFromParent();
    EXPECT_EQ(node->context(), nullptr);
    EXPECT_EQ(m_root->children.count(), 0);
    node->release();
    delete node;
}

TEST_F(CZEFTAContextObjectTest, DestroyingTheTreeDestroysTheContext) {
    CZEFTAContextObject* node = make();
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->context(), nullptr);
    CObject::destroyTree(m_root);  // the sanitizer build's leak checker sees the release
    m_root = nullptr;
}

}  // namespace
}  // namespace czeftacontextobjecttest
}  // namespace qel
