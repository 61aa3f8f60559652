// CImage: reading and writing the layer stack of one image.
#include "Sources/Graphics/CImage.h"

#include "Sources/Core/CError.h"
#include "Sources/Core/CInputStream.h"
#include "Sources/Core/COutputStream.h"

namespace qel {

CError* CImage::read(CInputStream& stream) {
    clearLayers();
    int32_t count = 0;
    if (CError* err = stream.readInt32(count)) return QEL_PASS(err);
    // The count is not trusted for a reservation: a damaged one ends at the stream's end.
    for (uint32_t i = 0; i < static_cast<uint32_t>(count); ++i) {
        layers.push_back(std::make_unique<CImageLayer>());
        if (CError* err = layers.back()->read(stream)) return QEL_PASS(err);
    }
    return nullptr;
}

CError* CImage::write(COutputStream& stream) const {
    if (CError* err = stream.writeInt32(static_cast<int32_t>(layers.size()))) return QEL_PASS(err);
    for (const auto& layer : layers) {
        if (CError* err = layer->write(stream)) return QEL_PASS(err);
    }
    return nullptr;
}

}  // namespace qel
