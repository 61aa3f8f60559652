// Handler thunks of the view class tables: each calls one virtual operation and, on failure,
// appends one location entry (the declaring header and a line) to the error.
#pragma once

#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CAttributeValue.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CObject.h"

namespace qel {

// Appends "Header( Line )" to err; the text is built only on failure.
inline CError* passThunkError(CError* err, const char* header, int32_t line) {
    if (err == nullptr) return nullptr;
    const CString& empty = CString::sharedEmpty();
    return appendError(err, CString(header), line, empty, empty, empty, empty, empty, empty, empty);
}

// The object tree runs a table's handlers only on objects made with that table, all of class C
// or derived from it; the thunks therefore make no type check.
template <class C, CError* (C::*M)(CAttributeValue*), const char* Header, int Line>
CError* attrThunk(CObject* object, CAttributeValue* value) {
    return passThunkError((static_cast<C*>(object)->*M)(value), Header, Line);
}

template <class C, CError* (C::*M)(CAttributeMap*), const char* Header, int Line>
CError* eventParamsThunk(CObject* object, CAttributeMap* parameters) {
    CAttributeMap empty;
    return passThunkError((static_cast<C*>(object)->*M)(parameters ? parameters : &empty), Header,
                          Line);
}

template <class C, CError* (C::*M)(), const char* Header, int Line>
CError* eventThunk(CObject* object) {
    return passThunkError((static_cast<C*>(object)->*M)(), Header, Line);
}

}  // namespace qel
