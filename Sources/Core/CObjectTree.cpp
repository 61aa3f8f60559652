// CObject's tree building: the binary tree loader, child creation with sibling numbering and
// the lookup and instantiation of run-time templates.
#include <cstdint>

#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CFramework.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CObjectFactory.h"
#include "Sources/Core/CResourceReader.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/Core/CStringPool.h"
#include "Sources/Core/CTemplateRecord.h"

namespace qel {

namespace {

// Deepest nesting of nodes read on one thread (tree nodes plus template instantiations
// started while reading). Valid trees stay far below it; a damaged or hostile tree read from
// a file would otherwise exhaust the stack.
constexpr int32_t kMaxNodeDepth = 256;
thread_local int32_t nodeDepth = 0;

struct DepthGuard {
    DepthGuard() { ++nodeDepth; }
    ~DepthGuard() { --nodeDepth; }
};

// Checked little-endian reads from a cursor; each fails without moving when the data ends.
CError* pastEnd(const char* field) {
    return QEL_ERROR("@qelstr_CObject_readNode_Truncated Object tree damaged: the %1 runs past the end of the data.",
                     field);
}

CError* readU8(CTreeCursor& c, uint8_t& v, const char* field) {
    if (c.end - c.pos < 1) return pastEnd(field);
    v = c.pos[0];
    c.pos += 1;
    return nullptr;
}

CError* readU16(CTreeCursor& c, uint16_t& v, const char* field) {
    if (c.end - c.pos < 2) return pastEnd(field);
    v = static_cast<uint16_t>(c.pos[0] | c.pos[1] << 8);
    c.pos += 2;
    return nullptr;
}

CError* readU32(CTreeCursor& c, uint32_t& v, const char* field) {
    if (c.end - c.pos < 4) return pastEnd(field);
    v = static_cast<uint32_t>(c.pos[0]) | static_cast<uint32_t>(c.pos[1]) << 8 |
        static_cast<uint32_t>(c.pos[2]) << 16 | static_cast<uint32_t>(c.pos[3]) << 24;
    c.pos += 4;
    return nullptr;
}

CError* skip(CTreeCursor& c, uint64_t count, const char* field) {
    if (static_cast<uint64_t>(c.end - c.pos) < count) return pastEnd(field);
    c.pos += count;
    return nullptr;
}

// The pool string of the index read at the cursor, with its errors.
__attribute__((noinline)) CError* readStringChecked(CTreeCursor& c, const CStringPool* pool, const CString*& out,
                                                    const char* field) {
    uint16_t index = 0;
    if (CError* err = readU16(c, index, field)) return err;
    out = pool->string(index);
    if (out == nullptr) {
        return QEL_ERROR(
            "@qelstr_CObject_readNode_Index Object tree damaged: %1 %2 is not below the string count %3.",
            field, index, pool->count());
    }
    return nullptr;
}

// readStringChecked for the tree's many string indexes: a valid index in the data is taken
// here, anything else goes the checked way.
inline CError* readString(CTreeCursor& c, const CStringPool* pool, const CString*& out, const char* field) {
    if (c.end - c.pos >= 2) {
        const auto index = static_cast<uint16_t>(c.pos[0] | c.pos[1] << 8);
        if (const CString* s = pool->string(index)) {
            out = s;
            c.pos += 2;
            return nullptr;
        }
    }
    return readStringChecked(c, pool, out, field);
}

// The holder of the run-time template name visible from object: its own and its ancestors'
// templates (nearest first), then the shared root's; null when none lists it.
CObject* lookupTemplate(CObject* object, const CString& name) {
    for (CObject* o = object; o != nullptr; o = o->parent) {
        if (const CStringPtrMap::Node* n = o->templates.find(name)) return static_cast<CObject*>(n->value);
    }
    if (CObject* shared = sharedRoot()) {
        if (const CStringPtrMap::Node* n = shared->templates.find(name)) return static_cast<CObject*>(n->value);
    }
    return nullptr;
}

// An 8-bit copy for log lines (a wide text keeps the low byte of each unit).
CString narrowCopy(const CString& text) {
    CString copy(text);
    if (copy.isWide()) copy.narrow();
    return copy;
}

// A child name split into its base (the text before the first "#") and its number (the
// integer text after it; 0 without "#" or when that text is not an integer).
void splitChildName(const CString& name, CString& base, int32_t& number) {
    const int32_t hash = findChar(name, '#', 0);
    number = 0;
    if (hash < 0) {
        base = name;
        return;
    }
    base = mid(name, 0, hash);
    bool ok = false;
    const int32_t parsed = toIntClamped(mid(name, hash + 1, -1), 0, &ok);
    if (ok) number = parsed;
}


}  // namespace

CError* CObject::loadFromResource(const CString& name, bool runInit) {
    CResourceReader reader;
    if (CError* err = reader.open(name)) return QEL_PASS_NAMED(err, fullName);

    uint64_t size = 0;
    uint64_t position = 0;
    if (CError* err = reader.getSize(size)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = reader.getPosition(position)) return QEL_PASS_NAMED(err, fullName);
    const uint64_t remaining = size > position ? size - position : 0;

    // An embedded tree is parsed in place and its template bodies borrowed; a file passes
    // through one temporary buffer and its bodies are copied.
    CByteBuffer buffer;
    const uint8_t* data = reader.getData();
    const bool borrowed = data != nullptr;
    if (!borrowed) {
        if (remaining > 0x7FFFFFFFu) {
            return QEL_ERROR_NAMED(fullName, "@qelstr_CObject_loadFromResource_Size Object tree '%1' is too large.",
                                   name);
        }
        const int32_t count = static_cast<int32_t>(remaining);
        uint8_t* bytes = buffer.allocate(count);
        if (bytes == nullptr) {
            return QEL_ERROR_NAMED(fullName,
                                   "@qelstr_CObject_loadFromResource_Memory Out of memory reading object tree '%1'.",
                                   name);
        }
        if (CError* err = reader.read(bytes, count)) return QEL_PASS_NAMED(err, fullName);
        data = bytes;
    }

    CStringPool* pool = CStringPool::create();
    size_t nodesOffset = 0;
    CError* err = pool->decode(data, static_cast<size_t>(remaining), nodesOffset);
    if (err == nullptr) {
        CTreeCursor cursor{data + nodesOffset, data + remaining};
        err = readNode(cursor, pool, borrowed, runInit, true, false, false);
    }
    pool->release();  // template records of this load keep it alive
    return err ? QEL_PASS_NAMED(err, fullName) : nullptr;
}

CError* CObject::readNode(CTreeCursor& cursor, CStringPool* pool, bool bodiesBorrowed, bool runInit,
                          bool skipHeader, bool skipAttributes, bool skipChildren) {
    if (nodeDepth >= kMaxNodeDepth) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CObject_readNode_Depth Object tree nested deeper than %1 levels.",
                               kMaxNodeDepth);
    }
    DepthGuard depth;

    if (skipHeader) {
        if (CError* err = skip(cursor, 4, "record header")) return QEL_PASS_NAMED(err, fullName);
    }
    uint8_t isTemplate = 0;
    if (CError* err = readU8(cursor, isTemplate, "node flag")) return QEL_PASS_NAMED(err, fullName);

    if (isTemplate != 0) {
        const CString* instanceTag = nullptr;
        uint32_t length = 0;
        if (CError* err = readString(cursor, pool, instanceTag, "template tag index"))
            return QEL_PASS_NAMED(err, fullName);
        if (CError* err = readU32(cursor, length, "template body length")) return QEL_PASS_NAMED(err, fullName);
        if (static_cast<uint64_t>(cursor.end - cursor.pos) < length) {
            return QEL_PASS_NAMED(pastEnd("template body"), fullName);
        }
        CTemplateRecord* record = nullptr;
        if (CError* err = CTemplateRecord::create(pool, *instanceTag, cursor.pos, length, bodiesBorrowed, record))
            return QEL_PASS_NAMED(err, fullName);
        delete templateRecord;
        templateRecord = record;
        cursor.pos += length;

        if (CError* err = applyDeferredAttributes()) return QEL_PASS_NAMED(err, fullName);
        if (CError* err = initChilds()) return QEL_PASS_NAMED(err, fullName);
        state = kStateComplete;
        return nullptr;
    }

    uint16_t attributeCount = 0;
    if (CError* err = readU16(cursor, attributeCount, "attribute count")) return QEL_PASS_NAMED(err, fullName);
    if (skipAttributes) {
        if (CError* err = skip(cursor, 4u * attributeCount, "attribute list")) return QEL_PASS_NAMED(err, fullName);
    } else {
        for (uint32_t i = 0; i < attributeCount; ++i) {
            const CString* attrName = nullptr;
            const CString* value = nullptr;
            if (CError* err = readString(cursor, pool, attrName, "attribute name index"))
                return QEL_PASS_NAMED(err, fullName);
            if (CError* err = readString(cursor, pool, value, "attribute value index"))
                return QEL_PASS_NAMED(err, fullName);
            // An empty or "false" value only overrides an attribute the object already has.
            if ((value->isEmpty() || *value == "false") && attributes.find(*attrName) == nullptr) continue;
            if (CError* err = setAttribute(*attrName, *value, false)) return QEL_PASS_NAMED(err, fullName);
        }
    }

    if (runInit) {
        if (CError* err = init()) return QEL_PASS_NAMED(err, fullName);
        if (CError* err = applyDeferredAttributes()) return QEL_PASS_NAMED(err, fullName);
    }

    if (!skipChildren) {
        uint16_t childCount = 0;
        if (CError* err = readU16(cursor, childCount, "child count")) return QEL_PASS_NAMED(err, fullName);
        for (uint32_t i = 0; i < childCount; ++i) {
            const CString* childTag = nullptr;
            const CString* childName = nullptr;
            if (CError* err = readString(cursor, pool, childTag, "child tag index")) return QEL_PASS_NAMED(err, fullName);
            if (CError* err = readString(cursor, pool, childName, "child name index"))
                return QEL_PASS_NAMED(err, fullName);
            CObject* child = nullptr;
            if (CError* err = addChild(child, *childTag, *childName, false)) return QEL_PASS_NAMED(err, fullName);
            if (CError* err = child->readNode(cursor, pool, bodiesBorrowed, true, false, false, false)) {
                destroyTree(child);
                return QEL_PASS_NAMED(err, fullName);
            }
            if (child->templateRecord != nullptr) {
                // A later holder of the same name replaces the earlier one.
                templates.findOrInsert(child->getAttrString("name"))->value = child;
            }
        }
    }

    if (runInit) {
        if (CError* err = initChilds()) return QEL_PASS_NAMED(err, fullName);
        state = kStateComplete;
    }
    return nullptr;
}

CError* CObject::addChild(CObject*& child, const CString& childTag, const CString& name, bool useTemplates) {
    child = nullptr;
    if (isReadOnly) {
        return QEL_ERROR_NAMED(fullName, "@qelstr_CObject_addChild_ReadOnly Error adding child to read-only object.");
    }

    // A run-time template named like the tag supplies the instance tag and the body.
    CObject* holder = useTemplates ? lookupTemplate(this, childTag) : nullptr;
    const CString& effectiveTag = holder && holder->templateRecord ? holder->templateRecord->getTag() : childTag;

    CObject* made = nullptr;
    if (const CCreatorRegistry::Node* entry = creatorRegistry().find(effectiveTag)) {
        made = entry->value.creator(readyClassTable(entry->value.classTable));
    } else {
        made = create(&baseClassTable());
        if (!(effectiveTag == "template") && !(effectiveTag == "content")) {
            debugLogNamed(fullName, "Creating CObject \"%s\" (tag \"%s\")", narrowCopy(name).narrowData(),
                          narrowCopy(effectiveTag).narrowData());
        }
    }

    made->parent = this;
    made->attachNotifyServer(notifyServer);
    made->root = root;
    made->tag = effectiveTag;
    made->pendingTemplate = holder;
    made->pendingAttributes = nullptr;
    child = made;

    // Sibling numbering: a free explicit number stays; a taken one (0 for a bare name
    // included) is replaced by the base's next counter value.
    CString base;
    int32_t number = 0;
    splitChildName(name, base, number);
    bool isNewBase = false;
    CRBTree<CString, int32_t>::Node* counter = childNumbers.findOrInsert(base, &isNewBase);
    CRBTree<int32_t, CObject*>& byNumber = nameIndex.findOrInsert(base)->value;
    if (isNewBase) {
        counter->value = number;
    } else {
        while (byNumber.find(number) != nullptr) {
            // Wrapping arithmetic: a counter at the int32 maximum goes on from the minimum.
            number = static_cast<int32_t>(static_cast<uint32_t>(counter->value) + 1u);
            counter->value = number;
        }
    }
    byNumber.findOrInsert(number)->value = made;

    CString finalName(base);
    if (number != 0) {
        append(finalName, "#");
        append(finalName, fromInt(number, 0, 10));
    }
    if (fullName.isEmpty()) {
        made->fullName = finalName;
    } else {
        assignJoined(made->fullName, fullName, '.', finalName);
    }
    // Plain stores: no handler runs and no observer is told.
    made->attributes.findOrInsert<const char*>("name")->value.setFromText(finalName);
    made->attributes.findOrInsert<const char*>("full-name")->value.setFromText(made->fullName);

    children.add(made);
    if (CError* err = onChildAdded(made)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

bool CObject::findTemplate(const CString& templateName) {
    return lookupTemplate(this, templateName) != nullptr;
}

CError* CObject::createChildChecked(CObject*& child, const CString& templateName, const CString& childName,
                                    bool checkTemplate, CAttributeMap* pendingMap,
                                    const CAttributeMap* attributeMap, CClassCheck classCheck) {
    child = nullptr;
    if (checkTemplate && !findTemplate(templateName)) {
        return QEL_ERROR_NAMED(fullName, "@qelstr_CObject_createChild_NoTemplate Run-time template '%1' does not exist.",
                               templateName);
    }
    CObject* made = nullptr;
    if (CError* err = addChild(made, templateName, childName, true)) return QEL_PASS_NAMED(err, fullName);
    if (classCheck != nullptr && !classCheck(made)) {
        destroyTree(made);
        return QEL_ERROR_NAMED(
            fullName,
            "@qelstr_CObject_createChild_InvalidObjectClass Object of invalid class created (child tag '%1', child name '%2').",
            templateName, childName);
    }
    child = made;
    made->pendingAttributes = pendingMap;
    if (attributeMap != nullptr) {
        if (CError* err = made->setAttributes(*attributeMap, false)) return QEL_PASS_NAMED(err, fullName);
    }
    if (CError* err = made->init()) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = made->applyDeferredAttributes()) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = made->initChilds()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

}  // namespace qel
