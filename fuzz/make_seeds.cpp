// Writes the seed inputs of the fuzz targets with the project's own writers, and the
// reproducers of faults found earlier as regression seeds: make_seeds <folder> makes
// <folder>/<target>/<seed> for every target.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Sources/Audio/Params/CAudioParamChange.h"
#include "Sources/Audio/Params/CAudioParamInfo.h"
#include "Sources/Audio/Params/CAudioPreset.h"
#include "Sources/Audio/Params/CAudioPresetBank.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CCompressedChunk.h"
#include "Sources/Core/CMemoryWriteBuffer.h"
#include "Sources/Core/CResourceReader.h"
#include "fuzz/RegistryInstance.h"
#include "kPresetResources.h"
#include "kSkinResources.h"

using namespace qel;

namespace {

using Bytes = std::vector<uint8_t>;

std::filesystem::path g_root;

void put(const char* target, const std::string& name, uint8_t mode, const Bytes& body,
         bool withMode = true) {
    std::filesystem::create_directories(g_root / target);
    std::ofstream out(g_root / target / name, std::ios::binary | std::ios::trunc);
    if (withMode) out.put(static_cast<char>(mode));
    out.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
}

Bytes bytesOf(CMemoryWriteBuffer& w) {
    CByteBuffer b;
    w.getData(b, true);
    return Bytes(b.getData(), b.getData() + b.getLength());
}

Bytes chunk(const Bytes& payload, const char (&id)[5]) {
    CByteBuffer data;
    data.assign(payload.data(), static_cast<int32_t>(payload.size()));
    CMemoryWriteBuffer w;
    CError::destroy(writeCompressedData(w, data, chunkId(id)));
    return bytesOf(w);
}

Bytes le32s(std::initializer_list<uint32_t> values) {
    Bytes out;
    for (uint32_t v : values) {
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
    }
    return out;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A preset named name with one value block per (key, block).
Bytes presetBody(const char* name, int32_t entries) {
    CAudioPreset preset;
    preset.name = CString(name);
    for (int32_t i = 0; i < entries; ++i) {
        const std::string key = "param-" + std::to_string(i);
        const Bytes block(static_cast<size_t>(i * 9), static_cast<uint8_t>(i));
        preset.findOrInsertEntry(CString(key.c_str())).assign(block.data(), static_cast<int32_t>(block.size()));
    }
    CMemoryWriteBuffer w;
    CError::destroy(preset.write(w));
    return bytesOf(w);
}

// A stored preset list: bank count, then one bank of the given preset names.
Bytes presetList(std::initializer_list<const char*> names, int32_t claimed = -1) {
    CAudioPresetBank bank;
    for (const char* name : names) bank.addPreset()->name = CString(name);
    CMemoryWriteBuffer w;
    CError::destroy(w.writeInt32(1));
    CError::destroy(bank.write(w));
    Bytes out = bytesOf(w);
    if (claimed >= 0) std::memcpy(out.data() + 8, &claimed, 4);  // the bank's preset count
    return out;
}

void chunkSeeds() {
    const Bytes payload = text("gain 1 freq 2 band 3 drive 4 mix 5 q 6 gain 7 freq 8");
    put("fuzz_chunk", "aprs", 0, chunk(payload, "aprs"));
    put("fuzz_chunk", "alst-item", 1, chunk(payload, "alst"));
    put("fuzz_chunk", "empty", 0, chunk({}, "dstr"));
    const Bytes whole = chunk(payload, "aprs");
    put("fuzz_chunk", "zip-stream", 2, Bytes(whole.begin() + 12, whole.end()));
    // Reproducer: a 20-byte chunk whose head promises 256 MiB (an empty zlib stream follows).
    const Bytes head = le32s({256u << 20});
    put("fuzz_chunk", "repro-head-256mib", 0,
        le32s({chunkId("aprs")}) + head +
            le32s({static_cast<uint32_t>(adler32(1, head.data(), 4))}) +
            Bytes{0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
    // Reproducer: a zlib stream holding more than its head promises.
    Bytes longer = chunk(payload, "aprs");
    const Bytes shortHead = chunk(Bytes(payload.begin(), payload.begin() + 10), "aprs");
    std::copy(shortHead.begin(), shortHead.begin() + 12, longer.begin());
    put("fuzz_chunk", "repro-stream-longer", 0, longer);
}

void memorySeeds() {
    CMemoryWriteBuffer w;
    CError::destroy(w.writeInt32(7));
    CError::destroy(w.writeDouble(0.5));
    CError::destroy(w.writeString(CString("name")));
    const Bytes ops = {4, 0, 1, 2, 7};
    put("fuzz_memory_reader", "typed", 0, ops + bytesOf(w), false);
}

void appDataSeeds() {
    put("fuzz_appdata", "compander-presets", 0, presetList({"QLCP:Off", "QLCP:Comp Soft;Soft"}));
    // Reproducer: a stored list whose bank claims two presets and holds one.
    put("fuzz_appdata", "repro-list-miscounted", 0x80, chunk(presetList({"QLCP:Off"}, 2), "alst"));
    // Reproducer (its shape, smaller): a bank claiming 33,554,430 presets of zeros.
    put("fuzz_appdata", "repro-list-huge-count", 0x80,
        chunk(presetList({}, 33554430) + Bytes(1 << 20, 0), "alst"));
    CMemoryWriteBuffer cc;
    CError::destroy(cc.writeInt32(2));
    CError::destroy(cc.writeInt32(7));
    CError::destroy(cc.writeString(CString("plugin.modMain.gain")));
    CError::destroy(cc.writeInt32(200));
    CError::destroy(cc.writeString(CString("plugin.none")));
    put("fuzz_appdata", "ccmap", 1, bytesOf(cc));
    // Reproducer (its shape, smaller): "ccmap" claiming 400,000 names.
    CMemoryWriteBuffer many;
    CError::destroy(many.writeInt32(400000));
    for (int i = 0; i < 1000; ++i) {
        CError::destroy(many.writeInt32(i % 128));
        CError::destroy(many.writeString(CString(("plugin.p" + std::to_string(i)).c_str())));
    }
    put("fuzz_appdata", "repro-ccmap-many", 1, bytesOf(many));
    CMemoryWriteBuffer scale;
    CError::destroy(scale.writeString(CString("1,25")));
    put("fuzz_appdata", "ui-scale", 2, bytesOf(scale));
    put("fuzz_appdata", "default-preset", 3, presetBody("k482:Default", 3));
}

// The product's own preset content as shipped (each resource body is the whole chunk): the
// initial stored lists as stored items, the factory bank as a bank chunk.
void contentSeeds() {
    for (const CResourceEntry* r = kPresetResources; r->blob != nullptr; ++r) {
        const uint32_t length = static_cast<uint32_t>(r->blob[0]) | r->blob[1] << 8 |
                                r->blob[2] << 16 | static_cast<uint32_t>(r->blob[3]) << 24;
        const Bytes body(r->blob + 4, r->blob + 4 + length);
        const std::string name = r->name;
        if (name.rfind("AppData", 0) == 0) {
            put("fuzz_appdata", "content-" + name, 0x80, body);
        } else {
            put("fuzz_preset", "content-" + name, 4, body);
        }
    }
}

// The skin's image sets and fonts as embedded (each resource body is the whole data set), read
// in place and through the copying stream; and the reproducer of a layer placed near 2^31.
void skinSeeds() {
    for (const CResourceEntry* r = kSkinResources; r->blob != nullptr; ++r) {
        const std::string name = r->name;
        const bool font = name.size() > 4 && name.compare(name.size() - 4, 4, ".fnt") == 0;
        const bool imageSet = name.size() > 3 && name.compare(name.size() - 3, 3, ".is") == 0;
        if (!font && !imageSet) continue;
        const uint32_t length = static_cast<uint32_t>(r->blob[0]) | r->blob[1] << 8 |
                                r->blob[2] << 16 | static_cast<uint32_t>(r->blob[3]) << 24;
        const Bytes body(r->blob + 4, r->blob + 4 + length);
        const std::string file = name.substr(name.find_last_of('/') + 1);
        put("fuzz_skin", file, font ? 1 : 0, body);
        put("fuzz_skin", file + "-copied", font ? 3 : 2, body);
    }
    // Version 1, no ranges, one image (id 0) of one mask layer: one variant at scale 1.0, 2 x 1
    // pixels at (0x7FFFFFF0, 0), a block of one blended run.
    const Bytes scale = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    const Bytes layer = le32s({0, 1, 1}) + scale + le32s({2, 1, 0, 0, 0x7FFFFFF0u, 0, 2, 1, 9}) +
                        Bytes{1, 0, 6, 0, 0, 0, 0x11, 200, 100};
    put("fuzz_skin", "repro-layer-offset-near-2^31", 0, le32s({1, 0, 1, 0, 1}) + layer);
}

void presetSeeds(CObject* root) {
    auto* master = fuzz::findIn<CAudioParamRegistry>(root, "plugin.param-registry");
    // acquirePreset and acquireBank give the bodies; modes 3 and 4 take them as chunks.
    CMemoryWriteBuffer p;
    CError::destroy(master->acquirePreset(false, 0, -1, p));
    const Bytes presetBodyBytes = bytesOf(p);
    put("fuzz_preset", "preset-body", 0, presetBodyBytes);
    put("fuzz_preset", "preset-chunk", 3, chunk(presetBodyBytes, "aprs"));
    CMemoryWriteBuffer b;
    CError::destroy(master->acquireBank(false, b));
    const Bytes bankBodyBytes = bytesOf(b);
    put("fuzz_preset", "bank-body", 1, bankBodyBytes);
    put("fuzz_preset", "bank-chunk", 4, chunk(bankBodyBytes, "abnk"));
    put("fuzz_preset", "bodies", 5, presetBody("k482:Other", 4));
    // Reproducer (its shape, smaller): a bank claiming 33,554,430 presets.
    CMemoryWriteBuffer huge;
    CError::destroy(huge.writeString(CString("Bank")));
    CError::destroy(huge.writeInt32(33554430));
    put("fuzz_preset", "repro-bank-huge-count", 1, bytesOf(huge) + Bytes(1 << 16, 0));
}

void paramSeeds(CObject* root) {
    auto* collector = fuzz::findIn<CAudioParamCollector>(root, "plugin.param-collector");
    for (const char* name : {"plugin.modMain.gain", "plugin.modMain.instance-name"}) {
        CAudioParam* param = collector->acquireParam(CString(name));
        CMemoryWriteBuffer info;
        CError::destroy(param->info.save(info));
        put("fuzz_param_data", std::string("info-") + (param->info.format.isNumeric() ? "numeric" : "string"), 1,
            bytesOf(info));
        CMemoryWriteBuffer storage;
        CError::destroy(param->currentValues.save(storage, -1));
        put("fuzz_param_data", std::string("storage-") + (param->info.format.isNumeric() ? "numeric" : "string"),
            param->info.format.isNumeric() ? 2 : 2 + (2 << 2), bytesOf(storage));
        CAudioParamChange change;
        change.group = 0;
        change.count = param->currentValues.elementCount(0);
        change.format = param->info.format;
        change.values = param->currentValues.groupValues(0);
        change.items = &param->currentValues.items();
        CMemoryWriteBuffer record;
        CError::destroy(change.save(record));
        put("fuzz_param_data", std::string("change-") + (param->info.format.isNumeric() ? "numeric" : "string"), 0,
            bytesOf(record));
    }
    // Reproducers: group INT32_MAX (36 bytes), a first element of 0x7FFFFFFE, and a whole-set
    // text change of element size 2 with 17 keys.
    put("fuzz_param_data", "repro-change-group-max", 0,
        le32s({0x7FFFFFFFu, 0, 0, 0, 1, 0, 0, 0, 1}));
    put("fuzz_param_data", "repro-change-first-far", 0, le32s({0, 0x7FFFFFFEu, 0, 0, 1, 0, 0, 0, 1}));
    CAudioParamData items;
    std::vector<double> keys;
    for (int k = 0; k < 17; ++k) keys.push_back(items.addString(CString("w")));
    CAudioParamChange wide;
    wide.group = CAudioParamChange::kWholeSet;
    wide.count = 17;
    wide.truncate = true;
    wide.format.esize = 2;
    wide.format.dtype = kParamDataString;
    wide.values = keys.data();
    wide.items = &items;
    CMemoryWriteBuffer wideRecord;
    CError::destroy(wide.save(wideRecord));
    const Bytes text17 = bytesOf(wideRecord);
    put("fuzz_param_data", "repro-change-text-esize2", 0, text17);
}

void textSeeds() {
    std::string many;
    for (int i = 0; i < 257; ++i) many += "{color}";
    const std::string texts[] = {"{color}", "{loop}", "{*/^ color}", "{missing?dflt}", "0x1F", "-12",
                                 "true", "1:1", "20.5 dB", "{/{color} t}", many};
    int i = 0;
    for (const std::string& t : texts) put("fuzz_text", "text" + std::to_string(i++), 0, text(t), false);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds <folder>\n");
        return 2;
    }
    g_root = argv[1];
    chunkSeeds();
    memorySeeds();
    appDataSeeds();
    contentSeeds();
    textSeeds();
    skinSeeds();
    CObject* root = fuzz::registryInstance();
    presetSeeds(root);
    paramSeeds(root);
    return 0;
}
