// Application data stores: folder resolution, item look-up order, cache, safe rewrite and notification.
#include "Sources/Core/CApplicationData.h"

#include "Platform/Platform.h"

#include "Sources/Core/CCompressedChunk.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CFileReader.h"
#include "Sources/Core/CFileWriter.h"
#include "Sources/Core/CMemoryReader.h"
#include "Sources/Core/CResourceReader.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/Core/CSystem.h"

namespace qel {

namespace {

constexpr uint32_t kTextType = chunkId("dstr");

CString joined(const CString& folder, const CString& name) {
    CString path(folder);
    append(path, name);
    return path;
}

}  // namespace

// Module global order (see CString.cpp): the maker-wide store, then the product store.
__attribute__((init_priority(110))) CGlobalData g_globalData;
__attribute__((init_priority(111))) CLocalData g_localData;

CGlobalData::CGlobalData()
    : CApplicationData("Tavrelo/Audio Plug-Ins/", "", "AppDataGlobal_") {}

CLocalData::CLocalData()
    : CApplicationData("Tavrelo/Audio Plug-Ins/Corvantis/", "Corvantis/", "AppDataLocal_") {}

CApplicationData::CApplicationData(const char* storeFolder, const char* moduleSubFolder,
                                   const char* resourcePrefix)
    : m_storeFolder(storeFolder),
      m_moduleSubFolder(moduleSubFolder),
      m_resourcePrefix(resourcePrefix) {}

CApplicationData::~CApplicationData() {
    // Leave the registry before the store's own members go, so that no observer calls linkKey
    // on a store being taken apart.
    retireSubject();
}

int64_t CApplicationData::linkKey(const void* parameter) {
    if (parameter == nullptr) return 0;
    platform::ScopedLock hold(m_storeLock);
    return keyOf(*static_cast<const CString*>(parameter));
}

int32_t CApplicationData::keyOf(const CString& name) {
    bool inserted = false;
    auto* node = m_keyIndex.findOrInsert(name, &inserted);
    if (inserted) node->value = ++m_keyCounter;
    return node->value;
}

bool CApplicationData::initFolders() {
    const std::string user = platform::userDataFolder();  // ends with "/"
    if (user.empty()) return false;
    m_userFolder = joined(wideFromUtf8(user), m_storeFolder);
    const std::string common = platform::commonDataFolder();
    if (!common.empty()) m_commonFolder = joined(wideFromUtf8(common), m_storeFolder);
    return true;
}

void CApplicationData::resolveFolders() {
    if (m_foldersResolved) return;
    m_foldersResolved = true;
    if (!initFolders()) {
        // No user folder: nothing can be written; reads use the other sources.
        m_creationAttempted = true;
        m_userFolderReady = false;
    }
}

void CApplicationData::readValue(const CString& name, CByteBuffer& out, uint32_t typeCode,
                                 bool reload) {
    platform::ScopedLock hold(m_storeLock);
    resolveFolders();
    const int32_t key = keyOf(name);
    auto* cached = m_cache.find(key);
    if (cached != nullptr && !reload) {
        if (cached->value.typeCode == typeCode) {
            out.assign(cached->value.bytes.getData(), cached->value.bytes.getLength());
        } else {
            out.clear();
        }
        return;
    }
    if (readSources(name, out, typeCode)) {
        auto* entry = m_cache.findOrInsert(key);
        entry->value.typeCode = typeCode;
        entry->value.bytes.assign(out.getData(), out.getLength());
        return;
    }
    // Nothing cached here, so a missing item is looked for again next time. A cached item of
    // another type stays hidden, as on a read without reload.
    if (cached != nullptr && cached->value.typeCode == typeCode) {
        out.assign(cached->value.bytes.getData(), cached->value.bytes.getLength());
    } else {
        out.clear();
    }
}

void CApplicationData::readInitialValue(const CString& name, CByteBuffer& out,
                                        uint32_t typeCode) {
    out.clear();
    CResourceReader resource;
    CError* err = resource.open(joined(m_resourcePrefix, name), CResourceReader::Lookup::EmbeddedOnly);
    if (err == nullptr) err = readCompressedData(resource, out, typeCode, kMaxAppDataLength);
    if (err != nullptr) {
        CError::destroy(err);
        out.clear();
    }
}

bool CApplicationData::readValueOrInitial(const CString& name, CByteBuffer& out, uint32_t typeCode,
                                          bool reload) {
    readValue(name, out, typeCode, reload);
    if (!out.isEmpty()) return false;
    readInitialValue(name, out, typeCode);
    return !out.isEmpty();
}

bool CApplicationData::readSources(const CString& name, CByteBuffer& out, uint32_t typeCode) {
    CFileReader file;
    auto openFile = [&](const CString& folder) {
        // An empty folder is unknown: never fall back to a path relative to the current
        // directory.
        if (folder.isEmpty()) return false;
        // Most folders hold no such item: asked first, the system says so without an error
        // record being made for the failed open.
        const CString path = joined(folder, name);
        if (!platform::fileExists(fileSystemPath(path))) return false;
        CError* err = file.open(path, 0);
        if (err == nullptr) return true;
        CError::destroy(err);
        return false;
    };
    const CString& moduleFolder = getModuleFolder();
    const bool fromFile = openFile(m_userFolder) || openFile(m_commonFolder) ||
                          (!moduleFolder.isEmpty() && openFile(joined(moduleFolder, m_moduleSubFolder)));

    CResourceReader resource;
    CInputStream* source = &file;
    if (!fromFile) {
        // Embedded initial contents only: a file of that name in the current directory is not
        // an item. An item without them is common (a setting never written): asked first, the
        // map says so without an error record being made.
        const CString resourceName = joined(m_resourcePrefix, name);
        if (!CResourceReader::isEmbedded(resourceName)) {
            out.clear();
            return false;
        }
        CError* err = resource.open(resourceName, CResourceReader::Lookup::EmbeddedOnly);
        if (err != nullptr) {
            CError::destroy(err);
            out.clear();
            return false;
        }
        source = &resource;
    }

    CError* err = readCompressedData(*source, out, typeCode, kMaxAppDataLength);
    const bool ok = err == nullptr;
    CError::destroy(err);
    if (file.isOpen()) {
        if (CError* closeErr = file.close()) {
            reportError(QEL_PASS(closeErr));
            CError::destroy(closeErr);
        }
    }
    if (!ok) out.clear();
    return ok;
}

bool CApplicationData::writeValue(const CString& name, const CByteBuffer& data,
                                  const void* sender, uint32_t typeCode) {
    CApplicationDataChange change;
    {
        platform::ScopedLock hold(m_storeLock);
        resolveFolders();
        if (!m_creationAttempted) {
            m_creationAttempted = true;
            m_userFolderReady = createDirectoryPath(m_userFolder) != 0;
        }
        if (!m_userFolderReady) {
            CError* err = QEL_ERROR(
                "@qelstr_CApplicationData_writeValue_NoFolder Item '%1' not written: the folder "
                "'%2' is not available.",
                name, m_userFolder);
            reportError(err);
            CError::destroy(err);
            return false;
        }
        const int32_t key = keyOf(name);
        // The cache takes the new value even when the file cannot be written.
        auto* entry = m_cache.findOrInsert(key);
        entry->value.typeCode = typeCode;
        entry->value.bytes.assign(data.getData(), data.getLength());
        if (!writeFile(name, data, typeCode)) return false;
        change.origin = sender;
        change.key = key;
    }
    notifyBridges(&change);
    return true;
}

bool CApplicationData::writeFile(const CString& name, const CByteBuffer& data,
                                 uint32_t typeCode) {
    const CString finalPath = joined(m_userFolder, name);
    const CString tempPath = joined(m_userFolder, tempFileName(name));
    CError* err = writeCompressedFile(finalPath, tempPath, data, typeCode);
    if (err == nullptr) return true;
    // The item's old file is untouched.
    err = QEL_PASS_MESSAGE(err, "@qelstr_CApplicationData_writeValue_Failed Item '%1' not written.",
                           name);
    reportError(err);
    CError::destroy(err);
    return false;
}

CString CApplicationData::readString(const CString& name, const CString& def) {
    CByteBuffer bytes;
    readValue(name, bytes, kTextType, false);
    if (bytes.isEmpty()) return CString(def);
    CMemoryReader reader(bytes.getData(), bytes.getLength());
    CString text;
    if (CError* err = reader.readString(text)) {
        err = QEL_PASS(err);
        reportError(err);
        CError::destroy(err);
        return CString();
    }
    return text;
}

CString CApplicationData::tempFileName(const CString& name) {
    // The thread id keeps concurrent writers (other processes included) off one another's file.
    CString temp(name);
    append(temp, ".");
    append(temp, fromInt(static_cast<int32_t>(platform::currentThreadId()), 0, 10));
    append(temp, ".tmp");
    return temp;
}

void CApplicationData::resetForTesting() {
    platform::ScopedLock hold(m_storeLock);
    m_foldersResolved = false;
    m_creationAttempted = false;
    m_userFolderReady = false;
    m_userFolder = CString();
    m_commonFolder = CString();
    m_cache.clear();
}

}  // namespace qel
