// CFontObject: loading the style children's fonts.
#include "Sources/UI/Resources/CFontObject.h"

#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"

namespace qel {

namespace {
const char* const kStyleNames[CFontObject::kStyleCount] = {"bold", "bold-italic", "italic",
                                                           "regular", "superscript"};
}  // namespace

CObject* CFontObject::create(CClassTable* table) { return createObject<CFontObject>(table); }

CError* CFontObject::initChilds() {
    if (CError* err = CObject::initChilds()) return QEL_PASS_NAMED(err, fullName);
    for (int32_t i = 0; i < children.count(); ++i) {
        CObject* child = children[i];
        if (child == nullptr || !child->getAttrBool("is-font-style")) continue;
        const CString name(child->getAttrString("name"));
        int32_t style = -1;
        for (int32_t s = 0; s < kStyleCount; ++s) {
            if (name == kStyleNames[s]) style = s;
        }
        if (style < 0) {
            return QEL_ERROR_NAMED(fullName,
                                   "@qelstr_CFontObject_initChilds_UnknownFontStyle Unknown font "
                                   "style '%1'.",
                                   name);
        }
        fonts_[static_cast<size_t>(style)] = std::make_unique<CFont>();
        const CString file(child->getAttrString("file"));
        if (CError* err = fonts_[static_cast<size_t>(style)]->loadFromResource(file))
            return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

CFont* CFontObject::getFont(int32_t style) const {
    if (style >= 0 && style < kStyleCount && fonts_[static_cast<size_t>(style)])
        return fonts_[static_cast<size_t>(style)].get();
    return fonts_[Regular].get();
}

}  // namespace qel
