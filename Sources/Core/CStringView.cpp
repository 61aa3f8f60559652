// CStringView: clamping, search and the in-place comparison with a CString.
#include "Sources/Core/CStringView.h"

namespace qel {

namespace {

// a is terminated (every CString is); b has n units and no terminator of its own, so the
// unit past its end reads as 0. The loop ends at the first difference or at a shared 0.
template <class A, class B>
int compareUnits(const A* a, const B* b, int32_t n) {
    for (int32_t i = 0;; ++i) {
        const uint32_t x = a[i];
        const uint32_t y = i < n ? b[i] : 0u;
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

}  // namespace

CStringView CStringView::sub(int32_t start, int32_t count) const {
    if (start < 0) start = 0;
    if (start > m_length) start = m_length;
    if (count == -1 || count > m_length - start) count = m_length - start;
    CStringView out;
    out.m_wide = m_wide;
    if (count <= 0) return out;
    out.m_length = count;
    out.m_data = m_wide ? static_cast<const void*>(static_cast<const uint16_t*>(m_data) + start)
                        : static_cast<const void*>(static_cast<const char*>(m_data) + start);
    return out;
}

int32_t CStringView::find(uint16_t c, int32_t start) const {
    for (int32_t i = start < 0 ? 0 : start; i < m_length; ++i) {
        if (charAt(i) == c) return i;
    }
    return -1;
}

int CStringView::compare(const CString& a, const CStringView& b) {
    const auto* bNarrow = static_cast<const unsigned char*>(b.m_data);
    const auto* bWide = static_cast<const uint16_t*>(b.m_data);
    if (!a.isWide()) {
        const auto* aNarrow = reinterpret_cast<const unsigned char*>(a.narrowData());
        return b.m_wide ? compareUnits(aNarrow, bWide, b.m_length)
                        : compareUnits(aNarrow, bNarrow, b.m_length);
    }
    return b.m_wide ? compareUnits(a.wideData(), bWide, b.m_length)
                    : compareUnits(a.wideData(), bNarrow, b.m_length);
}

}  // namespace qel
