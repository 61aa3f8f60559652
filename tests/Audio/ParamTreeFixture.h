// A shared tree holding a few converters, for the tests of parameter infos and definitions.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "Sources/Audio/Params/CAudioParamDef.h"
#include "Sources/Audio/Converters/CAudioParamConverterRatio.h"
#include "Sources/Audio/Converters/CAudioParamConverterReal.h"
#include "Sources/Audio/Converters/CAudioParamConverterText.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CFramework.h"
#include "tests/Core/ObjectTestUtil.h"

namespace qel::paramtest {

// Root (installed as the shared root) with "real" (2 decimals), "ratio" (1 decimal), "text"
// and a plain object "plain".
class ParamTree : public ::testing::Test {
protected:
    void SetUp() override {
        root = objtest::makeRoot();
        setSharedRoot(root);
        make<CAudioParamConverterReal>(root, "real", {{"decimals", "2"}});
        make<CAudioParamConverterRatio>(root, "ratio", {{"decimals", "1"}});
        make<CAudioParamConverterText>(root, "text", {});
        objtest::linkChild(root, "plain");
    }
    void TearDown() override {
        setSharedRoot(nullptr);
        CObject::destroyTree(root);
    }

    static CClassTable* table() {
        static CClassTable* t = [] {
            auto* made = new CClassTable;
            CObject::buildClassTable(made);
            return made;
        }();
        return t;
    }

    // An object of class T under parent with the attributes set and init run; the message of
    // init's result goes to *result when given ("<no error>" on success).
    template <class T>
    T* make(CObject* parent, const char* name,
            std::initializer_list<std::pair<const char*, const char*>> attrs,
            std::string* result = nullptr) {
        T* object = static_cast<T*>(T::create(table()));
        objtest::linkChild(parent, name, object);
        for (const auto& [key, text] : attrs)
            CError::destroy(object->setAttribute(key, text, false));
        const std::string message = objtest::takeMessage(object->init());
        if (result) {
            *result = message;
        } else {
            EXPECT_EQ(message, "<no error>") << name;
        }
        return object;
    }

    CObject* root = nullptr;
};

}  // namespace qel::paramtest
