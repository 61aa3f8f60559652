// "audio:modAlphaEnv": the four-stage envelope follower with punch weights, rate modes, feedback and inverse direction.
#pragma once

#include "Sources/Audio/Graph/CAudioModule.h"
#include "Sources/Audio/Graph/CAudioProcessDefBase.h"
#include "Sources/Audio/Graph/CAudioProcessTerminal.h"
#include "Zefta/CZEFTAContext.h"

namespace qel {

class CClassTable;
struct CZEFTAKernelDesc;

// One channel of an envelope follower. Keys: 0 "attack", 1 "release" (seconds), 2
// "attackmode", 3 "releasemode" (0 Fast, 1 Normal, 2 Slow), 4 "inverse", 5 "minrate",
// 6 "punch" (0..1), 7 "feedback". Input port 1, when linked, is the release ceiling of the
// inverse follower (ZEFTA_alphaenvinv2).
//
//   in --> s1 --> s2 --> s3 --> s4       y = (W1 s1 + W2 s2 + W3 s3 + s4) N
class CModAlphaEnvModule final : public CAudioModule {
public:
    enum { kAttack = 0, kRelease, kAttackMode, kReleaseMode, kInverse, kMinRate, kPunch, kFeedback, kKeyCount };

    void regParams() override;
    void applyParams() override;
    void process() override;
    // Both followers in one paired kernel call when `other` is a follower too, each has a state
    // and one channel, and both run the same kernel this round (the hold form only when both
    // have their second input).
    bool processPair(CAudioModule& other) override;
    // Envelope back to its start value (1 inverse, else 0); coefficients stay.
    void resetState() override;

    ZEFTABufferRef state;  // ZEFTAEnvelopeState
    const CZEFTAKernelDesc* followKernel = nullptr;
    CChannelChunk** secondInput = nullptr;

private:
    // The kernel of this round: the hold form only while the second input shows a chunk.
    const CZEFTAKernelDesc* roundKernel() const;
};

class CModAlphaEnv : public CAudioProcessTerminal<CModAlphaEnvModule> {};

class CModAlphaEnvDef : public CAudioModuleDef<CModAlphaEnv> {
public:
    static CObject* create(CClassTable* table) { return createObject<CModAlphaEnvDef>(table); }
};

}  // namespace qel
