// CFont: reading and writing the "font" body.
#include "Sources/Graphics/CFont.h"

#include "Sources/Core/CError.h"
#include "Sources/Core/CInputStream.h"
#include "Sources/Core/COutputStream.h"

namespace qel {

// Loads and saves a font as a version, an image set and three metrics, in the same order both
// ways. The CImageSet base handles the glyph images, and its body must be consumed before the
// metrics can be read.
CError* CFont::read(CInputStream& stream) {
    int32_t version = 0;
    if (CError* err = stream.readInt32(version)) return QEL_PASS(err);
    if (version != 1) return nullptr;
    if (CError* err = CImageSet::read(stream)) return QEL_PASS(err);
    // The metrics go straight into the members, so a failure from here on leaves the newly read
    // glyphs in place.
    if (CError* err = stream.readInt32(ascent)) return QEL_PASS(err);
    if (CError* err = stream.readInt32(descent)) return QEL_PASS(err);
    if (CError* err = stream.readInt32(ascentTrim)) return QEL_PASS(err);
    return nullptr;
}

CError* CFont::write(COutputStream& stream) {
    if (CError* err = stream.writeInt32(1)) return QEL_PASS(err);
    if (CError* err = CImageSet::write(stream)) return QEL_PASS(err);
    if (CError* err = stream.writeInt32(ascent)) return QEL_PASS(err);
    if (CError* err = stream.writeInt32(descent)) return QEL_PASS(err);
    if (CError* err = stream.writeInt32(ascentTrim)) return QEL_PASS(err);
    return nullptr;
}

}  // namespace qel
