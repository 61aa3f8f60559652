// The kernel table: one descriptor per kernel, generated from the single list below.
#pragma once

#include <cstdint>

#include "Zefta/CZEFTAKernel.h"

// Every kernel once: X(name, operand count, write mask). The descriptor of kernel "xxx" is
// qel::kZEFTA_xxx, its function qel::ZEFTA_xxx, its name "ZEFTA_xxx".
#define QEL_ZEFTA_KERNEL_LIST(X)                                                          \
    /* arithmetic, mixing, cross-fade */                                                  \
    X(copy, 2, 0x1) X(addcid, 2, 0x1) X(add2, 3, 0x1) X(add2i, 2, 0x1) X(add3, 4, 0x1)   \
    X(add4, 5, 0x1) X(add2mul1c, 3, 0x1) X(add2mul, 3, 0x1) X(add3mul, 4, 0x1)           \
    X(max2, 3, 0x1) X(max3, 4, 0x1) X(max4, 5, 0x1) X(min2, 3, 0x1) X(min3, 4, 0x1)      \
    X(min4, 5, 0x1) X(mix, 3, 0x1) X(mulc, 2, 0x1) X(mul2, 3, 0x1) X(mul2addi, 3, 0x1)   \
    X(div2, 3, 0x1) X(fill0, 1, 0x1) X(fillc, 1, 0x1) X(filld, 2, 0x1)                   \
    X(xfadei, 1, 0x1) X(xfade, 4, 0x3)                                                   \
    /* biquad and one-pole filters */                                                     \
    X(fltbiqi, 2, 0x1) X(fltbiqu, 2, 0x1) X(fltbiqcommon, 3, 0x3) X(fltbiqlp, 3, 0x3)    \
    X(fltbiqhp, 3, 0x3) X(fltbiqbp, 3, 0x3) X(fltbiqnotch, 3, 0x3)                       \
    X(fltlphp1i, 2, 0x1) X(fltlphp1u, 2, 0x1) X(fltlp1, 3, 0x3) X(flthp1, 3, 0x3)        \
    X(flthp1g, 3, 0x3)                                                                    \
    /* paired biquad and one-pole filters (two channels per call) */                      \
    X(fltbiqcommonx2, 6, 0x1B) X(fltbiqlpx2, 6, 0x1B) X(fltbiqhpx2, 6, 0x1B)              \
    X(fltbiqbpx2, 6, 0x1B) X(fltbiqnotchx2, 6, 0x1B) X(fltlp1x2, 6, 0x1B)                 \
    X(flthp1x2, 6, 0x1B) X(flthp1gx2, 6, 0x1B)                                            \
    /* half-band filters and rate change */                                               \
    X(flthbf2i, 2, 0x1) X(flthbf4i, 2, 0x1) X(flthbf6i, 2, 0x1) X(flthbf8i, 2, 0x1)      \
    X(flthbf10i, 2, 0x1) X(flthbf12i, 2, 0x1) X(flthbf14i, 2, 0x1) X(flthbf16i, 2, 0x1)  \
    X(flthbf2, 3, 0x3) X(flthbf4, 3, 0x3) X(flthbf6, 3, 0x3) X(flthbf8, 3, 0x3)          \
    X(flthbf10, 3, 0x3) X(flthbf12, 3, 0x3) X(flthbf14, 3, 0x3) X(flthbf16, 3, 0x3)      \
    X(interp2, 2, 0x1) X(decim2, 2, 0x1) X(decim2s, 2, 0x1)                              \
    /* envelopes and gain computers */                                                    \
    X(alphacomp, 3, 0x3) X(alphacompe, 3, 0x3) X(alphacompd, 3, 0x3)                     \
    X(alphacompde, 3, 0x3) X(alphacompi, 1, 0x1) X(alphaenv, 3, 0x3)                     \
    X(alphaenvinv, 3, 0x3) X(alphaenvinv2, 4, 0x3) X(alphaenvi, 1, 0x1)                  \
    X(alphaenvu, 2, 0x1) X(alphaenvc, 1, 0x1) X(alphaenvx2, 6, 0x1B)                      \
    X(alphaenvinvx2, 6, 0x1B) X(alphaenvinv2x2, 8, 0x33)                                  \
    /* tube stage */                                                                      \
    X(glowrine, 4, 0x3) X(glowrine2, 4, 0x3) X(glowrinei, 1, 0x1) X(glowrinec, 1, 0x1)   \
    X(glowrinex2, 8, 0x33) X(glowrine2x2, 8, 0x33)                                        \
    /* meters, RMS, spectrum, window */                                                   \
    X(meteri, 2, 0x3) X(meter, 3, 0x3) X(metersub, 4, 0x7) X(meterc, 3, 0x3)             \
    X(metersubc, 4, 0x7) X(meterd, 4, 0x3) X(metersubd, 5, 0x7) X(rms, 3, 0x3)           \
    X(rms2, 3, 0x3) X(rmsi, 1, 0x1) X(rmsc, 1, 0x1) X(rmsx2, 6, 0x1B)                    \
    X(rms2x2, 6, 0x1B) X(specavg, 2, 0x1)                                                 \
    X(specadd, 2, 0x1) X(specmax, 2, 0x1) X(specrtmax, 2, 0x1) X(windowi, 1, 0x1)        \
    X(window, 3, 0x3)                                                                     \
    /* noise, sine, anti-denormal, mid/side */                                            \
    X(denorm, 3, 0x3) X(denormn, 2, 0x3) X(fltnoise, 2, 0x3) X(fltnoisei, 1, 0x1)        \
    X(sine, 2, 0x3) X(sinei, 1, 0x1) X(msenc, 4, 0x3) X(msdec, 4, 0x3)                   \
    /* real FFT and convolution */                                                        \
    X(rdftf, 3, 0x7) X(rdfti, 3, 0x7) X(rdftfx2, 6, 0x3F) X(rdftix2, 6, 0x3F)           \
    X(convacquire, 3, 0x3) X(convmult, 3, 0x1)                                          \
    X(convmultadd, 3, 0x1) X(convsplit, 1, 0x1)                                          \
    X(convmultsum, 7, 0x1)

namespace qel {

#define QEL_ZEFTA_DECLARE_DESC(name, ops, mask) extern const CZEFTAKernelDesc kZEFTA_##name;
QEL_ZEFTA_KERNEL_LIST(QEL_ZEFTA_DECLARE_DESC)
#undef QEL_ZEFTA_DECLARE_DESC

// Every descriptor, in list order. Constant; any thread.
const CZEFTAKernelDesc* const* zeftaKernelTable();
int32_t zeftaKernelCount();
// The descriptor of that name ("ZEFTA_copy" ...), or null.
const CZEFTAKernelDesc* zeftaFindKernel(const char* name);

}  // namespace qel
