// The interface per parameter change (client -> base -> broadcast back through the connectors)
// and one 1025-bin spectrum packet written and read, each against a plain reference.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Platform/Platform.h"
#include "Sources/Audio/Interface/CAudioVizCollector.h"
#include "Sources/Audio/Interface/CAudioVizData.h"
#include "Sources/Audio/Interface/CParamInterfaceBase.h"
#include "Sources/Audio/Interface/CParamInterfaceBaseConnector.h"
#include "Sources/Audio/Interface/CParamInterfaceClient.h"
#include "Sources/Audio/Interface/CParamInterfaceClientConnector.h"
#include "Sources/Audio/Params/CAudioEnv.h"
#include "Sources/Audio/Params/CAudioParam.h"
#include "Sources/Audio/Params/CAudioParamCollector.h"
#include "Sources/Audio/Params/CAudioParamInfo.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CMemoryReader.h"
#include "Sources/Core/CMemoryWriteBuffer.h"

namespace {

using namespace qel;

template <void (*Build)(CClassTable*)>
CClassTable* tableOf() {
    // Each Build argument instantiates its own function and so its own static table. Repeated
    // calls with the same builder, including reruns of a benchmark, get the table made the first
    // time.
    static CClassTable* table = [] {
        auto* made = new CClassTable;
        Build(made);
        return made;
    }();
    return table;
}

// Keeps the last value it was told.
class LastValue : public CParamInterfaceParamListener {
public:
    // The description is parsed into a local and dropped. Its load error is still returned, so a
    // record that can't be read is reported to the caller.
    CError* onParamInfo(CInputStream& reader) override {
        CAudioParamInfo info;
        return info.load(reader);
    }
    void onParamChange(const CAudioParamChange& change) override {
        // An empty change has no values[0] to read and leaves last as it was.
        if (change.count > 0) last = change.values[0];
    }
    double last = 0.0;
};

// Per iteration: "change-param" from the client, applied by the base to the parameter, and
// the "update-param" it causes delivered back to the client's listener before the command
// returns.
void ParamRoundTrip_Ours(benchmark::State& state) {
    CClassTable* plain = tableOf<&CObject::buildClassTable>();
    auto* env = static_cast<CAudioEnv*>(CAudioEnv::create(plain));
    auto* collector = static_cast<CAudioParamCollector*>(CAudioParamCollector::create(plain));
    collector->env = env;
    auto* baseConnector =
        static_cast<CParamInterfaceBaseConnectorUni*>(CParamInterfaceBaseConnectorUni::create(plain));
    auto* base = static_cast<CParamInterfaceBase*>(
        CObject::createObject<CParamInterfaceBase>(tableOf<&CParamInterfaceBase::buildClassTable>()));
    base->baseConnector = baseConnector;
    base->collector = collector;
    base->undoCountMax = 32;
    // The base and its connector need each other: the base sends through baseConnector, and the
    // connector passes commands to the base set here.
    baseConnector->setBaseObject(base);
    auto* clientConnector = static_cast<CParamInterfaceClientConnectorUni*>(
        CParamInterfaceClientConnectorUni::create(tableOf<&CParamInterfaceClientConnector::buildClassTable>()));
    // The qualified name bypasses virtual dispatch, so this runs the init of
    // CParamInterfaceClientConnector itself even if the Uni class overrides it.
    benchmark::DoNotOptimize(clientConnector->CParamInterfaceClientConnector::init());
    clientConnector->baseConnector = baseConnector;
    // The connector knows its base connector before it registers. The id returned is kept because
    // unregistering at the end needs it.
    clientConnector->clientId = baseConnector->registerClient(clientConnector);
    auto* client = static_cast<CParamInterfaceClient*>(
        CObject::createObject<CParamInterfaceClient>(tableOf<&CParamInterfaceClient::buildClassTable>()));
    client->connector = clientConnector;
    clientConnector->client = client;

    CAudioParamInfo info;
    info.name = CString("plugin.mod.gain");
    info.minValues.add(-1e9);
    info.maxValues.add(1e9);
    info.setDefGroupCount(1);
    const double defaults[] = {0.0};
    info.defValues[0]->assign(defaults, 1);
    CAudioParam* param = collector->acquireParam(info.name);
    // The parameter gets its definition before the client starts to listen, and change.format
    // below is read from that definition.
    param->setDef(info, nullptr, CAudioParamApplyContext{nullptr, nullptr, true, -1.0});
    LastValue listener;
    const uint32_t id = client->listenParam(info.name, &listener);

    double value = 0.0;
    CAudioParamChange change;
    change.count = 1;
    change.format = param->info.format;
    // The change points at value rather than holding it, so raising value in the loop is enough to
    // send a new number without refilling the struct.
    change.values = &value;
    for (auto _ : state) {
        value += 1.0;
        client->changeParam(id, change, 0);
        collector->applyPendingChanges(0.0);  // the audio side takes the queued change
    }
    // Exact comparison is right here, since whole numbers of this size are exact in a double:
    // after three iterations both sides must be 3.0. A mismatch marks the run as failed, so a
    // broken path can't pass for a fast one.
    if (listener.last != value) state.SkipWithError("the change did not come back");
    state.SetItemsProcessed(state.iterations());
    // Teardown starts at the client end: the client is released and its connector unregistered
    // while the base connector still exists, then the base is released. The objects are destroyed
    // afterwards, with the collector and env last because the others refer to them. The listener
    // is a local and outlives them all.
    client->release();
    baseConnector->unregisterClient(clientConnector->clientId, clientConnector);
    base->release();
    // The casts give every entry the type CObject*, which the braced list needs to have a single
    // element type.
    for (CObject* object : {static_cast<CObject*>(client), static_cast<CObject*>(clientConnector),
                            static_cast<CObject*>(base), static_cast<CObject*>(baseConnector),
                            static_cast<CObject*>(collector), static_cast<CObject*>(env)}) {
        CObject::destroyTree(object);
    }
}

// The same round trip as a plain locked call: a lock, the value stored, the observer called.
void ParamRoundTrip_Reference(benchmark::State& state) {
    platform::RecursiveMutex commandLock;
    platform::RecursiveMutex paramLock;
    std::vector<double> queue;
    // The queue holds at most one value and clear() keeps the capacity, so the loop does not
    // allocate.
    queue.reserve(16);
    double stored = 0.0;
    double observed = 0.0;
    double value = 0.0;
    for (auto _ : state) {
        value += 1.0;
        // Both locks are held to the end of the iteration and released in reverse order. No other
        // thread competes for them, so this is the uncontended cost.
        platform::ScopedLock command(commandLock);
        platform::ScopedLock p(paramLock);
        stored = value;
        queue.push_back(value);
        observed = stored;
        queue.clear();
    }
    benchmark::DoNotOptimize(observed);
    state.SetItemsProcessed(state.iterations());
}

// One spectrum of 1025 bins written as an item record and read back.
void SpectrumPacket_Ours(benchmark::State& state) {
    CAudioVizDataSpectrum spectrum;
    // 1025 bins are 2048 / 2 + 1, in keeping with the fftSize set below.
    spectrum.setCount(1025);
    for (int32_t i = 0; i < 1025; ++i) spectrum.values()[i] = i * 0.5;
    spectrum.fftSize = 2048;
    spectrum.sampleRate = 48000.0;
    CAudioVizData* back = nullptr;
    for (auto _ : state) {
        // A fresh buffer per iteration makes each record start empty and puts the buffer's own
        // set-up into the measured time.
        CMemoryWriteBuffer out;
        benchmark::DoNotOptimize(writeVizItemRecord(out, spectrum));
        CByteBuffer bytes;
        out.getData(bytes, true);
        // The reader works from the pointer and length of bytes, so bytes is declared first and
        // outlives it.
        CMemoryReader reader(bytes.getData(), bytes.getLength());
        benchmark::DoNotOptimize(CAudioVizData::readFromStream(reader, back));
    }
    delete back;
    // The 1025 doubles take 8200 of the 8260 bytes; the other 60 are the rest of the record. The
    // reference counts the same total, which keeps the two throughputs comparable.
    state.SetBytesProcessed(state.iterations() * 8260);
}

// The same bytes copied into a fresh block and out again.
void SpectrumPacket_Reference(benchmark::State& state) {
    std::vector<double> values(1025);
    for (int32_t i = 0; i < 1025; ++i) values[i] = i * 0.5;
    std::vector<double> back(1025);
    for (auto _ : state) {
        // The vector zeroes its 8260 bytes, so each iteration pays for an allocation and a clear
        // besides the two copies.
        std::vector<uint8_t> block(8260);
        // The values occupy bytes 36 to 8235, which leaves 24 bytes of the block after them.
        std::memcpy(block.data() + 36, values.data(), 8200);
        std::memcpy(back.data(), block.data() + 36, 8200);
        benchmark::DoNotOptimize(back.data());
    }
    // The block counts once per iteration although it is copied in and out, as the packet above
    // counts once for a write and a read.
    state.SetBytesProcessed(state.iterations() * 8260);
}

BENCHMARK(ParamRoundTrip_Ours);
BENCHMARK(ParamRoundTrip_Reference);
BENCHMARK(SpectrumPacket_Ours);
BENCHMARK(SpectrumPacket_Reference);

}  // namespace
