// Test support: a band of the current group set as the surface's and the band panel's
// parameters set it, through the main response calculator's own UI params of the product's
// editor.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "Sources/Core/CObject.h"
#include "Sources/UI/Params/CUIParam.h"

namespace qel::test {

// Band k: type, frequency (Hz), gain (dB; the parameter holds the linear factor) and width
// (octaves). uiRoot is the editor's root object.
inline void setResponseBand(CObject* uiRoot, int32_t k, double type, double freq, double gainDb, double bw) {
    const double gain = std::pow(10.0, gainDb / 20.0);
    const std::string base = "ui.main-window.eq-display.main-container.cs-container.filter-response.";
    for (auto [name, value] : {std::pair<const char*, double>{"filter-type-param", type}, {"freq-param", freq},
                               {"gain-param", gain}, {"bw-param", bw}}) {
        auto* param = dynamic_cast<CUIParam*>(uiRoot->findObject(CString((base + name).c_str())));
        ASSERT_NE(param, nullptr) << name;
        CUIParamValues values;
        values.values[0] = value;
        ASSERT_EQ(param->setValues(k, values, -1), nullptr) << name;
    }
}

}  // namespace qel::test
