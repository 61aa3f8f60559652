// Fuzz target: attribute text (typed parsing, brace substitution and bindings in a small tree)
// and converter text through every value converter of the product's shared tree.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Sources/Audio/Converters/CAudioParamConverter.h"
#include "Sources/Audio/Params/CAudioParamInfo.h"
#include "Sources/Core/CAttributeValue.h"
#include "Sources/Core/CFramework.h"
#include "Sources/Core/CObject.h"
#include "fuzz/FuzzSupport.h"
#include "kFuzzProductTrees.h"

using namespace qel;

namespace {

// The product's converters, each with an info of two ranges (one of them inverted).
struct Converters {
    CPtrArrayOf<CAudioParamConverter> list;
    CAudioParamInfo ranges[2];
};

Converters& converters() {
    static Converters all;
    static bool filled = false;
    if (filled) return all;
    filled = true;
    for (const char* path : {"audio.paramcvt", "audio"}) {
        CObject* folder = sharedRoot()->findObject(CString(path));
        for (int32_t i = 0; folder != nullptr && i < folder->children.count(); ++i) {
            if (auto* cvt = dynamic_cast<CAudioParamConverter*>(folder->children[i])) all.list.add(cvt);
        }
    }
    const double limits[2][2] = {{-100.0, 100.0}, {50.0, 0.02}};
    for (int r = 0; r < 2; ++r) {
        all.ranges[r].minValues.add(limits[r][0]);
        all.ranges[r].maxValues.add(limits[r][1]);
    }
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::startProduct(kFuzzProductTrees);
    const std::string text = fuzz::textOf(data, size);
    const CString value(text.c_str());

    CAttributeValue parsed;
    parsed.setFromText(value);

    // A small tree whose attributes the text may name, bind to, or lead back to itself.
    CObject* root = CObject::create(&baseClassTable());
    root->setupRoot();
    CError::destroy(root->setAttribute("color", "red", true));
    CError::destroy(root->setAttribute("loop", "{loop}", true));
    CError::destroy(root->setAttribute("t", text.c_str(), true));
    CError::destroy(root->setAttribute("u", "{t}{t}", true));
    CObject::destroyTree(root);

    Converters& all = converters();
    for (int32_t i = 0; i < all.list.count(); ++i) {
        for (const CAudioParamInfo& info : all.ranges) {
            bool ok = false;
            const double v = all.list[i]->textToValue(info, 0, value, &ok);
            all.list[i]->parseValue(info, 0, value, &ok);
            for (int32_t form = 0; form < 3; ++form) all.list[i]->valueToText(info, 0, v, nullptr, form);
        }
    }
    return 0;
}
