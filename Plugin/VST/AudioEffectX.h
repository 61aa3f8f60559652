// Base of a VST 2.x effect: owns the effect record, routes the dispatcher to virtual methods
// with their defaults, and wraps the host callback.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "Plugin/VST/AEffEditor.h"
#include "Plugin/VST/VstAbi.h"

namespace vst {

// The host never sees this class, only the AEffect inside it: the record's entries are
// trampolines that recover the instance from AEffect::object, check that the record is the
// instance's own, check indices and pointers, and call the virtual methods below.
//
// What the routing guarantees to the virtuals, so that derived classes need not repeat it:
// - text outputs (program, parameter, effect, vendor and product texts) get a zero-filled
//   scratch buffer of kTextScratchSize bytes; the dispatcher copies the result to the host's
//   buffer, cut to the documented size: kProgramNameSize, kParamTextSize, kEffectNameSize or
//   kVendorStringSize bytes in all, the last always a zero, shorter texts padded with zeros.
//   A null host buffer answers 0 without a call;
// - parameter indices are within [0, numParams) (setParameter, getParameter, the text calls);
//   program indices of SetProgram within [0, numPrograms);
// - speaker arrangements are readable (isReadableArrangement) and both present;
// - out-pointers (chunk data, arrangements, editor rectangle) are not null; a chunk of a
//   negative or oversized length is refused before the call; the event list is present with
//   a count >= 0;
// - process calls: frames >= 0; a null channel array reads as all channels null.
// Close calls close() and then deletes the instance, as hosts expect: an override of
// dispatcher must not touch the instance after AudioEffectX::dispatcher returns for Close.
//
// Threads: the dispatcher's calls come from the host's GUI thread (hosts may also use
// another non-audio thread for suspend and resume); the process entries from its audio
// thread; setParameter and getParameter from either.
class AudioEffectX {
public:
    static constexpr int32_t kTextScratchSize = 256;
    // Published pin counts are clamped to this.
    static constexpr int32_t kMaxPins = 32;
    // Chunks above this size are refused by the SetChunk routing.
    static constexpr intptr_t kMaxChunkSize = intptr_t{1} << 30;

    // numPrograms and numParams are published at once and may be changed later (before the
    // host asks). Pins start at 2 in and 2 out, the sample rate at 44100, the block size at
    // 1024.
    AudioEffectX(HostCallback host, int32_t numPrograms, int32_t numParams);
    virtual ~AudioEffectX();
    AudioEffectX(const AudioEffectX&) = delete;
    AudioEffectX& operator=(const AudioEffectX&) = delete;

    // The record to hand to the host.
    AEffect* getAeffect() { return &cEffect; }
    // The instance behind a record from a host, or null when the record is not one of ours
    // (null, wrong magic, no object, or an object whose own record is another one).
    static AudioEffectX* fromEffect(AEffect* effect);

    // Routes one opcode (table in AudioEffectX.cpp). Unknown opcodes answer 0. A derived
    // class that wraps every call (floating-point guard, message pump) overrides this and
    // calls AudioEffectX::dispatcher.
    virtual intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                float opt);

    // ---- lifecycle (dispatcher)
    virtual void open() {}
    virtual void close() {}
    virtual void suspend() {}
    virtual void resume() {}
    // Store the value where resume reads it.
    virtual void setSampleRate(float rate) { sampleRate = rate; }
    virtual void setBlockSize(int32_t frames) { blockSize = frames; }
    // false: precision not accepted.
    virtual bool setProcessPrecision(int32_t /*precision*/) { return false; }
    virtual int32_t startProcess() { return 0; }
    virtual int32_t stopProcess() { return 0; }
    // True between MainsChanged(1) and MainsChanged(0), as the host last said.
    bool isResumed() const { return m_resumed.load(); }

    // ---- audio (effect record). The defaults write silence to every output.
    virtual void processReplacing(float** inputs, float** outputs, int32_t frames);
    virtual void processDoubleReplacing(double** inputs, double** outputs, int32_t frames);

    // ---- parameters and programs
    virtual void setParameter(int32_t /*index*/, float /*value*/) {}
    virtual float getParameter(int32_t /*index*/) { return 0.0f; }
    virtual int32_t getProgram() { return curProgram; }
    virtual void setProgram(int32_t program) { curProgram = program; }
    virtual void setProgramName(const char* /*name*/) {}
    virtual void getProgramName(char* /*text*/) {}
    virtual bool getProgramNameIndexed(int32_t /*category*/, int32_t /*index*/, char* /*text*/) {
        return false;
    }
    virtual void getParameterLabel(int32_t /*index*/, char* /*text*/) {}
    virtual void getParameterDisplay(int32_t /*index*/, char* /*text*/) {}
    virtual void getParameterName(int32_t /*index*/, char* /*text*/) {}
    // Every published parameter is automatable unless a derived class says otherwise.
    virtual bool canParameterBeAutomated(int32_t /*index*/) { return true; }
    virtual bool string2parameter(int32_t /*index*/, char* /*text*/) { return false; }
    virtual bool beginSetProgram() { return false; }
    virtual bool endSetProgram() { return false; }

    // ---- state chunks: *data stays valid until the next getChunk or the instance's end.
    virtual int32_t getChunk(void** /*data*/, bool /*isPreset*/) { return 0; }
    virtual int32_t setChunk(void* /*data*/, int32_t /*byteSize*/, bool /*isPreset*/) {
        return 0;
    }

    // ---- speaker arrangements (both arguments readable, see above)
    virtual bool setSpeakerArrangement(const VstSpeakerArrangement* /*input*/,
                                       const VstSpeakerArrangement* /*output*/) {
        return false;
    }
    virtual bool getSpeakerArrangement(VstSpeakerArrangement** input,
                                       VstSpeakerArrangement** output) {
        *input = nullptr;
        *output = nullptr;
        return false;
    }

    // ---- identity and capabilities
    virtual bool getEffectName(char* /*text*/) { return false; }
    virtual bool getVendorString(char* /*text*/) { return false; }
    virtual bool getProductString(char* /*text*/) { return false; }
    virtual int32_t getVendorVersion() { return 0; }
    virtual PlugCategory getPlugCategory();
    // 1 yes, -1 no, 0 don't know (the text is never null).
    virtual intptr_t canDo(const char* /*text*/) { return 0; }
    virtual intptr_t vendorSpecific(int32_t /*index*/, intptr_t /*value*/, void* /*ptr*/,
                                    float /*opt*/) {
        return 0;
    }
    virtual int32_t getTailSize() { return 0; }
    virtual bool setBypass(bool /*on*/) { return false; }
    virtual int32_t processEvents(const VstEvents* /*events*/) { return 0; }
    virtual int32_t getVstVersion() { return kVstVersion; }

    // ---- publication (effect record)
    void setUniqueID(int32_t id) { cEffect.uniqueID = id; }
    void setVersion(int32_t version) { cEffect.version = version; }
    void setNumInputs(int32_t count);   // clamped to [0, kMaxPins]
    void setNumOutputs(int32_t count);  // clamped to [0, kMaxPins]
    void setNumPrograms(int32_t count);
    void setNumParams(int32_t count);
    void setInitialDelay(int32_t frames) { cEffect.initialDelay = frames; }
    int32_t getInitialDelay() const { return cEffect.initialDelay; }
    void programsAreChunks(bool on) { setFlag(EffectFlag::ProgramChunks, on); }
    void canProcessReplacing(bool on) { setFlag(EffectFlag::CanReplacing, on); }
    void canDoubleReplacing(bool on) { setFlag(EffectFlag::CanDoubleReplacing, on); }
    void isSynth(bool on) { setFlag(EffectFlag::IsSynth, on); }
    void noTail(bool on) { setFlag(EffectFlag::NoSoundInStop, on); }
    // Publishes the editor flag; independent of setEditor, so an editor can exist and be
    // tested before the host is told about it.
    void hasEditor(bool on) { setFlag(EffectFlag::HasEditor, on); }
    // Takes ownership of the editor (a previous one is deleted); null detaches.
    void setEditor(AEffEditor* editor);
    AEffEditor* getEditor() const { return m_editor; }

    // ---- host callback (0 / false / null when there is no callback)
    intptr_t callHost(HostOpcode opcode, int32_t index = 0, intptr_t value = 0,
                      void* ptr = nullptr, float opt = 0.0f);
    // The host's VST version; 1 when it gives no answer.
    int32_t getMasterVersion();
    // Host texts, read through a scratch buffer and cut to kVendorStringSize characters;
    // false (text unchanged) when the host does not answer.
    bool getHostVendorString(std::string& text);
    bool getHostProductString(std::string& text);
    int32_t getHostVendorVersion();
    ProcessLevel getCurrentProcessLevel();
    // The host's time information with at least the asked fields, or null.
    const VstTimeInfo* getTimeInfo(int32_t wantedFlags);
    bool ioChanged();
    bool sizeWindow(int32_t width, int32_t height);
    bool updateDisplay();
    bool beginEdit(int32_t index);
    bool endEdit(int32_t index);

protected:
    // Fields under the names derived classes use for them.
    float sampleRate = 44100.0f;
    int32_t blockSize = 1024;
    int32_t numPrograms;
    int32_t numParams;
    int32_t curProgram = 0;
    AEffect cEffect;

private:
    void setFlag(EffectFlag flag, bool on);
    intptr_t hostText(HostOpcode opcode, std::string& text);

    static intptr_t dispatchEntry(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                  void* ptr, float opt);
    static void processEntry(AEffect* effect, float** inputs, float** outputs, int32_t frames);
    static void processDoubleEntry(AEffect* effect, double** inputs, double** outputs,
                                   int32_t frames);
    static void accumulateEntry(AEffect* effect, float** inputs, float** outputs,
                                int32_t frames);
    static void setParameterEntry(AEffect* effect, int32_t index, float value);
    static float getParameterEntry(AEffect* effect, int32_t index);

    HostCallback m_host;
    AEffEditor* m_editor = nullptr;
    // Set by the host's resume, cleared by its suspend; read by process calls on another thread.
    std::atomic<bool> m_resumed{false};
};

}  // namespace vst
