// "audio:param": a parameter declared in the shared tree, validated into a CAudioParamInfo once.
#include "Sources/Audio/Params/CAudioParamDef.h"

#include "Sources/Core/CError.h"
#include "Sources/Core/CStringOps.h"

namespace qel {

namespace {

// "string", "str" and "1" select string items, "raw" raw items; any other text (compared
// exactly, case-sensitively) is numeric.
int32_t dataTypeOf(const CString& text) {
    if (text == "string" || text == "str" || text == "1") return kParamDataString;
    if (text == "raw") return kParamDataRaw;
    return kParamDataNumeric;
}

}  // namespace

CAudioParamDef::~CAudioParamDef() = default;

CObject* CAudioParamDef::create(CClassTable* table) {
    return CObject::createObject<CAudioParamDef>(table);
}

CError* CAudioParamDef::init() {
    if (CError* err = CObject::init()) return QEL_PASS_NAMED(err, fullName);

    const int32_t esize = getAttrInt("element-size");
    // The upper bound keeps a damaged tree from sizing converter lists and values by it.
    if (esize < 1 || esize > kParamMaxElementSize) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CAudioParamDef_init_ElementSize Invalid element size %1 "
                               "specified.",
                               getAttrString("element-size"));
    }
    const int32_t dtype = dataTypeOf(getAttrString("data-type"));
    if (dtype != kParamDataNumeric && esize > 1) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CAudioParamDef_init_NonFloatSize Invalid element size %1 "
                               "for non-float data specified.",
                               esize);
    }
    info.format.esize = esize;
    info.format.dtype = dtype;
    info.format.isSingleGroup = getAttrBool("is-single-group");
    info.format.isSingleElement = getAttrBool("is-single-element");
    info.format.defVersion = 0;
    info.isPersistent = getAttrBool("is-persistent");
    info.isStorable = !info.isPersistent && getAttrBool("is-storable");
    info.isGlobal = info.isPersistent || info.isStorable || getAttrBool("is-global");
    info.isDiscrete = getAttrBool("is-discrete");
    info.isUndoDisabled = getAttrBool("is-undo-disabled");

    info.visualName = getAttrString("visual-name");
    info.name = fullName;
    info.registryName = getAttrString("param-registry");

    info.converterNames.clear();
    info.converterNames.add(getAttrString("converter"));
    for (int32_t j = 2; j <= esize; ++j) {
        CString attrName("converter");
        append(attrName, fromInt(j, 0, 10));
        info.converterNames.add(getAttrString(attrName));
    }

    // Converter paths resolve from this object: "shared::..." at the shared root, "/..." at
    // the root of the tree holding the definition (the shared tree in the product).
    if (CError* err = info.parseConverterNames(this)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err =
            info.convertMinMaxValues(getAttrString("min-values"), getAttrString("max-values"))) {
        return QEL_PASS_NAMED(err, fullName);
    }
    if (CError* err = info.parseDefValues(getAttrString("def-values"))) {
        return QEL_PASS_NAMED(err, fullName);
    }
    if (info.defGroupCount() == 0) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CAudioParamDef_init_NoDefaults No default values "
                               "specified.");
    }
    return nullptr;
}

}  // namespace qel
