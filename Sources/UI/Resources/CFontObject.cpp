// CFontObject: loading the style children's fonts.
#include "Sources/UI/Resources/CFontObject.h"

#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CResourceReader.h"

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
        const size_t slot = static_cast<size_t>(style);
        const CString file(child->getAttrString("file"));
        if (CResourceReader::isEmbedded(file)) {
            m_fonts[slot].reset();
            m_files[slot] = file;
            m_pending.store(true, std::memory_order_release);
            continue;
        }
        m_files[slot] = CString();
        m_fonts[slot] = std::make_unique<CFont>();
        if (CError* err = m_fonts[slot]->loadFromResource(file)) return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

void CFontObject::loadFonts() const {
    platform::ScopedLock hold(m_loadLock);
    if (!m_pending.load(std::memory_order_relaxed)) return;
    for (int32_t style = 0; style < kStyleCount; ++style) {
        const CString& file = m_files[static_cast<size_t>(style)];
        if (file.isEmpty() || m_fonts[static_cast<size_t>(style)]) continue;
        auto font = std::make_unique<CFont>();
        if (CError* err = font->loadFromResource(file)) {
            CError* named = QEL_PASS_NAMED(err, fullName);
            reportError(named);
            CError::destroy(named);
            continue;
        }
        m_fonts[static_cast<size_t>(style)] = std::move(font);
    }
    m_pending.store(false, std::memory_order_release);
}

CFont* CFontObject::getFont(int32_t style) const {
    if (m_pending.load(std::memory_order_acquire)) loadFonts();
    if (style >= 0 && style < kStyleCount && m_fonts[static_cast<size_t>(style)])
        return m_fonts[static_cast<size_t>(style)].get();
    return m_fonts[Regular].get();
}

}  // namespace qel
