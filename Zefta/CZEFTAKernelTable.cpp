// The kernel table: descriptors defined from the single kernel list.
#include "Zefta/CZEFTAKernelTable.h"

#include <cstring>

#include "Zefta/ZeftaArithmetic.h"
#include "Zefta/ZeftaBiquad.h"
#include "Zefta/ZeftaDynamics.h"
#include "Zefta/ZeftaFFT.h"
#include "Zefta/ZeftaGlowrine.h"
#include "Zefta/ZeftaHalfBand.h"
#include "Zefta/ZeftaMeter.h"
#include "Zefta/ZeftaSignal.h"

namespace qel {

// Expands the one kernel list twice, into the descriptor objects and into an array of their
// addresses, so definitions, table order and count stay in step; lookup walks that array.
#define QEL_ZEFTA_DEFINE_DESC(name, ops, mask) \
    const CZEFTAKernelDesc kZEFTA_##name = {&ZEFTA_##name, ops, mask, "ZEFTA_" #name};
QEL_ZEFTA_KERNEL_LIST(QEL_ZEFTA_DEFINE_DESC)
#undef QEL_ZEFTA_DEFINE_DESC

namespace {
#define QEL_ZEFTA_TABLE_ROW(name, ops, mask) &kZEFTA_##name,
const CZEFTAKernelDesc* const kTable[] = {QEL_ZEFTA_KERNEL_LIST(QEL_ZEFTA_TABLE_ROW)};
#undef QEL_ZEFTA_TABLE_ROW
}  // namespace

const CZEFTAKernelDesc* const* zeftaKernelTable() { return kTable; }

int32_t zeftaKernelCount() { return static_cast<int32_t>(sizeof(kTable) / sizeof(kTable[0])); }

// Linear scan with strcmp, so name must not be null and needs the prefix: "ZEFTA_copy" is found,
// "copy" gives null.
const CZEFTAKernelDesc* zeftaFindKernel(const char* name) {
    for (const CZEFTAKernelDesc* d : kTable) {
        if (std::strcmp(d->name, name) == 0) return d;
    }
    return nullptr;
}

}  // namespace qel
