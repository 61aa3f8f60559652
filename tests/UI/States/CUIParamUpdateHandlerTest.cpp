// The UI-param update handler: plain mode, registered paths, activity and disabling the owner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sources/Core/CError.h"
#include "Sources/UI/States/CUIParamUpdateHandler.h"
#include "Sources/UI/Views/CView.h"
#include "tests/UI/Views/ViewTestUtil.h"

namespace qel {
namespace cuiparamupdatehandlertest {
namespace {

using viewtest::ViewTree;

// A view owning UI params; records what its handler delivers.
class OwnerView : public CView, public CUIParamUpdateHandler {
public:
    static CObject* create(CClassTable* table) { return createObject<OwnerView>(table); }
    // This callback, the two for activity and performHandleUIParam are reached in plain mode. Once
    // paths are declared, the tests expect only "update" entries in calls.
    void performRegisterUIParam(CUIParamSource*) override { calls.push_back("register"); }
    void onUIParamActivated(CUIParamSource*) override { calls.push_back("activated"); }
    void onUIParamDeactivated(CUIParamSource*) override { calls.push_back("deactivated"); }
    CError* performHandleUIParam(CUIParamSource*, int32_t first, int32_t count) override {
        calls.push_back("change " + std::to_string(first) + " " + std::to_string(count));
        return nullptr;
    }
    // The id is the position in the order of declaration. "update 0 1 1" thus means the first
    // declared param, from element 1, one element.
    CError* onUIParamUpdate(const UIParamUpdate& u) override {
        calls.push_back("update " + std::to_string(u.id) + " " + std::to_string(u.elementOffset) + " " +
                        std::to_string(u.elementCount));
        return nullptr;
    }
    std::vector<std::string> calls;
};

// A UI param whose activity the test switches; reports a change of it to its owner as a UI
// param does on re-evaluation.
class SwitchedParam : public CObject, public CUIParamSource {
public:
    static CObject* create(CClassTable* table) { return createObject<SwitchedParam>(table); }
    CError* init() override {
        if (CError* err = CObject::init()) return err;
        // A cast across the class hierarchy, from CObject to the handler base of the owner, which
        // needs dynamic_cast. The parent has to be an update handler, as the result is used at
        // once.
        handler = dynamic_cast<CUIParamUpdateHandler*>(parent);
        return handler->registerUIParam(this);
    }
    // There is no bridge and there are no values, because these tests depend only on a param's
    // activity.
    CObject* bridgeObject() override { return nullptr; }
    CUIParamValues getValues(int32_t, int32_t) override { return {}; }
    // Reports only a change of activity and then returns the current state. reported is stored
    // before the notification because that makes the handler check its params again and come back
    // here: with active true and reported false, the outer call reports once and the nested one
    // finds both equal and just returns true.
    bool updateActive() override {
        if (active != reported) {
            reported = active;
            ++reports;
            ViewTree::expectOk(active ? handler->notifyUIParamActivated(this) : handler->notifyUIParamDeactivated(this));
        }
        return active;
    }
    // Set in init; a change of activity can be reported only after that.
    CUIParamUpdateHandler* handler = nullptr;
    bool active = false;
    // The activity last told to the handler. It starts equal to active, so a param that begins
    // inactive sends no report.
    bool reported = false;
    int32_t reports = 0;
};

// The view tree and the owner that each test starts from.
struct HandlerTree {
    HandlerTree() {
        // A function-local static runs its initializer once per process, so the creators are
        // registered a single time although every test builds its own HandlerTree. It has to come
        // before the owner is added, which needs "test:owner-view".
        static const bool done = [] {
            const viewtest::CreatorRow rows[] = {
                {"test:owner-view", &OwnerView::create, &CView::buildClassTable},
                {"test:switched-param", &SwitchedParam::create, &CObject::buildClassTable},
            };
            viewtest::registerCreatorRows(rows);
            return true;
        }();
        (void)done;
        // The static_cast is valid because the creator row for this type name builds an OwnerView.
        owner = static_cast<OwnerView*>(t.add(t.main, "owner", {}, "test:owner-view"));
    }
    // The name decides which declared path the param matches: "first" is found by ".first".
    SwitchedParam* addParam(const char* name, bool active) {
        SwitchedParam* p = nullptr;
        CAttributeMap map;
        // Activity is set before init through the creator's object; the test flips it later.
        ViewTree::expectOk(owner->createChild(p, CString("test:switched-param"), CString(name), false, nullptr, &map));
        p->active = active;
        return p;
    }
    ViewTree t;
    OwnerView* owner = nullptr;
};

// No path is declared here, so calls go straight through with their element range unchanged, even
// after the param was reported inactive.
TEST(UIParamUpdateHandler, PlainModeDeliversEverythingAndNeverDisables) {
    HandlerTree h;
    SwitchedParam* p = h.addParam("ui-param", false);
    ViewTree::expectOk(h.owner->notifyUIParamActivated(p));
    ViewTree::expectOk(h.owner->handleUIParam(p, 3, 2));
    ViewTree::expectOk(h.owner->notifyUIParamDeactivated(p));
    ViewTree::expectOk(h.owner->handleUIParam(p, 0, 0));
    EXPECT_EQ(h.owner->calls,
              (std::vector<std::string>{"register", "activated", "change 3 2", "deactivated", "change 0 0"}));
    EXPECT_FALSE(h.owner->isDisabled);
    // Plain mode does not track activity, so this stays false despite the activation above.
    EXPECT_FALSE(h.owner->isAllActive);
}

TEST(UIParamUpdateHandler, DeclaredIdsFollowTheOrderOfDeclaration) {
    HandlerTree h;
    // The second argument differs between the calls and has no influence on the ids. The first
    // declaration also turns on the mode with registered paths.
    EXPECT_EQ(h.owner->declareUIParam(CString(".a"), true), 0);
    EXPECT_EQ(h.owner->declareUIParam(CString(".b"), false), 1);
    EXPECT_EQ(h.owner->declareUIParam(CString(".c"), true), 2);
    EXPECT_TRUE(h.owner->usesRegisteredPaths);
}

TEST(UIParamUpdateHandler, InactiveParamDisablesTheViewUntilItBecomesActive) {
    HandlerTree h;
    const int32_t id = h.owner->declareUIParam(CString(".ui-param-activity"), true);
    SwitchedParam* p = h.addParam("ui-param-activity", false);
    // The id serves as the index into declaredParams, and registration has filled that entry with
    // the new child.
    EXPECT_EQ(h.owner->declaredParams[id].param, p);
    EXPECT_TRUE(h.owner->isDisabled);
    EXPECT_FALSE(h.owner->isAllActive);
    // A change that arrives while a param is inactive is dropped, not kept for later: after the
    // activation below only the new change is delivered.
    ViewTree::expectOk(h.owner->handleUIParam(p, 0, 0));
    EXPECT_TRUE(h.owner->calls.empty());

    p->active = true;  // the bridge's definition arrived; the next change re-evaluates
    ViewTree::expectOk(h.owner->handleUIParam(p, 1, 1));
    EXPECT_FALSE(h.owner->isDisabled);
    EXPECT_TRUE(h.owner->isAllActive);
    EXPECT_EQ(h.owner->calls, (std::vector<std::string>{"update 0 1 1"}));
    EXPECT_EQ(p->reports, 1);  // the nested check through the activity report settled once
}

TEST(UIParamUpdateHandler, SecondInactiveParamHoldsBackChangesOfTheFirst) {
    HandlerTree h;
    h.owner->declareUIParam(CString(".first"), true);
    h.owner->declareUIParam(CString(".second"), true);
    SwitchedParam* first = h.addParam("first", true);
    EXPECT_TRUE(h.owner->isDisabled);  // the second is missing so far
    SwitchedParam* second = h.addParam("second", false);
    // The first param is active itself, yet its change is dropped because every required param has
    // to be active before any is delivered.
    ViewTree::expectOk(h.owner->handleUIParam(first, 0, 0));
    EXPECT_TRUE(h.owner->calls.empty());
    EXPECT_TRUE(h.owner->isDisabled);
    second->active = true;
    // This change finds both params active and is delivered itself, with id 1. The one dropped
    // above is not repeated, so "update 1 0 0" comes first.
    ViewTree::expectOk(h.owner->handleUIParam(second, 0, 0));
    ViewTree::expectOk(h.owner->handleUIParam(first, 2, 0));
    EXPECT_EQ(h.owner->calls, (std::vector<std::string>{"update 1 0 0", "update 0 2 0"}));
    EXPECT_FALSE(h.owner->isDisabled);
}

TEST(UIParamUpdateHandler, MissingAllowedAndUnmatchedParams) {
    HandlerTree h;
    // With this set, a declared param that was never found does not count against isAllActive and
    // does not disable the owner.
    h.owner->isMissingAllowed = true;
    h.owner->declareUIParam(CString(".optional"), true);
    SwitchedParam* other = h.addParam("other", true);  // matches no declared path
    EXPECT_EQ(h.owner->declaredParams[0].param, nullptr);
    // A param outside the declared paths still leads to a check of the declared ones, but its own
    // change goes nowhere.
    ViewTree::expectOk(h.owner->handleUIParam(other, 0, 0));
    EXPECT_TRUE(h.owner->isAllActive);
    EXPECT_FALSE(h.owner->isDisabled);
    EXPECT_TRUE(h.owner->calls.empty());  // neither registered nor delivered
}

// Declaring a path does not disable anything by itself. The owner is disabled only when a check
// runs, as on the registration of another param in the test with two paths.
TEST(UIParamUpdateHandler, DeclaredButNeverRegisteredLeavesTheViewAlone) {
    HandlerTree h;
    h.owner->declareUIParam(CString(".ui-param-activity"), true);
    EXPECT_FALSE(h.owner->isAllActive);
    EXPECT_FALSE(h.owner->isDisabled);
}

TEST(UIParamUpdateHandler, DisableSwitchesOffKeepTheViewEnabled) {
    HandlerTree h;
    // Both are set before the param is added, because registration already runs the check that may
    // disable the owner. They affect only the disabling: isAllActive still tells that the param is
    // inactive.
    h.owner->isDisableWhenMissing = false;
    h.owner->isDisableWhenInactive = false;
    h.owner->declareUIParam(CString(".p"), true);
    h.addParam("p", false);
    EXPECT_FALSE(h.owner->isAllActive);
    EXPECT_FALSE(h.owner->isDisabled);
}

}  // namespace
}  // namespace cuiparamupdatehandlertest
}  // namespace qel
