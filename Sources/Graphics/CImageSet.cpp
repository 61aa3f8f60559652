// CImageSet: reading and writing the "imgs" body.
#include "Sources/Graphics/CImageSet.h"

#include "Sources/Core/CError.h"
#include "Sources/Core/CInputStream.h"
#include "Sources/Core/COutputStream.h"

namespace qel {

// Loads and stores images in an array indexed by id, together with a map of named id ranges. A
// load empties both, reads the ranges, then the images, and stops at the first error. A store
// writes the same order back and leaves out ids without an image.
void CImageSet::clear() {
    while (!images.empty()) images.pop_back();  // last id first
    ranges.clear();
}

CError* CImageSet::read(CInputStream& stream) {
    clear();
    int32_t rangeCount = 0;
    if (CError* err = readVersionAndCount(stream, rangeCount)) return QEL_PASS(err);
    // A negative count ends the read as a success with an empty set.
    if (rangeCount < 0) return nullptr;
    for (uint32_t i = 0; i < static_cast<uint32_t>(rangeCount); ++i) {
        CString name;
        int32_t first = 0;
        int32_t last = 0;
        if (CError* err = stream.readString(name)) return QEL_PASS(err);
        if (CError* err = stream.readInt32(first)) return QEL_PASS(err);
        if (CError* err = stream.readInt32(last)) return QEL_PASS(err);
        // A name that comes twice lands on the same entry, so its last bounds win.
        Range& range = addRange(name);
        range.first = first;
        range.last = last;
    }
    int32_t imageCount = 0;
    if (CError* err = stream.readInt32(imageCount)) return QEL_PASS(err);
    for (uint32_t i = 0; i < static_cast<uint32_t>(imageCount); ++i) {
        int32_t id = 0;
        if (CError* err = stream.readInt32(id)) return QEL_PASS(err);
        // Checked before the array is sized from id, which keeps it to 1048577 slots at most.
        if (id < 0 || id > kMaxImageId) {
            return QEL_ERROR("@qelstr_CImageSet_read_BadId Invalid image id %1.", id);
        }
        auto image = std::make_unique<CImage>();
        if (CError* err = image->read(stream)) return QEL_PASS(err);
        // With 2 slots, id 5 grows the array to 6 and leaves 2 to 4 null; a repeated id replaces
        // the earlier image.
        if (id >= static_cast<int32_t>(images.size())) images.resize(static_cast<size_t>(id) + 1);
        images[static_cast<size_t>(id)] = std::move(image);
    }
    return nullptr;
}

CError* CImageSet::write(COutputStream& stream) {
    if (CError* err = stream.writeInt32(1)) return QEL_PASS(err);
    if (CError* err = stream.writeInt32(static_cast<int32_t>(ranges.size()))) return QEL_PASS(err);
    for (const auto& [name, range] : ranges) {
        if (CError* err = stream.writeString(name)) return QEL_PASS(err);
        if (CError* err = stream.writeInt32(range.first)) return QEL_PASS(err);
        if (CError* err = stream.writeInt32(range.last)) return QEL_PASS(err);
    }
    // Counts filled slots only, to match the records that follow: images at ids 0 and 3 give 2,
    // not 4.
    int32_t present = 0;
    for (const auto& image : images) present += image ? 1 : 0;
    if (CError* err = stream.writeInt32(present)) return QEL_PASS(err);
    for (size_t id = 0; id < images.size(); ++id) {
        if (!images[id]) continue;
        if (CError* err = stream.writeInt32(static_cast<int32_t>(id))) return QEL_PASS(err);
        if (CError* err = images[id]->write(stream)) return QEL_PASS(err);
    }
    return nullptr;
}

}  // namespace qel
