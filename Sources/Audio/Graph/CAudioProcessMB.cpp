// Multiband process: band count and crossovers from parameters, band splits per port, run list.
#include "Sources/Audio/Graph/CAudioProcessMB.h"

#include <algorithm>

#include "Sources/Audio/Graph/CAudioProcessDefBase.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CStringOps.h"

namespace qel {

namespace {
CString suffixed(const CString& name, const char* suffix) {
    CString s(name);
    append(s, suffix);
    return s;
}
}  // namespace

// Port slots may hold null, which delete accepts. runList only borrows these pointers, so it is
// emptied and nothing is deleted through it.
CAudioProcessMB::~CAudioProcessMB() {
    for (int32_t i = bands.count() - 1; i >= 0; --i) {
        CMBBand* band = bands[i];
        delete band->process;
        for (auto* list : {&band->highPass, &band->lowPass, &band->pre}) {
            for (int32_t p = list->count() - 1; p >= 0; --p) delete (*list)[p];
        }
        delete band;
    }
    bands.setCount(0);
    runList.setCount(0);
}

CError* CAudioProcessMB::init() {
    if (definition->multibandFreqParam.isEmpty()) {
        return QEL_ERROR("@qelstr_CAudioProcessMB_init_NoMBFreqParamDefined No 'multiband-freq-param' "
                         "attribute defined.");
    }
    if (definition->multibandCountParam.isEmpty()) {
        return QEL_ERROR("@qelstr_CAudioProcessMB_init_NoMBCountParamDefined No "
                         "'multiband-count-param' attribute defined.");
    }
    bindValueStorage(CAudioProcessDefBase::resolveName(definition->multibandFreqParam, fullName), freqStorage,
                     false, false);
    bindValueStorage(CAudioProcessDefBase::resolveName(definition->multibandCountParam, fullName), countStorage,
                     false, false);
    runList.setCount(0);
    // An unset attribute or an object of another class gives null, and null selects the wiring
    // without that split. Only the low-pass lookup can make init fail.
    const CString preText(definition->getAttrString("multiband-pre"));
    preDef = preText.isEmpty() ? nullptr : dynamic_cast<CAudioProcessDefBase*>(definition->findObject(preText));
    if (CError* err = definition->findObjectByAttr(lowPassDef, CString("multiband-lp"), true)) return QEL_PASS(err);
    const CString hpText(definition->getAttrString("multiband-hp"));
    highPassDef = hpText.isEmpty() ? nullptr : dynamic_cast<CAudioProcessDefBase*>(definition->findObject(hpText));
    lowPassName = suffixed(fullName, ".lp");
    highPassName = suffixed(fullName, ".hp");
    preName = suffixed(fullName, ".pre");
    bandName = suffixed(fullName, ".mod");
    return nullptr;
}

void CAudioProcessMB::reset() {
    CAudioProcessBase::reset();
    for (int32_t i = 0; i < runList.count(); ++i) runList[i]->reset();
}

void CAudioProcessMB::prepareChanges() {
    for (int32_t i = 0; i < runList.count(); ++i) runList[i]->prepareChanges();
}

void CAudioProcessMB::unlinkPorts() {
    for (int32_t i = 0; i < runList.count(); ++i) runList[i]->unlinkPorts();
    CAudioProcessBase::unlinkPorts();
}

// An init failure is reported and freed here, not returned. The process may still come back after
// it, and the result can be null, so callers test it before linking.
CAudioProcessBase* CAudioProcessMB::make(CAudioProcessDefBase* def, const CString& name, int32_t element) {
    CAudioProcessBase* p = nullptr;
    if (CError* err = def->createProcessTree(p, name, processContext, time, groupIndex, element, true, groupBound,
                                             true)) {
        reportError(err);
        CError::destroy(err);
    }
    return p;
}

void CAudioProcessMB::destroy(CAudioProcessBase* p) {
    if (p == nullptr) return;
    p->unlinkPorts();
    delete p;
}

// Works out the band count, brings the ports of the existing bands in line, changes the number of
// bands, then rebuilds runList. Ports come before the count so that bands are altered in the role
// they were built in.
void CAudioProcessMB::update() {
    bool changed = false;
    consumeDueChanges([&](CAudioParamPendingChange* r) {
        if (r->listener == freqStorage.param) {
            freqStorage.applyChange(r->change);
            changed = true;
        } else if (r->listener == countStorage.param) {
            countStorage.applyChange(r->change);
            changed = true;
        }
    });
    // reconfigured forces the pass even without a new value; applyParamChanges clears it after
    // update returns.
    if (!changed && !reconfigured) return;
    const int32_t g = definition->isGroup0 ? 0 : groupIndex;
    double c = 1.0;
    if (countStorage.isSetUp()) {
        if (g < countStorage.groupCount() && countStorage.elementCount(g) > 0) {
            c = countStorage.groupValues(g)[0];
        } else if (const double* d = countStorage.defaultElement(0)) {
            c = *d;
        }
    }
    const int32_t limit = roundToNearestInt(c);
    const double* freqs = nullptr;
    int32_t freqCount = 0;
    const int32_t esize = std::max(freqStorage.format().esize, 1);
    if (freqStorage.isSetUp()) {
        if (g < freqStorage.groupCount() && freqStorage.elementCount(g) > 0) {
            freqs = freqStorage.groupValues(g);
            freqCount = freqStorage.elementCount(g);
        } else {
            freqs = freqStorage.defaults().data();
            freqCount = freqStorage.defaults().count() / esize;
        }
    }
    int32_t k = 0;
    double previous = 0.0;
    // Counts the usable crossovers, at most limit - 1, and stops at the first one that reaches
    // half the sample rate or falls below its predecessor. With limit 4 and 200, 2000, 1000 Hz, k
    // ends at 2 and n is 3. A limit of 0 or less still gives one band.
    while (k < freqCount && k + 1 < limit) {
        const double f = freqs[k * esize];
        if (f >= sampleRate * 0.5 || f < previous) break;
        previous = f;
        ++k;
    }
    const int32_t n = k + 1;
    // Indexed by port number, not by position: input ports 0 and 2 give 1, 0, 1.
    portFlags.setCount(0);
    for (int32_t i = 0; i < inputPorts.count(); ++i) {
        const int32_t p = inputPorts[i]->number;
        while (portFlags.count() <= p) portFlags.add(0);
        portFlags[p] = 1;
    }
    // Ports that vanished, last band first; then ports that appeared, first band first.
    CSmallArray<uint8_t> onlyKept;
    // Removal runs backwards because a band unlinks its splits from the high-pass of the band
    // before, which must still exist. Building runs forwards because it links to that same
    // high-pass.
    for (int32_t b = bands.count() - 1; b >= 0; --b) {
        CMBBand* band = bands[b];
        // Holds the ports that are built and still wanted, so this pass can only remove. Built 1,
        // 1 against wanted 1, 0, 1 gives 1, 0; port 2 is added in the next pass.
        onlyKept.setCount(0);
        for (int32_t p = 0; p < band->builtPorts.count(); ++p)
            onlyKept.add(band->builtPorts[p] && p < portFlags.count() && portFlags[p] ? 1 : 0);
        syncBandPorts(band, b == bands.count() - 1, onlyKept);
    }
    for (int32_t b = 0; b < bands.count(); ++b) syncBandPorts(bands[b], b == bands.count() - 1, portFlags);
    setBandCount(n);
    // Splits or bands may have been deleted above, so the old pointers must not be used again. Per
    // band the splits stand ahead of the band process, and a band's high-pass ahead of the next
    // band's splits, which follows the signal.
    runList.setCount(0);
    for (int32_t b = 0; b < bands.count(); ++b) {
        CMBBand* band = bands[b];
        for (auto* list : {&band->lowPass, &band->pre, &band->highPass}) {
            for (int32_t p = 0; p < list->count(); ++p) {
                if ((*list)[p] != nullptr) runList.add((*list)[p]);
            }
        }
        if (band->process != nullptr) runList.add(band->process);
    }
}

// Builds or removes just the ports whose wanted flag differs from builtPorts, the record of what
// is wired. A built port beyond the end of flags counts as unwanted, so empty flags clear the
// band.
void CAudioProcessMB::syncBandPorts(CMBBand* band, bool isLast, const CSmallArray<uint8_t>& flags) {
    const int32_t end = std::max(flags.count(), band->builtPorts.count());
    while (band->builtPorts.count() < end) band->builtPorts.add(0);
    for (int32_t p = 0; p < end; ++p) {
        const uint8_t now = p < flags.count() ? flags[p] : 0;
        if (now == band->builtPorts[p]) continue;
        band->builtPorts[p] = now;
        if (now) {
            buildBandPort(band, p, isLast);
        } else {
            removeBandPort(band, p);
        }
    }
    // Trailing zeros are cut: 1, 0, 1, 0 leaves length 3. The split lists in use take the same
    // length, with null for ports that have no split.
    int32_t length = band->builtPorts.count();
    while (length > 0 && band->builtPorts[length - 1] == 0) --length;
    band->builtPorts.setCount(length);
    for (auto* list : {&band->pre, &band->lowPass, &band->highPass}) {
        if (list->count() == 0) continue;
        for (int32_t p = length; p < list->count(); ++p) destroy((*list)[p]);
        const int32_t old = list->count();
        list->setCount(length);
        for (int32_t p = old; p < length; ++p) (*list)[p] = nullptr;
    }
}

// Wires one port in one of three ways. A sole band gets the input directly. With a high-pass
// definition the bands form a cascade: of three bands, 0 and 1 have a low-pass and a high-pass,
// and band 2 takes the high-pass of band 1. Without one, each band, the last included, has a
// low-pass fed from the input.
void CAudioProcessMB::buildBandPort(CMBBand* band, int32_t p, bool isLast) {
    const int32_t b = band->index;
    CAudioProcessBase* target = band->process;
    CMBBand* before = b > 0 ? bands[b - 1] : nullptr;
    if (b == 0 && isLast) {
        if (target != nullptr) addInputForward(p, target, p);
        return;
    }
    if (highPassDef != nullptr) {
        if (isLast) {
            CAudioProcessBase* src = at(before->highPass, p);
            if (src != nullptr && target != nullptr) src->addOutputLink(target, p, 0);
            return;
        }
        CAudioProcessBase* lp = make(lowPassDef, lowPassName, b);
        CAudioProcessBase* hp = make(highPassDef, highPassName, b);
        put(band->lowPass, p, lp);
        put(band->highPass, p, hp);
        for (CAudioProcessBase* split : {lp, hp}) {
            if (split == nullptr) continue;
            if (b == 0) {
                addInputForward(p, split, 0);
            } else if (CAudioProcessBase* src = at(before->highPass, p)) {
                src->addOutputLink(split, 0, 0);
            }
        }
        if (preDef != nullptr) {
            CAudioProcessBase* pre = make(preDef, preName, b);
            put(band->pre, p, pre);
            if (lp != nullptr && pre != nullptr) lp->addOutputLink(pre, 0, 0);
            if (pre != nullptr && target != nullptr) pre->addOutputLink(target, p, 0);
        } else if (lp != nullptr && target != nullptr) {
            lp->addOutputLink(target, p, 0);
        }
        return;
    }
    CAudioProcessBase* lp = make(lowPassDef, lowPassName, b);
    put(band->lowPass, p, lp);
    if (lp != nullptr) {
        addInputForward(p, lp, 0);
        if (target != nullptr) lp->addOutputLink(target, p, 0);
    }
}

// Undoes buildBandPort link by link, so the two must be changed together. The last role is taken
// from bands.count(), which must therefore still be the count the band was wired for.
void CAudioProcessMB::removeBandPort(CMBBand* band, int32_t p) {
    const int32_t b = band->index;
    const bool isLast = b == bands.count() - 1;
    CAudioProcessBase* target = band->process;
    CMBBand* before = b > 0 ? bands[b - 1] : nullptr;
    CAudioProcessBase* lp = at(band->lowPass, p);
    if (highPassDef != nullptr) {
        if (isLast) {
            if (b == 0) {
                if (target != nullptr) removeInputForward(p, target, p);
            } else if (CAudioProcessBase* src = at(before->highPass, p)) {
                if (target != nullptr) src->removeOutputLink(target, p, 0);
            }
            return;
        }
        CAudioProcessBase* hp = at(band->highPass, p);
        for (CAudioProcessBase* split : {lp, hp}) {
            if (split == nullptr) continue;
            if (b == 0) {
                removeInputForward(p, split, 0);
            } else if (CAudioProcessBase* src = at(before->highPass, p)) {
                src->removeOutputLink(split, 0, 0);
            }
        }
        if (CAudioProcessBase* pre = at(band->pre, p)) {
            if (lp != nullptr) lp->removeOutputLink(pre, 0, 0);
            if (target != nullptr) pre->removeOutputLink(target, p, 0);
            destroy(pre);
            put(band->pre, p, nullptr);
        } else if (lp != nullptr && target != nullptr) {
            lp->removeOutputLink(target, p, 0);
        }
        destroy(hp);
        destroy(lp);
        if (p < band->highPass.count()) band->highPass[p] = nullptr;
        if (p < band->lowPass.count()) band->lowPass[p] = nullptr;
        return;
    }
    if (b == 0 && isLast) {
        if (target != nullptr) removeInputForward(p, target, p);
        return;
    }
    if (lp != nullptr) {
        removeInputForward(p, lp, 0);
        if (target != nullptr) lp->removeOutputLink(target, p, 0);
        destroy(lp);
        band->lowPass[p] = nullptr;
    }
}

void CAudioProcessMB::tearDown(CMBBand* band) {
    CSmallArray<uint8_t> none;
    // Empty flags build nothing, so the false for isLast has no effect; removeBandPort finds the
    // role itself. The band process is left for the caller to delete.
    syncBandPorts(band, false, none);
    if (band->process != nullptr) {
        removeChildProcess(band->process);
        band->process->unlinkPorts();
    }
}

// n is the final count, which bands may not have reached yet, so it decides the last role. The
// process is made before the ports are synced because buildBandPort links the splits to it.
void CAudioProcessMB::appendBand(int32_t b, int32_t n) {
    auto* band = new CMBBand;
    band->index = b;
    bands.add(band);
    band->process = make(definition, bandName, b);
    syncBandPorts(band, b == n - 1, portFlags);
    if (band->process != nullptr) addChildProcess(band->process);
}

// A new count can change the wiring a remaining band needs, and such a band is rebuilt with a new
// process. With a high-pass, 4 to 2 drops bands 1 to 3 and appends a new last band 1; without one,
// bands 0 and 1 stay. runList is not refreshed here and must be rebuilt before use.
void CAudioProcessMB::setBandCount(int32_t n) {
    n = std::max(n, 1);
    const int32_t m = bands.count();
    if (n == m) return;
    // Every band to go is torn down while the bands array still holds them all, so each sees
    // its own role (inner or last) when its splits are removed; then they are destroyed.
    auto dropBands = [&](int32_t from) {
        for (int32_t b = bands.count() - 1; b >= from; --b) tearDown(bands[b]);
        for (int32_t b = bands.count() - 1; b >= from; --b) {
            delete bands[b]->process;
            delete bands[b];
        }
        bands.setCount(from);
    };
    if (n < m) {
        const bool rebuildLast = highPassDef != nullptr || n == 1;
        dropBands(rebuildLast ? n - 1 : n);
        if (rebuildLast) appendBand(n - 1, n);
        return;
    }
    // The old last band of a cascade has no splits, and a sole band takes the input directly, so
    // neither fits as an inner band. With m = 0 nothing is dropped.
    if (m == 1 || (highPassDef != nullptr && m > 0)) dropBands(m - 1);
    for (int32_t b = bands.count(); b < n; ++b) appendBand(b, n);
}

void CAudioProcessMB::process() { runChildRounds(runList); }

}  // namespace qel
