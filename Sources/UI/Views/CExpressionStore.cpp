// The expression store: float32 layout variables, their programs and propagation.
#include "Sources/UI/Views/CExpressionStore.h"

#include <cmath>
#include <cstring>

#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CStringOps.h"

namespace qel {

namespace {

// Removes element i of an array, keeping the order of the others.
template <class T>
void removeAt(CSmallArray<T>& array, int32_t i) {
    const int32_t n = array.count();
    // The elements are moved as raw bytes, so T must be a type that allows this. Removing the last
    // element needs no move.
    if (i < n - 1) {
        std::memmove(array.data() + i, array.data() + i + 1,
                     static_cast<size_t>(n - 1 - i) * sizeof(T));
    }
    array.setCount(n - 1);
}

}  // namespace

// ---- CExpressionProgram ---------------------------------------------------------------------

void CExpressionProgram::appendProgram(const CExpressionProgram& other) {
    // other must be a different program, as its count is read again each round and would grow with
    // the additions.
    for (int32_t i = 0; i < other.count(); ++i) m_codes.add(other[i]);
}

CExpressionProgram& CExpressionProgram::pushConst(CExpressionStore& store, float value) {
    append(opConst);
    // The program stores an index into this store's constant table and not the value, so it can
    // only be run by the same store.
    append(store.constantIndex(value));
    return *this;
}

void CExpressionProgram::copyFrom(const CExpressionProgram& other) {
    // Copying a program onto itself must stop here, because the next step would empty the source.
    if (this == &other) return;
    m_codes.setCount(0);
    appendProgram(other);
}

// ---- CAreaList ------------------------------------------------------------------------------

void CAreaList::add(CViewArea* area) {
    // Keeping each area once lets remove() stop at its first match, and an area queued repeatedly
    // is listed once.
    if (!contains(area)) m_areas.add(area);
}

void CAreaList::remove(CViewArea* area) {
    for (int32_t i = 0; i < m_areas.count(); ++i) {
        if (m_areas[i] == area) {
            removeAt(m_areas, i);
            return;
        }
    }
}

bool CAreaList::contains(const CViewArea* area) const {
    for (int32_t i = 0; i < m_areas.count(); ++i) {
        if (m_areas[i] == area) return true;
    }
    return false;
}

// ---- CExpressionStore -----------------------------------------------------------------------

CExpressionStore::~CExpressionStore() {
    for (int32_t i = m_pages.count() - 1; i >= 0; --i) delete[] m_pages[i];
    delete m_placementQueue;
    delete m_dirtyList;
    delete m_contentQueue;
    delete m_relayoutQueue;
}

void CExpressionStore::listIn(CAreaList*& list, CViewArea* area) {
    // Lists are created on first use, so a null list means that nothing was listed yet.
    if (list == nullptr) list = new CAreaList();
    list->add(area);
}

// The lists hold plain pointers, so an area has to be taken out of all four before it is
// destroyed.
void CExpressionStore::unlistArea(CViewArea* area) {
    if (m_relayoutQueue) m_relayoutQueue->remove(area);
    if (m_contentQueue) m_contentQueue->remove(area);
    if (m_dirtyList) m_dirtyList->remove(area);
    if (m_placementQueue) m_placementQueue->remove(area);
}

bool CExpressionStore::isLive(uint32_t id) const {
    // The page is checked before variable(id) reaches into it; an id on the free list fails on
    // isLive instead.
    if (id == kNoVariable || id / kPageSize >= static_cast<uint32_t>(m_pages.count())) return false;
    return variable(id).isLive;
}

// Chains the new slots in id order, the last one ending the list. m_freeHead is overwritten, so
// this may run only when the free list is empty.
void CExpressionStore::addPage() {
    const uint32_t first = static_cast<uint32_t>(m_pages.count()) * kPageSize;
    LayoutVariable* page = new LayoutVariable[kPageSize];
    for (int32_t i = 0; i < kPageSize; ++i) {
        page[i].nextFree = i + 1 < kPageSize ? first + static_cast<uint32_t>(i) + 1 : kNoVariable;
    }
    m_pages.add(page);
    m_freeHead = first;
}

// The address given in valueOut stays valid while the store lives, because pages are separate
// blocks that do not move when another is added. After freeVariable the same slot can serve a new
// variable.
uint32_t CExpressionStore::newVariable(CViewArea* owner, float** valueOut) {
    if (m_freeHead == kNoVariable) addPage();
    const uint32_t id = m_freeHead;
    LayoutVariable& var = variable(id);
    m_freeHead = var.nextFree;
    var.program.setCapacity(0);
    var.dependents.setCapacity(0);
    var.owner = owner;
    var.isLive = true;
    var.nextFree = kNoVariable;
    var.value = 0.0f;
    if (valueOut) *valueOut = &var.value;
    return id;
}

void CExpressionStore::freeVariable(uint32_t id) {
    LayoutVariable& var = variable(id);
    // The readers lose their programs; they are also unlinked from every other variable
    // their programs read, so no stale dependent entry is left behind.
    const CSmallArray<uint32_t> readers = var.dependents;
    for (int32_t i = 0; i < readers.count(); ++i) {
        // A variable that reads itself is left to the unlinking after the loop. readers is a copy
        // because each unlinking removes entries from var.dependents.
        if (readers[i] == id) continue;
        // Has to come before the program is emptied, since the links are found by reading it.
        linkDependencies(readers[i], true);
        LayoutVariable& reader = variable(readers[i]);
        reader.program.setCapacity(0);
        reader.value = 0.0f;
    }
    linkDependencies(id, true);
    var.program.setCapacity(0);
    var.dependents.setCapacity(0);
    var.value = 0.0f;
    var.owner = nullptr;
    var.isLive = false;
    var.nextFree = m_freeHead;
    // The freed id is the next one newVariable hands out, so an id kept after freeing may soon
    // name another variable.
    m_freeHead = id;
}

// Adds or removes id among the dependents of each live variable its program reads. To remove
// links, call it while the old program is still in place; to add them, after the new one is. A
// variable read twice gets one entry.
void CExpressionStore::linkDependencies(uint32_t id, bool remove) {
    const CSmallArray<uint32_t>& program = variable(id).program;
    for (int32_t i = 0; i < program.count(); ++i) {
        const uint32_t code = program[i];
        if (code == opConst) {
            // The constant's index is skipped, as it could have the same number as an operation
            // code.
            ++i;
            continue;
        }
        if (code != opVar || i + 1 >= program.count()) continue;
        const uint32_t source = program[++i];
        if (!isLive(source)) continue;
        CSmallArray<uint32_t>& deps = variable(source).dependents;
        int32_t found = -1;
        for (int32_t k = 0; k < deps.count(); ++k) {
            if (deps[k] == id) {
                found = k;
                break;
            }
        }
        if (remove) {
            if (found >= 0) removeAt(deps, found);
        } else if (found < 0) {
            deps.add(id);
        }
    }
}

// Drops any expression, so the value stays until it is set again, and passes the change on to the
// dependents.
void CExpressionStore::setValue(uint32_t id, double value) {
    linkDependencies(id, true);
    variable(id).program.setCapacity(0);
    assign(id, static_cast<float>(value), 0);
}

// The variable keeps its last value and its dependents; it just stops following others.
void CExpressionStore::clearExpression(uint32_t id) {
    linkDependencies(id, true);
    variable(id).program.setCapacity(0);
}

void CExpressionStore::setExpression(uint32_t id, const CExpressionProgram& program) {
    // The old links are removed through the old program before its codes are overwritten. An empty
    // new program evaluates to 0.
    linkDependencies(id, true);
    CSmallArray<uint32_t>& codes = variable(id).program;
    codes.setCount(0);
    for (int32_t i = 0; i < program.count(); ++i) codes.add(program[i]);
    linkDependencies(id, false);
    evaluate(id, 0);
}

uint32_t CExpressionStore::constantIndex(float value) {
    for (int32_t i = 0; i < m_constants.count(); ++i) {
        // Values within kTolerance of each other share one entry, so a program may get a constant
        // that differs slightly from the one asked for.
        if (std::fabs(m_constants[i] - value) <= kTolerance) return static_cast<uint32_t>(i);
    }
    m_constants.add(value);
    return static_cast<uint32_t>(m_constants.count() - 1);
}

void CExpressionStore::push(int32_t& sp, float v) {
    // Grows to 256 entries first and doubles from there.
    if (sp >= m_stack.count()) m_stack.setCount(m_stack.count() < 256 ? 256 : m_stack.count() * 2);
    m_stack[sp++] = v;
}

// Runs the program on a value stack, operands first: constants 6 and 4 followed by opSub leave 2.
// A missing operand, a bad index, a dead variable, too few values or a leftover value gives false
// and leaves out untouched.
bool CExpressionStore::run(const LayoutVariable& var, float& out) {
    int32_t sp = 0;
    const CSmallArray<uint32_t>& p = var.program;
    const int32_t n = p.count();
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t code = p[i];
        if (code == opConst || code == opVar) {
            if (i + 1 >= n) return false;
            const uint32_t operand = p[++i];
            if (code == opConst) {
                if (operand >= static_cast<uint32_t>(m_constants.count())) return false;
                push(sp, m_constants[static_cast<int32_t>(operand)]);
            } else {
                if (!isLive(operand)) return false;
                push(sp, variable(operand).value);
            }
            continue;
        }
        // Fetched again for each operation, because a push may have moved the stack.
        float* s = m_stack.data();
        switch (code) {
            case opHalf:
            case opFloor:
            case opRound: {
                if (sp < 1) return false;
                float& a = s[sp - 1];
                a = code == opHalf ? a * 0.5f : code == opFloor ? std::floor(a) : static_cast<float>(roundToInt(a));
                break;
            }
            case opDiv:
            case opMax:
            case opMin:
            case opSub:
            case opMul:
            case opAdd: {
                if (sp < 2) return false;
                const float a = s[sp - 2];
                const float b = s[sp - 1];
                float r = 0.0f;
                switch (code) {
                    case opDiv: r = a / b; break;
                    case opMax: r = a > b ? a : b; break;
                    case opMin: r = a < b ? a : b; break;
                    case opSub: r = a - b; break;
                    case opMul: r = a * b; break;
                    default: r = a + b; break;
                }
                --sp;
                s[sp - 1] = r;
                break;
            }
            case opDivOr:
            case opClamp: {
                if (sp < 3) return false;
                const float a = s[sp - 3];
                const float b = s[sp - 2];
                const float c = s[sp - 1];
                float r;
                if (code == opDivOr) {
                    // A divisor within kTolerance of zero gives the fallback c: 10, 0, 7 yields 7.
                    r = std::fabs(b) > kTolerance ? a / b : c;
                } else {
                    // a is raised to at least b, then held to at most c, so c wins when the bounds
                    // cross: 1, 8, 3 yields 3.
                    const float low = a > b ? a : b;
                    r = c < low ? c : low;
                }
                sp -= 2;
                s[sp - 1] = r;
                break;
            }
            case opMaxN: {
                if (sp < 1) return false;
                // The count lies on top of its values: 3, 9, 4 with count 2 compares 9 and 4 and
                // leaves 3, 9. A count of 0 yields 0, and one larger than the stack fails.
                const float countValue = static_cast<float>(roundToInt(s[sp - 1]));
                --sp;
                if (!(countValue >= 0.0f) || countValue > static_cast<float>(sp)) return false;
                const int32_t count = static_cast<int32_t>(countValue);
                float r = 0.0f;
                if (count > 0) {
                    r = -1e20f;
                    for (int32_t k = sp - count; k < sp; ++k) r = s[k] > r ? s[k] : r;
                }
                sp -= count;
                push(sp, r);
                break;
            }
            default:
                break;  // unknown codes are skipped
        }
    }
    if (sp != 1) return false;
    out = m_stack[0];
    return true;
}

void CExpressionStore::evaluate(uint32_t id, int32_t level) {
    const LayoutVariable& var = variable(id);
    if (var.program.isEmpty()) {
        assign(id, 0.0f, level + 1);
        return;
    }
    float result = 0.0f;
    // A failed run keeps the old value and tells no dependents. The result is copied out before
    // assign recurses, so nested runs can reuse the one shared stack.
    if (run(var, result)) assign(id, result, level + 1);
}

void CExpressionStore::assign(uint32_t id, float value, int32_t level) {
    LayoutVariable& var = variable(id);
    // A change within kTolerance ends here, which also stops variables that read each other once
    // their values settle. Cycles that do not settle are cut off by kMaxLevel, and the value at
    // that level is not stored.
    if (std::fabs(var.value - value) <= kTolerance) return;
    if (level > kMaxLevel) {
        debugLog("Too many recursions (level %i)", static_cast<int>(level));
        return;
    }
    // Stored before the dependents are evaluated, because their programs read it from here.
    var.value = value;
    for (int32_t i = 0; i < var.dependents.count(); ++i) evaluate(var.dependents[i], level);
    if (var.owner) listIn(m_placementQueue, var.owner);
}

}  // namespace qel
