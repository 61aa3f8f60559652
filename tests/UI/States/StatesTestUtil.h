// Helpers for the state-layer tests: the view tree of the view tests plus the creators of the
// state-layer tags, and a render pass that moves the UI clock.
#pragma once

#include "Sources/UI/States/CGlobalSettings.h"
#include "tests/UI/Views/ViewTestUtil.h"

namespace qel::statetest {

using namespace qel::viewtest;

// Registers the state-layer tags once per process (their tables live until exit).
inline void registerStateCreators() {
    registerViewCreators();
    static const bool done = [] {
        const CreatorRow rows[] = {
            {"ui:global-settings", &CGlobalSettings::create, &CGlobalSettings::buildClassTable},
        };
        registerCreatorRows(rows);
        return true;
    }();
    (void)done;
}

}  // namespace qel::statetest
