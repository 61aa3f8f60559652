// Embedded resources: the process-wide name -> blob map and the reader over one resource.
#include "Sources/Core/CResourceReader.h"

#include "Sources/Core/CError.h"
#include "Sources/Core/CFileReader.h"
#include "Sources/Core/CMemoryReader.h"
#include "Sources/Core/CRBTree.h"
#include "Sources/Core/CString.h"

namespace qel {

namespace {

// A blob: its length (4 bytes, little-endian), then the body. Only the pointer is kept: the
// length is read when the resource is looked up, so that filling the map at start-up leaves
// the pages of the blobs untouched until a resource is used.
using CResourceMap = CRBTree<CString, const uint8_t*>;

// The installed table; constant-initialised, so a static initialiser may install one.
const CResourceEntry* g_table = nullptr;

// Built on first use; emptied by freeResourceMap() at module unload.
CResourceMap& resourceMap() {
    static CResourceMap map;
    return map;
}

}  // namespace

CResourceReader::~CResourceReader() = default;

std::vector<CResourceEntry> joinResourceTables(std::initializer_list<const CResourceEntry*> tables) {
    std::vector<CResourceEntry> rows;
    for (const CResourceEntry* table : tables) {
        for (const CResourceEntry* row = table; row != nullptr && row->blob != nullptr; ++row) {
            rows.push_back(*row);
        }
    }
    rows.push_back({nullptr, nullptr});
    return rows;
}

void CResourceReader::setResourceTable(const CResourceEntry* table) {
    g_table = table;
}

const CResourceEntry* CResourceReader::getResourceTable() {
    return g_table;
}

void CResourceReader::fillResourceMap() {
    CResourceMap& map = resourceMap();
    map.clear();
    if (g_table == nullptr) {
        return;
    }
    for (const CResourceEntry* row = g_table; row->blob != nullptr; ++row) {
        map.findOrInsert(row->name != nullptr ? row->name : "")->value = row->blob;
    }
}

void CResourceReader::freeResourceMap() {
    resourceMap().clear();
}

bool CResourceReader::findEmbedded(const CString& name, const uint8_t*& body, uint32_t& length) {
    const CResourceMap::Node* node = resourceMap().find(name);
    if (node == nullptr) {
        return false;
    }
    const uint8_t* b = node->value;
    length = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
             static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
    body = b + 4;
    return true;
}

bool CResourceReader::isEmbedded(const CString& name) { return resourceMap().find(name) != nullptr; }

CError* CResourceReader::open(const CString& name, Lookup lookup) {
    inner_.reset();
    embedded_ = false;
    const uint8_t* body = nullptr;
    uint32_t length = 0;
    if (findEmbedded(name, body, length)) {
        // Bodies come from our own generator, which refuses anything of 2 GiB or more.
        const int32_t size = length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length);
        inner_ = std::make_unique<CMemoryReader>(body, size);
        embedded_ = true;
        return nullptr;
    }
    if (lookup == Lookup::EmbeddedOnly) {
        return QEL_ERROR("@qelstr_CResourceReader_open_NotEmbedded Resource '%1' is not embedded.",
                         name);
    }
    auto file = std::make_unique<CFileReader>();
    CError* e = file->open(name, 0);
    inner_ = std::move(file);
    return e != nullptr ? QEL_PASS(e) : nullptr;
}

CError* CResourceReader::notOpen() const {
    return QEL_ERROR("@qelstr_CResourceReader_NotOpen Resource reader used before a resource was "
                     "opened.");
}

const uint8_t* CResourceReader::getData() {
    return inner_ != nullptr ? inner_->getData() : nullptr;
}

CError* CResourceReader::consume(int32_t count) {
    if (inner_ == nullptr) {
        return notOpen();
    }
    CError* e = inner_->consume(count);
    return e != nullptr ? QEL_PASS(e) : nullptr;
}

CError* CResourceReader::read(void* destination, int32_t count) {
    if (inner_ == nullptr) {
        return notOpen();
    }
    CError* e = inner_->read(destination, count);
    return e != nullptr ? QEL_PASS(e) : nullptr;
}

CError* CResourceReader::readStreamed(void* destination, int32_t& count) {
    if (inner_ == nullptr) {
        return notOpen();
    }
    CError* e = inner_->readStreamed(destination, count);
    return e != nullptr ? QEL_PASS(e) : nullptr;
}

CError* CResourceReader::getPosition(uint64_t& position) {
    if (inner_ == nullptr) {
        return notOpen();
    }
    CError* e = inner_->getPosition(position);
    return e != nullptr ? QEL_PASS(e) : nullptr;
}

CError* CResourceReader::setPosition(uint64_t position) {
    if (inner_ == nullptr) {
        return notOpen();
    }
    CError* e = inner_->setPosition(position);
    return e != nullptr ? QEL_PASS(e) : nullptr;
}

CError* CResourceReader::getSize(uint64_t& size) {
    if (inner_ == nullptr) {
        return notOpen();
    }
    CError* e = inner_->getSize(size);
    return e != nullptr ? QEL_PASS(e) : nullptr;
}

}  // namespace qel
