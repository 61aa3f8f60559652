// CFontObject: the "font" tree object that loads the fonts of up to five styles.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "Platform/Platform.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CString.h"
#include "Sources/Graphics/CFont.h"

namespace qel {

class CClassTable;

// Styles are children (plain objects) whose boolean "is-font-style" is true: the child's
// "name" is the style ("bold", "bold-italic", "italic", "regular", "superscript") and its
// "file" the font's resource name. A later child of the same style replaces an earlier one.
//
// Threads: created on the start-up thread; the first getFont on any thread decodes the fonts
// under the object's lock, later calls only read them.
class CFontObject : public CObject {
public:
    enum Style : int32_t { Bold = 0, BoldItalic = 1, Italic = 2, Regular = 3, Superscript = 4 };
    static constexpr int32_t kStyleCount = 5;

    static CObject* create(CClassTable* table);

    // Base initChilds, then loads every style child in child order. An unknown style name
    // ends loading with "Unknown font style '%1'."; a load error is returned with the partly
    // loaded font left in its slot. A font whose file is an embedded resource is only named
    // here and decoded when first asked for (module start-up does not pay for the skin's
    // fonts); should it not decode, its style stays empty and the error goes to the debug log.
    CError* initChilds() override;

    // The style's font, else the "regular" font, else null.
    CFont* getFont(int32_t style) const;

private:
    void loadFonts() const;

    mutable platform::RecursiveMutex m_loadLock;
    std::array<CString, kStyleCount> m_files;                         // embedded, not decoded yet
    mutable std::array<std::unique_ptr<CFont>, kStyleCount> m_fonts;  // guarded by m_loadLock
    mutable std::atomic<bool> m_pending{false};
};

}  // namespace qel
