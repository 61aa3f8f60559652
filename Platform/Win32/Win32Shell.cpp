// The system's file dialogs (comdlg32, the shell's folder browser) and the shell's "open" verb.
#include "Platform/Win32/Win32Api.h"
#include "Platform/Win32/Win32Testing.h"
#include "Platform/Win32/Win32WindowClasses.h"

#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include "Platform/NativeWindow.h"
#include "Platform/SystemDialogs.h"

#include <algorithm>
#include <cerrno>
#include <cwctype>

// Each dialog is modal to an invisible popup window made for it ("anchor", topmost, no size),
// placed at the owner's top-left corner: the system centres its dialog there, and neither the
// editor nor the host's windows are disabled while it is open. The dialog's loop delivers the
// thread's other messages, the bridge timer among them (ModalLoopScope), so the editor's timers
// and posted messages keep running.

namespace qel::platform {

namespace {

using win32::narrow;
using win32::widen;

// Buffer sizes of the dialogs, in UTF-16 units: the file name(s) the dialog returns, a folder.
constexpr size_t kFileBufferUnits = 520;
constexpr size_t kFolderBufferUnits = MAX_PATH;

std::function<intptr_t(const std::wstring&, const std::wstring&)>& shellOpenOverride()
{
    static std::function<intptr_t(const std::wstring&, const std::wstring&)> hook;
    return hook;
}

// The anchor of one dialog; destroyed with the scope.
class Anchor {
public:
    explicit Anchor(uint64_t owner)
    {
        Rect at{};
        if (owner == 0 || getWindowRect(owner, at) != 0) at = Rect{};
        m_hwnd = ::CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, L"STATIC", nullptr, WS_POPUP, at.left,
                                   at.top, 0, 0, nullptr, nullptr, win32::moduleInstance(), nullptr);
    }
    ~Anchor()
    {
        if (m_hwnd != nullptr) ::DestroyWindow(m_hwnd);
    }
    Anchor(const Anchor&) = delete;
    Anchor& operator=(const Anchor&) = delete;
    HWND hwnd() const { return m_hwnd; }

private:
    HWND m_hwnd = nullptr;
};

// Filter text: per filter "description (*.ext)", a zero, "*.ext" (nothing for an empty
// extension), a zero; one more zero after the last.
std::wstring filterText(const FileDialogSpec& spec)
{
    std::wstring text;
    for (const auto& [extension, description] : spec.filters) {
        const std::wstring ext = widen(extension);
        text += widen(description) + L" (*." + ext + L")";
        text += L'\0';
        if (!ext.empty()) text += L"*." + ext;
        text += L'\0';
    }
    text += L'\0';
    return text;
}

// The strings of a successful open or save: one full path, or for a multiple selection of
// several files the folder and then the names (zero-separated, ended by an empty string).
std::vector<std::string> chosenFiles(const std::vector<wchar_t>& buffer, bool multiSelect)
{
    std::vector<std::string> chosen;
    const wchar_t* at = buffer.data();
    const wchar_t* end = buffer.data() + buffer.size();
    while (at < end && *at != L'\0') {
        const wchar_t* stop = std::find(at, end, L'\0');
        chosen.push_back(narrow(std::wstring_view(at, static_cast<size_t>(stop - at))));
        if (!multiSelect) break;
        at = stop + 1;
    }
    return chosen;
}

int fileDialog(const FileDialogSpec& spec, HWND anchor, std::vector<std::string>& chosen)
{
    const std::wstring filters = filterText(spec);
    DWORD filterIndex = 1;
    for (size_t i = 0; i < spec.filters.size(); ++i) {
        if (spec.filters[i].first == spec.defaultExtension) {
            filterIndex = static_cast<DWORD>(i + 1);
            break;
        }
    }
    std::vector<wchar_t> file(kFileBufferUnits, L'\0');
    const std::wstring name = widen(spec.initialName);
    std::copy_n(name.begin(), std::min(name.size(), kFileBufferUnits - 1), file.begin());
    const std::wstring folder = widen(spec.initialFolder);

    OPENFILENAMEW record{};
    record.lStructSize = sizeof(record);
    record.hwndOwner = anchor;
    record.hInstance = win32::moduleInstance();
    record.lpstrFilter = spec.filters.empty() ? nullptr : filters.c_str();
    record.nFilterIndex = filterIndex;
    record.lpstrFile = file.data();
    record.nMaxFile = static_cast<DWORD>(kFileBufferUnits - 1);
    record.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    BOOL done = FALSE;
    if (spec.mode == FileDialogMode::Save) {
        record.Flags = OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;
        done = ::GetSaveFileNameW(&record);
    } else {
        record.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
        if (spec.multiSelect) record.Flags |= OFN_EXPLORER | OFN_ALLOWMULTISELECT;
        done = ::GetOpenFileNameW(&record);
    }
    if (!done) return ::CommDlgExtendedError() == 0 ? ECANCELED : EIO;
    chosen = chosenFiles(file, spec.mode == FileDialogMode::Open && spec.multiSelect);
    return 0;
}

// Selects the initial folder once the browser is up (lParam of the record: the folder text).
int CALLBACK browseCallback(HWND browser, UINT message, LPARAM, LPARAM data)
{
    if (message == BFFM_INITIALIZED) {
        const auto* folder = reinterpret_cast<const std::wstring*>(data);
        if (!folder->empty()) ::SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(folder->c_str()));
    }
    return 0;
}

int folderDialog(const FileDialogSpec& spec, HWND anchor, std::vector<std::string>& chosen)
{
    IMalloc* shellAlloc = nullptr;
    if (FAILED(::SHGetMalloc(&shellAlloc))) return EIO;
    const std::wstring folder = win32::systemPath(spec.initialFolder);
    BROWSEINFOW record{};
    record.hwndOwner = anchor;
    record.lpfn = &browseCallback;
    record.lParam = reinterpret_cast<LPARAM>(&folder);
    LPITEMIDLIST item = ::SHBrowseForFolderW(&record);
    int rc = ECANCELED;
    if (item != nullptr) {
        wchar_t path[kFolderBufferUnits] = {};
        // An item that is no file-system folder has no path: nothing is chosen.
        if (::SHGetPathFromIDListW(item, path) && path[0] != L'\0') {
            chosen.push_back(narrow(path));
            rc = 0;
        }
        shellAlloc->Free(item);
    }
    shellAlloc->Release();
    return rc;
}

// "http://" or "https://" at the start, in any case.
bool isWebAddress(const std::wstring& url)
{
    auto startsWith = [&url](std::wstring_view scheme) {
        if (url.size() <= scheme.size()) return false;
        for (size_t i = 0; i < scheme.size(); ++i)
            if (std::towlower(url[i]) != scheme[i]) return false;
        return true;
    };
    return startsWith(L"http://") || startsWith(L"https://");
}

}  // namespace

bool hasSystemFileDialogs() { return true; }

int runFileDialog(const FileDialogSpec& spec, std::vector<std::string>& chosen)
{
    const Anchor anchor(spec.owner);
    if (anchor.hwnd() == nullptr) return win32::lastErrno();
    const win32::ModalLoopScope modal;
    std::vector<std::string> strings;
    const int rc = spec.mode == FileDialogMode::Folder ? folderDialog(spec, anchor.hwnd(), strings)
                                                       : fileDialog(spec, anchor.hwnd(), strings);
    if (rc == 0) chosen = std::move(strings);
    return rc;
}

// The address comes from the interface's tree and the stored settings: only web addresses go to
// the shell, whose "open" would as well start a program or open a file or folder.
int openURL(const std::string& url)
{
    const std::wstring wide = widen(url);
    if (!isWebAddress(wide)) return EINVAL;
    const intptr_t result = shellOpenOverride()
                                ? shellOpenOverride()(L"open", wide)
                                : reinterpret_cast<intptr_t>(::ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr,
                                                                             nullptr, SW_SHOWNORMAL));
    // Values up to 32 are the shell's error codes.
    return result > 32 ? 0 : EIO;
}

bool urlOpenerAvailable() { return true; }

namespace win32 {

void setShellOpenForTesting(std::function<intptr_t(const std::wstring& verb, const std::wstring& file)> open)
{
    shellOpenOverride() = std::move(open);
}

}  // namespace win32

}  // namespace qel::platform
