// CStateSwitch: state registration, the "if" language, UI param binding, evaluation and
// application.
#include "Sources/UI/States/CStateSwitch.h"

#include <cmath>

#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CStringArray.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/Core/CSystem.h"

namespace qel {

namespace {

bool isReservedSwitchAttr(const CString& name) {
    return name == "full-name" || name == "if" || name == "state-attrs" || name == "state-tag" ||
           name == "state-target";
}

bool endsWith(const CString& text, uint16_t c) {
    return !text.isEmpty() && text.charAt(text.length() - 1) == c;
}

bool startsWith(const CString& text, uint16_t c) { return !text.isEmpty() && text.charAt(0) == c; }

}  // namespace

int32_t CStateSwitch::roundValue(double x) {
    if (std::isnan(x)) return 0;
    const double r = x >= 0.0 ? std::floor(x + 0.5) : -std::floor(0.5 - x);
    if (r <= -2147483648.0) return INT32_MIN;
    if (r >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(r);
}

CError* CStateSwitch::initChilds() {
    if (CError* err = CObject::initChilds()) return QEL_PASS_NAMED(err, fullName);
    CStringArray paths;
    split(getAttrString("target"), paths, ' ', true);
    for (int32_t i = 0; i < paths.count(); ++i) {
        auto link = std::make_unique<CTarget<CObject*>>();
        link->init(this, paths[i], CString(), nullptr, CString());
        link->isRequired = true;
        targets.push_back(std::move(link));
    }
    defaultBridgeName = getAttrString("bridge");
    if (CError* err = registerState(this)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = evaluate(true)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// ---- States ---------------------------------------------------------------------------------------

CError* CStateSwitch::registerState(CObject* object) {
    if (object->tag == "ui:state-data") {
        if (CError* err = registerStateData(object)) return QEL_PASS_NAMED(err, fullName);
    }
    // Registration adds UI params to the switch: the count is read again each time.
    for (int32_t i = 0; i < object->children.count(); ++i) {
        if (CError* err = registerState(object->children[i])) return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

CError* CStateSwitch::registerStateData(CObject* data) {
    const CString ifText(data->getAttrString("if"));
    const CString stateTag(data->getAttrString("state-tag"));
    const CString stateTarget(data->getAttrString("state-target"));
    CStringArray names;
    split(data->getAttrString("state-attrs"), names, ' ', false);
    if (names.isEmpty() && stateTag.isEmpty()) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CStateSwitch_registerState_NoStateAttrs Both state-attrs and "
                               "state-tag are empty in %1",
                               data->fullName);
    }
    CAttributeMap values;
    for (int32_t i = 0; i < names.count(); ++i) {
        if (isReservedSwitchAttr(names[i])) {
            return QEL_ERROR_NAMED(fullName,
                                   "@qelstr_CStateSwitch_registerState_ReservedStateName Reserved "
                                   "attribute name specified in state-attrs in %1",
                                   data->fullName);
        }
        values.findOrInsert(names[i])->value.setFromText(data->getAttrString(names[i]));
    }
    CStateSwitchData* state = &defaultState;
    if (!ifText.isEmpty()) {
        states.push_back(std::make_unique<CStateSwitchData>());
        state = states.back().get();
        if (CError* err = buildExpression(ifText, *state)) return QEL_PASS_NAMED(err, fullName);
    }
    if (!stateTag.isEmpty()) state->stateTag = stateTag;
    if (!values.isEmpty()) {
        CAttributeMap& entry = state->targetMap.findOrInsert(stateTarget)->value;
        for (auto& value : values) entry.findOrInsert(value.key)->value.assign(value.value);
    }
    return nullptr;
}

CError* CStateSwitch::buildExpression(const CString& text, CStateSwitchData& state) {
    CStringArray groups;
    split(text, groups, '|', true);
    if (groups.isEmpty()) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CStateSwitch_buildExpression_CondGroupsEmpty Condition group "
                               "list cannot be empty: '%1'",
                               text);
    }
    for (int32_t g = 0; g < groups.count(); ++g) {
        state.conditionGroups.emplace_back();
        CStringArray conditionTexts;
        split(groups[g], conditionTexts, '&', true);
        if (conditionTexts.isEmpty()) {
            return QEL_ERROR_NAMED(fullName,
                                   "@qelstr_CStateSwitch_buildExpression_CondsEmpty Condition list "
                                   "cannot be empty: '%1'",
                                   groups[g]);
        }
        for (int32_t c = 0; c < conditionTexts.count(); ++c) {
            std::vector<CStateSwitchCondition>& conditions = state.conditionGroups.back().conditions;
            conditions.emplace_back();
            CStateSwitchCondition& condition = conditions.back();
            CStringArray sides;
            split(conditionTexts[c], sides, '=', true);
            CString bridge;
            CString valuePart;
            if (sides.count() == 1) {
                if (defaultBridgeName.isEmpty()) {
                    return QEL_ERROR_NAMED(fullName,
                                           "@qelstr_CStateSwitch_buildExpression_NoDefBridge Default "
                                           "bridge name is not set.");
                }
                bridge = defaultBridgeName;
                valuePart = trimmed(sides[0]);
            } else if (sides.count() == 2) {
                bridge = trimmed(sides[0]);
                valuePart = trimmed(sides[1]);
            } else {
                return QEL_ERROR_NAMED(fullName,
                                       "@qelstr_CStateSwitch_buildExpression_BadSyntax Invalid 'if' "
                                       "attribute syntax.");
            }
            if (endsWith(bridge, '!')) {
                condition.isNegated = true;
                bridge = trimmed(mid(bridge, 0, bridge.length() - 1));
            }
            const int32_t open = findChar(bridge, '[', 0);
            const int32_t close = open >= 0 ? findChar(bridge, ']', open + 1) : -1;
            if (close >= 0) {
                condition.elementOffset = toInt(mid(bridge, open + 1, close - open - 1), 0);
                bridge = trimmed(mid(bridge, 0, open));
            }
            if (startsWith(valuePart, '!')) {
                condition.isNegated = true;
                valuePart = trimmed(mid(valuePart, 1, -1));
            }
            condition.bridgeName = bridge;
            CStringArray words;
            split(valuePart, words, ' ', true);
            if (words.isEmpty()) {
                return QEL_ERROR_NAMED(fullName,
                                       "@qelstr_CStateSwitch_buildExpression_ValuesEmpty Value list "
                                       "cannot be empty: '%1'",
                                       conditionTexts[c]);
            }
            for (int32_t w = 0; w < words.count(); ++w) {
                if (startsWith(words[w], '!')) {
                    return QEL_ERROR_NAMED(fullName,
                                           "@qelstr_CStateSwitch_buildExpression_NotNotAllowed The "
                                           "'!' sign is only allowed before the list of values: '%1'",
                                           valuePart);
                }
                bool ok = false;
                const int32_t value = toInt(words[w], 0, &ok);
                if (!ok) {
                    return QEL_ERROR_NAMED(fullName,
                                           "@qelstr_CStateSwitch_buildExpression_InvalidValue "
                                           "Invalid integer value '%1'",
                                           words[w]);
                }
                condition.values.push_back(value);
            }
            if (CError* err = createUIParam(condition)) return QEL_PASS_NAMED(err, fullName);
        }
    }
    return nullptr;
}

// ---- UI params --------------------------------------------------------------------------------------

CError* CStateSwitch::createUIParam(const CStateSwitchCondition& condition) {
    if (uiParams.find(condition.bridgeName) != nullptr) return nullptr;
    const CString& path = condition.bridgeName;
    CObject* bridge = findObject(path);
    if (bridge == nullptr) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CObject_findObjectChecked_FindError Unable to find object "
                               "'%1' ('%2')",
                               path, resolveFullName(path));
    }
    if (!isParamBridge(bridge)) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CObject_findObjectChecked_CastError Incompatible type of "
                               "object '%1' ('%2')",
                               path, resolveFullName(path));
    }
    CAttributeMap initial;
    initial.getOrInsertCStr("bridge").setText(bridge->fullName);
    initial.getOrInsertCStr("element").setText(CString("{*/^ element}"));
    initial.getOrInsertCStr("group-selector").setText(getAttrString("group-selector"));
    CObject* param = nullptr;
    if (CError* err = createChild(param, CString("ui:ui-param"), CString("ui-param-dynamic"), true,
                                  &initial)) {
        return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

void CStateSwitch::performRegisterUIParam(CUIParamSource* param) {
    CObject* bridge = param->bridgeObject();
    if (bridge == nullptr) return;  // nothing to key it by: conditions on it find no UI param
    uiParams.findOrInsert(bridge->fullName)->value = param;
}

CError* CStateSwitch::performHandleUIParam(CUIParamSource*, int32_t, int32_t) {
    if (CError* err = evaluate(false)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// ---- Evaluation and application ------------------------------------------------------------------

bool CStateSwitch::conditionHolds(const CStateSwitchCondition& condition) {
    auto* entry = uiParams.find(condition.bridgeName);
    if (entry == nullptr) {
        // The line is written once per switch and bridge text: evaluation runs on every
        // parameter change and would repeat it without end.
        bool inserted = false;
        missingLogged.findOrInsert(condition.bridgeName, &inserted);
        if (inserted) {
            debugLogNamed(fullName, "No UIParam for %s", utf8FromString(condition.bridgeName).c_str());
        }
        return true;
    }
    const int32_t value =
        roundValue(entry->value->getValues(condition.elementOffset, -1).values[0]);
    bool found = false;
    for (int32_t v : condition.values) found = found || v == value;
    return found != condition.isNegated;
}

CError* CStateSwitch::evaluate(bool force) {
    if (!force && state < kStateComplete) return nullptr;
    bool matched = false;
    for (auto& data : states) {
        bool holds = false;
        for (const CStateSwitchConditionList& group : data->conditionGroups) {
            bool all = true;
            for (const CStateSwitchCondition& condition : group.conditions) {
                if (!conditionHolds(condition)) {
                    all = false;
                    break;
                }
            }
            if (all) {
                holds = true;
                break;
            }
        }
        if (!holds) continue;
        matched = true;
        if (CError* err = applyState(*data)) return QEL_PASS_NAMED(err, fullName);
    }
    if (!matched) {
        if (CError* err = applyState(defaultState)) return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

CError* CStateSwitch::applyState(CStateSwitchData& data) {
    if (!data.stateTag.isEmpty()) {
        if (CError* err = applyStateTag(data.stateTag)) return QEL_PASS_NAMED(err, fullName);
    }
    for (auto& entry : data.targetMap) {
        CStringArray paths;
        split(entry.key, paths, ' ', true);
        for (int32_t i = 0; i < paths.count(); ++i) {
            CObject* target = nullptr;
            if (CError* err = findObjectChecked(target, paths[i])) return QEL_PASS_NAMED(err, fullName);
            if (CError* err = target->setAttributes(entry.value, true)) return QEL_PASS_NAMED(err, fullName);
        }
    }
    return nullptr;
}

CError* CStateSwitch::applyStateTag(const CString& tag) {
    if (tag == currentStateTag) return nullptr;
    struct Replacement {
        CTarget<CObject*>* link;
        CObject* object;
        CObject* parent;
        CString name;
    };
    std::vector<Replacement> plan;
    bool skipped = false;
    // Every template first: a missing one must leave every target in place.
    for (auto& link : targets) {
        CObject* object = link->resolve();
        if (object == nullptr || object->parent == nullptr) {
            skipped = true;
            continue;
        }
        bool planned = false;
        for (const Replacement& r : plan) planned = planned || r.object == object;
        if (planned) continue;
        if (!object->parent->findTemplate(tag)) {
            return QEL_ERROR_NAMED(fullName,
                                   "@qelstr_CObject_createChild_NoTemplate Run-time template '%1' "
                                   "does not exist.",
                                   tag);
        }
        plan.push_back({link.get(), object, object->parent, CString(object->getAttrString("name"))});
    }
    for (Replacement& r : plan) {
        CObject::destroyTree(r.object);
        CObject* made = nullptr;
        if (CError* err = r.parent->addChild(made, tag, r.name, true)) return QEL_PASS_NAMED(err, fullName);
        if (made == nullptr) {
            return QEL_ERROR_NAMED(fullName,
                                   "@qelstr_CObject_createChild_InvalidObjectClass Object of invalid "
                                   "class created (child tag '%1', child name '%2').",
                                   tag, r.name);
        }
        if (CError* err = made->init()) return QEL_PASS_NAMED(err, fullName);
        if (CError* err = made->applyDeferredAttributes()) return QEL_PASS_NAMED(err, fullName);
        if (CError* err = made->initChilds()) return QEL_PASS_NAMED(err, fullName);
        r.link->init(this, made->fullName, CString(), nullptr, CString());
        r.link->isRequired = true;
    }
    if (!skipped) currentStateTag = tag;
    return nullptr;
}

}  // namespace qel
