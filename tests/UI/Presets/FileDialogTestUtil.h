// Helpers of the file dialog tests.
#pragma once

#include "Sources/UI/Presets/CFileDialogRequest.h"

namespace qel::fdtest {

// The request of the preset manager's "bank-save" with the proposed name.
inline CFileDialogRequest bankSave(const char* name) {
    CFileDialogRequest r;
    r.mode = CFileDialogRequest::kSave;
    r.initialName = CString(name);
    r.filters[CString("cbf")] = CString("Compressed bank files");
    r.resultEvent = CString("on-bank-save");
    r.folderItem = CString("defpath-bank");
    return r;
}

}  // namespace qel::fdtest
