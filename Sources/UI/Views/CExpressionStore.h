// The expression store: the float32 layout variables of one view tree, their programs and the
// area work lists of the layout pass.
#pragma once

#include <cstdint>

#include "Sources/Core/CPoolAllocator.h"
#include "Sources/Core/CSmallArray.h"

namespace qel {

class CViewArea;
class CExpressionStore;

// Program op codes; opConst and opVar take one operand code, every other code none. Codes
// above opVar are skipped. Operands in the order they were pushed, the last on top.
enum ExpressionOp : uint32_t {
    opConst = 0,   // -> pool[operand]
    opDiv = 1,     // a, b -> a / b
    opDivOr = 2,   // a, b, c -> a / b when |b| > 1e-4, else c
    opHalf = 3,    // a -> a * 0.5
    opFloor = 4,   // a -> floor(a)
    opMax = 5,     // a, b -> max(a, b)
    opMaxN = 6,    // x1..xN, N -> max(-1e20, x1..xN); 0 when N is 0
    opMin = 7,     // a, b -> min(a, b)
    opClamp = 8,   // a, b, c -> min(c, max(a, b))
    opSub = 9,     // a, b -> a - b
    opMul = 10,    // a, b -> a * b
    opAdd = 11,    // a, b -> a + b
    opRound = 12,  // a -> nearest integer, halves away from zero
    opVar = 13,    // -> value of variable[operand]
};

// Variable ids are 32-bit so that a store never runs out of ids; kNoVariable ends lists.
inline constexpr uint32_t kNoVariable = 0xFFFFFFFFu;

// A program under construction or held by a variable: a growable array of codes.
class CExpressionProgram {
public:
    void append(uint32_t code) { m_codes.add(code); }
    // Builder forms: push a variable, push a pooled constant, apply an operation.
    CExpressionProgram& pushVar(uint32_t id) {
        append(opVar);
        append(id);
        return *this;
    }
    CExpressionProgram& pushConst(CExpressionStore& store, float value);
    CExpressionProgram& op(uint32_t code) {
        append(code);
        return *this;
    }
    // Appends every code of other (nothing when it is empty).
    void appendProgram(const CExpressionProgram& other);
    void clear() { m_codes.setCount(0); }
    int32_t count() const { return m_codes.count(); }
    bool isEmpty() const { return m_codes.isEmpty(); }
    const uint32_t* codes() const { return m_codes.data(); }
    uint32_t operator[](int32_t i) const { return m_codes[i]; }
    // Replaces the codes with a copy of other's.
    void copyFrom(const CExpressionProgram& other);
    // Frees the heap storage (back to the fresh state).
    void release() { m_codes.setCapacity(0); }

private:
    CSmallArray<uint32_t> m_codes;
};

// A list of areas, each at most once, in listing order (4 inline, growth 2c + 1).
class CAreaList {
public:
    // Appends the area unless it is listed already.
    void add(CViewArea* area);
    // Removes the first occurrence, keeping the order of the others.
    void remove(CViewArea* area);
    bool contains(const CViewArea* area) const;
    int32_t count() const { return m_areas.count(); }
    CViewArea* operator[](int32_t i) const { return m_areas[i]; }

    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

private:
    CSmallArray<CViewArea*> m_areas;
};

// One layout variable: a constant (empty program) or the result of its program.
struct LayoutVariable {
    CSmallArray<uint32_t> program;
    CViewArea* owner = nullptr;
    bool isLive = false;
    uint32_t nextFree = kNoVariable;
    float value = 0.0f;
    CSmallArray<uint32_t> dependents;  // ids of the variables whose programs read this one
};

// The layout variables of one view tree, owned by its root area. Values are float32, a change
// of 1e-4 or less is no change, and every real change re-evaluates the dependents at once
// (to at most kMaxLevel levels) and lists the owner area in placementQueue.
//
// Variables live in pages of 512 records that never move, so the value address handed out by
// newVariable stays valid for the variable's life. The page table and the evaluation stack
// grow as needed; a program that pops more than it pushed or names an unknown constant or
// variable is rejected as a whole and leaves its variable unchanged.
//
// Threads: the GUI thread of the tree's window; no locks.
class CExpressionStore {
public:
    static constexpr int32_t kPageSize = 512;
    static constexpr int32_t kMaxLevel = 200;
    static constexpr float kTolerance = 1e-4f;

    CExpressionStore() = default;
    CExpressionStore(const CExpressionStore&) = delete;
    CExpressionStore& operator=(const CExpressionStore&) = delete;
    ~CExpressionStore();

    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

    // A fresh variable (value 0, no program, no dependents) owned by owner; valueOut receives
    // the stable address of its value.
    uint32_t newVariable(CViewArea* owner, float** valueOut);
    // Zeroes and empties the variables that read it, unlinks it and puts it first on the free
    // list.
    void freeVariable(uint32_t id);
    // Drops the program and assigns the value (rounded to float32) at level 0.
    void setValue(uint32_t id, double value);
    // Replaces the program with a copy of program and evaluates it at level 0.
    void setExpression(uint32_t id, const CExpressionProgram& program);
    // Drops the program and keeps the value; nothing is re-evaluated or listed.
    void clearExpression(uint32_t id);
    // Index of the first pooled constant within 1e-4 of value, appending it when there is none.
    uint32_t constantIndex(float value);

    // Propagation machinery (public for the layout tests).
    void assign(uint32_t id, float value, int32_t level);
    void evaluate(uint32_t id, int32_t level);
    void linkDependencies(uint32_t id, bool remove);

    float value(uint32_t id) const { return variable(id).value; }
    bool hasProgram(uint32_t id) const { return !variable(id).program.isEmpty(); }
    int32_t dependentCount(uint32_t id) const { return variable(id).dependents.count(); }
    uint32_t dependent(uint32_t id, int32_t i) const { return variable(id).dependents[i]; }
    int32_t capacity() const { return m_pages.count() * kPageSize; }
    int32_t pageCount() const { return m_pages.count(); }
    int32_t constantCount() const { return m_constants.count(); }
    float constant(int32_t i) const { return m_constants[i]; }
    bool isLive(uint32_t id) const;

    // The four work lists, created on first listing. take...() detaches a list (the store's
    // becomes empty) and hands it to the caller, who deletes it.
    void listRelayout(CViewArea* area) { listIn(m_relayoutQueue, area); }
    void listContent(CViewArea* area) { listIn(m_contentQueue, area); }
    void listDirty(CViewArea* area) { listIn(m_dirtyList, area); }
    void listPlacement(CViewArea* area) { listIn(m_placementQueue, area); }
    CAreaList* relayoutQueue() const { return m_relayoutQueue; }
    CAreaList* contentQueue() const { return m_contentQueue; }
    CAreaList* dirtyList() const { return m_dirtyList; }
    CAreaList* placementQueue() const { return m_placementQueue; }
    CAreaList* takeRelayoutQueue() { return take(m_relayoutQueue); }
    CAreaList* takeContentQueue() { return take(m_contentQueue); }
    CAreaList* takeDirtyList() { return take(m_dirtyList); }
    CAreaList* takePlacementQueue() { return take(m_placementQueue); }
    // Removes the area from all four lists (an area being destroyed).
    void unlistArea(CViewArea* area);

private:
    LayoutVariable& variable(uint32_t id) {
        return m_pages[static_cast<int32_t>(id / kPageSize)][id % kPageSize];
    }
    const LayoutVariable& variable(uint32_t id) const {
        return m_pages[static_cast<int32_t>(id / kPageSize)][id % kPageSize];
    }
    static void listIn(CAreaList*& list, CViewArea* area);
    static CAreaList* take(CAreaList*& list) {
        CAreaList* taken = list;
        list = nullptr;
        return taken;
    }
    void addPage();
    // Runs the program on the stack; true with the single result in out.
    bool run(const LayoutVariable& var, float& out);
    void push(int32_t& sp, float v);

    CSmallArray<float> m_constants;
    uint32_t m_freeHead = kNoVariable;
    CAreaList* m_relayoutQueue = nullptr;
    CAreaList* m_contentQueue = nullptr;
    CAreaList* m_dirtyList = nullptr;
    CSmallArray<float> m_stack;
    CAreaList* m_placementQueue = nullptr;
    CSmallArray<LayoutVariable*> m_pages;
};

}  // namespace qel
