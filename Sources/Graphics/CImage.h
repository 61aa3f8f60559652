// CImage: an ordered stack of image layers, drawn first to last.
#pragma once

#include <memory>
#include <vector>

#include "Sources/Core/CCheckedObject.h"
#include "Sources/Graphics/CImageLayer.h"

namespace qel {

class CError;
class CInputStream;
class COutputStream;

// Body: layer count u32, then that many stored layers (CImageLayer.h).
class CImage : public CCheckedObject {
public:
    ~CImage() override = default;

    // Replaces the layers. On an error the layers created so far stay, the failing one
    // included.
    CError* read(CInputStream& stream);
    CError* write(COutputStream& stream) const;
    void clearLayers() { layers.clear(); }

    std::vector<std::unique_ptr<CImageLayer>> layers;
};

}  // namespace qel
