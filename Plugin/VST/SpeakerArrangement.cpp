// Speaker arrangements from a host: validation, bounded speaker names and owned copies.
#include "Plugin/VST/SpeakerArrangement.h"

#include <cstdlib>
#include <cstring>

namespace vst {

// Checks a host's arrangement by its header before any speaker is read, and makes copies that
// outlive the host's record. copyArrangement allocates with calloc, so ArrangementDeleter has to
// release with free.
bool isReadableArrangement(const VstSpeakerArrangement* arrangement) {
    return arrangement != nullptr && arrangement->numChannels >= 0 &&
           arrangement->numChannels <= kMaxArrangementChannels;
}

// The view points into `speaker` and must not outlive it; a field without a zero yields all 64
// bytes.
std::string_view speakerName(const VstSpeakerProperties& speaker) {
    const void* end = std::memchr(speaker.name, 0, sizeof(speaker.name));
    const size_t length = end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) -
                                                               speaker.name)
                                         : sizeof(speaker.name);
    return std::string_view(speaker.name, length);
}

void ArrangementDeleter::operator()(VstSpeakerArrangement* arrangement) const {
    std::free(arrangement);
}

ArrangementPtr copyArrangement(const VstSpeakerArrangement* source) {
    if (!isReadableArrangement(source)) return nullptr;
    const int32_t channels = source->numChannels;
    const size_t size = speakerArrangementSize(channels);
    auto* copy = static_cast<VstSpeakerArrangement*>(std::calloc(1, size));
    if (copy == nullptr) return nullptr;
    copy->type = source->type;
    copy->numChannels = channels;
    // Copies speaker by speaker because the source may hold only numChannels of them. With 2
    // channels the copy has 8 + 8 * 112 = 904 bytes, and speakers 2 to 7 stay zero from calloc.
    for (int32_t i = 0; i < channels; ++i) {
        VstSpeakerProperties* speaker = speakerAt(copy, i);
        *speaker = *speakerAt(source, i);
        // A name that fills the field keeps its first 63 characters.
        speaker->name[kSpeakerNameSize - 1] = 0;
    }
    return ArrangementPtr(copy);
}

}  // namespace vst
