// Helpers shared by the filter modules: the generator array of a definition and 8-bit copies of names for the debug log.
#pragma once

#include <initializer_list>

#include "Sources/Audio/Filters/CAudioFilterGen.h"
#include "Sources/Audio/Graph/CAudioProcessTerminal.h"
#include "Sources/Core/CSmallArray.h"
#include "Sources/Core/CString.h"

namespace qel {

class CAudioFilterGenArray;
class CAudioProcessDefBase;

// An 8-bit, zero-terminated copy of a name for printf-style log lines.
class CLogText {
public:
    explicit CLogText(const CString& text) : m_text(text) {
        if (m_text.isWide()) m_text.narrow();
    }
    const char* c() const { return m_text.narrowData(); }

private:
    CString m_text;
};

// The CAudioFilterGenArray that the definition's "gen-array" names, or null. A lookup error
// goes to the debug log, and so does "The 'gen-array' '%s' not found in '%s'." when no array
// results (processName is the module's process). Audio thread; runs once per module instance.
CAudioFilterGenArray* resolveGenArray(CAudioProcessDefBase* definition, const CString& processName);

// Walks the module's parameter allocations in index order and registers every one whose name
// is not in `reserved` as a generator value: name -> position in names, its key appended to
// keys, its binding registered.
void bindGeneratorValues(CAudioModule& module, CFilterValueNames& names, CIntArray& keys,
                         std::initializer_list<const char*> reserved);

// True when every generator value's binding holds values.
bool generatorValuesBound(const CAudioModule& module, const CIntArray& keys);

}  // namespace qel
