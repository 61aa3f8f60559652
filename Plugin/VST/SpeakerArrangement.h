// Speaker arrangements from a host: validation, bounded speaker names and owned copies.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "Plugin/VST/VstAbi.h"

namespace vst {

// The most channels an arrangement from a host may name. A count above this is taken for a
// damaged record: the bytes behind it would be read from memory the host may never have
// allocated.
constexpr int32_t kMaxArrangementChannels = 32;

// True when `arrangement` can be read: not null and 0 <= numChannels <= kMaxArrangementChannels.
// Reads only the two header fields. Any thread.
bool isReadableArrangement(const VstSpeakerArrangement* arrangement);

// The speaker's name up to its first zero, never past the 64 bytes of the field.
std::string_view speakerName(const VstSpeakerProperties& speaker);

struct ArrangementDeleter {
    void operator()(VstSpeakerArrangement* arrangement) const;
};
using ArrangementPtr = std::unique_ptr<VstSpeakerArrangement, ArrangementDeleter>;

// A copy of a readable arrangement with room for exactly its channels (at least the declared
// eight); every speaker name in the copy ends with a zero inside its field. Null when the
// source is not readable. Allocates; not for the audio thread.
ArrangementPtr copyArrangement(const VstSpeakerArrangement* source);

}  // namespace vst
