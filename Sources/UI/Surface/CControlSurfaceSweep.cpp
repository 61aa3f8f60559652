// CControlSurfaceSweep: the press-and-hold sweep with a temporary point (members of
// CControlSurfaceEvents). Errors carry no object name: they belong to the temporary point.
#include <algorithm>

#include "Sources/Core/CError.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Params/CUIParam.h"
#include "Sources/UI/Params/CValueList.h"
#include "Sources/UI/Surface/CControlSurfaceEvents.h"

namespace qel {

namespace {

// The channel group of a value-list item "label;N" (N counted from 1): N - 1, or -1 when the
// text after the last ";" is no integer. False for an item without ";".
bool sweepGroupOf(const CString& item, int32_t& group) {
    // The loop keeps overwriting the position, so the last ";" counts and a label may itself
    // contain one: "a;b;3" gives the text "3" and group 2.
    int32_t semicolon = -1;
    for (int32_t at = findChar(item, ';', 0); at >= 0; at = findChar(item, ';', at + 1)) semicolon = at;
    if (semicolon < 0) return false;
    bool ok = false;
    const int32_t number = toInt(mid(item, semicolon + 1, -1), 0, &ok);
    group = ok ? number - 1 : -1;
    return true;
}

// The list stays free of duplicates and keeps first-seen order, so beginSweep() tries one
// temporary point per group even when the value list and the count param name the same group.
void appendOnce(std::vector<int32_t>& list, int32_t group) {
    if (std::find(list.begin(), list.end(), group) == list.end()) list.push_back(group);
}

}  // namespace

// Rebuilds the group list from nothing: value-list items first, then the group of the current
// layer's count param. currentLayer must already be the layer to sweep on.
void CControlSurfaceEvents::collectSweepGroups() {
    tempPoint.audioGroupList.clear();
    if (CValueList* list = tempPoint.audioGroups.tryGet()) {
        for (int32_t i = 0; i < list->count(); ++i) {
            int32_t group = -1;
            if (sweepGroupOf(list->valueAt(i), group)) appendOnce(tempPoint.audioGroupList, group);
        }
    }
    if (const CControlSurfaceLayerInfo* layer = layerAt(currentLayer)) {
        if (layer->countParam != nullptr) appendOnce(tempPoint.audioGroupList, layer->countParam->group);
    }
}

CError* CControlSurfaceEvents::beginSweep(double x, double y) {
    // The switch comes before collectSweepGroups() and getLayerGroup(), which both work on
    // currentLayer. The layer left behind is put back by endSweep().
    if (isSimpleXyParamMode) {
        tempPoint.savedLayer = currentLayer;
        currentLayer = tempPoint.layerIndex;
    }
    tempPoint.mirrors.clear();
    tempPoint.pointRef = {};
    collectSweepGroups();
    const int32_t own = getLayerGroup(currentLayer);
    // The other groups first, the current layer's group last: its point becomes the selection.
    for (int32_t group : tempPoint.audioGroupList) {
        if (group == own) continue;
        if (CError* err = addPoint(currentLayer, x, y, true, group)) return QEL_PASS(err);
        // addedPoint is read straight after the call, because the next addPoint() may replace it.
        // Groups without a valid point get no entry in the map.
        if (addedPoint.isValid()) tempPoint.mirrors[group] = addedPoint;
    }
    for (int32_t group : tempPoint.audioGroupList) {
        if (group != own) continue;
        if (CError* err = addPoint(currentLayer, x, y, true, group)) return QEL_PASS(err);
        // Only the current layer's own group sets pointRef and the selection. If that group is not
        // in the list, the mirrors exist but pointRef stays as reset above.
        if (addedPoint.isValid()) {
            tempPoint.mirrors[group] = addedPoint;
            tempPoint.pointRef = addedPoint;
            clearSelection(true);
            addToSelection(tempPoint.pointRef);
        }
    }
    CObject* labelX = nullptr;
    CObject* labelY = nullptr;
    if (CError* err = findObjectByAttr(labelX, CString("label-units-x"), true)) return QEL_PASS(err);
    if (CError* err = findObjectByAttr(labelY, CString("label-units-y"), true)) return QEL_PASS(err);
    // Both titles are copied before the writes below replace them; endSweep() writes these copies
    // back.
    tempPoint.savedTitleX = CString::copy(labelX->getAttrString("title"));
    tempPoint.savedTitleY = CString::copy(labelY->getAttrString("title"));
    if (CError* err = labelX->setAttribute("title", "Hz", true)) return QEL_PASS(err);
    if (CError* err = labelY->setAttribute("title", "dB", true)) return QEL_PASS(err);
    return nullptr;
}

CError* CControlSurfaceEvents::endSweep() {
    // A copy: removing a point may renumber the map's later entries through the layer update.
    const std::map<int32_t, CControlSurfacePointRef> mirrors = tempPoint.mirrors;
    for (const auto& [group, ref] : mirrors) {
        const CControlSurfaceLayerInfo* layer = layerAt(ref.layer);
        if (layer == nullptr) continue;
        // The bandwidth is read before the point goes, since its index means nothing after
        // removePoint(). Of all the mirrors, only the point that was selected supplies it.
        if (ref == tempPoint.pointRef && layer->bwParam != nullptr)
            tempPoint.bandwidth = layer->bwParam->getValues(ref.point, -1).values[0];
        if (CError* err = removePoint(ref, true, group)) return QEL_PASS(err);
        tempPoint.mirrors.erase(group);
    }
    // Entries skipped above because their layer is gone are dropped here too. In simple XY mode
    // paint() stays blank until this map is empty.
    tempPoint.mirrors.clear();
    tempPoint.pointRef = {};
    CObject* labelX = nullptr;
    CObject* labelY = nullptr;
    if (CError* err = findObjectByAttr(labelX, CString("label-units-x"), true)) return QEL_PASS(err);
    if (CError* err = findObjectByAttr(labelY, CString("label-units-y"), true)) return QEL_PASS(err);
    if (CError* err = labelX->setAttribute(CString("title"), tempPoint.savedTitleX, true)) return QEL_PASS(err);
    if (CError* err = labelY->setAttribute(CString("title"), tempPoint.savedTitleY, true)) return QEL_PASS(err);
    // A savedLayer of -1 means that nothing is saved, so ending a sweep twice does not switch the
    // layer a second time.
    if (isSimpleXyParamMode && tempPoint.savedLayer >= 0) {
        currentLayer = tempPoint.savedLayer;
        tempPoint.savedLayer = -1;
    }
    return nullptr;
}

}  // namespace qel
