// CStateSwitch: sets attributes of other objects, and replaces objects from run-time templates,
// by conditions over UI parameter values ("ui:state-switch" with "ui:state-data" children).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CMaps.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CString.h"
#include "Sources/Core/CTarget.h"
#include "Sources/UI/States/CUIParamUpdateHandler.h"

namespace qel {

// One condition: the parameter read through the bridge, rounded half away from zero, is one
// of the values (or, negated, none of them).
struct CStateSwitchCondition {
    CString bridgeName;        // as written, or the switch's default bridge
    int32_t elementOffset = 0;
    bool isNegated = false;
    std::vector<int32_t> values;
};

// A condition group holds when all of its conditions hold.
struct CStateSwitchConditionList {
    std::vector<CStateSwitchCondition> conditions;
};

// "state-target" text -> attributes the state sets there.
using CStateSwitchTargetMap = CRBTree<CString, CAttributeMap>;

// One state: it matches when one of its groups holds.
struct CStateSwitchData {
    std::vector<CStateSwitchConditionList> conditionGroups;
    CStateSwitchTargetMap targetMap;
    CString stateTag;  // run-time template replacing the switch's targets; empty for none
};

// The "if" language, cut at single characters ("||" = "|", "&&" = "&", "==" = "="):
//   expression := group {"|" group};  group := condition {"&" condition}
//   condition  := [bridge ["[" offset "]"] ["!"] "="] ["!"] value {blank value}
//   value      := integer (decimal, or hexadecimal after "0x", "0X", "#" or "$"; optional "-")
// Every condition binds a UI param (a child "ui-param-dynamic" made from the run-time
// template "ui:ui-param") for its bridge. The switch evaluates once when its children are
// initialised and again on every change a UI param reports once the tree loader has
// finished it; it applies every matching state in registration order, or the default state
// (the state-data with an empty "if") when none matches. GUI thread only.
class CStateSwitch : public CObject, public CUIParamUpdateHandler {
public:
    static CObject* create(CClassTable* table) { return createObject<CStateSwitch>(table); }

    // Target links from "target", the default bridge from "bridge", the states of the subtree,
    // then the forced evaluation.
    CError* initChilds() override;

    // Every "ui:state-data" of the subtree, depth-first, an object before its children.
    CError* registerState(CObject* object);
    // Parses the "if" text into the state's condition groups and binds the UI params.
    CError* buildExpression(const CString& text, CStateSwitchData& state);
    // Makes sure a UI param for the condition's bridge text exists.
    CError* createUIParam(const CStateSwitchCondition& condition);
    // Without force nothing happens before the tree loader finished the switch.
    CError* evaluate(bool force);
    CError* applyState(CStateSwitchData& state);
    // Replaces every target by an object of the template (same parent and name). The template
    // is looked up for every target before anything is destroyed: a missing one leaves the
    // tree as it was. A target that does not resolve is skipped, and the tag is then not
    // recorded, so the next application tries again.
    CError* applyStateTag(const CString& tag);

    // A parameter value as conditions compare it: the nearest integer, halves away from zero,
    // held to the 32-bit range (not a number: 0).
    static int32_t roundValue(double value);

    void performRegisterUIParam(CUIParamSource* param) override;
    CError* performHandleUIParam(CUIParamSource* param, int32_t first, int32_t count) override;

    CString defaultBridgeName;
    CStateSwitchData defaultState;
    CString currentStateTag;
    std::vector<std::unique_ptr<CStateSwitchData>> states;
    std::vector<std::unique_ptr<CTarget<CObject*>>> targets;
    CRBTree<CString, CUIParamSource*> uiParams;  // bridge full name -> UI param (a child)
    CNameSet missingLogged;  // bridge texts already reported as "No UIParam for %s"

private:
    CError* registerStateData(CObject* data);
    bool conditionHolds(const CStateSwitchCondition& condition);
};

}  // namespace qel
