// Compander stages as the product chains them: RMS detector, leveler, gain computer, envelope follower, multiplier or divider, gain.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Sources/Audio/Graph/CAudioProcess.h"
#include "Sources/Audio/Graph/CAudioProcessBypassStateDef.h"
#include "Sources/Audio/Graph/CAudioProcessDef.h"
#include "Sources/Audio/Graph/CAudioProcessLinkDef.h"
#include "Sources/Audio/Processes/CModAlphaComp.h"
#include "Sources/Audio/Processes/CModAlphaEnv.h"
#include "Sources/Audio/Processes/CModGain.h"
#include "Sources/Audio/Processes/CModLeveler.h"
#include "Sources/Audio/Processes/CModMult.h"
#include "Sources/Audio/Processes/CModRMS.h"
#include "tests/Dynamics/DynamicsTestUtil.h"

namespace qel {
namespace companderstagetest {
namespace {

using namespace dyntest;

using Samples = std::vector<double>;
using Values = std::vector<std::pair<const char*, double>>;

// The curve settings of one stage.
struct StageSettings {
    double threshold = -15.0;
    // Stored as the reciprocal of the usual notation, so 1.75:1 is 1 / 1.75. The slope of the gain
    // above the knee is this value minus 1, hence 1.0 means no gain change.
    double ratio = 1.0 / 1.75;
    double knee = 6.0;
    double attack = 0.02;
    double release = 0.15;
    // A linear factor, not decibels; tests convert with fromDb().
    double gain = 1.0;
    // 0.0 multiplies by the envelope and compresses; 1.0 divides by it and expands.
    double inverse = 0.0;
};

// Two stages in series, each a container built like the product's "modCompN": every
// parameter of the chain is remapped onto a host parameter "host.<stage>.<child>.<name>".
struct Compander {
    // Both stages must exist before they are linked, since stage() fills in c1 and c2. Audio
    // enters at c1 and runs through c2 into the sink.
    Compander(const StageSettings& s1, const StageSettings& s2, int32_t channels) {
        stage(s1, "comp1", c1);
        stage(s2, "comp2", c2);
        sink = makeSink(instance);
        c1->addOutputLink(c2, 0, 0);
        c2->addOutputLink(sink, 0, 0);
        in = feed(c1, 0, channels);
        channelCount = channels;
    }
    // Each container is unlinked before it is deleted, so no link is left to a process that is
    // gone. The null test covers a stage whose creation failed.
    ~Compander() {
        for (CAudioProcessBase* p : {c1, c2}) {
            if (p != nullptr) p->unlinkPorts();
            delete p;
        }
        delete sink;
    }

    // Adds one terminal to the stage definition. A parameter's place in params becomes its index,
    // so the order of the list matters. Each remap is finished on its own, and the terminal after
    // all of its parameters have been added.
    template <class D>
    void child(CAudioProcessDef* def, const std::string& stageName, const char* name, const char* tag,
               std::initializer_list<std::pair<const char*, const char*>> attrs, const Values& params) {
        auto* d = make<D>(def, name, attrs, nullptr, tag);
        for (size_t i = 0; i < params.size(); ++i) {
            const std::string index = std::to_string(i);
            const std::string host = "host." + stageName + "." + name + "." + params[i].first;
            // The remap target has a leading slash and the collector name has none:
            // "/host.comp1.modRMS.freq" leads to "host.comp1.modRMS.freq".
            const std::string target = "/" + host;
            make<CAudioParamAllocDef>(d, numbered("alloc", static_cast<int32_t>(i)).c_str(),
                                      {{"param-name", params[i].first}, {"index", index.c_str()}});
            finish(make<CAudioParamRemapDef>(d, numbered("remap", static_cast<int32_t>(i)).c_str(),
                                             {{"orig", params[i].first}, {"new", target.c_str()}}));
            setHost(host, params[i].second);
        }
        finish(d);
    }
    // Gives the host parameter a definition whose default is the wanted value, applied at once, so
    // the value is in place before the process tree is created.
    void setHost(const std::string& name, double value) {
        CAudioParam* p = instance.inst.collector->acquireParam(CString(name.c_str()));
        p->setDef(paramtest::numericInfo(name.c_str(), {{value}}), nullptr, paramtest::kImmediate);
    }
    // The process comes back through the reference parameter because ASSERT_EQ can only be used in
    // a function returning void. A failure leaves stage() early but does not stop the constructor
    // that called it.
    void stage(const StageSettings& s, const std::string& name, CAudioProcessBase*& process) {
        // With automatic links off, the children are connected only by the table further down.
        auto* def = make<CAudioProcessDef>(defRoot.root, name.c_str(), {{"is-auto-links", "false"}}, nullptr,
                                           "audio:process-def");
        child<CModRMSDef>(def, name, "modRMS", "audio:modRMS", {{"bypass-state-id", "-1"}, {"is-smooth-update", "true"}, {"xfade-length", "0.015"}},
                          {{"freq", 8000.0}, {"type", 1.0}});
        child<CModLevelerDef>(def, name, "modLeveler", "audio:modLeveler",
                              {{"bypass-state-id", "-1"}, {"is-terminal-whole", "true"}, {"is-smooth-update", "true"}, {"xfade-length", "0.015"}},
                              {{"mode", 0.0}, {"mix", 0.0}, {"linking", 1.0}});
        // The "inverse" of this child and that of modAlphaEnv are fixed at 0.0 and 1.0 and do not
        // follow the stage's setting. The envelope is thus formed in the same way for both
        // directions; only its use differs.
        child<CModAlphaCompDef>(def, name, "modAlphaComp", "audio:modAlphaComp", {{"bypass-state-id", "-1"}, {"xfade-length", "0.015"}},
                                {{"threshold", s.threshold}, {"ratio", s.ratio}, {"knee", s.knee}, {"inverse", 0.0},
                                 {"downward", 0.0}, {"threshold-shift", 0.0}});
        child<CModAlphaEnvDef>(def, name, "modAlphaEnv", "audio:modAlphaEnv", {{"bypass-state-id", "-1"}, {"xfade-length", "0.015"}},
                               {{"attack", s.attack}, {"release", s.release}, {"attackmode", 1.0}, {"releasemode", 1.0},
                                {"inverse", 1.0}, {"minrate", 0.2}, {"punch", 1.0}, {"feedback", 0.0}});
        // Multiplier and divider both exist in every stage, and the links decide which one is
        // heard.
        child<CModMultDef>(def, name, "modMult", "audio:modMult", {{"bypass-state-id", "-1"}, {"is-division", "false"}}, {});
        child<CModMultDef>(def, name, "modDiv", "audio:modMult", {{"bypass-state-id", "-1"}, {"is-division", "true"}}, {});
        child<CModGainDef>(def, name, "modGain", "audio:modGain", {{"bypass-state-id", "-1"}, {"xfade-length", "0.015"}},
                           {{"gain", s.gain}, {"mute", 0.0}, {"phaseinvert", 0.0}});
        // Each row is source, destination and bypass state. "*" is the container's own input as a
        // source and its output as a destination, and "/1" names port 1. The detector chain feeds
        // port 1 of both modMult and modDiv, while the audio goes straight to their port 0.
        const char* links[][3] = {{"*", "modRMS", nullptr},         {"modRMS", "modLeveler", nullptr},
                                  {"modLeveler", "modAlphaComp", nullptr}, {"modAlphaComp", "modAlphaEnv", nullptr},
                                  {"*", "modMult", "0"},            {"modAlphaEnv", "modMult/1", "0"},
                                  {"*", "modDiv", "1"},             {"modAlphaEnv", "modDiv/1", "1"},
                                  {"modMult", "modGain", "0"},      {"modDiv", "modGain", "1"},
                                  {"modGain", "*", nullptr}};
        int32_t n = 0;
        for (const auto& l : links) {
            const std::string linkName = numbered("link", n++);
            if (l[2] != nullptr) {
                make<CAudioProcessLinkDef>(def, linkName.c_str(), {{"src", l[0]}, {"dst", l[1]}, {"bypass-state-id", l[2]}});
            } else {
                make<CAudioProcessLinkDef>(def, linkName.c_str(), {{"src", l[0]}, {"dst", l[1]}});
            }
        }
        // State 0 holds while inverse is 1 and takes the multiplier's links out. State 1 is its
        // inversion and takes the divider's links out otherwise, so exactly one of the two paths
        // reaches modGain.
        make<CAudioProcessBypassStateDef>(def, "state0", {{"id", "0"}, {"param", "inverse"}, {"value", "1.0"}});
        make<CAudioProcessBypassStateDef>(def, "state1",
                                          {{"id", "1"}, {"param", "inverse"}, {"value", "1.0"}, {"is-inverted", "true"}});
        const std::string inverse = "/host." + name + ".inverse";
        finish(make<CAudioParamRemapDef>(def, "remap", {{"orig", "inverse"}, {"new", inverse.c_str()}}));
        // Drops the leading slash, which belongs to the remap target but not to the collector's
        // name.
        setHost(inverse.substr(1), s.inverse);
        finish(def);
        ASSERT_EQ(def->createProcessTree(process, CString(name.c_str()), &instance.context, 0.0, 0, 0, false, false, false),
                  nullptr);
    }
    // Sets a host parameter (group 0) from the next round on.
    void change(const char* name, double value) {
        // The name is given without the leading slash and must match the one used in setHost(), or
        // another parameter would be changed.
        CAudioParam* p = instance.inst.collector->acquireParam(CString(name));
        paramtest::Change c(0, 0, {value});
        p->setValues(c.of(p), nullptr, CAudioParamApplyContext{nullptr, nullptr, false, 0.0});
        // setValues() alone leaves the change pending; it is applied here at the stage's current
        // time.
        instance.inst.collector->applyPendingChanges(c1->time);
    }
    // Runs `rounds` rounds of 512 frames of the constant levels; the last output per channel.
    Samples settle(const Samples& levels, int32_t rounds) {
        // Processing runs in signal order, so each round passes through both stages to the sink
        // before the next one is pushed. The sink keeps collecting across calls, which lets a test
        // look back at earlier samples.
        for (int32_t r = 0; r < rounds; ++r) {
            for (int32_t k = 0; k < channelCount; ++k) push(instance.kernel, in, k, 512, levels[k]);
            c1->process();
            c2->process();
            sink->process();
        }
        Samples last;
        for (const Samples& s : sink->received) last.push_back(s.empty() ? 0.0 : s.back());
        return last;
    }

    // Declared before the process pointers and destroyed after the destructor body, so the kernel
    // and parameters outlive the processes deleted there.
    Instance instance;
    paramtest::Root defRoot;
    CAudioProcessBase* c1 = nullptr;
    CAudioProcessBase* c2 = nullptr;
    CSink* sink = nullptr;
    CProcessLink* in = nullptr;
    int32_t channelCount = 0;
};

// Gives minus infinity for 0, so silence has to be compared as a plain sample value.
double db(double x) { return 20.0 * std::log10(x); }
double fromDb(double d) { return std::pow(10.0, d / 20.0); }

// The static curve at the tree defaults (T -15, 1.75:1, knee 6) above its knee: c u, c = -3/7.
constexpr double kSlope = 1.0 / 1.75 - 1.0;

TEST(CompanderStageTest, StageOneCompressesAndStageTwoExpandsAtSteadyLevels) {
    StageSettings compress;
    StageSettings expand;
    expand.inverse = 1.0;
    // The argument is a peak level, and a constant input has an RMS equal to it. 200 rounds are
    // 102400 frames, enough for detector and envelope to settle within 1e-6 dB.
    Compander c(compress, expand, 1);
    const Samples out = c.settle({fromDb(-5.0)}, 200);
    // Stage 1: -5 dB is 10 dB over the threshold: -30/7 dB. Stage 2 measures its own input,
    // -65/7 dB, 40/7 dB over, and raises it by 120/49 dB: -335/49 dB in all.
    const double stage1 = -5.0 + kSlope * 10.0;
    // Dividing reverses the sign of the slope: 40/7 dB over the threshold times 3/7 adds 120/49
    // dB.
    const double stage2 = stage1 - kSlope * (stage1 + 15.0);
    EXPECT_NEAR(stage2, -335.0 / 49.0, 1e-12);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(db(out[0]), stage2, 1e-6);
    // Stage 1 alone, through a stage 2 whose threshold lies above the signal.
    StageSettings unity;
    // Ratio 1 makes the slope 0, so this stage leaves the level alone and the output shows stage 1
    // by itself.
    unity.threshold = 0.0;
    unity.ratio = 1.0;
    unity.knee = 0.0;
    Compander one(compress, unity, 1);
    EXPECT_NEAR(db(one.settle({fromDb(-5.0)}, 200)[0]), stage1, 1e-6);  // below 0 dB: unity
}

TEST(CompanderStageTest, InverseTurnsTheStageIntoTheMirroringExpander) {
    StageSettings expand;
    expand.inverse = 1.0;
    StageSettings unity;
    unity.threshold = 0.0;
    unity.ratio = 1.0;
    unity.knee = 0.0;
    Compander c(expand, unity, 1);
    // -5 dB is raised by the 30/7 dB that the compressor would take away.
    EXPECT_NEAR(db(c.settle({fromDb(-5.0)}, 200)[0]), -5.0 - kSlope * 10.0, 1e-6);
}

TEST(CompanderStageTest, TogglingInverseSwitchesPathsAtARoundBoundaryKeepingTheEnvelope) {
    StageSettings unity;
    unity.threshold = 0.0;
    unity.ratio = 1.0;
    unity.knee = 0.0;
    Compander c(StageSettings{}, unity, 1);
    EXPECT_NEAR(db(c.settle({fromDb(-5.0)}, 200)[0]), -5.0 + kSlope * 10.0, 1e-6);
    // Number of samples collected so far, which is also the index of the first sample after the
    // switch.
    const size_t before = c.sink->received[0].size();
    c.change("host.comp1.inverse", 1.0);
    c.settle({fromDb(-5.0)}, 1);
    // The very first sample after the switch is divided by the settled envelope: no restart.
    EXPECT_NEAR(db(c.sink->received[0][before]), -5.0 - kSlope * 10.0, 1e-6);
}

TEST(CompanderStageTest, TheGroupFollowsItsLoudestChannelAndSilencePasses) {
    StageSettings compress;
    StageSettings unity;
    unity.threshold = 0.0;
    unity.ratio = 1.0;
    unity.knee = 0.0;
    // The -3 dB become a linear factor of about 0.708 for modGain.
    compress.gain = fromDb(-3.0);
    Compander c(compress, unity, 2);
    const Samples out = c.settle({fromDb(-5.0), fromDb(-20.0)}, 200);
    ASSERT_EQ(out.size(), 2u);
    // Both channels get the reduction of the loud one, then the stage gain.
    EXPECT_NEAR(db(out[0]), -5.0 + kSlope * 10.0 - 3.0, 1e-6);
    // At -20 dB this channel lies 5 dB under the threshold and would not be reduced by itself, yet
    // it ends at about -27.29 dB because the loud channel sets the gain.
    EXPECT_NEAR(db(out[1]), -20.0 + kSlope * 10.0 - 3.0, 1e-6);
    Compander quiet(StageSettings{}, StageSettings{}, 1);
    // Silence must stay exactly zero through both stages, so the detector's small floor must not
    // leak into the audio.
    EXPECT_EQ(quiet.settle({0.0}, 20)[0], 0.0);
}

}  // namespace
}  // namespace companderstagetest
}  // namespace qel
