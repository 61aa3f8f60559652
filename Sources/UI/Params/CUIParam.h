// CUIParam ("ui:ui-param"): the editor-side handle through which a control reads and writes
// one element of an audio parameter (through a CParamBridge), a shared attribute's value, or a
// simple value of its own; it reports activity and changes to its parent's update handler.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "Sources/Core/CObject.h"
#include "Sources/Core/CString.h"
#include "Sources/UI/States/CUIParamUpdateHandler.h"

namespace qel {

class CByteBuffer;
class CParamBridge;
class CSharedAttribute;

// Modes, chosen once in init: bridge ("bridge", "element", "group-selector"), shared attribute
// ("shared-attribute", its value text in "shared-attribute-value") and simple
// ("is-simple-attr": the value text in "shared-attribute-value", range "simple-min-value" ..
// "simple-max-value", default "simple-def-value").
//
// Addressing: element operations take an offset added to `element`; a negative group argument
// means the own group. A negative own group (a selector index that is no number) reads the
// parameter's common list but never writes.
//
// Edit nesting: setPendingChange .. endEdit brackets a gesture; only the outermost pair counts,
// and the bridge's undo step opens with the first value set inside it.
//
// Events: receives "param-change" (bridge) and "group-change" (group selector); sends
// "ui-param-ready" after initChilds and "value-changed" when a simple value is stored.
// GUI thread only; no locks.
class CUIParam : public CObject, public CUIParamSource {
public:
    static CObject* create(CClassTable* table) { return createObject<CUIParam>(table); }
    static void buildClassTable(CClassTable* table);

    CError* init() override;
    CError* initChilds() override;

    virtual CError* attrBridge(CAttributeValue* value);
    virtual CError* attrElement(CAttributeValue* value);
    virtual CError* attrSharedAttributeValue(CAttributeValue* value);
    virtual CError* onGroupChange(CAttributeMap* parameters);
    virtual CError* onParamChange(CAttributeMap* parameters);

    // ---- CUIParamSource ---------------------------------------------------------------------
    CObject* bridgeObject() override;
    CUIParamValues getValues(int32_t elementOffset, int32_t group) override;
    CError* setValues(int32_t elementOffset, const CUIParamValues& values, int32_t group) override;
    bool updateActive() override;
    CUIParamValues getElementData(int32_t elementOffset, int32_t group) override;
    double getDisplayNumber(double normalized, int32_t valueIndex) override;

    // ---- Reads ------------------------------------------------------------------------------
    int32_t getElementCount(int32_t group);
    int32_t getElementSize();
    void getValueText(int32_t elementOffset, CString& out, int32_t textMode, int32_t group);
    double getNormalized(int32_t elementOffset, int32_t valueIndex);
    double getDefaultValue(int32_t elementOffset, int32_t valueIndex);
    double getMinValue(int32_t valueIndex);
    double getMaxValue(int32_t valueIndex);
    const CByteBuffer* getDataItem(int32_t elementOffset, int32_t valueIndex);

    // ---- Writes (errors go to the debug log) ------------------------------------------------
    void setNormalizedValues(int32_t elementOffset, const CUIParamValues& values, int32_t group);
    void setValueRange(int32_t elementOffset, int32_t count, const CUIParamValues* records, bool isReplacing,
                       int32_t group);
    void setValueText(int32_t elementOffset, const CString& text);
    void reset(int32_t elementOffset, bool withUndoStep, bool option, int32_t group, int32_t undoId);
    void copyToGroup(int32_t target);

    // ---- Edit nesting and deferred notifications --------------------------------------------
    void setPendingChange(int8_t kind, int32_t pendingElementIndex, const std::vector<int32_t>* groups);
    void endEdit();
    void deferNotifications();
    CError* flushPendingNotifications();

    // A plain decimal text ("-", digits, one "." or "," and digits) as a number; empty, "-"
    // and any other text read as 0.
    static double parseNumber(const CString& text);

    CParamBridge* bridge = nullptr;           // not owned
    int32_t element = 0;
    int32_t group = 0;
    CObject* groupSelector = nullptr;         // not owned
    std::set<int32_t> changedElements;        // -1: all
    bool isActive = false;
    bool isChangeOpen = false;
    bool isNotifyDeferred = false;
    bool isSimpleAttr = false;
    bool isUpdateOnAnyGroup = false;
    bool isChangePending = false;
    int8_t pendingKind = 0;
    int32_t pendingElement = -1;
    std::vector<int32_t> pendingGroups;
    CUIParamUpdateHandler* handler = nullptr;  // the parent; not owned
    CSharedAttribute* sharedAttribute = nullptr;
    CString valueText;
    int32_t editDepth = 0;

private:
    int32_t groupOf(int32_t groupArgument) const { return groupArgument < 0 ? group : groupArgument; }
    // The first step of every setter: opens the bridge's step for a pending request.
    void pendingBegin();
    CError* setSharedValue(const CString& text, bool runNow);
    CError* notifyChanged();
    void logError(CError* err);
};

}  // namespace qel
