// Support of the frequency-graph tests: a generator array of flat gains, UI params with values
// per element, and an editor tree holding both and a response calculator.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Sources/Audio/Filters/CAudioFilterGen.h"
#include "Sources/Audio/Filters/CAudioFilterGenArray.h"
#include "Sources/Core/CFramework.h"
#include "Sources/UI/Graphs/CFilterResponse.h"
#include "tests/Support/TreeLink.h"
#include "tests/UI/Views/ViewTestUtil.h"

namespace qel::graphtest {

using viewtest::LogCapture;

// Generator k of the test array: one first-order stage b0 = gain^k (b1 = a1 = 0), a flat
// response of 20 k log10(gain) dB; k = 0 appends nothing, as the "Off" type does.
class PowerGen : public CAudioFilterGen {
public:
    void generate(CGenArrayOutput& output, double, const double* values, int32_t count, const CFilterValueNames& names,
                  CZEFTAContext*, const double*) const override {
        double gain = 0.0;
        if (power == 0 || !findValue(names, values, count, "gain", gain)) return;
        CGenArrayElement* stage = appendStage(output);
        stage->numerator.setCount(2);
        stage->numerator[0] = std::pow(gain, power);
        stage->numerator[1] = 0.0;
        stage->denominator.setCount(1);
        stage->denominator[0] = 0.0;
    }
    int power = 0;
};

// A UI param of the test: values per element, an activity switch.
class FakeParam : public CObject, public CUIParamSource {
public:
    CObject* bridgeObject() override { return nullptr; }
    CUIParamValues getValues(int32_t elementOffset, int32_t) override {
        CUIParamValues v;
        if (active && elementOffset >= 0 && elementOffset < static_cast<int32_t>(values.size())) v.values[0] = values[elementOffset];
        return v;
    }
    bool updateActive() override { return active; }
    std::vector<double> values;
    bool active = true;
};

constexpr int kGenerators = 3;

class ResponseTree {
public:
    ResponseTree() {
        static const bool registered = [] {
            const viewtest::CreatorRow rows[] = {
                {"ui:filter-response", &CFilterResponse::create, &CFilterResponse::buildClassTable}};
            viewtest::registerCreatorRows(rows);
            return true;
        }();
        (void)registered;
        auto* array = static_cast<CAudioFilterGenArray*>(CAudioFilterGenArray::create(&baseClassTable()));
        objtest::linkChild(tree.ui, "gens", array);
        for (int k = 0; k < kGenerators; ++k) {
            auto* gen = static_cast<PowerGen*>(CObject::createObject<PowerGen>(&baseClassTable()));
            gen->power = k;
            objtest::linkChild(array, ("gen#" + std::to_string(k)).c_str(), gen);
            auto* item = static_cast<CAudioFilterGenArrayItem*>(CAudioFilterGenArrayItem::create(&baseClassTable()));
            item->generator = gen;
            item->index = k;
            objtest::linkChild(array, ("item#" + std::to_string(k)).c_str(), item);
            array->items.add(item);
        }
    }

    CFilterResponse* make(viewtest::Attrs attrs, const char* name = "response") {
        CAttributeMap map;
        viewtest::fill(map, {{"combo-mode", "sum"}});
        viewtest::fill(map, attrs);
        CObject* made = nullptr;
        viewtest::ViewTree::expectOk(tree.ui->createChild(made, CString("ui:filter-response"), CString(name), false,
                                                          nullptr, &map));
        return static_cast<CFilterResponse*>(made);
    }

    FakeParam* param(CFilterResponse* response, const char* name, const char* genName, std::vector<double> values) {
        auto* p = static_cast<FakeParam*>(CObject::createObject<FakeParam>(&baseClassTable()));
        objtest::linkChild(response, name, p);
        if (genName != nullptr) p->attributes.getOrInsertCStr("genname").setFromText(genName);
        p->values = std::move(values);
        response->performRegisterUIParam(p);
        return p;
    }

    // A response with gain and type inputs for bands of the given gains and types.
    CFilterResponse* withBands(std::vector<double> gains, std::vector<double> types, const char* name = "response") {
        CFilterResponse* r = make({{"gen-array", "^gens"}, {"filter-count", std::to_string(gains.size()).c_str()}}, name);
        gain = param(r, "gain-param", "gain", std::move(gains));
        type = param(r, "filter-type-param", nullptr, std::move(types));
        r->setDisplayRange(20.0, 20000.0, 64);
        return r;
    }

    viewtest::ViewTree tree{{}, false, true};
    FakeParam* gain = nullptr;
    FakeParam* type = nullptr;
};

}  // namespace qel::graphtest
