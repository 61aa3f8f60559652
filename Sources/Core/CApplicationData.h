// Application data stores: small named, typed items cached in memory, one file each, published to bridges.
#pragma once

#include <cstdint>

#include "Platform/Platform.h"
#include "Sources/Core/CBridgeBase.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CRBTree.h"
#include "Sources/Core/CString.h"

namespace qel {

// The notification record of a store write: origin is the writer passed to writeValue (an
// observer compares it with its owner to skip its own writes), key the item's link key.
struct CApplicationDataChange : CBridgeNotification {};

// A store of items: a name (exact, case-sensitive; also the file name), a type code (the
// four-letter id of the item's compressed chunk, chunkId("dstr") for a text) and bytes.
//
// Every name gets a key on first use by linkKey, readValue or writeValue, counting from 1;
// keys are never reused. Bridges bound with setTarget(store, &name) attach under that key and
// are notified after each successful write of the item.
//
// Folders (resolved on first readValue/writeValue, from the environment at that moment):
//   user    $XDG_DATA_HOME (or ~/.local/share) + store folder   the only place written
//   common  first entry of $XDG_DATA_DIRS (or /usr/local/share) + store folder
//   module  the module folder (initModulePath) + module sub-folder
// The store folder is "Tavrelo/Audio Plug-Ins/" (global) or "Tavrelo/Audio Plug-Ins/Corvantis/"
// (local). A read that misses the cache takes the first of user, common, module file and the
// embedded resource prefix + name (never a file in the current directory) that opens.
//
// Item file: exactly one compressed chunk (see CCompressedChunk.h) whose id is the type code,
// holding at most kMaxAppDataLength bytes (items are small; only host chunks come larger).
// A write goes to a temporary file in the user folder that is then renamed over the item's
// file, so a failed write leaves the old file as it was. The user folder is created by the
// first write; when that fails, writes are refused (and logged) for the life of the process
// while reads go on from the cache and the other sources.
//
// Failures are not returned: a missing or damaged item reads as empty (readString: the
// default). Write failures and refusals go to the debug log.
//
// Thread rules: any thread. One store lock serialises linkKey, readValue and writeValue,
// file access included; notification runs after it is released, on the writing thread, under
// the subject lock (an observer may read the store from its onNotify). The two stores are
// independent. Not for the audio thread (file I/O, waits).
// Largest payload of an item (16 MiB): a longer length field fails the read like a damaged item.
constexpr uint32_t kMaxAppDataLength = 16u << 20;

class CApplicationData : public CBridgeBase {
public:
    // storeFolder ends with "/"; moduleSubFolder is empty or ends with "/".
    CApplicationData(const char* storeFolder, const char* moduleSubFolder,
                     const char* resourcePrefix);
    ~CApplicationData() override;

    // parameter: a const CString* item name (null gives key 0, entering nothing). Never
    // touches folders or files.
    int64_t linkKey(const void* parameter) override;

    // out becomes the item's bytes, or empty when no source provides them. Without reload a
    // cached item answers at once: its bytes when its type code is typeCode, else empty. With
    // reload, or when not cached, the first source that opens is read as one chunk with id
    // typeCode and, on success, cached; on failure a reload of a cached item of that type code
    // gives the cached bytes, anything else empty.
    void readValue(const CString& name, CByteBuffer& out, uint32_t typeCode, bool reload);

    // out becomes the embedded initial contents of the item (resource prefix + name, read as one
    // chunk with id typeCode), or empty when the module carries none or they do not read. Leaves
    // the cache and the files alone: the fallback of a reader whose stored item is damaged.
    void readInitialValue(const CString& name, CByteBuffer& out, uint32_t typeCode);

    // readValue, and when that gives no bytes, readInitialValue: an item file that does not
    // read as typeCode (another type, a damaged chunk) then gives the embedded initial
    // contents, as an absent item does. True when the initial contents stood in for an item
    // that does not read (the caller logs it); the cache is left as readValue leaves it.
    bool readValueOrInitial(const CString& name, CByteBuffer& out, uint32_t typeCode, bool reload);

    // Caches a copy of data under typeCode (also when the file then cannot be written) and
    // rewrites the item's file; when the file was written, notifies the bridges of the item's
    // key with {sender, key} after releasing the store lock. Refused (nothing cached, written
    // or notified) when the user folder cannot be found or created. True when the file was
    // written; a failure is in the debug log with its reason.
    bool writeValue(const CString& name, const CByteBuffer& data, const void* sender,
                    uint32_t typeCode);

    // The text of a "dstr" item (one stream string), or def when the item has no bytes. A text
    // that does not parse goes to the debug log and gives the empty text.
    CString readString(const CString& name, const CString& def);

    // The name of the temporary file a write of name uses on the calling thread, in the same
    // folder as the item's file (tests use it to force a write failure).
    static CString tempFileName(const CString& name);

    // Tests: forgets the resolved folders, the creation attempt and the cache, so that the next
    // read or write resolves the folders from the environment again. Keys stay.
    void resetForTesting();

private:
    struct CachedItem {
        uint32_t typeCode = 0;
        CByteBuffer bytes;
    };

    // Under m_storeLock.
    bool initFolders();
    void resolveFolders();
    int32_t keyOf(const CString& name);
    // Opens the first source of name, reads it as one chunk; true when out was filled.
    bool readSources(const CString& name, CByteBuffer& out, uint32_t typeCode);
    // Writes the item's file through a temporary file; errors are reported to the debug log.
    bool writeFile(const CString& name, const CByteBuffer& data, uint32_t typeCode);

    CString m_storeFolder;
    CString m_moduleSubFolder;
    CString m_userFolder;
    CString m_commonFolder;
    CString m_resourcePrefix;
    bool m_foldersResolved = false;
    bool m_creationAttempted = false;
    bool m_userFolderReady = false;
    platform::RecursiveMutex m_storeLock;
    int32_t m_keyCounter = 0;
    CRBTree<CString, int32_t> m_keyIndex;       // name -> key
    CRBTree<int32_t, CachedItem> m_cache;       // key -> type code and bytes
};

// The maker-wide store: folder "Tavrelo/Audio Plug-Ins/", resource prefix "AppDataGlobal_".
class CGlobalData : public CApplicationData {
public:
    CGlobalData();
};

// The product store: folder "Tavrelo/Audio Plug-Ins/Corvantis/", module sub-folder
// "Corvantis/", resource prefix "AppDataLocal_".
class CLocalData : public CApplicationData {
public:
    CLocalData();
};

// The two process-wide stores, built at module load after the bridge registry and destroyed
// before it. Other instances exist only in tests.
extern CGlobalData g_globalData;
extern CLocalData g_localData;

}  // namespace qel
