// Helpers for the filter-generator tests: hand-made generators, named values, and frequency
// responses of stages evaluated independently in long double.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <initializer_list>
#include <utility>
#include <vector>

#include "Sources/Audio/Filters/CAudioFilterGen.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CObject.h"
#include "tests/Core/ObjectTestUtil.h"

namespace qel::fltest {

using cplx = std::complex<long double>;
constexpr long double kPiL = 3.141592653589793238462643383279502884L;

// One class table for every hand-made generator (no handlers of their own).
inline CClassTable* table() {
    static CClassTable* t = [] {
        auto* made = new CClassTable;
        CObject::buildClassTable(made);
        return made;
    }();
    return t;
}

// Values and their names, in the order given: {{"freq", 1000}, {"gain", 2}, ...}.
struct Values {
    Values(std::initializer_list<std::pair<const char*, double>> list) {
        int32_t i = 0;
        for (const auto& [name, value] : list) {
            values.push_back(value);
            names.findOrInsert(CString(name))->value = i++;
        }
    }
    std::vector<double> values;
    CFilterValueNames names;
    int32_t count() const { return static_cast<int32_t>(values.size()); }
};

// Makes a generator of class T under parent (or a fresh root), sets the attributes and runs
// init; err receives init's result.
template <class T>
T* makeObject(CObject* parent, const char* name,
              std::initializer_list<std::pair<const char*, const char*>> attrs, CError** err) {
    T* object = static_cast<T*>(T::create(table()));
    objtest::linkChild(parent, name, object);
    for (const auto& [key, text] : attrs) {
        CError* e = object->setAttribute(key, text, false);
        EXPECT_EQ(e, nullptr) << key;
        CError::destroy(e);
    }
    *err = object->init();
    return object;
}

// A tree holder that destroys itself.
struct Tree {
    Tree() : root(objtest::makeRoot()) {}
    ~Tree() { CObject::destroyTree(root); }
    CObject* root;
};

// Runs a generator with these values into a fresh output.
inline void run(const CAudioFilterGen* gen, CGenArrayOutput& out, double fs, const Values& v,
                CZEFTAContext* context = nullptr) {
    gen->generate(out, fs, v.values.data(), v.count(), v.names, context, nullptr);
}

// Response of a stage (numerator / 1 + denominator) at f / fs cycles per sample.
inline cplx response(const CGenArrayElement* stage, long double cyclesPerSample) {
    const cplx z1 = std::polar(1.0L, -2 * kPiL * cyclesPerSample);  // z^-1
    cplx num = 0, den = 1, zk = 1;
    for (int32_t i = 0; i < stage->numerator.count(); ++i) {
        num += static_cast<long double>(stage->numerator[i]) * zk;
        zk *= z1;
    }
    zk = z1;
    for (int32_t i = 0; i < stage->denominator.count(); ++i) {
        den += static_cast<long double>(stage->denominator[i]) * zk;
        zk *= z1;
    }
    return num / den;
}

inline long double magnitude(const CGenArrayElement* stage, long double cyclesPerSample) {
    return std::abs(response(stage, cyclesPerSample));
}

}  // namespace qel::fltest
