// Decoded value blocks of a preset that never changes.
#include "Sources/Audio/Params/CAudioParamDecodedPreset.h"

namespace qel {

CAudioParamDecodedPreset::~CAudioParamDecodedPreset() {
    for (CAudioParamDecodedBlock* block : blocks_) delete block;
    blocks_.destroy(0);
}

CAudioParamDecodedBlock& CAudioParamDecodedPreset::block(int32_t index) {
    if (index >= blocks_.count()) blocks_.resize(index + 1);
    if (blocks_[index] == nullptr) blocks_[index] = new CAudioParamDecodedBlock;
    return *blocks_[index];
}

}  // namespace qel
