// CSpectrumData: the "aspc" body and the decoding of its codes.
#include "Sources/UI/Graphs/CSpectrumData.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Sources/Audio/Interface/CAudioVizData.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CInputStream.h"
#include "Sources/Core/COutputStream.h"

namespace qel {

namespace {

constexpr uint32_t kVersion = 1;
// Code blocks are read in pieces of this size where the stream cannot say how much it holds,
// so a count that claims more than arrives costs at most one piece beyond the real bytes.
constexpr int32_t kReadPiece = 1 << 16;

}  // namespace

int64_t CSpectrumData::packedLength(int32_t count) {
    return count <= 0 ? 0 : (3 * static_cast<int64_t>(count) + 1) / 2;
}

CError* CSpectrumData::read(CInputStream& stream) {
    int32_t version = 0;
    if (CError* err = stream.readInt32(version)) return QEL_PASS(err);
    // A body of another version is read as no spectrum: the set stays as it was.
    if (static_cast<uint32_t>(version) != kVersion) return nullptr;
    if (CError* err = stream.readDouble(sampleRate)) return QEL_PASS(err);
    if (CError* err = stream.readInt32(blockSize)) return QEL_PASS(err);
    if (CError* err = stream.readInt32(analysisType)) return QEL_PASS(err);
    if (CError* err = stream.readDouble(analysisTime)) return QEL_PASS(err);
    if (CError* err = stream.readString(groupName)) return QEL_PASS(err);
    if (CError* err = stream.readString(channelNames)) return QEL_PASS(err);
    int32_t count = 0;
    if (CError* err = stream.readInt32(count)) return QEL_PASS(err);
    if (count < 0) {
        return QEL_ERROR("@qelstr_CSpectrumData_read_Count Invalid spectrum value count %1.", count);
    }
    const int64_t length = packedLength(count);  // at most 3 * 2^31 / 2 < 2^32
    if (auto* positioned = stream.positioned()) {
        uint64_t position = 0, size = 0;
        if (CError* err = positioned->getPosition(position)) return QEL_PASS(err);
        if (CError* err = positioned->getSize(size)) return QEL_PASS(err);
        const uint64_t left = size > position ? size - position : 0;
        if (static_cast<uint64_t>(length) > left) {
            // The stream's own end-of-data error, without touching a block of that size.
            const int32_t ask = static_cast<int32_t>(std::min<int64_t>(length, INT32_MAX));
            if (CError* err = stream.consume(ask)) return QEL_PASS(err);
        }
    }
    valueCount = count;
    packedCodes.setCount(0);
    for (int64_t done = 0; done < length;) {
        const int32_t piece = static_cast<int32_t>(std::min<int64_t>(length - done, kReadPiece));
        packedCodes.setCount(static_cast<int32_t>(done + piece));
        if (CError* err = stream.read(packedCodes.data() + done, piece)) {
            packedCodes.setCount(static_cast<int32_t>(done));
            return QEL_PASS(err);
        }
        done += piece;
    }
    return nullptr;
}

CError* CSpectrumData::write(COutputStream& stream) {
    if (CError* err = stream.writeInt32(static_cast<int32_t>(kVersion))) return QEL_PASS(err);
    if (CError* err = stream.writeDouble(sampleRate)) return QEL_PASS(err);
    if (CError* err = stream.writeInt32(blockSize)) return QEL_PASS(err);
    if (CError* err = stream.writeInt32(analysisType)) return QEL_PASS(err);
    if (CError* err = stream.writeDouble(analysisTime)) return QEL_PASS(err);
    if (CError* err = stream.writeString(groupName)) return QEL_PASS(err);
    if (CError* err = stream.writeString(channelNames)) return QEL_PASS(err);
    if (CError* err = stream.writeInt32(valueCount)) return QEL_PASS(err);
    if (CError* err = stream.write(packedCodes.data(), packedCodes.count())) return QEL_PASS(err);
    return nullptr;
}

bool CSpectrumData::decodeMagnitudes(CAudioVizDataSpectrum& item, CString& group,
                                     CString& channels) const {
    item.sampleRate = sampleRate;
    item.fftSize = static_cast<uint32_t>(blockSize);
    item.spectrumType = static_cast<uint32_t>(analysisType);
    item.duration = analysisTime;
    group = groupName;
    channels = channelNames;
    // Only the codes the block holds (a set filled by hand may hold fewer than its count says).
    const int32_t n = static_cast<int32_t>(
        std::min<int64_t>(std::max(valueCount, 0), 2 * static_cast<int64_t>(packedCodes.count()) / 3));
    if (!item.setCount(n)) return false;
    const double step = 200.0 / 4095.0;
    const double dbToLn = std::numbers::ln10 / 10.0;
    const uint8_t* b = packedCodes.data();
    double* out = item.values();
    for (int32_t i = 0; i < n; ++i) {
        const int32_t j = 3 * (i / 2);
        const int32_t code = (i % 2 == 0) ? b[j] + 256 * (b[j + 1] & 0x0F)
                                          : (b[j + 1] >> 4) + 16 * b[j + 2];
        out[i] = std::exp((code * step - 180.0) * dbToLn);
    }
    return true;
}

}  // namespace qel
