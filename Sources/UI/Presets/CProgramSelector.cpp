// CProgramSelector: the current program's number and name, and its neighbours.
#include "Sources/UI/Presets/CProgramSelector.h"

#include "Sources/Audio/Interface/CAudioInterfaceClient.h"
#include "Sources/Audio/Params/CAudioPreset.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"

namespace qel {

namespace {

// Shows a registry's current program as a number and a name, and steps to its neighbours.
// initChilds() starts listening, and onRegistryUpdate() then keeps the names and the current index
// and has updateTitle() write both attributes. Stepping only asks the client for another program;
// the view changes when the next update arrives.
constexpr char kHeader[] = "Sources/UI/Presets/CProgramSelector";

}  // namespace

CObject* CProgramSelector::create(CClassTable* table) { return createObject<CProgramSelector>(table); }

void CProgramSelector::buildClassTable(CClassTable* table) {
    CView::buildClassTable(table);
    using P = CProgramSelector;
    table->setEvent("previous-program", &eventThunk<P, &P::onPreviousProgram, kHeader, __LINE__>);
    table->setEvent("next-program", &eventThunk<P, &P::onNextProgram, kHeader, __LINE__>);
}

CProgramSelector::~CProgramSelector() = default;

CError* CProgramSelector::init() {
    if (CError* err = CView::init()) return QEL_PASS_NAMED(err, fullName);
    interfaceClient.init(this, CString(), CString(), nullptr, CString("interface-client"));
    return nullptr;
}

CError* CProgramSelector::initChilds() {
    if (CError* err = CView::initChilds()) return QEL_PASS_NAMED(err, fullName);
    const CString registry = getAttrString("param-registry");
    // Without a registry name nothing is listened to; stepProgram() and release() read a listener
    // id of 0 as that state.
    if (!registry.isEmpty()) {
        if (CAudioInterfaceClient* client = interfaceClient.get()) client->listenRegistry(registry, this, &registryListenerId);
    }
    return nullptr;
}

void CProgramSelector::release() {
    // The client was given a pointer to this view, so listening ends before the base class is
    // released. Clearing the id keeps a second call from ending it twice.
    if (registryListenerId != 0) {
        if (CAudioInterfaceClient* client = interfaceClient.tryGet()) client->unlistenRegistry(registryListenerId);
        registryListenerId = 0;
    }
    CView::release();
}

void CProgramSelector::onRegistryUpdate(bool factory, const CString& /*registryId*/, const CStringArray& names,
                                        uint32_t current) {
    // Stepping and numbering follow the session's programs, so factory name lists are ignored.
    if (factory) return;
    programNames.assign(names);
    // Compared as unsigned, so a number beyond the list becomes -1: with 16 names, 15 is kept and
    // 16 is not.
    currentProgram = current < static_cast<uint32_t>(names.count()) ? static_cast<int32_t>(current) : -1;
    if (CError* err = updateTitle()) {
        reportError(err);
        CError::destroy(err);
    }
}

CError* CProgramSelector::updateTitle() {
    CString number;
    CString title;
    if (currentProgram >= 0) {
        number = fromInt(currentProgram + 1, 1, 10);
        CString tag;
        // The index fits because onRegistryUpdate() sets it against these same names.
        CAudioPreset::splitName(programNames[currentProgram], tag, title);
    }
    if (CError* err = setAttribute(CString("program-number"), number, true)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = setAttribute(CString("program-name"), title, true)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CProgramSelector::stepProgram(int32_t step) {
    const int32_t count = programNames.count();
    if (registryListenerId == 0 || count == 0 || currentProgram < 0) return nullptr;
    // Wraps at both ends. The extra + count is needed because % keeps the sign: with 16 programs,
    // stepping back from 0 gives -1, then 15; forward from 15 gives 0.
    const int32_t next = ((currentProgram + step) % count + count) % count;
    if (CAudioInterfaceClient* client = interfaceClient.get()) {
        client->setCurrentProgram(registryListenerId, static_cast<uint32_t>(next));
    }
    return nullptr;
}

CError* CProgramSelector::onPreviousProgram() { return stepProgram(-1); }

CError* CProgramSelector::onNextProgram() { return stepProgram(1); }

}  // namespace qel
