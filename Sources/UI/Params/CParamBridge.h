// CParamBridge ("ui:param-bridge"): the editor's copy of one audio parameter, kept through the
// interface client; answers the reads of its UI params and turns their edits into commands.
#pragma once

#include <cstdint>

#include "Sources/Audio/Interface/CAudioInterfaceClient.h"
#include "Sources/Audio/Params/CAudioParamInfo.h"
#include "Sources/Audio/Params/CAudioParamStorage.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CTarget.h"
#include "Sources/UI/States/CUIParamUpdateHandler.h"

namespace qel {

// Attributes: "param" (full name of the audio parameter in the instance tree; empty: unbound)
// and "interface-client" (path of the interface client). The definition and the values arrive
// from the client on the GUI thread; every read is answered from the mirror (storage) and the
// definition, so controls may read on every frame; only edits, resets and undo commands cross
// the interface.
//
// Mirror layout: the storage's element defaults are the common element list (the values of the
// last whole-set change); a group's own elements come first, the common list beyond them.
//
// Undo: undoId tags every change: -1 none, the bridge's own step (beginChange .. endChange), or
// one adopted from a parameter set (setUndoId). A command whose interface client is gone is
// skipped. GUI thread only; no locks.
class CParamBridge : public CObject, public CParamInterfaceParamListener {
public:
    static CObject* create(CClassTable* table) { return createObject<CParamBridge>(table); }
    static void buildClassTable(CClassTable* table);

    CError* init() override;
    void release() override;

    virtual CError* attrParam(CAttributeValue* value);
    virtual CError* onReset(CAttributeMap* parameters);

    CError* onParamInfo(CInputStream& reader) override;
    void onParamChange(const CAudioParamChange& change) override;

    // ---- Conversions (neutral answers while the definition is undefined) -------------------
    double fromNormalized(double normalized, int32_t valueIndex) const;
    double toNormalized(double value, int32_t valueIndex) const;
    void formatValue(CString& out, double normalized, int32_t valueIndex, int32_t textMode) const;
    void formatRealValue(CString& out, double value, int32_t valueIndex, int32_t textMode) const;
    double getDefaultValue(int32_t element, int32_t valueIndex) const;
    double getDefaultNormalized(int32_t element, int32_t valueIndex) const;

    // ---- Element reads (from the mirror) ----------------------------------------------------
    void getValues(int32_t group, int32_t element, CUIParamValues& out) const;
    void getNormalizedValues(int32_t group, int32_t element, CUIParamValues& out) const;
    int32_t getElementCount(int32_t group) const;
    void getValueText(int32_t group, int32_t element, int32_t valueIndex, CString& out, int32_t textMode) const;
    const CByteBuffer& getDataItem(int32_t group, int32_t element, int32_t valueIndex) const;
    bool isDefined() const { return paramInfo.isDefined; }
    bool isSingleGroup() const { return paramInfo.format.isSingleGroup; }
    int32_t elementSize() const { return paramInfo.format.esize; }

    // ---- Edits ------------------------------------------------------------------------------
    void setValues(int32_t group, int32_t element, const CUIParamValues& values);
    void setNormalizedValues(int32_t group, int32_t element, const CUIParamValues& normalized);
    void setNormalizedValueRange(int32_t group, int32_t first, int32_t count, const CUIParamValues* records,
                                 bool isReplacing);
    void setValueText(int32_t group, int32_t element, int32_t valueIndex, const CString& text);
    // Sends elements first .. first + count - 1 (count x esize doubles); for a run that starts
    // past the group's end the gap is filled from the common list first, in a change outside the
    // undo step, so that the step (and the host's edit gesture) holds the run alone.
    void sendChange(int32_t group, int32_t first, int32_t count, const double* values, bool isReplacing);
    void copyGroup(int32_t sourceGroup, int32_t targetGroup, int32_t undoId);
    void beginChange(int32_t group, bool merge, int32_t mergeKey, const int32_t* groups, int32_t groupCount);
    void endChange();
    void setUndoId(int32_t id);
    void resetValue(int32_t group, int32_t element, int32_t undoId, bool doCreateUndo, bool useFirstElement);

    int32_t listenerId = -1;
    bool isChanged = false;
    CAudioParamInfo paramInfo;
    CAudioParamStorage storage;
    int32_t undoId = -1;
    CTarget<CAudioInterfaceClient*> interfaceClient;

private:
    // Values of the element by the lookup rule (the group's list, else the common list); null
    // when neither holds it.
    const double* lookup(int32_t group, int32_t element) const;
    int32_t effectiveGroup(int32_t group) const { return isSingleGroup() ? 0 : group; }
    CString groupName(int32_t group);
    double convertToValue(int32_t valueIndex, double normalized) const;
    void sendChangeWith(int32_t group, int32_t first, int32_t count, const double* values, bool isReplacing,
                        const CAudioParamData& items);
};

}  // namespace qel
