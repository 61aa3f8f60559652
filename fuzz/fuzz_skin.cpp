// Fuzz target: the image-set and font readers, and the drawing of every layer they accept.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "Sources/Core/CError.h"
#include "Sources/Core/CMemoryReader.h"
#include "Sources/Graphics/CColor.h"
#include "Sources/Graphics/CFont.h"
#include "Sources/Graphics/CImageSet.h"
#include "Sources/Graphics/CLinearBitmap.h"
#include "Sources/Graphics/CResourceScale.h"

using namespace qel;

namespace {

// The bytes of a memory reader through a stream that is not memory-backed, so that the readers
// copy the pixel blocks instead of borrowing them.
class CopyingStream : public CInputStream {
public:
    explicit CopyingStream(CMemoryReader& source) : source_(source) {}
    CError* consume(int32_t count) override { return source_.consume(count); }
    CError* read(void* destination, int32_t count) override { return source_.read(destination, count); }

private:
    CMemoryReader& source_;
};

// A colour ramp of every shade, and a bitmap smaller than most images, so that drawing clips on
// every side.
struct Canvas {
    Canvas() {
        uint8_t ramp[CColor::kRampBytes];
        for (int32_t i = 0; i < CColor::kRampBytes; ++i) ramp[i] = static_cast<uint8_t>(i * 7);
        color.setOwnedRamp(ramp);
        CError::destroy(bitmap.resize(40, 24));
    }
    CColor color;
    CLinearBitmap bitmap;
};

}  // namespace

// First byte: bit 0 reads a font (else an image set), bit 1 reads through a copying stream,
// bits 2-3 choose the resource scale (0.8, 1.0, 1.25, 1.0); the rest is the body. Every layer of
// every image the reader kept is then drawn at a few positions, opaque and half transparent.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static Canvas canvas;
    const uint8_t mode = data[0];
    const double scales[] = {0.8, 1.0, 1.25, 1.0};
    setResourceScale(scales[(mode >> 2) & 3]);
    CMemoryReader memory(data + 1, static_cast<int32_t>(size - 1));
    CopyingStream copying(memory);
    CInputStream& stream = (mode & 2) != 0 ? static_cast<CInputStream&>(copying) : memory;
    std::unique_ptr<CImageSet> set = (mode & 1) != 0 ? std::make_unique<CFont>() : std::make_unique<CImageSet>();
    CError::destroy(set->read(stream));

    const CBitmapRect clip{2, 1, 36, 22};
    const int32_t positions[][2] = {{0, 0}, {-13, 9}, {30, -4}, {20, 20}};
    for (int32_t id = 0; id < set->imageCount(); ++id) {
        const CImage* image = set->image(id);
        if (image == nullptr) continue;
        for (const auto& layer : image->layers) {
            for (const auto& at : positions) {
                canvas.bitmap.drawImage(*layer, at[0], at[1], clip, &canvas.color, 1.0, false);
                canvas.bitmap.drawImage(*layer, at[0], at[1], clip, &canvas.color, 0.5, false);
            }
        }
    }
    setResourceScale(1.0);
    return 0;
}
