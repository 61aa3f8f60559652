// Fixture of the text-view tests: the text fixture's shared tree and faces, a font object
// "ui.font" loaded from a file (10-pixel glyphs, ascent 14, descent 3), and a window (root view
// "ui.main" with its renderer) in which the tests create text views.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../Views/ViewTestUtil.h"
#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CNotifyServer.h"
#include "Sources/UI/Params/CValueList.h"
#include "Sources/UI/States/CGlobalSettings.h"
#include "Sources/UI/Text/CTextView.h"
#include "TextTestFixture.h"

namespace qel::texttest {

using viewtest::Attrs;
using viewtest::ViewTree;

// prefix followed by n, built by appending: GCC's optimiser takes "literal" + a temporary
// string for an overlapping copy and stops the Release build.
inline std::string numbered(const char* prefix, int32_t n) {
    std::string text(prefix);
    text += std::to_string(n);
    return text;
}

inline void registerTextViewCreators() {
    static const bool done = [] {
        const viewtest::CreatorRow rows[] = {
            {"ui:textview", &CTextView::create, &CTextView::buildClassTable},
            {"ui:textview-p", &CObject::create, &CObject::buildClassTable},
            {"ui:value-list-manual", &CValueList::create, &CValueList::buildClassTable},
            {"ui:global-settings", &CGlobalSettings::create, &CGlobalSettings::buildClassTable},
            {"test:object", &CObject::create, &CObject::buildClassTable},
        };
        viewtest::registerCreatorRows(rows);
        return true;
    }();
    (void)done;
}

// Counts the events an object sends by listening to them under a recording handler.
class EventRecorder : public CObject {
public:
    static CObject* create(CClassTable* table) { return createObject<EventRecorder>(table); }
    static void buildClassTable(CClassTable* table) {
        CObject::buildClassTable(table);
        table->setEventParams("record", &record);
    }
    struct Event {
        std::string sender;
        bool hasText = false;   // a "text" parameter came
        std::string text;       // "text" parameter, as text
        bool cancelled = false; // "is-cancelled"
    };
    // Subscribes to event of the object.
    void watch(CObject* sender, const char* event) { listenObject(sender->fullName, CString(event), CString("record")); }
    std::vector<Event> events;

private:
    static CError* record(CObject* object, CAttributeMap* parameters) {
        auto* self = static_cast<EventRecorder*>(object);
        Event e;
        if (parameters != nullptr) {
            if (auto* n = parameters->find(CString("sender"))) e.sender = viewtest::str(n->value.toString());
            if (auto* n = parameters->find(CString("text"))) {
                e.hasText = true;
                e.text = viewtest::str(n->value.toString());
            }
            if (auto* n = parameters->find(CString("is-cancelled"))) e.cancelled = n->value.getBool();
        }
        self->events.push_back(e);
        return nullptr;
    }
};

// A face of solid 8 x 10 glyphs that advance by 10 pixels (codes 32 to 126), with ascent 14,
// descent 3 and top gap 3; it survives being written to a file and read back.
inline std::unique_ptr<CFont> makeBlockFont() {
    auto font = std::make_unique<CFont>();
    font->images.resize(128);
    const std::vector<uint8_t> pixels(8 * 10 * 4, 255);
    for (int32_t c = 32; c < 127; ++c) {
        auto image = std::make_unique<CImage>();
        auto layer = std::make_unique<CImageLayer>();
        layer->encode(1.0, 0, pixels.data(), 8, 10, 32, 1, 4, 0, 0, 10.0, 4, true);
        image->layers.push_back(std::move(layer));
        font->images[static_cast<size_t>(c)] = std::move(image);
    }
    font->ascent = 14;
    font->descent = 3;
    font->ascentTrim = 3;
    return font;
}

class TextViewFixture : public TextFixture {
protected:
    void SetUp() override {
        TextFixture::SetUp();
        registerTextViewCreators();
        static const bool registered = [] {
            const viewtest::CreatorRow rows[] = {
                {"test:event-recorder", &EventRecorder::create, &EventRecorder::buildClassTable},
            };
            viewtest::registerCreatorRows(rows);
            return true;
        }();
        (void)registered;
        tree = std::make_unique<ViewTree>(Attrs{{"width", "400"}, {"height", "300"}}, true);
        // The font: regular and bold faces of 10-pixel glyphs from one file.
        fontPath = writeDataSet(*makeBlockFont(), "font");
        CObject* font = nullptr;
        ViewTree::expectOk(tree->ui->createChild(font, CString("text-test:font"), CString("font"), false));
        for (const char* style : {"regular", "bold"}) {
            CObject* child = nullptr;
            ViewTree::expectOk(font->addChild(child, CString("core:object"), CString(style), false));
            viewtest::set(child, "is-font-style", "true");
            viewtest::set(child, "file", fontPath.c_str());
        }
        ViewTree::expectOk(font->initChilds());
        ViewTree::expectOk(tree->ui->createChild(recorder, CString("test:event-recorder"), CString("recorder"), false));
    }
    void TearDown() override {
        tree.reset();
        std::remove(fontPath.c_str());
        TextFixture::TearDown();
    }

    // A text view below parent (the root view by default) with the font and the attributes.
    // base: attributes given before attrs.
    CTextView* addText(const char* name, Attrs attrs = {}, CObject* parent = nullptr, Attrs base = {}) {
        CAttributeMap map;
        viewtest::fill(map, {{"font-name", "ui.font"}, {"value-list-manual-tag", "ui:value-list-manual"}});
        viewtest::fill(map, base);
        viewtest::fill(map, attrs);
        CView* view = nullptr;
        ViewTree::expectOk((parent != nullptr ? parent : tree->main)
                               ->createChild(view, CString("ui:textview"), CString(name), false, nullptr, &map));
        return dynamic_cast<CTextView*>(view);
    }
    CError* addTextChecked(const char* name, Attrs attrs, CTextView*& out) {
        CAttributeMap map;
        viewtest::fill(map, attrs);
        CView* view = nullptr;
        CError* err = tree->main->createChild(view, CString("ui:textview"), CString(name), false, nullptr, &map);
        out = dynamic_cast<CTextView*>(view);
        return err;
    }
    // Runs an event with parameters on an object; failures are test failures.
    static void run(CObject* object, const char* event, Attrs params = {}) {
        CAttributeMap map;
        viewtest::fill(map, params);
        ViewTree::expectOk(object->runEventParams(CString(event), &map));
    }
    static void runPlain(CObject* object, const char* event) { ViewTree::expectOk(object->runEvent(CString(event))); }
    static std::string text(CTextView* view, int32_t paragraph = 0) {
        return viewtest::str(view->wrapper->getParagraph(paragraph).text);
    }
    static std::vector<std::string> values(CValueList* list) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < list->count(); ++i) out.push_back(viewtest::str(list->valueAt(i)));
        return out;
    }
    static std::vector<std::string> titles(CValueList* list) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < list->count(); ++i) out.push_back(viewtest::str(list->titleAt(i)));
        return out;
    }

    std::unique_ptr<ViewTree> tree;
    EventRecorder* recorder = nullptr;
    std::string fontPath;
};

}  // namespace qel::texttest
