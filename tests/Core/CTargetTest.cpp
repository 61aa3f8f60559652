// Target links: resolution by attribute or default name, class check, change events, area requests, diagnostics.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "LinksTestUtil.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CFramework.h"
#include "Sources/Core/CTarget.h"

namespace qel {
namespace ctargettest {
namespace {

using linktest::EventRoot;
using linktest::LogCapture;
using linktest::str;

std::vector<std::string> g_events;

class Knob : public CObject {};
class FancyKnob : public Knob {};
class Other : public CObject {};
// An interface that objects may implement besides CObject (as a list interface does).
class IList {
public:
    virtual ~IList() = default;
};
class ListObject : public CObject, public IList {};

class Holder : public CObject {
public:
    CTarget<Knob*> link;
    CTarget<CObject*> anyLink;
    CTarget<IList*> listLink;
    std::function<void(Holder*)> onChange;
};

CError* onChanged(CObject* object) {
    auto* holder = static_cast<Holder*>(object);
    g_events.push_back("changed:" + str(holder->fullName));
    if (holder->onChange) holder->onChange(holder);
    return nullptr;
}

CError* onAreaRequest(CObject* object) {
    g_events.push_back("area:" + str(object->fullName));
    return nullptr;
}

template <class T>
void registerTag(const char* tag, bool withArea, bool withChange) {
    auto* table = new CClassTable;
    CObject::buildClassTable(table);
    if (withArea) table->setEvent("request-view-area-updates", &onAreaRequest);
    if (withChange) table->setEvent("target-changed", &onChanged);
    creatorRegistry().findOrInsert(CString(tag))->value = {&CObject::createObject<T>, table};
}

void registerClasses() {
    static const bool done = [] {
        registerTag<Holder>("test:links-holder", false, true);
        registerTag<Knob>("test:links-knob", true, false);
        registerTag<FancyKnob>("test:links-fancy-knob", true, false);
        registerTag<Other>("test:links-other", true, false);
        registerTag<ListObject>("test:links-list", true, false);
        return true;
    }();
    (void)done;
}

const CString kChanged("target-changed");
const CString kNone;

// root: holder (Holder) with child k (Knob); a, b (Knob); fancy (FancyKnob); other (Other);
// list (ListObject); plain (CObject).
class CTargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerClasses();
        g_events.clear();
        holder = static_cast<Holder*>(tree.add(tree.root, "test:links-holder", "holder"));
        k = tree.add(holder, "test:links-knob", "k");
        a = tree.add(tree.root, "test:links-knob", "a");
        b = tree.add(tree.root, "test:links-knob", "b");
        fancy = tree.add(tree.root, "test:links-fancy-knob", "fancy");
        other = tree.add(tree.root, "test:links-other", "other");
        list = tree.add(tree.root, "test:links-list", "list");
        tree.add(tree.root, "core:object", "plain");
    }
    void setName(const char* attr, const char* value) {
        CError* err = holder->setAttribute(CString(attr), CString(value), true);
        ASSERT_EQ(err, nullptr);
    }

    EventRoot tree;
    Holder* holder = nullptr;
    CObject* k = nullptr;
    CObject* a = nullptr;
    CObject* b = nullptr;
    CObject* fancy = nullptr;
    CObject* other = nullptr;
    CObject* list = nullptr;
};

TEST_F(CTargetTest, TargetNameFromAttributeOrDefault) {
    struct Case {
        const char* attrValue;  // null: the holder has no "knob" attribute
        const char* attrName;
        const char* defaultName;
        const char* expected;   // full name of the target, or "" for none
    };
    const Case cases[] = {
        {"a", "knob", "b", "a"},          // the attribute wins over the default
        {nullptr, "knob", "b", ""},       // attribute missing: no fallback to the default
        {"", "knob", "b", ""},            // attribute empty: no fallback either
        {nullptr, "", "b", "b"},          // no attribute name: the default
        {nullptr, "", "", ""},            // nothing to look up
        {".k", "knob", "", "holder.k"},   // relative to the owner
        {"^a", "knob", "", "a"},          // from the owner's parent
        {"holder.k", "knob", "", "holder.k"},
        {"missing", "knob", "a", ""},
    };
    for (const Case& c : cases) {
        holder->attributes.clear();
        if (c.attrValue) setName("knob", c.attrValue);
        holder->link.init(holder, CString(c.defaultName), kNone, nullptr, CString(c.attrName));
        Knob* found = holder->link.resolve();
        EXPECT_EQ(found ? str(found->fullName) : "", c.expected)
            << "attr=" << (c.attrValue ? c.attrValue : "<none>") << " default=" << c.defaultName;
        EXPECT_EQ(holder->link.get(), found);
    }
}

TEST_F(CTargetTest, ClassCheckFollowsEachFoundObject) {
    holder->link.init(holder, kNone, kNone, nullptr, CString("knob"));
    holder->anyLink.init(holder, kNone, kNone, nullptr, CString("knob"));
    holder->listLink.init(holder, kNone, kNone, nullptr, CString("knob"));
    // The same link meets objects of alternating classes: the remembered check of the last
    // class must never answer for another one.
    struct Step {
        const char* name;
        bool isKnob;
        bool isList;
    };
    const Step steps[] = {{"a", true, false},     {"other", false, false}, {"fancy", true, false},
                          {"plain", false, false}, {"b", true, false},     {"list", false, true},
                          {"other", false, false}, {"fancy", true, false}};
    for (const Step& s : steps) {
        setName("knob", s.name);
        CObject* expected = tree.root->findObject(CString(s.name));
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(holder->link.resolve() != nullptr, s.isKnob) << s.name;
        if (s.isKnob) {
            EXPECT_EQ(static_cast<CObject*>(holder->link.resolve()), expected);
        }
        EXPECT_EQ(holder->anyLink.resolve(), expected) << s.name;
        IList* asList = holder->listLink.resolve();
        EXPECT_EQ(asList != nullptr, s.isList) << s.name;
        if (s.isList) {
            EXPECT_EQ(asList, dynamic_cast<IList*>(expected));
        }
    }
}

TEST_F(CTargetTest, ChangeEventRunsOncePerChangeOfTarget) {
    setName("knob", "a");
    holder->link.init(holder, kNone, kChanged, nullptr, CString("knob"));
    EXPECT_EQ(g_events, std::vector<std::string>{"changed:holder"});  // init notifies once

    g_events.clear();
    EXPECT_EQ(holder->link.resolve(), a);  // the first access that finds a target
    EXPECT_EQ(holder->link.get(), a);
    EXPECT_EQ(holder->link.tryGet(), a);
    EXPECT_EQ(g_events, std::vector<std::string>{"changed:holder"});

    g_events.clear();
    setName("knob", "other");  // another class: null, which is a change
    EXPECT_EQ(holder->link.resolve(), nullptr);
    EXPECT_EQ(holder->link.resolve(), nullptr);
    EXPECT_EQ(g_events, std::vector<std::string>{"changed:holder"});

    g_events.clear();
    setName("knob", "b");
    EXPECT_EQ(holder->link.resolve(), b);
    CObject::destroyTree(b);  // the target disappears
    b = nullptr;
    EXPECT_EQ(holder->link.resolve(), nullptr);
    EXPECT_EQ(g_events, (std::vector<std::string>{"changed:holder", "changed:holder"}));

    // Rebinding clears the cache: the same target counts as a change again.
    setName("knob", "a");
    holder->link.init(holder, kNone, kChanged, nullptr, CString("knob"));
    g_events.clear();
    EXPECT_EQ(holder->link.resolve(), a);
    EXPECT_EQ(g_events, std::vector<std::string>{"changed:holder"});
}

TEST_F(CTargetTest, ReceiverGetsTheChangeEventInsteadOfTheOwner) {
    Holder* receiver = static_cast<Holder*>(tree.add(tree.root, "test:links-holder", "receiver"));
    holder->link.init(holder, CString("a"), kChanged, receiver, kNone);
    EXPECT_EQ(holder->link.resolve(), a);
    EXPECT_EQ(g_events, (std::vector<std::string>{"changed:receiver", "changed:receiver"}));
}

TEST_F(CTargetTest, AreaRequestsGoToEachNewTargetAfterTheChangeEvent) {
    holder->link.listenEvent(CString("view-area-update"), CString("unknown-handler"));
    EXPECT_TRUE(holder->link.requestAreaUpdates);
    setName("knob", "a");
    holder->link.init(holder, kNone, kChanged, nullptr, CString("knob"));
    EXPECT_TRUE(holder->link.requestAreaUpdates);  // binding keeps the flag
    // init does not look up: no target yet, so no area request.
    EXPECT_EQ(g_events, std::vector<std::string>{"changed:holder"});

    g_events.clear();
    holder->link.resolve();
    setName("knob", "missing");
    holder->link.resolve();  // a null target gets no request
    setName("knob", "fancy");
    holder->link.resolve();
    EXPECT_EQ(g_events, (std::vector<std::string>{"changed:holder", "area:a", "changed:holder",
                                                  "changed:holder", "area:fancy"}));
}

TEST_F(CTargetTest, HandlerThatResolvesDuringInitNotifiesNestedOnce) {
    holder->link.listenEvent(CString("view-area-update"), CString("unknown-handler"));
    int depth = 0;
    holder->onChange = [&depth](Holder* h) {
        ++depth;
        if (depth == 1) {
            EXPECT_EQ(h->link.resolve(), h->findObject(CString("a")));
        }
        --depth;
    };
    holder->link.init(holder, CString("a"), kChanged, nullptr, kNone);
    // The nested resolution notifies (handler again, area request), then init's own
    // notification sends the area request once more.
    EXPECT_EQ(g_events,
              (std::vector<std::string>{"changed:holder", "changed:holder", "area:a", "area:a"}));
    g_events.clear();
    holder->link.resolve();
    EXPECT_TRUE(g_events.empty());
}

TEST_F(CTargetTest, RequiredLinkWithoutTargetWritesTheFiveLinesThroughGet) {
    LogCapture log;
    holder->link.init(holder, CString("ui.global-settings"), kNone, nullptr, kNone);
    holder->link.isRequired = true;
    EXPECT_EQ(holder->link.get(), nullptr);
    EXPECT_EQ(log.take(), (std::vector<std::string>{
                              "Target object not found: ui.global-settings (attr: )",
                              "Owner: holder",
                              "NULL pointer usage detected!",
                              "Owner: holder",
                              "ObjectName: ui.global-settings",
                          }));
    // resolve and tryGet of the required link: the two lines of resolve only.
    EXPECT_EQ(holder->link.tryGet(), nullptr);
    EXPECT_EQ(log.take(), (std::vector<std::string>{
                              "Target object not found: ui.global-settings (attr: )",
                              "Owner: holder"}));
    // A rebinding clears the flag: resolve is silent again, get still reports.
    holder->link.init(holder, CString("ui.global-settings"), kNone, nullptr, kNone);
    EXPECT_EQ(holder->link.resolve(), nullptr);
    EXPECT_TRUE(log.take().empty());
    EXPECT_EQ(holder->link.get(), nullptr);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"NULL pointer usage detected!",
                                                    "Owner: holder",
                                                    "ObjectName: ui.global-settings"}));
}

TEST_F(CTargetTest, DiagnosticsOfMissingAttributeUnboundLinkAndWideNames) {
    LogCapture log;
    // Attribute named but absent: empty target name, attribute name second.
    holder->link.init(holder, CString("a"), kNone, nullptr, CString("color-swatch"));
    holder->link.isRequired = true;
    EXPECT_EQ(holder->link.resolve(), nullptr);
    EXPECT_EQ(log.take(), (std::vector<std::string>{
                              "Target object not found:  (attr: color-swatch)", "Owner: holder"}));

    // Unbound link: resolve silent, get without an owner line.
    CTarget<Knob*> unbound;
    EXPECT_EQ(unbound.resolve(), nullptr);
    EXPECT_TRUE(log.take().empty());
    EXPECT_EQ(unbound.get(), nullptr);
    EXPECT_EQ(log.take(),
              (std::vector<std::string>{"NULL pointer usage detected!", "ObjectName: "}));
    unbound.isRequired = true;  // required without owner: the default name, no owner line
    EXPECT_EQ(unbound.resolve(), nullptr);
    EXPECT_EQ(log.take(), std::vector<std::string>{"Target object not found:  (attr: )"});

    // UTF-16 names are narrowed for the lines.
    CString wideName("nowhere");
    wideName.widen();
    CString wideAttr("wide-attr");
    wideAttr.widen();
    holder->link.init(holder, wideName, kNone, nullptr, kNone);
    holder->link.isRequired = true;
    holder->link.get();
    EXPECT_EQ(log.take(), (std::vector<std::string>{
                              "Target object not found: nowhere (attr: )", "Owner: holder",
                              "NULL pointer usage detected!", "Owner: holder",
                              "ObjectName: nowhere"}));
    holder->link.init(holder, kNone, kNone, nullptr, wideAttr);
    holder->link.isRequired = true;
    holder->link.resolve();
    EXPECT_EQ(log.take(), (std::vector<std::string>{
                              "Target object not found:  (attr: wide-attr)", "Owner: holder"}));
}

TEST_F(CTargetTest, UnknownChangeEventIsLoggedAndTheLinkKeepsWorking) {
    LogCapture log;
    holder->link.init(holder, CString("a"), CString("no-such-event"), nullptr, kNone);
    std::vector<std::string> lines = log.take();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Unknown event 'no-such-event'.");
    EXPECT_EQ(holder->link.get(), a);
}

}  // namespace
}  // namespace ctargettest
}  // namespace qel
