// The VST ABI layer: dispatcher routing and defaults, text bounds, arrangement checks, trampolines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Plugin/VST/AudioEffectX.h"
#include "Plugin/VST/SpeakerArrangement.h"

namespace audioeffectxtest {
namespace {

using vst::AEffect;
using vst::AudioEffectX;
using vst::Opcode;

// Records every virtual the dispatcher reaches as "name index/value".
class ProbeEffect : public AudioEffectX {
public:
    // The fixture has three programs and four parameters, so program 2 and parameters 0 to 3 are
    // in range, while parameter indices 4 and -1 serve as the refused ones. The flag behind
    // destroyed is not owned and must outlive the probe.
    explicit ProbeEffect(vst::HostCallback host = nullptr, bool* destroyed = nullptr)
        : AudioEffectX(host, 3, 4), m_destroyed(destroyed) {}
    // Setting an outside flag lets a test see that the instance was deleted without touching its
    // freed memory.
    ~ProbeEffect() override {
        if (m_destroyed != nullptr) *m_destroyed = true;
    }

    // Holds one entry per reached override, in call order. Tests clear it before a step, so an
    // empty list afterwards proves that the dispatcher stopped the call itself.
    std::vector<std::string> calls;
    // At 76 characters plus the terminator, this needs 77 bytes in fill(). The text test can only
    // pass if the dispatcher hands the virtuals a larger buffer of its own and cuts the result
    // down for the host.
    std::string text = "Sixty-four characters and more: a text far longer than any host buffer takes";
    float** lastInputs = nullptr;
    // Starts at -1, which no accepted process call can store because negative frame counts are
    // dropped. It therefore reads as "not called yet".
    int32_t lastFrames = -1;

    void open() override { log("open"); }
    void close() override { log("close"); }
    void suspend() override { log("suspend"); }
    void resume() override { log("resume"); }
    // The cast drops the fraction, so 48000.0f is recorded as "rate 48000".
    void setSampleRate(float rate) override { log("rate " + std::to_string(int(rate))); }
    void setBlockSize(int32_t frames) override { log("block " + std::to_string(frames)); }
    bool setProcessPrecision(int32_t p) override { return log("precision " + std::to_string(p)); }
    void setProgram(int32_t p) override { log("program " + std::to_string(p)); }
    // log() returns true, so the conditional only joins recording and answering in one expression:
    // the result is 2. The other overrides written this way work alike.
    int32_t getProgram() override { return log("getprogram") ? 2 : 0; }
    void setProgramName(const char* name) override { log(std::string("programname ") + name); }
    void getProgramName(char* t) override { fill("getprogramname", t); }
    bool getProgramNameIndexed(int32_t cat, int32_t i, char* t) override {
        fill("indexed " + std::to_string(cat) + "/" + std::to_string(i), t);
        return true;
    }
    void getParameterLabel(int32_t i, char* t) override { fill("label " + std::to_string(i), t); }
    void getParameterDisplay(int32_t i, char* t) override { fill("display " + std::to_string(i), t); }
    void getParameterName(int32_t i, char* t) override { fill("name " + std::to_string(i), t); }
    bool getEffectName(char* t) override { return fill("effectname", t); }
    bool getVendorString(char* t) override { return fill("vendor", t); }
    bool getProductString(char* t) override { return fill("product", t); }
    void setParameter(int32_t i, float v) override {
        // std::to_string prints six decimals, so 0.75f becomes "0.750000" and its first four
        // characters give "0.75".
        log("set " + std::to_string(i) + "=" + std::to_string(v).substr(0, 4));
    }
    float getParameter(int32_t i) override { return log("get " + std::to_string(i)) ? 0.5f : 0; }
    // The data pointer is ignored, so the tests may pass a null one with size 0, or an unrelated
    // one with a length the dispatcher has to refuse.
    int32_t setChunk(void*, int32_t size, bool preset) override {
        return log("setchunk " + std::to_string(size) + (preset ? " preset" : " bank")) ? 1 : 0;
    }
    // Both records are read without a null check. This relies on the dispatcher refusing null
    // pointers and bad counts before it calls the virtual.
    bool setSpeakerArrangement(const vst::VstSpeakerArrangement* in,
                               const vst::VstSpeakerArrangement* out) override {
        return log("arrangement " + std::to_string(in->numChannels) + "/" +
                   std::to_string(out->numChannels));
    }
    int32_t processEvents(const vst::VstEvents* events) override {
        return log("events " + std::to_string(events->numEvents)) ? 1 : 0;
    }
    intptr_t canDo(const char* what) override { return log(std::string("cando ") + what) ? 1 : 0; }
    // 7 differs from the 0 and 1 that most calls answer, which shows that the dispatcher passes
    // this result on unchanged.
    intptr_t vendorSpecific(int32_t i, intptr_t v, void*, float) override {
        return log("vendor " + std::to_string(i) + "/" + std::to_string(v)) ? 7 : 0;
    }
    bool setBypass(bool on) override { return log(on ? "bypass on" : "bypass off"); }
    // The arguments are noted before the base class runs, and the base version then does the
    // actual output, which is silence.
    void processReplacing(float** in, float** out, int32_t frames) override {
        lastInputs = in;
        lastFrames = frames;
        AudioEffectX::processReplacing(in, out, frames);
    }

    using AudioEffectX::cEffect;

private:
    // Returns true so that overrides can use the call directly as their own result or as a
    // condition.
    bool log(const std::string& call) {
        calls.push_back(call);
        return true;
    }
    // Copies without any bound, so t must hold the whole of text and its terminator. The limit on
    // what reaches the host is the dispatcher's work.
    bool fill(const std::string& call, char* t) {
        log(call);
        std::strcpy(t, text.c_str());
        return true;
    }
    bool* m_destroyed;
};

// Goes through the function pointer in the record, as a host does, so each call covers the static
// entry as well as the dispatcher behind it. The defaults match an opcode that carries no
// arguments.
intptr_t call(AEffect* e, Opcode op, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
              float opt = 0.0f) {
    return e->dispatcher(e, static_cast<int32_t>(op), index, value, ptr, opt);
}

TEST(AudioEffectXTest, DispatcherRoutesEachOpcodeToItsVirtual) {
    ProbeEffect probe;
    AEffect* e = probe.getAeffect();
    char name[] = "Bright";
    char cando[] = "receiveVstTimeInfo";
    vst::VstSpeakerArrangement in = {}, out = {};
    // Different counts on the two sides make swapped arguments visible: the expected entry is
    // "arrangement 8/2", not "arrangement 2/8".
    in.numChannels = 8;
    out.numChannels = 2;
    vst::VstEvents events = {};
    events.numEvents = 0;
    struct Row {
        Opcode op;
        int32_t index;
        intptr_t value;
        void* ptr;
        float opt;
        intptr_t result;
        const char* call;
    };
    // Where an opcode carries its arguments differs: MainsChanged and SetBypass use value as the
    // switch, SetChunk takes preset or bank from index and the length from value, and
    // SetSpeakerArrangement has the input record in value and the output record in ptr.
    const Row rows[] = {
        {Opcode::Open, 0, 0, nullptr, 0, 0, "open"},
        {Opcode::SetSampleRate, 0, 0, nullptr, 48000.0f, 0, "rate 48000"},
        {Opcode::SetBlockSize, 0, 256, nullptr, 0, 0, "block 256"},
        {Opcode::MainsChanged, 0, 1, nullptr, 0, 0, "resume"},
        {Opcode::MainsChanged, 0, 0, nullptr, 0, 0, "suspend"},
        {Opcode::SetProgram, 0, 2, nullptr, 0, 0, "program 2"},
        {Opcode::GetProgram, 0, 0, nullptr, 0, 2, "getprogram"},
        {Opcode::SetProgramName, 0, 0, name, 0, 0, "programname Bright"},
        {Opcode::SetChunk, 1, 5, name, 0, 1, "setchunk 5 preset"},
        {Opcode::SetChunk, 0, 0, nullptr, 0, 1, "setchunk 0 bank"},
        {Opcode::SetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&in), &out, 0, 1,
         "arrangement 8/2"},
        {Opcode::ProcessEvents, 0, 0, &events, 0, 1, "events 0"},
        {Opcode::CanDo, 0, 0, cando, 0, 1, "cando receiveVstTimeInfo"},
        {Opcode::VendorSpecific, 27, 3, name, 0.5f, 7, "vendor 27/3"},
        {Opcode::SetBypass, 0, 1, nullptr, 0, 1, "bypass on"},
        {Opcode::SetProcessPrecision, 0, 1, nullptr, 0, 1, "precision 1"},
    };
    for (const Row& row : rows) {
        probe.calls.clear();
        EXPECT_EQ(call(e, row.op, row.index, row.value, row.ptr, row.opt), row.result) << row.call;
        // Exactly one entry is required, so an opcode that also reached a second virtual would
        // fail here. The assertion also guards the access to calls[0] below.
        ASSERT_EQ(probe.calls.size(), 1u) << row.call;
        EXPECT_EQ(probe.calls[0], row.call);
    }
    // Lifecycle state follows MainsChanged.
    call(e, Opcode::MainsChanged, 0, 1);
    // The probe's resume() and suspend() do not call the base class, yet the state changes. It
    // must therefore be kept outside those virtuals, so that a derived class cannot lose it by
    // overriding them.
    EXPECT_TRUE(probe.isResumed());
    call(e, Opcode::MainsChanged, 0, 0);
    EXPECT_FALSE(probe.isResumed());
    // Parameters through the record's own entries.
    probe.calls.clear();
    e->setParameter(e, 1, 0.75f);
    EXPECT_FLOAT_EQ(e->getParameter(e, 3), 0.5f);
    // Index 3 is the last of the four parameters and still passes. The list also fixes the order
    // of the two calls.
    EXPECT_EQ(probe.calls, (std::vector<std::string>{"set 1=0.75", "get 3"}));
}

TEST(AudioEffectXTest, BaseDefaultsAnswerWhatHostsExpect) {
    AudioEffectX base(nullptr, 1, 2);
    AEffect* e = base.getAeffect();
    EXPECT_EQ(e->magic, vst::kEffectMagic);
    // The back pointer is how the static entries get from the record to the instance; fromEffect()
    // refuses a record without it.
    EXPECT_EQ(e->object, &base);
    EXPECT_EQ(e->numPrograms, 1);
    EXPECT_EQ(e->numParams, 2);
    EXPECT_EQ(e->numInputs, 2);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(e->flags, 0);
    EXPECT_EQ(call(e, Opcode::GetVstVersion), 2400);
    EXPECT_EQ(call(e, Opcode::GetPlugCategory), 0);
    char text[] = "anything";
    EXPECT_EQ(call(e, Opcode::CanDo, 0, 0, text), 0);
    EXPECT_EQ(call(e, Opcode::GetTailSize), 0);
    EXPECT_EQ(call(e, static_cast<Opcode>(999)), 0);
    EXPECT_EQ(call(e, Opcode::GetInputProperties, 0, 0, text), 0);
    // This default hands the given value back instead of answering 0.
    EXPECT_EQ(call(e, Opcode::SetTotalSampleToProcess, 0, 4096), 4096);
    // With two parameters, index 1 is the last valid one and index 2 is refused.
    EXPECT_EQ(call(e, Opcode::CanBeAutomated, 1), 1);
    EXPECT_EQ(call(e, Opcode::CanBeAutomated, 2), 0);
    EXPECT_EQ(call(e, Opcode::SetProcessPrecision, 0, 1), 0);
    // No editor: the editor calls answer 0.
    vst::ERect* rect = reinterpret_cast<vst::ERect*>(1);
    // rect starts as a non-null pointer that must not be followed. Without an editor the answer
    // has to be 0, whatever the caller's variable held.
    EXPECT_EQ(call(e, Opcode::EditGetRect, 0, 0, &rect), 0);
    EXPECT_EQ(call(e, Opcode::EditOpen), 0);
    EXPECT_EQ(call(e, Opcode::EditIdle), 0);
    // No chunk: 0 and a null data pointer, whatever was there.
    void* data = text;
    EXPECT_EQ(call(e, Opcode::GetChunk, 0, 0, &data), 0);
    // data pointed at text before the call, so null here proves that the dispatcher wrote it.
    EXPECT_EQ(data, nullptr);
    // Arrangements: refused, both results null.
    vst::VstSpeakerArrangement* in = reinterpret_cast<vst::VstSpeakerArrangement*>(1);
    // Both pointers start non-null, so the null checks below cannot pass unless the call has
    // cleared them.
    vst::VstSpeakerArrangement* out = in;
    EXPECT_EQ(call(e, Opcode::GetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&in), &out), 0);
    EXPECT_EQ(in, nullptr);
    EXPECT_EQ(out, nullptr);
    // Program index within the count only.
    EXPECT_EQ(call(e, Opcode::SetProgram, 0, 0), 0);
    // SetProgram answers 0 for a good and a bad index alike. Only GetProgram on the next line
    // shows that index 1, outside a count of one, was not taken over.
    EXPECT_EQ(call(e, Opcode::SetProgram, 0, 1), 0);
    EXPECT_EQ(call(e, Opcode::GetProgram), 0);
    // The default process writes silence; the synth flag changes the category.
    float left[4] = {1, 1, 1, 1}, right[4] = {1, 1, 1, 1};
    // The second channel is null and no input array is given, so the default process has to skip
    // an absent output and work without inputs.
    float* outs[2] = {left, nullptr};
    e->processReplacing(e, nullptr, outs, 4);
    EXPECT_EQ(left[3], 0.0f);
    EXPECT_EQ(right[0], 1.0f);
    base.isSynth(true);
    EXPECT_EQ(call(e, Opcode::GetPlugCategory), static_cast<intptr_t>(vst::PlugCategory::Synth));
    base.isSynth(false);
    base.canDoubleReplacing(true);
    base.programsAreChunks(true);
    // The whole flag word is compared, so this also proves that isSynth(false) removed the bit set
    // before.
    EXPECT_EQ(e->flags, vst::flagBits(vst::EffectFlag::CanDoubleReplacing,
                                      vst::EffectFlag::ProgramChunks));
    // Pin counts are clamped rather than refused: 1000 becomes kMaxPins and -3 becomes 0.
    base.setNumInputs(1000);
    base.setNumOutputs(-3);
    EXPECT_EQ(e->numInputs, AudioEffectX::kMaxPins);
    EXPECT_EQ(e->numOutputs, 0);
}

TEST(AudioEffectXTest, TextCallsWriteExactlyTheirSizeIntoTheHostBuffer) {
    ProbeEffect probe;
    AEffect* e = probe.getAeffect();
    struct Row {
        Opcode op;
        int32_t index;
        int32_t size;
    };
    const Row rows[] = {
        {Opcode::GetProgramName, 0, vst::kProgramNameSize},
        {Opcode::GetProgramNameIndexed, 1, vst::kProgramNameSize},
        {Opcode::GetParamLabel, 3, vst::kParamTextSize},
        {Opcode::GetParamDisplay, 0, vst::kParamTextSize},
        {Opcode::GetParamName, 2, vst::kParamTextSize},
        {Opcode::GetEffectName, 0, vst::kEffectNameSize},
        {Opcode::GetVendorString, 0, vst::kVendorStringSize},
        {Opcode::GetProductString, 0, vst::kVendorStringSize},
    };
    // The braced list holds copies of the strings, so assigning probe.text inside the loop does
    // not disturb it. The long text tests the cut, and "abc" tests the zero fill after a short
    // one.
    for (const std::string& text : {probe.text, std::string("abc")}) {
        probe.text = text;
        for (const Row& row : rows) {
            char buffer[200];
            // The 0x7F pattern differs from both the text and the zero fill, so an untouched byte
            // can be told from a written one.
            std::memset(buffer, 0x7F, sizeof buffer);
            call(e, row.op, row.index, 0, buffer);
            // One byte is reserved for the terminator. For the 8-byte parameter texts, the 76
            // characters are cut to 7 and byte 7 must be 0; "abc" keeps 3 and bytes 3 to 7 must be
            // 0.
            const size_t kept = std::min<size_t>(text.size(), row.size - 1);
            EXPECT_EQ(std::string(buffer), text.substr(0, kept)) << static_cast<int>(row.op);
            for (int32_t i = static_cast<int32_t>(kept); i < row.size; ++i) {
                EXPECT_EQ(buffer[i], 0) << static_cast<int>(row.op) << " byte " << i;
            }
            // The first byte after the field still has to carry the pattern. The buffer of 200
            // bytes leaves room for this look past the end.
            EXPECT_EQ(buffer[row.size], 0x7F) << static_cast<int>(row.op) << " wrote past its size";
        }
    }
    // A null buffer is not passed on; an index outside the parameters writes zeros only.
    probe.calls.clear();
    EXPECT_EQ(call(e, Opcode::GetParamName, 0, 0, nullptr), 0);
    char buffer[16];
    std::memset(buffer, 0x7F, sizeof buffer);
    // Index 4 equals the parameter count and -1 lies below it, so together they test both ends of
    // the range.
    call(e, Opcode::GetParamName, 4, 0, buffer);
    call(e, Opcode::GetParamDisplay, -1, 0, buffer);
    EXPECT_TRUE(probe.calls.empty());
    // The explicit length keeps the zeros in the string; building it from the pointer alone would
    // stop at the first one and compare nothing.
    EXPECT_EQ(std::string(buffer, 8), std::string(8, '\0'));
    EXPECT_EQ(buffer[8], 0x7F);
}

TEST(AudioEffectXTest, SpeakerArrangementsAreCheckedBeforeTheyAreRead) {
    ProbeEffect probe;
    AEffect* e = probe.getAeffect();
    vst::VstSpeakerArrangement good = {};
    good.numChannels = 2;
    struct Row {
        int32_t inChannels;
        int32_t outChannels;
        bool nullIn;
        bool nullOut;
    };
    // Each row breaks one condition: null input, null output, negative count on either side, one
    // above the limit, and 1 << 30. With names of 64 bytes, that last count alone would mean 2^36
    // bytes, more than a 32-bit size can hold.
    const Row refused[] = {
        {2, 2, true, false}, {2, 2, false, true}, {-1, 2, false, false},
        {2, -5, false, false}, {vst::kMaxArrangementChannels + 1, 2, false, false},
        {2, 1 << 30, false, false},
    };
    for (const Row& row : refused) {
        vst::VstSpeakerArrangement in = {}, out = {};
        in.numChannels = row.inChannels;
        out.numChannels = row.outChannels;
        probe.calls.clear();
        EXPECT_EQ(call(e, Opcode::SetSpeakerArrangement, 0,
                       row.nullIn ? 0 : reinterpret_cast<intptr_t>(&in), row.nullOut ? nullptr : &out),
                  0);
        // The probe's override would read both counts, so an empty list shows that the check came
        // before any use of the records.
        EXPECT_TRUE(probe.calls.empty()) << row.inChannels << "/" << row.outChannels;
    }
    // GetSpeakerArrangement needs two places to write to. With either one null it must answer 0
    // and not write through the null pointer.
    vst::VstSpeakerArrangement* a = nullptr;
    EXPECT_EQ(call(e, Opcode::GetSpeakerArrangement, 0, 0, &a), 0);
    EXPECT_EQ(call(e, Opcode::GetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&a), nullptr), 0);

    // A host record of 12 speakers, allocated for exactly 12, one name filling all 64 bytes.
    const int32_t channels = 12;
    // calloc zeroes the names, which ends the short ones written below. Memory from calloc has to
    // go back through free, not delete.
    auto* host = static_cast<vst::VstSpeakerArrangement*>(
        std::calloc(1, vst::speakerArrangementSize(channels)));
    host->numChannels = channels;
    for (int32_t i = 0; i < channels; ++i) {
        std::snprintf(vst::speakerAt(host, i)->name, vst::kSpeakerNameSize, "S%d", i + 1);
    }
    // Replaces "S12" and its terminator, so this name has no zero byte and a plain string read
    // would run past the field.
    std::memset(vst::speakerAt(host, 11)->name, 'x', vst::kSpeakerNameSize);
    EXPECT_EQ(vst::speakerName(*vst::speakerAt(host, 0)), "S1");
    // speakerName() stops at the field's 64 bytes even though no terminator is found.
    EXPECT_EQ(vst::speakerName(*vst::speakerAt(host, 11)).size(), 64u);
    vst::ArrangementPtr copy = vst::copyArrangement(host);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->numChannels, channels);
    EXPECT_EQ(vst::speakerName(*vst::speakerAt(copy.get(), 10)), "S11");
    // The copy keeps 63 characters because its last byte becomes a terminator, so the 64 of the
    // host's name shrink by one.
    EXPECT_EQ(vst::speakerName(*vst::speakerAt(copy.get(), 11)), std::string(63, 'x'));
    // The valid case next to the refused ones: 12 input and 2 output channels reach the probe. It
    // must run before host is freed, since the probe reads the record itself.
    EXPECT_EQ(call(e, Opcode::SetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(host), &good), 1);
    std::free(host);
    vst::VstSpeakerArrangement bad = {};
    bad.numChannels = -2;
    // A count the copy cannot accept gives null, the same answer as for no record at all, so
    // callers need one check for both.
    EXPECT_EQ(vst::copyArrangement(&bad), nullptr);
    EXPECT_EQ(vst::copyArrangement(nullptr), nullptr);
}

TEST(AudioEffectXTest, TrampolinesRefuseForeignRecordsAndBadArguments) {
    ProbeEffect probe;
    AEffect* e = probe.getAeffect();
    // A copy of the record is not the instance's own; a wrong magic or a null object neither.
    AEffect copy = *e;
    AEffect wrongMagic = *e;
    wrongMagic.magic = 0;
    wrongMagic.object = &probe;
    AEffect noObject = *e;
    noObject.object = nullptr;
    // The cast is needed because a bare nullptr has another type, and the element type of the
    // braced list could not be deduced.
    for (AEffect* foreign : {&copy, &wrongMagic, &noObject, static_cast<AEffect*>(nullptr)}) {
        EXPECT_EQ(AudioEffectX::fromEffect(foreign), nullptr);
        // The function pointers come from the valid record and only the argument is foreign, so
        // the refusal has to happen inside each static entry.
        EXPECT_EQ(e->dispatcher(foreign, static_cast<int32_t>(Opcode::Open), 0, 0, nullptr, 0), 0);
        e->setParameter(foreign, 0, 1.0f);
        // The probe would answer 0.5 for any index, so 0 means that it was not asked.
        EXPECT_EQ(e->getParameter(foreign, 0), 0.0f);
        e->processReplacing(foreign, nullptr, nullptr, 16);
    }
    EXPECT_TRUE(probe.calls.empty());
    EXPECT_EQ(probe.lastFrames, -1);

    // Parameter indices outside [0, numParams) never arrive.
    e->setParameter(e, 4, 0.5f);
    e->setParameter(e, -1, 0.5f);
    EXPECT_EQ(e->getParameter(e, 4), 0.0f);
    EXPECT_TRUE(probe.calls.empty());
    // Negative frames are dropped; null channel arrays arrive as arrays of null channels.
    e->processReplacing(e, nullptr, nullptr, -1);
    // Still the initial value, so the call with -1 frames did not reach the probe.
    EXPECT_EQ(probe.lastFrames, -1);
    e->processReplacing(e, nullptr, nullptr, 32);
    EXPECT_EQ(probe.lastFrames, 32);
    ASSERT_NE(probe.lastInputs, nullptr);
    // Read after processReplacing has returned, so the array of null channels that replaces a null
    // argument must outlive the call.
    EXPECT_EQ(probe.lastInputs[0], nullptr);
    // Chunks of a negative or oversized length, or with a length and no data, are refused;
    // event lists need a pointer and a count >= 0.
    EXPECT_EQ(call(e, Opcode::SetChunk, 0, -1, &probe), 0);
    // The pointer is valid but does not refer to chunk data. That does no harm because the length
    // is refused before the data is looked at.
    EXPECT_EQ(call(e, Opcode::SetChunk, 0, AudioEffectX::kMaxChunkSize + 1, &probe), 0);
    // A null pointer is refused only together with a length; the routing test shows that null with
    // size 0 is accepted.
    EXPECT_EQ(call(e, Opcode::SetChunk, 0, 8, nullptr), 0);
    vst::VstEvents events = {};
    events.numEvents = -1;
    EXPECT_EQ(call(e, Opcode::ProcessEvents, 0, 0, &events), 0);
    // These calls use the helper's null ptr, so each opcode that needs a pointer must answer 0
    // without reaching its virtual.
    EXPECT_EQ(call(e, Opcode::ProcessEvents), 0);
    EXPECT_EQ(call(e, Opcode::CanDo), 0);
    EXPECT_EQ(call(e, Opcode::GetChunk), 0);
    EXPECT_TRUE(probe.calls.empty());
}

TEST(AudioEffectXTest, CloseCallsCloseAndDeletesTheInstance) {
    bool destroyed = false;
    // Made with plain new because Close deletes the instance. A probe on the stack or in a smart
    // pointer would be destroyed twice.
    auto* probe = new ProbeEffect(nullptr, &destroyed);
    AEffect* e = probe->getAeffect();
    // After this call neither probe nor e may be used; only the outside flag is still valid.
    EXPECT_EQ(call(e, Opcode::Close), 1);
    EXPECT_TRUE(destroyed);
}

// A host that writes 100 characters into the text buffers and answers the other questions.
intptr_t chattyHost(AEffect*, int32_t opcode, int32_t, intptr_t value, void* ptr, float) {
    // Static because GetTime returns its address, which the caller reads after this function has
    // ended.
    static vst::VstTimeInfo time = {};
    switch (static_cast<vst::HostOpcode>(opcode)) {
    case vst::HostOpcode::Version: return 2300;
    case vst::HostOpcode::GetVendorString:
    case vst::HostOpcode::GetProductString:
        // Writes 101 bytes with the terminator, so the effect must offer a buffer of at least that
        // size and shorten the text afterwards.
        std::memset(ptr, 'h', 100);
        static_cast<char*>(ptr)[100] = 0;
        return 1;
    // A level outside the known ones, which the effect has to turn into Unknown instead of casting
    // it blindly.
    case vst::HostOpcode::GetCurrentProcessLevel: return 9;
    // Answers only when some flag was asked for, so a non-null result also shows that the filter
    // arrived in value.
    case vst::HostOpcode::GetTime: return value != 0 ? reinterpret_cast<intptr_t>(&time) : 0;
    case vst::HostOpcode::SizeWindow: return 1;
    default: return 0;
    }
}

TEST(AudioEffectXTest, HostCallsAreBoundedAndAnswerSafelyWithoutAHost) {
    ProbeEffect probe(&chattyHost);
    EXPECT_EQ(probe.getMasterVersion(), 2300);
    std::string vendor, product;
    EXPECT_TRUE(probe.getHostVendorString(vendor));
    EXPECT_TRUE(probe.getHostProductString(product));
    // The host's 100 characters are cut to 64 before they reach the caller's string.
    EXPECT_EQ(vendor, std::string(64, 'h'));
    EXPECT_EQ(product.size(), 64u);
    EXPECT_EQ(probe.getCurrentProcessLevel(), vst::ProcessLevel::Unknown);
    EXPECT_NE(probe.getTimeInfo(vst::flagBits(vst::TimeInfoFlag::TempoValid)), nullptr);
    EXPECT_TRUE(probe.sizeWindow(900, 600));

    ProbeEffect alone;
    std::string kept = "kept";
    // Without a host the version falls back to 1, questions fail, and the caller's string keeps
    // its old content instead of being cleared.
    EXPECT_EQ(alone.getMasterVersion(), 1);
    EXPECT_FALSE(alone.getHostVendorString(kept));
    EXPECT_EQ(kept, "kept");
    EXPECT_EQ(alone.getTimeInfo(~0), nullptr);
    EXPECT_FALSE(alone.ioChanged());
    EXPECT_EQ(alone.getCurrentProcessLevel(), vst::ProcessLevel::Unknown);
}

// An editor reached through the dispatcher: rectangle, open, idle, close.
class ProbeEditor : public vst::AEffEditor {
public:
    using AEffEditor::AEffEditor;
    // Hands out the address of a member, so the pointer is good only while the editor lives.
    bool getRect(vst::ERect** r) override {
        *r = &rect;
        return true;
    }
    bool open(void* parent) override {
        // The base class stores the parent window here. Without this call, systemWindow() would
        // not return the handle the host passed.
        AEffEditor::open(parent);
        return true;
    }
    void idle() override { ++idles; }
    // The third and fourth values are the bottom and right edges, so this is 900 wide and 600
    // high.
    vst::ERect rect = {0, 0, 600, 900};
    int idles = 0;
};

TEST(AudioEffectXTest, EditorCallsReachTheAttachedEditor) {
    ProbeEffect probe;
    AEffect* e = probe.getAeffect();
    auto* editor = new ProbeEditor(&probe);
    probe.setEditor(editor);
    // Attaching an editor and announcing it are separate steps: the calls below already reach the
    // editor, but the flag appears only after hasEditor(true).
    EXPECT_EQ(e->flags & vst::flagBits(vst::EffectFlag::HasEditor), 0);  // not published yet
    vst::ERect* rect = nullptr;
    EXPECT_EQ(call(e, Opcode::EditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right, 900);
    EXPECT_EQ(call(e, Opcode::EditGetRect), 0);  // no place to put the pointer
    // The handle is only carried and compared, not followed as a pointer, so any non-null value
    // will do.
    EXPECT_EQ(call(e, Opcode::EditOpen, 0, 0, reinterpret_cast<void*>(intptr_t{0x3a00007})), 1);
    EXPECT_EQ(editor->systemWindow(), reinterpret_cast<void*>(intptr_t{0x3a00007}));
    // The same opcode answers 0 when no editor is attached; the counter on the next line proves
    // that it was really forwarded.
    EXPECT_EQ(call(e, Opcode::EditIdle), 1);
    EXPECT_EQ(editor->idles, 1);
    EXPECT_EQ(call(e, Opcode::EditClose), 1);
    probe.hasEditor(true);
    EXPECT_NE(e->flags & vst::flagBits(vst::EffectFlag::HasEditor), 0);
}

}  // namespace
}  // namespace audioeffectxtest
