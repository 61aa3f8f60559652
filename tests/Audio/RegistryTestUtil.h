// Registry test helpers: an instance with a master and a mode registry, hand-built value blocks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "Sources/Audio/Params/CAudioParam.h"
#include "Sources/Audio/Params/CAudioParamCollector.h"
#include "Sources/Audio/Params/CAudioParamDef.h"
#include "Sources/Audio/Params/CAudioParamRegistry.h"
#include "Sources/Audio/Params/CAudioParamUndo.h"
#include "Sources/Audio/Params/CAudioPreset.h"
#include "Sources/Audio/Params/CAudioPresetBank.h"
#include "Sources/Audio/Params/CParamUndoDataList.h"
#include "Sources/Audio/Converters/CAudioParamConverterReal.h"
#include "Sources/Audio/Converters/CAudioParamConverterText.h"
#include "Sources/Core/CBridge.h"
#include "Sources/Core/CCompressedChunk.h"
#include "Sources/Core/CFramework.h"
#include "Sources/Core/CMemoryReader.h"
#include "Sources/Core/CMemoryWriteBuffer.h"
#include "Sources/Core/CResourceReader.h"
#include "tests/Audio/ParamCollectorTestUtil.h"
#include "tests/Audio/ParamTestUtil.h"
#include "tests/Support/StdlibWarnings.h"

namespace qel::regtest {

using paramtest::Bytes;
using Attrs = std::initializer_list<std::pair<const char*, const char*>>;

// Counts the history-changed hook.
class CountingUndo : public CAudioParamUndo {
public:
    // The base class version is not called, so a test sees the call counted and nothing else done
    // by this hook.
    void onHistoryReplaced() override { ++hookCalls; }
    int hookCalls = 0;
};

// A registry listener: counts notifications and keeps the last sender.
class Listener : public CBridge {
public:
    // A null record still counts as a notification, but it resets lastSender to null instead of
    // leaving the previous sender there.
    void onNotify(const CBridgeNotification* record) override {
        ++count;
        lastSender = record != nullptr ? record->origin : nullptr;
    }
    int count = 0;
    const void* lastSender = nullptr;
};

// Value block of a numeric parameter of element size 1: definition name, storage data set.
QEL_STDLIB_FALSE_POSITIVES_BEGIN
inline Bytes numericBytes(std::initializer_list<std::vector<double>> groups) {
    paramtest::Image image;
    // The name goes out as a 4-byte length and 3 characters, then four 4-byte integers follow, the
    // last being the group count: 23 bytes before the first group. numericBytes({{5}}) adds a
    // 4-byte element count and one 8-byte double, 35 bytes in all.
    image.str("def").i32(1).i32(1).i32(0).i32(static_cast<int32_t>(groups.size()));
    for (const auto& values : groups) {
        // An empty group still writes its count, 0, so the number of counts matches the group
        // count in the header.
        image.i32(static_cast<int32_t>(values.size()));
        for (double v : values) image.f64(v);
    }
    return image.bytes;
}
QEL_STDLIB_FALSE_POSITIVES_END

inline CByteBuffer toBuffer(const Bytes& bytes) {
    CByteBuffer block;
    block.assign(bytes.data(), static_cast<int32_t>(bytes.size()));
    return block;
}

// The outer braces list groups and the inner ones their elements: {{7}} is one group with one
// value, {{1, 2}, {3}} is two groups of uneven length.
inline CByteBuffer numericBlock(std::initializer_list<std::vector<double>> groups) {
    return toBuffer(numericBytes(groups));
}

// The first n - cut bytes.
inline Bytes cutShort(Bytes bytes, size_t cut) {
    // The subtraction is unsigned, so cut must not exceed bytes.size(). The vector was taken by
    // value and the caller's image stays whole: 35 bytes with a cut of 3 give the first 32.
    bytes.resize(bytes.size() - cut);
    return bytes;
}

// Stores the block under a key relative to the registry's hierarchy, such as "attack" for
// plugin.modMain.modes.attack.
inline void putEntry(CAudioPreset& preset, const char* key, const CByteBuffer& block) {
    preset.findOrInsertEntry(CString(key)).assign(block.getData(), block.getLength());
}

// The key is a borrowed pointer that must outlive the entry, as a string literal does; the block
// is an owned copy.
struct Entry {
    const char* key;
    Bytes block;
};

// Sets the name and adds the entries in the given order. Entries the preset already holds are not
// cleared first.
inline void fillPreset(CAudioPreset& preset, const char* name, const std::vector<Entry>& entries) {
    preset.name = CString(name);
    for (const Entry& e : entries) putEntry(preset, e.key, toBuffer(e.block));
}

// Serialised body of a preset or bank (anything with write(COutputStream&)).
template <class T>
Bytes bodyOf(const T& thing) {
    return paramtest::saved([&](COutputStream& out) { return thing.write(out); });
}

// The instance used by the registry tests.
//
//   shared root: real, text converters; audio.modMain.{gain, freq, bands, mode, instance-name,
//                preset-name, modes.attack, modes.release} definitions
//   instance:    audio-env, param-collector, interface-base (CountingUndo),
//                param-registry  (master "k482", hierarchy plugin.modMain, factory bank of 4)
//                mode-registry   (enumerated "QLMD", hierarchy plugin.modMain.modes,
//                                 stored bank of 5 mode presets; "mode" selects one)
//
// Factory preset i: "k482:P<i>" with gain 10 i, freq 100 + i, mode i % 3.
// Mode preset i:    "QLMD:M<i>" with attack 100 i + 1, release 200 + i.
class RegistryTree : public ::testing::Test {
protected:
    // Gives factory gains 0, 10, 20, 30 and modes 0, 1, 2, 0, so presets 0 and 3 share a mode but
    // differ in gain and freq.
    static constexpr int32_t kFactoryCount = 4;
    static constexpr int32_t kModeCount = 5;

    // Builds from the bottom up: the resource first, then converters, the definitions that name
    // them, the instance with its undo object, the registries that refer to both, and last the
    // parameters. Moving a step ahead of something it names would leave that name without a
    // target.
    void SetUp() override {
        // Must be read before installFactoryBank replaces the table, since TearDown puts this one
        // back.
        oldTable_ = CResourceReader::getResourceTable();
        installFactoryBank();

        shared = objtest::makeRoot();
        setSharedRoot(shared);
        make<CAudioParamConverterReal>(shared, "real", {{"decimals", "2"}});
        make<CAudioParamConverterText>(shared, "text", {});
        CObject* audio = objtest::linkChild(shared, "audio");
        CObject* modMain = objtest::linkChild(audio, "modMain");
        CObject* modes = objtest::linkChild(modMain, "modes");
        numericDef(modMain, "gain", "-100", "100", "0", {});
        numericDef(modMain, "freq", "10", "20000", "1000", {});
        numericDef(modMain, "bands", "0", "100", "1,2,3;4,5;6", {});
        // The attribute names a registry that does not exist yet. It is made further down, before
        // the "mode" parameter is acquired from this definition.
        numericDef(modMain, "mode", "0", "10", "0", {{"param-registry", "^mode-registry"}});
        numericDef(modes, "attack", "0", "1000", "10", {});
        numericDef(modes, "release", "0", "1000", "100", {});
        // Built with make because numericDef would set the "real" converter and mark the
        // definition storable. This one is persistent instead; "preset-name" below gets neither
        // attribute.
        make<CAudioParamDef>(modMain, "instance-name",
                             {{"element-size", "1"},
                              {"data-type", "string"},
                              {"converter", "shared::text"},
                              {"min-values", "0"},
                              {"max-values", "1"},
                              {"def-values", "Unnamed"},
                              {"is-persistent", "true"}});
        make<CAudioParamDef>(modMain, "preset-name",
                             {{"element-size", "1"},
                              {"data-type", "string"},
                              {"converter", "shared::text"},
                              {"min-values", "0"},
                              {"max-values", "1"},
                              {"def-values", "Default"}});

        inst = new paramtest::Instance();
        // CountingUndo declares no create function of its own, so going through T::create as make
        // does would build an object of a base class, without the overridden hook and its counter.
        undo = static_cast<CountingUndo*>(
            CObject::createObject<CountingUndo>(paramtest::table()));
        // The name matters: makeRegistry points "param-undo" at "^interface-base", so this object
        // must be linked before either registry is made.
        objtest::linkChild(inst->root, "interface-base", undo);
        EXPECT_EQ(undo->init(), nullptr);
        undo->collector = inst->collector;

        // The "file" value is the name under which installFactoryBank embedded the bank, and
        // "preset-name-param" is the full name of the text parameter defined above.
        master = makeRegistry("param-registry", {{"is-master", "true"},
                                                 {"id", "k482"},
                                                 {"hierarchy", "plugin.modMain"},
                                                 {"preset-naming", "Master preset"},
                                                 {"preset-name-param",
                                                  "plugin.modMain.preset-name"},
                                                 {"file", "test/FactoryROM.cbf"}});
        modeRegistry = makeRegistry("mode-registry", {{"is-enumerated", "true"},
                                                      {"id", "QLMD"},
                                                      {"hierarchy", "plugin.modMain.modes"},
                                                      {"preset-naming", "Mode preset"}});
        // This bank is put in place by hand once the registry is initialised, with no stored data
        // read for it. Mode preset 3 gets attack 301 and release 203, so a value shows both the
        // preset and the parameter it came from.
        modeRegistry->storedBank = new CAudioPresetBank();
        for (int32_t i = 0; i < kModeCount; ++i) {
            CAudioPreset* mode = modeRegistry->storedBank->addPreset();
            mode->name = CString(("QLMD:M" + std::to_string(i)).c_str());
            putEntry(*mode, "attack", numericBlock({{100.0 * i + 1}}));
            putEntry(*mode, "release", numericBlock({{200.0 + i}}));
        }

        for (const char* name : {"gain", "freq", "bands", "mode", "instance-name", "preset-name",
                                 "modes.attack", "modes.release"}) {
            // The result is dropped on purpose: the call makes the collector hold the parameter
            // before it starts, so tests find all eight present.
            param(name);
        }
        inst->collector->start();
    }

    // Runs in the reverse order of SetUp. The instance goes first because its parameters rest on
    // definitions and converters in the shared tree.
    void TearDown() override {
        delete inst;
        setSharedRoot(nullptr);
        CObject::destroyTree(shared);
        CResourceReader::setResourceTable(oldTable_);
        // Refills the map from the restored table; otherwise it would still describe table_ and
        // blob_, which die with the fixture.
        CResourceReader::fillResourceMap();
    }

    // The instance's parameter "plugin.modMain." + name.
    CAudioParam* param(const char* name) {
        // "modes.attack" becomes "plugin.modMain.modes.attack"; the registries' "plugin=audio"
        // remap leads from there to the definition audio.modMain.modes.attack.
        const std::string full = "plugin.modMain." + std::string(name);
        return inst->collector->acquireParam(CString(full.c_str()));
    }
    double value(const char* name, int32_t g = 0, int32_t e = 0) {
        CAudioParam* p = param(name);
        // The lock is held while the element is read, so a change made on another thread under the
        // same lock cannot come halfway through.
        platform::ScopedLock guard(p->lock);
        return paramtest::valueOf(p->currentValues, g, e);
    }
    int32_t elementCount(const char* name, int32_t g) {
        return param(name)->currentValues.elementCount(g);
    }
    // Group g becomes these values (no undo step unless given).
    void set(const char* name, std::vector<double> values, int32_t g = 0,
             CAudioParamUndoRecorder* step = nullptr) {
        CAudioParam* p = param(name);
        // The vector moves into this local, which lives until setValues has returned, so the
        // change built from it has its values for the whole call.
        paramtest::Change change(g, 0, std::move(values), true);
        p->setValues(change.of(p), nullptr, CAudioParamApplyContext{step, nullptr, false, 0.0});
    }
    std::string text(const char* name) {
        return objtest::str(param(name)->getElementString(0, 0));
    }
    // Writes element 0 of group 0, the one text() reads back. The source is handed on as given and
    // is null unless a test wants to act as a particular sender.
    void setText(const char* name, const char* text, const void* source = nullptr) {
        param(name)->setElementString(0, 0, CString(text), source, nullptr, nullptr);
    }
    std::string sessionName(int32_t i) {
        return objtest::str(master->sessionBank->preset(i)->name);
    }
    // The history may not exist yet; that counts as 0 steps, so tests can ask at any point after
    // SetUp.
    int32_t historyCount() { return undo->history != nullptr ? undo->history->count() : 0; }

    // The body of a preset with these entries.
    static Bytes presetBody(const char* name, const std::vector<Entry>& entries) {
        CAudioPreset preset;
        fillPreset(preset, name, entries);
        return bodyOf(preset);
    }

    // shared and inst are the two things TearDown destroys. The three pointers after them refer to
    // objects linked under inst->root and must not be deleted separately.
    CObject* shared = nullptr;
    paramtest::Instance* inst = nullptr;
    CountingUndo* undo = nullptr;
    CAudioParamRegistry* master = nullptr;
    CAudioParamRegistry* modeRegistry = nullptr;

private:
    template <class T>
    T* make(CObject* parent, const char* name, Attrs attrs) {
        T* object = static_cast<T*>(T::create(paramtest::table()));
        // Linked before the attributes and init, so that paths in attribute values can be resolved
        // from the object's place in the tree.
        objtest::linkChild(parent, name, object);
        for (const auto& [key, text] : attrs) {
            CError::destroy(object->setAttribute(key, text, false));
        }
        EXPECT_EQ(objtest::takeMessage(object->init()), "<no error>") << name;
        return object;
    }
    // Applies the common attributes, then those in more, and runs init once after both lists. make
    // cannot be used for this, as it takes a single list and initialises right after it.
    void numericDef(CObject* parent, const char* name, const char* min, const char* max,
                    const char* def, Attrs more) {
        auto* object = static_cast<CAudioParamDef*>(CAudioParamDef::create(paramtest::table()));
        objtest::linkChild(parent, name, object);
        for (const auto& [key, text] : Attrs{{"element-size", "1"},
                                             {"converter", "shared::real"},
                                             {"min-values", min},
                                             {"max-values", max},
                                             {"def-values", def},
                                             {"is-storable", "true"}}) {
            CError::destroy(object->setAttribute(key, text, false));
        }
        for (const auto& [key, text] : more) {
            CError::destroy(object->setAttribute(key, text, false));
        }
        EXPECT_EQ(objtest::takeMessage(object->init()), "<no error>") << name;
    }
    // Needs inst, its collector and the undo object in place. Unlike make, it also runs initChilds
    // after init, and both must succeed.
    CAudioParamRegistry* makeRegistry(const char* name, Attrs attrs) {
        auto* registry =
            static_cast<CAudioParamRegistry*>(CAudioParamRegistry::create(paramtest::table()));
        objtest::linkChild(inst->root, name, registry);
        for (const auto& [key, text] : attrs) {
            CError::destroy(registry->setAttribute(key, text, false));
        }
        // Shared by both registries: the objects they work with, and the remap that lets
        // parameters under "plugin" use definitions kept under "audio".
        for (const auto& [key, text] : Attrs{{"param-collector", "^param-collector"},
                                             {"param-undo", "^interface-base"},
                                             {"def-name-remap", "plugin=audio"}}) {
            CError::destroy(registry->setAttribute(key, text, false));
        }
        EXPECT_EQ(objtest::takeMessage(registry->init()), "<no error>") << name;
        EXPECT_EQ(objtest::takeMessage(registry->initChilds()), "<no error>") << name;
        return registry;
    }
    // The factory bank as the embedded resource "test/FactoryROM.cbf" (an "abnk" chunk).
    void installFactoryBank() {
        CAudioPresetBank bank;
        for (int32_t i = 0; i < kFactoryCount; ++i) {
            CAudioPreset* preset = bank.addPreset();
            preset->name = CString(("k482:P" + std::to_string(i)).c_str());
            // Preset 2 holds freq 102, gain 20 and mode 2; preset 3 holds freq 103, gain 30 and
            // mode 0.
            putEntry(*preset, "freq", numericBlock({{100.0 + i}}));
            putEntry(*preset, "gain", numericBlock({{10.0 * i}}));
            putEntry(*preset, "mode", numericBlock({{double(i % 3)}}));
        }
        const Bytes body = bodyOf(bank);
        CByteBuffer bodyBuffer;
        bodyBuffer.assign(body.data(), static_cast<int32_t>(body.size()));
        const Bytes chunk = paramtest::saved([&](COutputStream& out) {
            return writeCompressedData(out, bodyBuffer, chunkId("abnk"));
        });
        blob_.clear();
        const auto n = static_cast<uint32_t>(chunk.size());
        // An embedded blob starts with its body length, lowest byte first: a chunk of 300 bytes is
        // preceded by 2C 01 00 00.
        for (int k = 0; k < 4; ++k) blob_.push_back(static_cast<uint8_t>(n >> (8 * k)));
        blob_.insert(blob_.end(), chunk.begin(), chunk.end());
        // The address is taken after the last insert, because growing the vector can move its
        // storage. The empty row that follows ends the table.
        table_[0] = CResourceEntry{blob_.data(), "test/FactoryROM.cbf"};
        table_[1] = CResourceEntry{nullptr, nullptr};
        CResourceReader::setResourceTable(table_);
        CResourceReader::fillResourceMap();
    }

    const CResourceEntry* oldTable_ = nullptr;
    // blob_ and table_ are members because the resource reader is given pointers to them, which
    // must hold until TearDown restores the old table.
    Bytes blob_;
    CResourceEntry table_[2] = {};
};

}  // namespace qel::regtest
