// CProgramSelector ("ui:program-selector"): the current program's number and name with steps to
// the previous and the next program.
#pragma once

#include <cstdint>

#include "Sources/Audio/Interface/CParamInterfaceClient.h"
#include "Sources/Core/CStringArray.h"
#include "Sources/Core/CTarget.h"
#include "Sources/UI/Views/CView.h"

namespace qel {

class CAudioInterfaceClient;

// Attributes: "interface-client", "param-registry" (the registry whose session programs are the
// host's programs). The view listens to that registry and keeps its own attributes
// "program-number" (current + 1, empty before the first update) and "program-name" (the current
// program's title without its tag) for its children to bind to.
//
// Events "previous-program" and "next-program" ask the audio side to make the neighbouring
// program current, wrapping at both ends; the view changes nothing itself and follows the
// registry's answer, so a host's program change and the editor's show the same program.
// GUI thread only.
class CProgramSelector : public CView, public CParamInterfaceRegistryListener {
public:
    static CObject* create(CClassTable* table);
    static void buildClassTable(CClassTable* table);

    ~CProgramSelector() override;
    CError* init() override;
    CError* initChilds() override;
    void release() override;

    virtual CError* onPreviousProgram();
    virtual CError* onNextProgram();

    // ---- CParamInterfaceRegistryListener --------------------------------------------------------
    void onRegistered() override {}
    void onRegistryUpdate(bool factory, const CString& registryId, const CStringArray& names,
                          uint32_t current) override;

    // Asks for the program `step` places from the current one (modulo the program count).
    CError* stepProgram(int32_t step);
    CError* updateTitle();

    // 0 while not listening (the client never hands out 0).
    uint32_t registryListenerId = 0;
    CTarget<CAudioInterfaceClient*> interfaceClient;
    CStringArray programNames;
    int32_t currentProgram = -1;
};

}  // namespace qel
