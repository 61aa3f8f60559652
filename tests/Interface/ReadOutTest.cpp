// The read-out over a real UI param, bridge and interface client: the element's display text or
// the default, the disabled state, committed entries as one undo step (or none when nothing
// changed), a read-out without a binding, and drags and wheel steps through its controller.
#include <cmath>
#include <string>
#include <vector>

#include "Sources/UI/Controls/CReadOut.h"
#include "Sources/UI/Text/CTextWrapper.h"
#include "tests/Interface/ControllerFixture.h"
#include "tests/Interface/RunTimeTemplate.h"

namespace qel::ifacetest {
namespace readouttest {
namespace {

const double kDrag = 0.05 * std::pow(0.001 / 0.05, 0.8);
const double kWheel = 0.2 * std::pow(0.005 / 0.2, 0.5);

// Counts the "text-changed" events of the object it watches.
class TextChangedCounter : public CObject {
public:
    static CObject* create(CClassTable* table) { return createObject<TextChangedCounter>(table); }
    static void buildClassTable(CClassTable* table) {
        CObject::buildClassTable(table);
        table->setEventParams("count", [](CObject* o, CAttributeMap*) -> CError* {
            ++static_cast<TextChangedCounter*>(o)->count;
            return nullptr;
        });
    }
    int32_t count = 0;
};

class ReadOutTest : public ControllerFixture {
protected:
    static void SetUpTestSuite() {
        ControllerFixture::SetUpTestSuite();
        const viewtest::CreatorRow rows[] = {
            {"ui:readout", &CReadOut::create, &CReadOut::buildClassTable},
            {"core:object", &CObject::create, &CObject::buildClassTable},
            {"test:text-changed-counter", &TextChangedCounter::create, &TextChangedCounter::buildClassTable},
        };
        viewtest::registerCreatorRows(rows);
    }

    CReadOut* readOut(Attrs attrs) {
        if (tree->ui->templates.find(CString("ui:ui-param")) == nullptr) {
            addTemplate(tree->ui, "ui:ui-param", "ui:ui-param");
            addTemplate(tree->ui, "ui:ui-param-controller", "ui:ui-param-controller");
        }
        CAttributeMap map;
        viewtest::fill(map, {{"placement", "left"}, {"width", "70"}, {"height", "18"}, {"ui-param-tag", "ui:ui-param"},
                             {"ui-param-controller-tag", "ui:ui-param-controller"}, {"default-value", "?"},
                             {"accept-chars", "0123456789.,-"}});
        viewtest::fill(map, attrs);
        CObject* made = nullptr;
        EXPECT_EQ(objtest::takeMessage(tree->main->createChild(made, CString("ui:readout"), CString("readout"), false,
                                                               nullptr, &map)),
                  "<no error>");
        counter = static_cast<TextChangedCounter*>(make(tree->ui, "test:text-changed-counter", "counter"));
        counter->listenObject(made->fullName, CString("text-changed"), CString("count"));
        return static_cast<CReadOut*>(made);
    }
    // The user's entry, committed as the text view commits it.
    static CError* commit(CReadOut* r, const char* text) {
        if (CError* err = r->setAttribute("title", text, true)) return err;
        return r->notifyTextChanged();
    }
    std::string title(CReadOut* r) { return str(r->getAttrString("title")); }
    std::string displayed(CReadOut* r) {
        CString text;
        r->uiParam->getValueText(r->element, text, -1, -1);
        return str(text);
    }

    TextChangedCounter* counter = nullptr;
};

TEST_F(ReadOutTest, ShowsTheElementOrTheDefaultAndDisablesWithoutOne) {
    build({"bands"});
    CReadOut* r = readOut({{"bridge", "ui.bands-bridge"}, {"element", "1"}});
    ASSERT_NE(r->uiParam, nullptr);
    EXPECT_EQ(r->controller, nullptr);
    EXPECT_EQ(r->element, 1);
    EXPECT_FALSE(r->isDisabledInTree());
    const std::string second = title(r);
    EXPECT_EQ(second, displayed(r));
    EXPECT_NE(second.find('6'), std::string::npos) << second;

    ASSERT_EQ(objtest::takeMessage(r->setAttribute("element", "-1", true)), "<no error>");
    EXPECT_EQ(title(r), "?");
    EXPECT_TRUE(r->isDisabledInTree());
    ASSERT_EQ(objtest::takeMessage(r->setAttribute("element", "0", true)), "<no error>");
    EXPECT_FALSE(r->isDisabledInTree());
    EXPECT_NE(title(r).find('5'), std::string::npos) << title(r);
    // A host change reaches the field.
    hostSet(audioParams[0], 0, 0, {-42.0});
    EXPECT_NE(title(r).find("-42"), std::string::npos) << title(r);
}

TEST_F(ReadOutTest, CommittedEntriesBecomeOneUndoStepWhenTheyChangeSomething) {
    struct Case {
        const char* entry;
        double expected;  // the gain afterwards
        bool changes;
    };
    const Case cases[] = {
        {"25", 25.0, true},
        {"  -7.5 ", -7.5, true},
        {"", 3.0, true},  // the default value stands in for an empty entry
        {"OWN", 1.0, false},  // the field's own text with blanks round it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        build({"gain"});
        CReadOut* r = readOut({{"bridge", "ui.gain-bridge"}, {"element", "0"}, {"default-value", "3"}});
        const size_t steps = undoTitles(client).size();
        const std::string entry = std::string(c.entry) == "OWN" ? " " + displayed(r) + "\t" : c.entry;
        ASSERT_EQ(objtest::takeMessage(commit(r, entry.c_str())), "<no error>");
        while (platform::pump() > 0) {
        }
        EXPECT_NEAR(shown("ui.gain-bridge", 0), c.expected, 1e-9);
        EXPECT_EQ(undoTitles(client).size(), steps + (c.changes ? 1 : 0));
        EXPECT_EQ(title(r), displayed(r)) << "the field shows the formatted value";
        EXPECT_EQ(counter->count, 1);
    }
}

TEST_F(ReadOutTest, NumericFieldTakesOnlyNumberCharactersUpToSeven) {
    build({"gain"});
    CReadOut* r = readOut({{"bridge", "ui.gain-bridge"}, {"element", "0"}, {"max-paragraph-length", "7"}});
    ASSERT_EQ(objtest::takeMessage(r->setAttribute("title", "", true)), "<no error>");
    platform::setClipboardText("-1a2 .5x,9876");
    r->wrapper->paste();
    ASSERT_GE(r->wrapper->paragraphCount(), 1);
    EXPECT_EQ(str(r->wrapper->getParagraph(0).text), "-12.5,9");
    ASSERT_EQ(objtest::takeMessage(r->notifyTextChanged()), "<no error>");
    while (platform::pump() > 0) {
    }
    EXPECT_EQ(title(r), displayed(r));
}

TEST_F(ReadOutTest, WithoutABindingTheTypedTextStays) {
    build({});
    CReadOut* r = readOut({});
    EXPECT_EQ(r->uiParam, nullptr);
    EXPECT_EQ(r->children.count(), 0);
    ASSERT_EQ(objtest::takeMessage(commit(r, "  typed text \r\n")), "<no error>");
    EXPECT_EQ(title(r), "typed text");
    EXPECT_EQ(counter->count, 1);
}

TEST_F(ReadOutTest, ControllerDragsAndWheelsTheShownElement) {
    build({"bands"});
    CReadOut* r = readOut({{"bridge", "ui.bands-bridge"}, {"element", "1"}, {"needs-ui-param-controller", "true"}});
    ASSERT_NE(r->controller, nullptr);
    const double start = r->uiParam->getElementData(1, -1).values[0];
    pointerTo(200.0);
    CAttributeMap press;
    ASSERT_EQ(objtest::takeMessage(r->onMousePress(&press)), "<no error>");
    pointerTo(160.0);
    CAttributeMap move;
    ASSERT_EQ(objtest::takeMessage(r->onMouseMove(&move)), "<no error>");
    ASSERT_EQ(objtest::takeMessage(r->onMouseRelease(&move)), "<no error>");
    while (platform::pump() > 0) {
    }
    const double dragged = r->uiParam->getElementData(1, -1).values[0];
    EXPECT_NEAR(dragged, start + 40 * kDrag, 1e-9);
    EXPECT_NEAR(r->uiParam->getElementData(0, -1).values[0], (5.0 + 100.0) / 200.0, 1e-9) << "element 0 untouched";
    CAttributeMap wheel;
    wheel.getOrInsertCStr("delta").setReal(1.0);
    ASSERT_EQ(objtest::takeMessage(r->onMouseWheel(&wheel)), "<no error>");
    while (platform::pump() > 0) {
    }
    EXPECT_NEAR(r->uiParam->getElementData(1, -1).values[0], dragged + kWheel, 1e-9);
}

}  // namespace
}  // namespace readouttest
}  // namespace qel::ifacetest
