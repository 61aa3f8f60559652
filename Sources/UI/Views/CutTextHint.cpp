// The reader of cut texts that the status line asks (CutTextHint.h).
#include "Sources/UI/Views/CutTextHint.h"

namespace qel {

namespace {

CutTextReader g_reader = nullptr;  // set at start-up of the process, read on the GUI thread

}  // namespace

void setCutTextReader(CutTextReader reader) { g_reader = reader; }

CString wholeTextWhenCut(CView& view) { return g_reader != nullptr ? g_reader(view) : CString(); }

}  // namespace qel
