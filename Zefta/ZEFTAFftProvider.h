// The real-FFT provider: six operations over FFTW (double precision) in the packed layout.
#pragma once

#include <cstdint>
#include <string>

#include "Sources/Core/CError.h"

namespace qel {

// Packed spectrum of N real points, in N doubles (N = 2^order):
//
//   [0] re bin 0   [1] re bin N/2   [2] re bin 1   [3] im bin 1   ...   [N-1] im bin N/2-1
//
// Transforms are unscaled: inverse(forward(x)) = N x.

// Memory the provider needs for a transform of order (bytes): the set-up record, the memory
// used only while the set-up record is built, and the scratch memory of every transform.
struct ZEFTAFftSizes {
    int32_t setupBytes;
    int32_t initBytes;
    int32_t workBytes;
};
inline constexpr int32_t kZEFTAFftMinOrder = 1;
inline constexpr int32_t kZEFTAFftMaxOrder = 26;

// Any thread. Fails with "Unsupported FFT order %1." outside kZEFTAFftMinOrder..MaxOrder.
CError* zeftaFftGetSize(int32_t order, ZEFTAFftSizes& sizes);
// What a set-up record serves: every transform below, or zeftaFftForward only (two of an
// order's eight plans; no other transform may be called with it).
enum class ZEFTAFftUse : uint8_t { All, ForwardOnly };
// Set-up thread (never the audio thread): builds the set-up record of a transform of order in
// setupMemory (at least setupBytes) and returns in setup the aligned address inside it where it
// placed it. Transform plans are made once per order (each kind when a record first needs it),
// serialised by one process-wide lock, and shared by every set-up record of that order for the
// life of the process.
CError* zeftaFftInit(int32_t order, void* setupMemory, void* initMemory, void*& setup,
                     ZEFTAFftUse use = ZEFTAFftUse::All);

// Audio thread; never allocate or lock. In place on N doubles; work has workBytes.
void zeftaFftForward(double* data, const void* setup, double* work);
void zeftaFftInverse(double* data, const void* setup, double* work);
// The transform size N of a set-up record, and the number of whole split groups of the complex
// bins 1 ... N/2 - 1 of its packed spectra.
int32_t zeftaFftSize(const void* setup);
int32_t zeftaFftSplitGroups(const void* setup);
// Two transforms of one size at once, through one complex transform: the same results as
// zeftaFftForward / zeftaFftInverse on data0 and on data1 up to rounding; work0 and work1 are
// scratch of N doubles each. False, having done nothing, when the two set-up records' sizes
// differ or any of the four arrays overlaps another. With splitGroups, the forward spectra come
// with their complex bins in split groups, as zeftaSplitComplex leaves every whole group of
// bins 1 ... N/2 - 1 (zeftaFftSplitGroups); the inverse then takes its spectra in that layout
// (and may leave them interleaved again before it overwrites them).
bool zeftaFftForwardPair(double* data0, double* data1, const void* setup0, const void* setup1,
                         double* work0, double* work1, bool splitGroups);
bool zeftaFftInversePair(double* data0, double* data1, const void* setup0, const void* setup1,
                         double* work0, double* work1, bool splitGroups);
// The complex DFT of N points (the set-up record's size) over split arrays, out of place and
// unscaled: (outRe, outIm) = DFT(re + i im). The inverse is the same call with the real and the
// imaginary arrays swapped on both sides. re and im may be destroyed; no two arrays overlap.
void zeftaFftComplex(const void* setup, double* re, double* im, double* outRe, double* outIm);
// The same over N / 2 points (the plan the zero-stuffed transform runs), out of place and
// unscaled; re and im may be destroyed.
void zeftaFftComplexHalf(const void* setup, double* re, double* im, double* outRe, double* outIm);
// A spectrum C = re + i im of 2h bins folded onto its lower h bins, in place: D(k) = C(k) +
// C(k + h), or with turns (cos and sin, h values each, of the angle t(k))
// D(k) = (C(k) - C(k + h)) (cos t(k) + i sin t(k)). The upper halves stay as they are.
void zeftaFoldSpectrum(double* re, double* im, int32_t h, const double* cosines, const double* sines);
// out[2m] = out[2m + 1] = values[m] for m < count; the arrays do not overlap.
void zeftaSpreadPairs(const double* values, double* out, int32_t count);
// The same for a zero-stuffed signal (its odd values zero, of either sign), from a transform of
// half the size over its even values (the spectrum repeats in both halves); re and im stay as
// they are. Without repeat only the lower halves of outRe and outIm are written, and their upper
// halves are scribbled on. False, with outRe and outIm scribbled on, when an odd value is not
// zero.
bool zeftaFftComplexStuffed(const void* setup, const double* re, const double* im, double* outRe, double* outIm,
                            bool repeat);
// The two packed spectra (splitGroups as in zeftaFftForwardPair) of a pair of real signals from
// the complex spectrum Z of z = x0 + i x1 in split arrays of N doubles, and back: Z from the
// packed spectra (which that may leave interleaved again). The same arithmetic as the paired
// transforms use; no array may overlap another.
void zeftaFftPackPair(const void* setup, const double* zr, const double* zi, double* data0, double* data1,
                      bool splitGroups);
void zeftaFftUnpackPair(const void* setup, double* data0, double* data1, double* zr, double* zi, bool splitGroups);
// Tests only: the paired transforms' spectrum packing, the sums of products and the gathering
// of a zero-stuffed signal's even values in their SSE2 forms even where the processor has AVX or
// AVX2 (false: the widest forms again).
void zeftaFftUseBaselineForTests(bool baseline);
// Module unload, once no set-up record is in use any more and no other thread plans: destroys
// this module's pooled plans (FFTW's planner, shared by the process, stays). Plans are made
// again on the next request.
void zeftaFftReleasePlans();
// The build's wisdom tool: forgets the planner's wisdom, makes every plan zeftaFftInit makes
// for ZEFTAFftUse::All at `order`, and returns the planner's wisdom for them as FFTW's text
// (empty when a plan cannot be made). The module carries one such text per order and hands an
// order's text to the planner before its first plan of that order, so that the plans an
// instance makes first are looked up rather than searched for, and a load imports the wisdom
// of the orders it plans only (each import also checks the planner's configuration, a fixed
// cost). Where a text does not fit this FFTW build or processor, the planner refuses it and
// plans as it would without.
std::string zeftaFftMakeWisdom(int32_t order);

// Complex products over count interleaved (re, im) pairs; out / io may equal a or b.
void zeftaMulComplex(const double* a, const double* b, double* out, int32_t count);
void zeftaAddProductComplex(const double* a, const double* b, double* io, int32_t count);
// Split groups: four bins as [re k ... re k+3, im k ... im k+3], so that products need no
// shuffles. Converts groups groups of interleaved bins (8 doubles each) to split groups in
// place.
void zeftaSplitComplex(double* data, int32_t groups);
// The reverse: split groups back to interleaved bins, in place.
void zeftaJoinComplex(double* data, int32_t groups);
// Sum of the complex products a[p] * b[p] over pairs pairs, a and b in split groups (groups x
// 4 bins), io interleaved (in split groups too with splitOut), in one pass:
// io = a[0] b[0] + a[1] b[1] + ..., or with accumulate io = io + a[0] b[0] + ..., added left to
// right: bit for bit zeftaMulComplex followed by zeftaAddProductComplex per pair on the
// interleaved operands, on every processor (wider vectors where the processor has them, never
// fused multiply-adds). No pairs give zeros (or leave io). io may equal no operand.
void zeftaSumProductsSplit(const double* const* a, const double* const* b, int32_t pairs,
                           double* io, int32_t groups, bool accumulate, bool splitOut);
// Sum of the complex products a[p] * b[p] over pairs pairs of count values in split arrays (a[p]:
// real parts at ar[p], imaginary parts at ai[p]; b[p]: real parts at b[p], imaginary parts at
// b[p] + count), into outRe and outIm: out = a[0] b[0] + a[1] b[1] + ..., each product as
// (ar br - ai bi, ar bi + ai br), added left to right, without fused multiply-adds: the same bits
// in every vector form. No pairs give zeros. No output may equal an operand.
void zeftaSumProductsComplex(const double* const* ar, const double* const* ai, const double* const* b,
                             int32_t pairs, double* outRe, double* outIm, int32_t count);
// The same sums where every a[p] repeats in both halves (its value count/2 + k equals its value
// k, count even), given by its lower half only: the bits of zeftaSumProductsComplex on the
// whole a[p], in every vector form, with each of a's values read once for both halves.
void zeftaSumProductsComplexRepeated(const double* const* ar, const double* const* ai, const double* const* b,
                                     int32_t pairs, double* outRe, double* outIm, int32_t count);

}  // namespace qel
