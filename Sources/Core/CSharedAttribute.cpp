// The "core:shared-attribute" tree object: init, load, write, the store bridge and the session table.
#include "Sources/Core/CSharedAttribute.h"

#include "Platform/Platform.h"
#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CCompressedChunk.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CMemoryWriteBuffer.h"
#include "Sources/Core/CFramework.h"
#include "Sources/Core/CRBTree.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace qel {

namespace {

constexpr uint32_t kTextType = chunkId("dstr");

// Values that a store could not keep, by store and item key, for the life of the process.
// Readers and writers on any thread; the lock is a leaf (nothing else is taken under it).
class SessionValues {
public:
    bool find(const CApplicationData* store, int64_t key, CString& out) {
        platform::ScopedLock hold(m_lock);
        auto* items = m_items.find(store);
        if (items == nullptr) return false;
        auto* item = items->value.find(key);
        if (item == nullptr) return false;
        out = item->value;
        return true;
    }
    void set(const CApplicationData* store, int64_t key, const CString& text) {
        platform::ScopedLock hold(m_lock);
        m_items.findOrInsert(store)->value.findOrInsert(key)->value = text;
    }
    void forget(const CApplicationData* store, int64_t key) {
        platform::ScopedLock hold(m_lock);
        auto* items = m_items.find(store);
        if (items == nullptr) return;
        if (auto* item = items->value.find(key)) items->value.erase(item);
        if (items->value.isEmpty()) m_items.erase(items);
    }

private:
    platform::RecursiveMutex m_lock;
    CRBTree<const CApplicationData*, CRBTree<int64_t, CString>> m_items;
};

SessionValues& sessionValues() {
    static SessionValues values;
    return values;
}

// The write in progress on this thread (setValue), and whether the store announced it. The
// store notifies synchronously on the writing thread, so a write that the store kept has been
// seen by every bridge on the item, this writer's own included, before writeValue returns.
thread_local const void* t_writer = nullptr;
thread_local bool t_writeSeen = false;
// The record of a session-value announcement in progress on this thread (not a store write).
thread_local const CBridgeNotification* t_sessionRecord = nullptr;

const CString& updateEvent() {
    static const CString name("update");
    return name;
}

// The text as 8-bit characters; false when it holds a character above 127.
bool asciiText(const CString& text, std::string& out) {
    out.clear();
    for (int32_t i = 0; i < text.length(); ++i) {
        const uint16_t c = text.charAt(i);
        if (c > 127) return false;
        out += static_cast<char>(c);
    }
    return true;
}

// A whole locale-free number text.
bool parseNumber(std::string_view text, double& out) {
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}

bool isValidText(std::string_view rule, std::string_view text) {
    if (const size_t dots = rule.find(".."); dots != std::string_view::npos && rule.find('|') == std::string_view::npos &&
                                             rule.find("::") == std::string_view::npos) {
        double low = 0.0, high = 0.0, value = 0.0;
        return parseNumber(rule.substr(0, dots), low) && parseNumber(rule.substr(dots + 2), high) &&
               parseNumber(text, value) && value >= low && value <= high;
    }
    constexpr std::string_view kShared = "shared::";
    if (rule.substr(0, kShared.size()) == kShared && !rule.empty() && rule.back() == '*') {
        if (text.empty() || text.find('.') != std::string_view::npos) return false;
        CObject* root = sharedRoot();
        std::string path(rule.substr(kShared.size(), rule.size() - kShared.size() - 1));
        path += text;
        return root != nullptr && root->findObject(CString(path.c_str())) != nullptr;
    }
    while (true) {
        const size_t bar = rule.find('|');
        if (rule.substr(0, bar) == text) return true;
        if (bar == std::string_view::npos) return false;
        rule.remove_prefix(bar + 1);
    }
}

}  // namespace

// ---- Bridge ----------------------------------------------------------------------------------

void CSharedAttributeBridge::onNotify(const CBridgeNotification* record) {
    CSharedAttribute* owner = m_owner;
    if (owner == nullptr) return;
    if (record != t_sessionRecord || record == nullptr) {
        // A write the store kept: it supersedes a session value of the item.
        if (record != nullptr && t_writer != nullptr && record->origin == t_writer)
            t_writeSeen = true;
        if (owner->dataStore != nullptr)
            sessionValues().forget(owner->dataStore, record ? record->key : 0);
    }
    CAttributeMap parameters;
    owner->postBridgedEvent(owner->fullName, updateEvent(), &parameters);
}

// ---- Construction ------------------------------------------------------------------------------

CSharedAttribute::CSharedAttribute() {
    dataBridge.setOwner(this);
    // A tree's "false" only overrides an attribute the object already has: "def-value" exists
    // from the start, so that a default of "false" is kept (and stored by a reset) as its text.
    attributes.getOrInsertCStr("def-value").setText(CString());
}

// Members go in reverse order: defValue, dataName, attributeName, then dataBridge (detached by
// the CBridge destructor when release did not run), then the CObject part.
CSharedAttribute::~CSharedAttribute() = default;

CObject* CSharedAttribute::create(CClassTable* table) {
    return createObject<CSharedAttribute>(table);
}

void CSharedAttribute::buildClassTable(CClassTable* table) {
    CObject::buildClassTable(table);
    table->setEvent("update", &CSharedAttribute::onUpdate);
}

// ---- Life cycle ---------------------------------------------------------------------------------

CError* CSharedAttribute::init() {
    if (CError* err = CObject::init()) return QEL_PASS_NAMED(err, fullName);
    dataStore = getAttrBool("is-global") ? static_cast<CApplicationData*>(&g_globalData)
                                         : static_cast<CApplicationData*>(&g_localData);
    attributeName = getAttrString("attribute");
    if (attributeName.isEmpty()) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CSharedAttribute_init_NoAttribute No attached attribute "
                               "name specified.");
    }
    dataName = getAttrString("data-name");
    if (dataName.isEmpty()) dataName = getAttrString("name");
    defValue = getAttrString("def-value");
    validValues = getAttrString("valid-values");
    dataBridge.setTarget(dataStore, &dataName);
    if (CError* err = loadValue()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

void CSharedAttribute::release() {
    dataBridge.setTarget(nullptr, nullptr);
    CObject::release();
}

CError* CSharedAttribute::loadValue() {
    if (dataStore == nullptr || attributeName.isEmpty()) return nullptr;
    CString value;
    if (!sessionValues().find(dataStore, dataStore->linkKey(&dataName), value))
        value = dataStore->readString(dataName, defValue);
    if (!isValidValue(value)) {
        // A damaged, hand-edited or foreign item costs its user this setting only.
        std::string name, text, rule, fallback;
        asciiText(dataName, name);
        if (!asciiText(value, text)) text = "(non-ASCII text)";
        asciiText(validValues, rule);
        asciiText(defValue, fallback);
        debugLogNamed(fullName, "Stored item '%s' holds '%s', which is not one of '%s'; '%s' is used instead.",
                      name.c_str(), text.c_str(), rule.c_str(), fallback.c_str());
        value = defValue;
    }
    if (CError* err = setAttribute(attributeName, value, true)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

bool CSharedAttribute::isValidValue(const CString& text) const {
    if (validValues.isEmpty()) return true;
    std::string rule, value;
    return asciiText(validValues, rule) && asciiText(text, value) && isValidText(rule, value);
}

CError* CSharedAttribute::setValue(const CString& text) {
    if (dataStore == nullptr) {
        debugLogNamed(fullName, "Shared attribute value not stored: the object is not initialised.");
        return nullptr;
    }
    CByteBuffer bytes;
    {
        CMemoryWriteBuffer buffer;
        if (CError* err = buffer.writeString(text)) {
            err = QEL_PASS_NAMED(err, fullName);
            reportError(err);
            CError::destroy(err);
        }
        buffer.getData(bytes, false);
    }

    // Only an attached bridge hears the store's announcement of this write.
    const bool canTell = dataBridge.getTarget() == dataStore;
    const void* outerWriter = t_writer;
    const bool outerSeen = t_writeSeen;
    t_writer = this;
    t_writeSeen = false;
    dataStore->writeValue(dataName, bytes, this, kTextType);
    const bool kept = t_writeSeen;
    t_writer = outerWriter;
    t_writeSeen = outerSeen;

    if (canTell && !kept) {
        CString name(dataName);
        if (name.isWide()) name.narrow();
        debugLogNamed(fullName,
                      "Shared attribute item '%s' could not be stored; the value holds for this "
                      "session only.",
                      name.narrowData());
        keepForSession(text);
    }
    return nullptr;
}

void CSharedAttribute::keepForSession(const CString& text) {
    CApplicationDataChange record;
    record.origin = this;
    record.key = dataStore->linkKey(&dataName);
    sessionValues().set(dataStore, record.key, text);
    const CBridgeNotification* outer = t_sessionRecord;
    t_sessionRecord = &record;
    dataStore->notifyBridges(&record);
    t_sessionRecord = outer;
}

}  // namespace qel
