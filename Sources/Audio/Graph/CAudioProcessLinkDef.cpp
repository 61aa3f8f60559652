// Link definitions: "src"/"dst" parsing, state id and bypass-state ids.
#include "Sources/Audio/Graph/CAudioProcessLinkDef.h"

#include "Sources/Core/CError.h"
#include "Sources/Core/CStringArray.h"
#include "Sources/Core/CStringOps.h"

namespace qel {

namespace {

// Integer of the text (8-bit or UTF-16) with the framework's integer syntax.
int32_t parseInt(const CString& text, bool* ok) {
    if (text.isWide()) return parseIntTextWide(text.wideData(), ok);
    return parseIntText(text.narrowData(), ok);
}

// Port and name faults are kept apart so that init can report each with its own message, for 'src'
// and for 'dst'.
enum class EndpointResult { Ok, PortError, NameError };

// Splits at the slash: "osc/2" gives name "osc" and port 2, "osc" gives port 0, and "/2" is a
// NameError because nothing precedes the slash. The port is checked first, so "/x" is a PortError.
EndpointResult parseEndpoint(const CString& text, CString& name, int32_t& port) {
    const int32_t slash = findChar(text, '/', 0);
    port = 0;
    if (slash >= 0) {
        bool ok = false;
        port = parseInt(mid(text, slash + 1, -1), &ok);
        // The name is assigned only after the port is accepted, so on PortError it keeps its
        // former value while port may already hold the rejected number.
        if (!ok || port < 0) return EndpointResult::PortError;
        name = mid(text, 0, slash);
    } else {
        name = text;
    }
    return name.isEmpty() ? EndpointResult::NameError : EndpointResult::Ok;
}

}  // namespace

CObject* CAudioProcessLinkDef::create(CClassTable* table) {
    return createObject<CAudioProcessLinkDef>(table);
}

CError* CAudioProcessLinkDef::init() {
    if (CError* err = CObject::init()) return QEL_PASS_NAMED(err, fullName);
    const CString src = getAttrString("src");
    if (src.isEmpty()) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CAudioProcessLinkDef_init_NoSrc No 'src' attribute defined.");
    }
    const CString dst = getAttrString("dst");
    if (dst.isEmpty()) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CAudioProcessLinkDef_init_NoDst No 'dst' attribute defined.");
    }
    // The results go straight into srcName and srcPort, so after an error the definition may be
    // partly filled; init then returns before 'dst' is parsed.
    switch (parseEndpoint(src, srcName, srcPort)) {
    case EndpointResult::PortError:
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CAudioProcessLinkDef_init_SrcPortError Invalid port in the "
                               "'src' attribute value '%1' specified.",
                               src);
    case EndpointResult::NameError:
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CAudioProcessLinkDef_init_SrcNameError Invalid process in "
                               "the 'src' attribute value '%1' specified.",
                               src);
    case EndpointResult::Ok:
        break;
    }
    switch (parseEndpoint(dst, dstName, dstPort)) {
    case EndpointResult::PortError:
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CAudioProcessLinkDef_init_DstPortError Invalid port in the "
                               "'dst' attribute value '%1' specified.",
                               dst);
    case EndpointResult::NameError:
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CAudioProcessLinkDef_init_DstNameError Invalid process in "
                               "the 'dst' attribute value '%1' specified.",
                               dst);
    case EndpointResult::Ok:
        break;
    }
    // Set first because an absent or non-numeric 'state-id' is no error and must leave -1 in
    // place. "3" gives 3, "abc" gives -1, and "-2" parses but lies below -1 and is refused.
    stateId = -1;
    const CString stateText = getAttrString("state-id");
    bool ok = false;
    const int32_t state = parseInt(stateText, &ok);
    if (ok) {
        if (state < -1) {
            return QEL_ERROR_NAMED(fullName,
                                   "@qelstr_CAudioProcessLinkDef_init_StateError Invalid state "
                                   "identifier '%1' specified.",
                                   stateText);
        }
        stateId = state;
    }
    // Emptied first so that ids are not added to those of an earlier init.
    bypassStateIds.setCount(0);
    CStringArray parts;
    split(getAttrString("bypass-state-id"), parts, ' ', true);
    // "3 x -4 5" yields 3 and 5: unlike a bad port or state id, a bad part is dropped without an
    // error. Repeated ids are kept as they come.
    for (int32_t i = 0; i < parts.count(); ++i) {
        bool valid = false;
        const int32_t id = parseInt(parts[i], &valid);
        if (valid && id >= 0) bypassStateIds.add(id);
    }
    return nullptr;
}

}  // namespace qel
