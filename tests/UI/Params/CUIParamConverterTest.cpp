// The UI-param converter: a UI param's value written into another object's attribute.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Sources/Core/CError.h"
#include "Sources/UI/Params/CUIParamConverter.h"
#include "tests/UI/Views/ViewTestUtil.h"

namespace qel {
namespace cuiparamconvertertest {
namespace {

using viewtest::takeMessage;
using viewtest::ViewTree;

// The attribute that holds an element's value: "v<element>" (formatted rather than
// concatenated: GCC 12 at -O3 reports std::string concatenation as an overlapping copy).
std::string valueAttr(int32_t element) {
    // Sixteen bytes are enough: the letter, at most eleven characters for an int32_t such as
    // -2147483648, and the terminating zero make thirteen.
    char name[16];
    std::snprintf(name, sizeof name, "v%d", static_cast<int>(element));
    return name;
}

// A UI param whose elements are its own attributes "v<element>" (the element offset added to
// its "element"); records the element it last read.
class ValueParam : public CObject, public CUIParamSource {
public:
    static CObject* create(CClassTable* table) { return createObject<ValueParam>(table); }
    CError* init() override {
        // The base class goes first, and its error is returned before the registration, so a param
        // whose init failed is not left registered with its parent.
        if (CError* err = CObject::init()) return err;
        // The parent must be a CUIParamUpdateHandler, so a ValueParam can only be created below
        // such an object, as ConverterTree does with the converter.
        return dynamic_cast<CUIParamUpdateHandler*>(parent)->registerUIParam(this);
    }
    CObject* bridgeObject() override { return nullptr; }
    CUIParamValues getValues(int32_t elementOffset, int32_t group) override {
        // The offset is relative to the param's own "element": with "element" 2 and offset 3 the
        // value comes from "v5".
        lastElement = getAttrInt("element") + elementOffset;
        lastGroup = group;
        CUIParamValues out;
        out.values[0] = getAttrDouble(valueAttr(lastElement).c_str());
        return out;
    }
    // The start values differ from the 5 and -1 that the element test expects, so that test cannot
    // pass without a call of getValues.
    int32_t lastElement = -1;
    int32_t lastGroup = 0;
};

// Builds the smallest tree a conversion needs: a target object and a converter side by side under
// main, and a ValueParam below the converter. Tests then drive it through change() and look at the
// result through written().
struct ConverterTree {
    explicit ConverterTree(viewtest::Attrs attrs) {
        // A static initialised by a lambda runs its body once per process, so the creator rows are
        // registered a single time however many trees the tests build.
        static const bool done = [] {
            const viewtest::CreatorRow rows[] = {
                {"ui:ui-param-converter", &CUIParamConverter::create, &CObject::buildClassTable},
                {"test:value-param", &ValueParam::create, &CObject::buildClassTable},
            };
            viewtest::registerCreatorRows(rows);
            return true;
        }();
        (void)done;
        // The target is a sibling of the converter, hence the tests' path "^.target": up to the
        // parent, then down to the child of that name.
        target = t.add(t.main, "target");
        CAttributeMap map;
        viewtest::fill(map, attrs);
        // The attributes travel with the creation call, so each test describes its converter
        // completely through the constructor argument.
        ViewTree::expectOk(t.main->createChild(converter, CString("ui:ui-param-converter"), CString("conv"), false,
                                               nullptr, &map));
        // The param's init registers it with the converter, which therefore has to exist first.
        ViewTree::expectOk(converter->createChild(param, CString("test:value-param"), CString("ui-param"), false));
    }
    // Sets value v<element> and reports the change of that element.
    CError* change(const char* value, int32_t element = 0) {
        // The same sum as in getValues, so the value lands in exactly the attribute that the
        // converter's read will look up.
        viewtest::set(param, valueAttr(element + param->getAttrInt("element")).c_str(), value);
        // The handler gets the relative element, not the sum, and is called directly, so its error
        // comes back to the test.
        return converter->handleUIParam(param, element, 1);
    }
    // Null means the attribute was never created on the target, which lets a test tell "not
    // written" from a written 0.
    CAttributeValue* written(const char* name = "x") {
        CAttributeMap::Node* node = target->attributes.find(name);
        return node != nullptr ? &node->value : nullptr;
    }
    ViewTree t;
    CObject* target = nullptr;
    CUIParamConverter* converter = nullptr;
    ValueParam* param = nullptr;
};

TEST(UIParamConverter, IntegerModeRoundsHalfAwayAndAddsTheIncrement) {
    struct Case {
        const char* value;
        const char* incr;
        const char* ignoreNegative;
        bool written;
        int32_t result;
    };
    // The value plus "incr" gives the result: 1 and -1 make 0, and 0.49 and 2 make 2.49, written
    // as 2. With "is-ignore-negative" the sum 0 - 1 is dropped and the attribute stays absent;
    // without it -1 is written.
    const Case cases[] = {
        {"2.5", "0", "false", true, 3},   {"-2.5", "0", "false", true, -3}, {"1", "-1", "false", true, 0},
        {"0", "-1", "true", false, 0},    {"0", "-1", "false", true, -1},   {"0.49", "2", "true", true, 2},
    };
    for (const Case& c : cases) {
        // A new tree for each case keeps an attribute written by one case from hiding a missing
        // write in the next.
        ConverterTree tree({{"target", "^.target"}, {"attr", "x"}, {"is-integer", "true"}, {"incr", c.incr},
                            {"is-ignore-negative", c.ignoreNegative}});
        ViewTree::expectOk(tree.change(c.value));
        CAttributeValue* v = tree.written();
        ASSERT_EQ(v != nullptr, c.written) << c.value << " " << c.incr;
        if (v == nullptr) continue;
        EXPECT_EQ(v->type(), CAttributeValue::Type::Integer);
        EXPECT_EQ(v->getInt(), c.result) << c.value << " " << c.incr;
    }
}

TEST(UIParamConverter, RealModeWritesNegativeResultsToo) {
    // Without "is-integer" the sum is written unrounded, 0.25 + 1 = 1.25, and "is-ignore-negative"
    // has no effect: -3.5 + 1 still arrives as -2.5.
    ConverterTree tree({{"target", "^.target"}, {"attr", "x"}, {"incr", "1"}, {"is-ignore-negative", "true"}});
    ViewTree::expectOk(tree.change("0.25"));
    // Has to stop the test on null, since the lines below dereference the result.
    ASSERT_NE(tree.written(), nullptr);
    EXPECT_EQ(tree.written()->type(), CAttributeValue::Type::Real);
    EXPECT_DOUBLE_EQ(tree.written()->getReal(), 1.25);
    ViewTree::expectOk(tree.change("-3.5"));
    EXPECT_DOUBLE_EQ(tree.written()->getReal(), -2.5);
}

TEST(UIParamConverter, ChangedElementIsReadRelativeToTheParamsElementInItsOwnGroup) {
    ConverterTree tree({{"target", "^.target"}, {"attr", "x"}});
    viewtest::set(tree.param, "element", "2");
    // Offset 3 on top of "element" 2: change() stores 7 in "v5", and the converter must read that
    // same element.
    ViewTree::expectOk(tree.change("7", 3));
    EXPECT_EQ(tree.param->lastElement, 5);
    // The change was reported with group 1, yet the converter asks for the values with group -1.
    EXPECT_EQ(tree.param->lastGroup, -1);
    EXPECT_DOUBLE_EQ(tree.written()->getReal(), 7.0);
}

TEST(UIParamConverter, ParentTargetEmptyAttrAndEmptyTarget) {
    {
        // The path "^" alone ends at the converter's parent, so main itself receives the
        // attribute.
        ConverterTree tree({{"target", "^"}, {"attr", "step-minor"}});
        ViewTree::expectOk(tree.change("0.5"));
        EXPECT_DOUBLE_EQ(tree.t.main->getAttrDouble("step-minor"), 0.5);
    }
    {
        // An empty "attr" is no error; the change simply writes nothing.
        ConverterTree tree({{"target", "^.target"}, {"attr", ""}});
        ViewTree::expectOk(tree.change("1"));
        EXPECT_EQ(tree.written(), nullptr);
    }
    {
        // Unlike an empty "attr", a missing "target" makes the change fail.
        ConverterTree tree({{"attr", "x"}});
        CError* err = tree.change("1");
        ASSERT_NE(err, nullptr);
        bool located = false;
        // Entry 0 is left out of the search; one of the further entries has to name the converter,
        // so that the error tells where it arose.
        for (int32_t i = 1; i < err->count(); ++i) {
            located = located || viewtest::str(err->entry(i)).find("CUIParamConverter") != std::string::npos;
        }
        EXPECT_TRUE(located);
        EXPECT_EQ(takeMessage(err), "Object name attribute 'target' cannot be empty.");
    }
}

}  // namespace
}  // namespace cuiparamconvertertest
}  // namespace qel
