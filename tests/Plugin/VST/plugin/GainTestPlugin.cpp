// A tiny VST 2.x plug-in for the host tests: two channels through a known gain, with a call log.
//
// Parameters: 0 "Gain" (normalised v, gain 2v; display "%.3f", label "x"), 1 "Mute" ("off"/"on").
// Programs: "Half" (v 0.25) and "Unity" (v 0.5). State chunk: "GAIN" and v as a float, 8 bytes.
// Speaker arrangements of up to 2 x 2 are accepted (the last input speaker's name is logged).
// Latency 7 frames, published at resume. vendorSpecific(fourCC("log "), size, buffer) copies
// the call log: dispatcher calls by name, "process@same" or "process@other" for the first
// process call after each resume (compared with the thread that called Open), then the host's
// process level ("level2") and whether it gave time information ("time" or "notime").
// The environment variable VST_GAIN_TEST_MODE makes it misbehave: "null" (no instance),
// "counts" (an absurd output count), "chunk" (a chunk size without data); "editor" gives it an
// editor: a 320 x 200 rectangle, a child window of its own X connection filled with kEditorColour
// inside the host's window, which asks the host to size the window to 400 x 250 once open and
// then fills that; it logs "editopen", "sized" when the host agreed, "editclose", and
// "idle<N>" (the idle calls since open) at close.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "Plugin/VST/AudioEffectX.h"
#include "Plugin/VST/SpeakerArrangement.h"

namespace {

constexpr unsigned long kEditorColour = 0x3366CC;  // 0xRRGGBB in a 24-bit TrueColor visual

std::string mode() {
    const char* text = std::getenv("VST_GAIN_TEST_MODE");
    return text != nullptr ? text : "";
}

class GainTestPlugin;

class GainTestEditor : public vst::AEffEditor {
public:
    GainTestEditor(vst::AudioEffectX* effect, GainTestPlugin& plugin)
        : AEffEditor(effect), m_plugin(plugin) {}
    // The plug-in's own members are gone by now: no note.
    ~GainTestEditor() override { release(); }
    bool getRect(vst::ERect** rect) override {
        *rect = &m_rect;
        return true;
    }
    bool open(void* parent) override;
    void close() override;
    void idle() override { ++m_idles; }

private:
    bool release();

    GainTestPlugin& m_plugin;
    vst::ERect m_rect = {0, 0, 200, 320};
    Display* m_display = nullptr;
    Window m_window = 0;
    int m_idles = 0;
};

class GainTestPlugin : public vst::AudioEffectX {
public:
    explicit GainTestPlugin(vst::HostCallback host) : AudioEffectX(host, 2, 2) {
        setNumInputs(2);
        setNumOutputs(2);
        setUniqueID(vst::fourCC("GnTs"));
        setVersion(3);
        canProcessReplacing(true);
        canDoubleReplacing(true);
        programsAreChunks(true);
        if (mode() == "counts") cEffect.numOutputs = 100000;
        if (mode() == "editor") {
            setEditor(new GainTestEditor(this, *this));
            hasEditor(true);
        }
    }

    intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                        float opt) override {
        switch (static_cast<vst::Opcode>(opcode)) {
        case vst::Opcode::Open:
            m_guiThread = std::this_thread::get_id();
            note("open");
            break;
        case vst::Opcode::SetSampleRate: note("rate"); break;
        case vst::Opcode::SetBlockSize: note("block"); break;
        case vst::Opcode::SetProcessPrecision: note(value != 0 ? "precision64" : "precision32"); break;
        case vst::Opcode::MainsChanged: note(value != 0 ? "resume" : "suspend"); break;
        case vst::Opcode::StartProcess: note("start"); break;
        case vst::Opcode::StopProcess: note("stop"); break;
        case vst::Opcode::SetChunk: note("setchunk"); break;
        case vst::Opcode::SetProgram: note("program"); break;
        default: break;
        }
        return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
    }

    void resume() override {
        setInitialDelay(7);
        m_processNoted = false;
    }

    void processReplacing(float** in, float** out, int32_t frames) override {
        run(in, out, frames);
    }
    void processDoubleReplacing(double** in, double** out, int32_t frames) override {
        run(in, out, frames);
    }
    bool setProcessPrecision(int32_t) override { return true; }

    void setParameter(int32_t index, float value) override { m_values[index] = value; }
    float getParameter(int32_t index) override { return m_values[index]; }
    void getParameterName(int32_t index, char* text) override {
        std::strcpy(text, index == 0 ? "Gain" : "Mute");
    }
    void getParameterDisplay(int32_t index, char* text) override {
        if (index == 0) {
            std::snprintf(text, kTextScratchSize, "%.3f", 2.0 * m_values[0]);
        } else {
            std::strcpy(text, m_values[1] >= 0.5f ? "on" : "off");
        }
    }
    void getParameterLabel(int32_t index, char* text) override {
        if (index == 0) std::strcpy(text, "x");
    }
    void setProgram(int32_t program) override {
        curProgram = program;
        m_values[0] = program == 0 ? 0.25f : 0.5f;
    }
    bool getProgramNameIndexed(int32_t, int32_t index, char* text) override {
        if (index < 0 || index > 1) return false;
        std::strcpy(text, index == 0 ? "Half" : "Unity");
        return true;
    }
    int32_t getChunk(void** data, bool) override {
        if (mode() == "chunk") return 64;  // and no data
        std::memcpy(m_chunk, "GAIN", 4);
        std::memcpy(m_chunk + 4, &m_values[0], 4);
        *data = m_chunk;
        return 8;
    }
    int32_t setChunk(void* data, int32_t size, bool) override {
        if (size != 8 || std::memcmp(data, "GAIN", 4) != 0) return 0;
        std::memcpy(&m_values[0], static_cast<char*>(data) + 4, 4);
        return 1;
    }
    bool getEffectName(char* text) override {
        std::strcpy(text, "Gain Test");
        return true;
    }
    bool getVendorString(char* text) override {
        std::strcpy(text, "Tavrelo Tests");
        return true;
    }
    bool getProductString(char* text) override {
        std::strcpy(text, "Gain Test Plug-in");
        return true;
    }
    int32_t getVendorVersion() override { return 0x010203; }
    // Accepts up to its two pins each way and notes the last input speaker's name.
    bool setSpeakerArrangement(const vst::VstSpeakerArrangement* in,
                               const vst::VstSpeakerArrangement* out) override {
        if (in->numChannels > 2 || out->numChannels > 2) return false;
        note(in->numChannels > 0
                 ? std::string(vst::speakerName(*vst::speakerAt(in, in->numChannels - 1))).c_str()
                 : "none");
        return true;
    }
    intptr_t vendorSpecific(int32_t index, intptr_t value, void* ptr, float) override {
        if (index != vst::fourCC("log ") || ptr == nullptr || value <= 0) return 0;
        std::snprintf(static_cast<char*>(ptr), static_cast<size_t>(value), "%s", m_log.c_str());
        return 1;
    }

    void note(const char* what) {
        if (!m_log.empty()) m_log += ' ';
        m_log += what;
    }
private:
    template <typename Sample>
    void run(Sample** in, Sample** out, int32_t frames) {
        if (!m_processNoted) {
            note(std::this_thread::get_id() == m_guiThread ? "process@same" : "process@other");
            // What the host answers from inside a process call.
            note(("level" + std::to_string(static_cast<int>(getCurrentProcessLevel()))).c_str());
            const vst::VstTimeInfo* time = getTimeInfo(vst::flagBits(vst::TimeInfoFlag::TempoValid));
            note(time != nullptr && time->tempo > 0 ? "time" : "notime");
            m_processNoted = true;
        }
        const Sample gain = m_values[1] >= 0.5f ? Sample{0} : static_cast<Sample>(2.0 * m_values[0]);
        for (int32_t c = 0; c < 2; ++c) {
            if (out[c] == nullptr) continue;
            for (int32_t f = 0; f < frames; ++f) out[c][f] = in[c] != nullptr ? in[c][f] * gain : 0;
        }
    }

    float m_values[2] = {0.25f, 0.0f};
    char m_chunk[8] = {};
    std::string m_log;
    std::thread::id m_guiThread;
    bool m_processNoted = false;
};

bool GainTestEditor::open(void* parent) {
    if (m_display != nullptr) return false;
    m_display = XOpenDisplay(nullptr);
    if (m_display == nullptr) return false;
    m_window = XCreateSimpleWindow(m_display, reinterpret_cast<Window>(parent), 0, 0,
                                   static_cast<unsigned>(m_rect.right),
                                   static_cast<unsigned>(m_rect.bottom), 0, 0, kEditorColour);
    XMapWindow(m_display, m_window);
    XSync(m_display, False);
    m_idles = 0;
    m_plugin.note("editopen");
    if (m_plugin.sizeWindow(400, 250)) {
        m_rect.right = 400;
        m_rect.bottom = 250;
        XResizeWindow(m_display, m_window, 400, 250);
        XSync(m_display, False);
        m_plugin.note("sized");
    }
    return true;
}

bool GainTestEditor::release() {
    if (m_display == nullptr) return false;
    XDestroyWindow(m_display, m_window);
    XCloseDisplay(m_display);
    m_display = nullptr;
    return true;
}

void GainTestEditor::close() {
    if (!release()) return;
    m_plugin.note(("idle" + std::to_string(m_idles)).c_str());
    m_plugin.note("editclose");
}

}  // namespace

extern "C" __attribute__((visibility("default"))) vst::AEffect* VSTPluginMain(
    vst::HostCallback host) {
    if (host == nullptr || mode() == "null") return nullptr;
    if (host(nullptr, static_cast<int32_t>(vst::HostOpcode::Version), 0, 0, nullptr, 0) == 0) {
        return nullptr;
    }
    return (new GainTestPlugin(host))->getAeffect();
}
