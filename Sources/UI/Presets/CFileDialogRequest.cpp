// What the file dialog is asked for, and the pure rules that turn a choice into its answer.
#include "Sources/UI/Presets/CFileDialogRequest.h"

#include "Sources/Core/CError.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/Core/CSystem.h"

namespace qel {

namespace {

// Holds the rules around a file dialog that need no window: prepareFileDialogRequest checks and
// completes what the chooser is given, and makeFileDialogResult splits what it returns into a path
// and names. Each name passes through applyExtensionRule, which relies on the default extension
// that preparation may have filled in. The functions keep no state between calls.
bool isForbiddenInName(uint16_t c) {
    return c == '|' || c == '\\' || c == '/' || c == '*' || c == '"' || c == '>' || c == '<' ||
           c == '?';
}

int32_t lastIndexOf(const CString& text, uint16_t c) {
    for (int32_t i = text.length() - 1; i >= 0; --i) {
        if (text.charAt(i) == c) return i;
    }
    return -1;
}

// Each backslash is replaced by exactly one character, so the length and the loop index stay
// valid.
CString withSlashes(const CString& text) {
    CString out(text);
    for (int32_t i = 0; i < out.length(); ++i) {
        if (out.charAt(i) == '\\') replace(out, i, 1, "/");
    }
    return out;
}

}  // namespace

CError* prepareFileDialogRequest(CFileDialogRequest& request) {
    // Arguments are copied whole into the chooser's argument vector; these limits only keep
    // names the file system cannot hold from reaching it.
    if (static_cast<int64_t>(utf8FromString(request.initialName).size()) > kMaxFileNameBytes) {
        return QEL_ERROR("@qelstr_CFileDialog_prepare_NameTooLong The file name is longer than %1 bytes.",
                         kMaxFileNameBytes);
    }
    if (static_cast<int64_t>(utf8FromString(request.initialFolder).size()) > kMaxFolderBytes) {
        return QEL_ERROR("@qelstr_CFileDialog_prepare_FolderTooLong The folder name is longer than %1 bytes.",
                         kMaxFolderBytes);
    }
    // Only a name to be saved is cleaned; in the other modes it is passed on as given.
    if (request.mode == CFileDialogRequest::kSave) {
        CString& name = request.initialName;
        for (int32_t i = 0; i < name.length(); ++i) {
            if (isForbiddenInName(name.charAt(i))) replace(name, i, 1, " ");
        }
    }
    // The map is sorted, so filters for "wav" and "aif" give "aif", whichever was added first.
    if (request.defaultExtension.length() == 0 && !request.filters.empty()) {
        request.defaultExtension = request.filters.begin()->first;
    }
    return nullptr;
}

CFileDialogFile applyExtensionRule(const CString& name, const CString& defaultExtension) {
    CFileDialogFile file;
    file.name = name;
    // Only the last dot counts: "a.tar.gz" has the extension "gz", and "take.1" keeps "1" without
    // gaining the default. "kick" with the default "wav" becomes "kick.wav".
    const int32_t dot = lastIndexOf(name, '.');
    if (dot >= 0) file.extension = mid(name, dot + 1, name.length() - dot - 1);
    if (file.extension.length() == 0 && defaultExtension.length() != 0) {
        file.extension = defaultExtension;
        append(file.name, ".");
        append(file.name, defaultExtension);
    }
    return file;
}

CFileDialogResult makeFileDialogResult(const CFileDialogRequest& request,
                                       const std::vector<CString>& chosen) {
    CFileDialogResult result;
    if (chosen.empty()) return result;
    const CString first = withSlashes(chosen[0]);
    if (chosen.size() > 1) {
        result.path = first;
        append(result.path, "/");
        for (size_t i = 1; i < chosen.size(); ++i) {
            // Empty names are dropped here, so the file count covers only real names.
            if (chosen[i].length() == 0) continue;
            result.files.push_back(applyExtensionRule(chosen[i], request.defaultExtension));
        }
        result.numbered = true;
        return result;
    }
    // With multiSelect on, even a single choice is numbered, so the receiver reads one format for
    // one or many files.
    result.numbered = request.multiSelect;
    if (request.mode == CFileDialogRequest::kFolder) {
        result.path = first;
        return result;
    }
    // For "/home/a/kick.wav" the last slash is at 7: the path takes 8 characters, "/home/a/", and
    // the name is "kick.wav". Without a slash the index is -1, so the path is empty and the whole
    // string is the name.
    const int32_t slash = lastIndexOf(first, '/');
    result.path = mid(first, 0, slash + 1);
    const CString name = mid(first, slash + 1, first.length() - slash - 1);
    if (name.length() != 0) result.files.push_back(applyExtensionRule(name, request.defaultExtension));
    return result;
}

}  // namespace qel
