// Helpers for the runtime-parameter tests: an instance tree with environment and collector, numeric
// and string infos, and a fake audio process that applies the records handed to it.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "Sources/Audio/Params/CAudioEnv.h"
#include "Sources/Audio/Params/CAudioParam.h"
#include "Sources/Audio/Params/CAudioParamCollector.h"
#include "Sources/Audio/Params/CAudioParamInfo.h"
#include "Sources/Audio/Params/CAudioParamPendingList.h"
#include "Sources/Audio/Params/CAudioParamStorage.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CObject.h"
#include "tests/Core/ObjectTestUtil.h"

namespace qel::paramtest {

inline CClassTable* table() {
    static CClassTable* t = [] {
        auto* made = new CClassTable;
        CObject::buildClassTable(made);
        return made;
    }();
    return t;
}

// A bare tree root that destroys itself.
struct Root {
    Root() : root(objtest::makeRoot()) {}
    ~Root() { CObject::destroyTree(root); }
    Root(const Root&) = delete;
    Root& operator=(const Root&) = delete;
    CObject* root;
};

// "root" with "audio-env" and "param-collector" (env "^audio-env"), both initialised.
struct Instance {
    Instance() : root(objtest::makeRoot()) {
        env = static_cast<CAudioEnv*>(CAudioEnv::create(table()));
        objtest::linkChild(root, "audio-env", env);
        EXPECT_EQ(env->setAttribute("viz-fps", "30.0", false), nullptr);
        EXPECT_EQ(env->init(), nullptr);
        collector = static_cast<CAudioParamCollector*>(CAudioParamCollector::create(table()));
        objtest::linkChild(root, "param-collector", collector);
        EXPECT_EQ(collector->setAttribute("env", "^audio-env", false), nullptr);
        EXPECT_EQ(collector->init(), nullptr);
    }
    ~Instance() { CObject::destroyTree(root); }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    CObject* root;
    CAudioEnv* env = nullptr;
    CAudioParamCollector* collector = nullptr;
};

// An info of one numeric component (limits -1000..1000) with the given default groups.
inline CAudioParamInfo numericInfo(const char* name,
                                   std::initializer_list<std::vector<double>> groups,
                                   bool singleGroup = false, bool singleElement = false) {
    CAudioParamInfo info;
    info.name = CString(name);
    info.format.esize = 1;
    info.format.dtype = kParamDataNumeric;
    info.format.isSingleGroup = singleGroup;
    info.format.isSingleElement = singleElement;
    info.minValues.add(-1000.0);
    info.maxValues.add(1000.0);
    info.setDefGroupCount(static_cast<int32_t>(groups.size()));
    int32_t g = 0;
    for (const auto& values : groups) {
        info.defValues[g++]->assign(values.data(), static_cast<int32_t>(values.size()));
    }
    return info;
}

// An info of a string parameter with one default group of these texts.
inline CAudioParamInfo stringInfo(const char* name, std::initializer_list<const char*> texts) {
    CAudioParamInfo info;
    info.name = CString(name);
    info.format.esize = 1;
    info.format.dtype = kParamDataString;
    info.minValues.add(0.0);
    info.maxValues.add(CAudioParamInfo::kItemKeyLimit);
    info.setDefGroupCount(1);
    for (const char* text : texts) info.defValues[0]->add(info.items.addString(CString(text)));
    return info;
}

// A numeric change of group g from element first.
struct Change {
    Change(int32_t g, int32_t first, std::vector<double> v, bool truncate = false)
        : values(std::move(v)) {
        c.group = g;
        c.first = first;
        c.count = static_cast<int32_t>(values.size());
        c.truncate = truncate;
        c.values = values.data();
    }
    // The change in the format of a parameter's current values.
    const CAudioParamChange& of(const CAudioParam* param) {
        c.format = param->currentValues.format();
        return c;
    }
    std::vector<double> values;
    CAudioParamChange c;
};

// What an audio process keeps for one bound parameter: its queue, storage and changed byte.
struct Process {
    // Binds to param the way the process graph does: storage laid out from the info first.
    void bind(CAudioParamCollector* collector, CAudioParam* param, int32_t g = -1,
              int32_t e = -1) {
        if (param->info.isDefined) storage.setup(param->info, g, e);
        binding = collector->addBinding(param, &queue, &storage, &changed, g, e);
    }
    // Applies every queued record to the storage and empties the queue; returns the records'
    // time stamps and first values in order.
    std::vector<std::pair<double, double>> drain() {
        std::vector<std::pair<double, double>> seen;
        for (const auto* node = queue.head(); node != nullptr; node = node->next) {
            const CAudioParamChange& c = node->record->change;
            seen.emplace_back(node->record->timeStamp,
                              c.count > 0 && c.values != nullptr ? c.values[0] : 0.0);
            storage.applyChange(c);
        }
        queue.clear();
        changed = 0;
        return seen;
    }
    double value(int32_t g, int32_t e) const {
        const double* v = storage.element(g, e);
        return v != nullptr ? *v : -12345.0;
    }

    CAudioParamPendingList queue;
    CAudioParamStorage storage;
    uint8_t changed = 0;
    CAudioParamBinding* binding = nullptr;
};

inline const CAudioParamApplyContext kImmediate{nullptr, nullptr, true, -1.0};
inline const CAudioParamApplyContext kQueued{nullptr, nullptr, false, 0.0};

inline double valueOf(const CAudioParamStorage& s, int32_t g, int32_t e) {
    const double* v = s.element(g, e);
    return v != nullptr ? *v : -12345.0;
}

}  // namespace qel::paramtest
