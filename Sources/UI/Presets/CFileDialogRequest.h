// What the file dialog is asked for, and the pure rules that turn a choice into its answer.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CString.h"

namespace qel {

class CError;

// A value type: copies carry every string and filter.
struct CFileDialogRequest {
    static constexpr int32_t kOpen = 0;
    static constexpr int32_t kSave = 1;
    static constexpr int32_t kFolder = 2;

    // 0 open, 1 save, 2 choose a folder; anything else is refused when the dialog runs.
    int32_t mode = kOpen;
    // Folder the dialog starts in; empty or "." means none. Replaced by the remembered folder.
    CString initialFolder{"."};
    // Name proposed in the name field (open and save).
    CString initialName;
    // Extension without its dot: preselects its filter and completes a name without one.
    CString defaultExtension;
    // Extension (no dot) -> description, one filter each, in ascending extension order.
    std::map<CString, CString> filters;
    // Open mode: several files may be chosen; the answer is then numbered.
    bool multiSelect = false;
    // Name of the result event sent in the caller's name.
    CString resultEvent;
    // Parameters the result event carries besides the file parameters, which replace any of
    // the same name.
    CAttributeMap resultParams;
    // Product store item ("adat", one stream string) that remembers the last folder; empty:
    // neither read nor remembered.
    CString folderItem;
};

// One chosen name with its extension after the extension rule.
struct CFileDialogFile {
    CString name;
    CString extension;
};

// The answer of a finished dialog: the "path" parameter, then the names. numbered says that the
// names go out as "filename1", "extension1" ... with "filecount", else as "filename" and
// "extension" (absent for a folder).
struct CFileDialogResult {
    CString path;
    std::vector<CFileDialogFile> files;
    bool numbered = false;
};

// Longest name (UTF-8 bytes) and folder a chooser is given; longer ones are refused.
inline constexpr int32_t kMaxFileNameBytes = 255;
inline constexpr int32_t kMaxFolderBytes = 4095;

// Completes a request before it is filed: in save mode every character a file name cannot
// hold ('|', '\\', '/', '*', '"', '>', '<', '?') becomes a blank (the colon stays); an empty
// default extension becomes the first filter's. Refuses (request unchanged otherwise) a name
// or folder longer than the limits above, with a message naming the limit.
CError* prepareFileDialogRequest(CFileDialogRequest& request);

// Extension rule: the text after the last '.' of name (empty without one); when that is empty
// and defaultExtension is not, name gets "." + defaultExtension and that is the extension.
CFileDialogFile applyExtensionRule(const CString& name, const CString& defaultExtension);

// Turns the chooser's strings into the answer: one string is a full path (split at its last
// '/'; in folder mode the folder itself), several strings are a folder followed by names.
// Backslashes count as '/'. No strings gives an empty answer without files.
CFileDialogResult makeFileDialogResult(const CFileDialogRequest& request,
                                       const std::vector<CString>& chosen);

}  // namespace qel
