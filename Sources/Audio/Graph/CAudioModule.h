// The per-channel DSP unit of a terminal process, and the slot that holds it while it runs or cross-fades.
#pragma once

#include <cstdint>
#include <typeinfo>

#include "Sources/Audio/Graph/CChannelChunk.h"
#include "Sources/Audio/Graph/CProcessParamStorage.h"
#include "Sources/Core/CSmallArray.h"
#include "Sources/Core/CString.h"

namespace qel {

class CAudioProcessDefBase;
class CAudioProcessTerminalBase;
class CZEFTAContext;
struct CAudioProcessContext;

// A module family derives from CAudioModule and provides:
//   regParams()    for k = 0..n-1: regParam(k) (the definition's "audio:param-alloc" indices)
//   applyParams()  recompute kernel parameters of a dirty module (all when allChanged, else
//                  those whose changed[k] is set); write new latencies into the descriptors
//   process()      per round: produce the buffer of each channel descriptor (frames x 8 bytes)
//                  and write its handle into channels[k].handle
//   processPair()  optionally, the rounds of two modules of the same kind in one pass
// Instances are recycled by the terminal (spare modules): the constructor runs once, regParams
// once; applyParams recomputes everything when allChanged is set. Audio thread, except
// construction and destruction.
class CAudioModule {
public:
    static constexpr int32_t kMaxKeys = 32;
    static constexpr int32_t kMaxChannels = 32;

    // Room for kMaxChannels input slots and output descriptors, in a pooled block.
    CAudioModule();
    virtual ~CAudioModule();
    CAudioModule(const CAudioModule&) = delete;
    CAudioModule& operator=(const CAudioModule&) = delete;

    virtual void regParams() {}
    virtual void applyParams() {}
    virtual void process() {}
    // Clears the running state (the owning process's reset); parameters and coefficients stay.
    virtual void resetState() {}
    // Runs this module's round and that of `other` (another module of the same terminal, its
    // frames set) in one pass when both can share one kernel call, and returns true; the
    // results are exactly those of calling process() on each. Returns false (having done
    // nothing) when they cannot, and the terminal calls process() on each.
    virtual bool processPair(CAudioModule& other) {
        (void)other;
        return false;
    }
    // `other` as a module of the class of `self` (its whole class, not a base of it), else null:
    // how a processPair finds its partner, in one comparison of type records each round. The
    // classes that pair are final.
    template <class T>
    static T* sameKind(CAudioModule& other, const T& self) {
        return typeid(other) == typeid(self) ? static_cast<T*>(&other) : nullptr;
    }
    // True when the module, placed into a new slot while the stream already runs (a process
    // built into a running graph), is to be heard fading in from its own input rather than at
    // once: its output channels are its input channels at the same latency, and starting it
    // abruptly would jump.
    virtual bool fadesInFromInput() const { return false; }
    // True while process() hands each input channel on unchanged (output k is input k, one
    // reference added) and keeps no running state, so that leaving a round's call out changes
    // nothing.
    virtual bool passesInputThrough() const { return false; }
    // True when applyParams builds something costly from the parameters and the rate alone (a
    // filter design) that it keeps when asked for the same again: a parked terminal then
    // applies its spare modules' parameters ahead, off the audio thread.
    virtual bool designsAhead() const { return false; }
    // Off the audio thread, while the graph does not run (activation, for the modules of the
    // slots and the spares): makes ready what switching the module on and its later parameter
    // changes would otherwise build on the audio thread (visualisation items, analysis plans
    // and buffers). Repeated calls add nothing.
    virtual void prepare() {}

    // Registers parameter key k: the changed flag and the storage reference of key k.
    void regParam(int32_t k);
    // The value of key k for the module's group and element (default when unbound or empty).
    double param(int32_t k, double def) const {
        const CProcessParamStorage* s = k >= 0 && k < kMaxKeys ? params[k] : nullptr;
        return s != nullptr ? s->read(group, element, def) : def;
    }
    // The chunk input slot k shows this round.
    const CChannelChunk* input(int32_t k) const { return *inputs[k]; }
    // Keeps room for one input slot and one output descriptor only (the first ones), in the
    // module itself: a module of a per-channel terminal never has more, and the room for
    // kMaxChannels was most of its size. Set-up thread, before the module runs.
    void keepOneChannel();

    // What a round reads comes first, together: the kernel, the counts, the input slots and
    // the output descriptors (the first ones of each on the object's first lines).
    CZEFTAContext* kernel = nullptr;
    int32_t frames = 0;
    int32_t inputCount = 0;
    int32_t channelCount = 0;
    int32_t group = 0;
    int32_t element = 0;
    int32_t channelKey = -1;
    CChannelChunk*** inputs;  // the input slots (kMaxChannels, or one after keepOneChannel)
    CChannelChunk* channels;  // the output descriptors (as many)

private:
    // The room of keepOneChannel, on the lines a round reads; m_room is the pooled block until
    // then, null after.
    CChannelChunk** m_oneInput = nullptr;
    CChannelChunk m_oneChannel;
    void* m_room = nullptr;

public:
    // The set-up state follows.
    CAudioProcessTerminalBase* owner = nullptr;
    CString fullName;
    CAudioProcessDefBase* definition = nullptr;
    CAudioProcessContext* processContext = nullptr;
    uint8_t* changedFlags[kMaxKeys] = {};
    bool allChanged = false;
    bool dirty = false;
    // Set by applyParams when the new values cannot be taken in place without a jump in the
    // output; the terminal then replaces the module smoothly, as for a smooth change.
    bool replaceRequested = false;
    double sampleRate = 44100.0;
    int32_t inputLatency = 0;
    double outputSampleRate = 44100.0;
    // Storage references and changed flags by key (filled through regParam).
    CProcessParamStorage* params[kMaxKeys] = {};
    uint8_t changed[kMaxKeys] = {};
};

// One module instance per input channel (or one for a whole terminal); while it cross-fades,
// the previous instance runs on. Owns both modules and the fade-state buffers.
struct CModuleSlot {
    struct CFadeState {
        CZEFTAContext* context;
        ZEFTAHandle handle;
    };

    // Releases the fade states and destroys both modules (slots whose module moved to the
    // spares have the pointer cleared first).
    static void destroy(CModuleSlot* slot);
    void releaseFadeStates();

    CAudioModule* current = nullptr;
    CAudioModule* previous = nullptr;
    bool fading = false;
    bool fadeDone = false;
    bool replaceAgain = false;
    // The fade starts from the current module's input instead of a previous module.
    bool fadeFromInput = false;
    // Made while the stream runs; cleared by the update that set its module up.
    bool joining = false;
    int32_t delayFramesLeft = 0;
    int32_t fadeFramesLeft = 0;
    CSmallArray<CFadeState> fadeStates;
};

}  // namespace qel
