// CImageSet: images keyed by small integer ids, plus named ranges of ids ("imgs" body).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "Sources/Core/CDataSet.h"
#include "Sources/Core/CString.h"
#include "Sources/Graphics/CImage.h"

namespace qel {

// Body "imgs":
//   version u32 (1; another version: success, nothing more read, set empty)
//   range count u32, then per range: name (stream string), first i32, last i32
//   image count u32, then per image: id i32, layer count u32, the stored layers
// The writer lists ranges in ascending name order and images in ascending id order.
//
// Ids are 0..kMaxImageId; a body naming another id is refused (the array is sized from ids).
class CImageSet : public CDataSet {
public:
    struct Range {
        int32_t first = 0;
        int32_t last = 0;
    };

    static constexpr int32_t kMaxImageId = 1 << 20;

    ~CImageSet() override = default;

    uint32_t getId() const override { return makeId("imgs"); }
    // Empties the set, then reads. On an error the ranges read and the images completed
    // before it stay.
    CError* read(CInputStream& stream) override;
    CError* write(COutputStream& stream) override;

    // The range of that name, inserted (0, 0) when missing.
    Range& addRange(const CString& name) { return ranges[name]; }
    // Deletes every image and range.
    void clear();

    // The image at id, or null (negative, beyond the array, or empty).
    CImage* image(int32_t id) const {
        if (id < 0 || id >= static_cast<int32_t>(images.size())) return nullptr;
        return images[static_cast<size_t>(id)].get();
    }
    // The range of exactly that name, or null.
    const Range* findRange(const CString& name) const {
        auto it = ranges.find(name);
        return it == ranges.end() ? nullptr : &it->second;
    }
    int32_t imageCount() const { return static_cast<int32_t>(images.size()); }

    std::vector<std::unique_ptr<CImage>> images;  // index = id; one more than the highest id
    std::map<CString, Range> ranges;               // "" is the default range
};

}  // namespace qel
