// Helpers for the value-converter tests: hand-made converters, ranges and text conversion.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "Sources/Audio/Params/CAudioParamInfo.h"
#include "Sources/Audio/Converters/CAudioParamConverter.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CObject.h"
#include "tests/Core/ObjectTestUtil.h"

namespace qel::cvtest {

using objtest::str;

// An info record with one component of range m .. M.
inline CAudioParamInfo range(double m, double M) {
    CAudioParamInfo info;
    info.minValues.add(m);
    info.maxValues.add(M);
    return info;
}

// The class table of T, built once by builder.
template <class T>
CClassTable* tableOf(void (*builder)(CClassTable*)) {
    static CClassTable* t = [builder] {
        auto* made = new CClassTable;
        builder(made);
        return made;
    }();
    return t;
}

// Owns a root with hand-made converters below it; the whole tree goes at the end of the test.
class ConverterTree {
public:
    ConverterTree() : m_root(objtest::makeRoot()) {}
    ~ConverterTree() { CObject::destroyTree(m_root); }
    ConverterTree(const ConverterTree&) = delete;
    ConverterTree& operator=(const ConverterTree&) = delete;

    // A converter of class T named name, with the attributes set as the tree loader sets them
    // (handlers deferred), then the life cycle init, deferred handlers, initChilds. The first
    // failure is returned in err (null on success) and ends the life cycle there.
    template <class T>
    T* make(const char* name, std::initializer_list<std::pair<const char*, const char*>> attrs,
            CError** err, void (*builder)(CClassTable*) = &CObject::buildClassTable) {
        T* object = static_cast<T*>(T::create(tableOf<T>(builder)));
        objtest::linkChild(m_root, name, object);
        for (const auto& [key, text] : attrs) {
            CError* e = object->setAttribute(key, text, false);
            EXPECT_EQ(e, nullptr) << key;
            CError::destroy(e);
        }
        *err = object->init();
        if (*err == nullptr) *err = object->applyDeferredAttributes();
        if (*err == nullptr) *err = object->initChilds();
        return object;
    }
    // As make, expecting success.
    template <class T>
    T* ok(const char* name, std::initializer_list<std::pair<const char*, const char*>> attrs,
          void (*builder)(CClassTable*) = &CObject::buildClassTable) {
        CError* err = nullptr;
        T* object = make<T>(name, attrs, &err, builder);
        EXPECT_EQ(err, nullptr) << name << ": " << objtest::takeMessage(err);
        return object;
    }

private:
    CObject* m_root;
};

inline std::string text(const CAudioParamConverter& c, const CAudioParamInfo& info, double value,
                        int32_t form, const CAudioParamData* data = nullptr) {
    return str(c.valueToText(info, 0, value, data, form));
}

}  // namespace qel::cvtest
