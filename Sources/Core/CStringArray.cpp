// Owned heap strings in a growable array.
#include "Sources/Core/CStringArray.h"

namespace qel {

CString* CStringArray::add(const CString& text) {
    CString* copy = new CString(text);
    m_items.add(copy);
    return copy;
}

void CStringArray::assign(const CStringArray& source) {
    if (&source == this) return;  // deleting first would lose the source strings
    if (source.count() > m_items.capacity()) {
        // Grow (by the usual steps) before the strings go, keeping the count.
        const int32_t n = m_items.count();
        m_items.setCount(source.count());
        m_items.setCount(n);
    }
    clear();
    for (int32_t i = 0; i < source.count(); ++i) add(source[i]);
}

void CStringArray::clear() {
    for (int32_t i = m_items.count() - 1; i >= 0; --i) {
        CString* s = m_items[i];
        m_items.setCount(i);
        s->destroy(1);
    }
}

void CStringArray::destroy(uint32_t flags) {
    clear();
    m_items.destroy(0);
    if (flags & 1u) delete this;
}

}  // namespace qel
