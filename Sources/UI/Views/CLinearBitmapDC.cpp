// CLinearBitmapDC: the surface of one back-buffer tile and its copy to a window buffer.
#include "Sources/UI/Views/CLinearBitmapDC.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Sources/Core/CError.h"

namespace qel {

CLinearBitmapDC::~CLinearBitmapDC() { release(); }

void CLinearBitmapDC::release() {
    std::free(pixels);
    pixels = nullptr;
    width = height = stride = 0;
}

CError* CLinearBitmapDC::resize(int32_t newWidth, int32_t newHeight) {
    if (newWidth == width && newHeight == height) return nullptr;
    release();
    if (newWidth == 0 || newHeight == 0) return nullptr;
    if (newWidth < 0 || newHeight < 0 || newWidth > kMaxSide || newHeight > kMaxSide) {
        return QEL_ERROR("@qelstr_CLinearBitmapDC_resize_CreateDIBSection Surface allocation "
                         "error %1 (width=%2, height=%3).",
                         EINVAL, newWidth, newHeight);
    }
    void* memory = std::calloc(static_cast<size_t>(newWidth) * static_cast<size_t>(newHeight), 4);
    if (memory == nullptr) {
        return QEL_ERROR("@qelstr_CLinearBitmapDC_resize_CreateDIBSection Surface allocation "
                         "error %1 (width=%2, height=%3).",
                         ENOMEM, newWidth, newHeight);
    }
    pixels = static_cast<uint8_t*>(memory);
    stride = newWidth * 4;
    width = newWidth;
    height = newHeight;
    return nullptr;
}

void CLinearBitmapDC::blitTo(CLinearBitmap& target, int32_t x, int32_t y) const {
    if (pixels == nullptr || target.pixels == nullptr) return;
    const int32_t x0 = std::max(x, 0);
    const int32_t y0 = std::max(y, 0);
    const int32_t x1 = std::min(x + width, target.width);
    const int32_t y1 = std::min(y + height, target.height);
    if (x1 <= x0 || y1 <= y0) return;
    for (int32_t row = y0; row < y1; ++row) {
        std::memcpy(target.pixel(x0, row), pixel(x0 - x, row - y),
                    static_cast<size_t>(x1 - x0) * 4);
    }
}

}  // namespace qel
