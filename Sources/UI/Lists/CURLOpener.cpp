// CURLOpener: blank escaping and the desktop launcher.
#include "Sources/UI/Lists/CURLOpener.h"

#include <cerrno>
#include <cstring>

#include "Platform/SystemDialogs.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Views/CView.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"

namespace qel {

namespace {

// Opens a web address when "open-url" arrives. onOpenURL reads "url", escapes its blanks, narrows
// it to bytes and gives it to the replacement launcher if one is set, otherwise to the platform. A
// result of ENOENT is treated as having no launcher and leads to reportNoLauncher; other failures
// are logged and the event still succeeds.
constexpr char kHeader[] = "Sources/UI/CURLOpener";

CURLOpener::Launcher& launcher() {
    static CURLOpener::Launcher current;
    return current;
}

}  // namespace

void CURLOpener::buildClassTable(CClassTable* table) {
    using C = CURLOpener;
    CObject::buildClassTable(table);
    table->setEvent("open-url", &eventThunk<C, &C::onOpenURL, kHeader, __LINE__>);
}

CString CURLOpener::escapeBlanks(const CString& url) {
    CString escaped = CString::copy(url);
    // Each search starts behind the three characters just inserted. In "a b c" the blank at 1
    // gives "a%20b c", and the search goes on from 4 and finds the next blank at 5.
    for (int32_t at = findChar(escaped, ' ', 0); at >= 0; at = findChar(escaped, ' ', at + 3)) {
        replace(escaped, at, 1, "%20");
    }
    return escaped;
}

void CURLOpener::setLauncherForTesting(Launcher replacement) { launcher() = std::move(replacement); }

bool CURLOpener::isLauncherAvailable() { return launcher() || platform::urlOpenerAvailable(); }

CError* CURLOpener::reportNoLauncher() {
    const CString& targetPath = getAttrString("error-target");
    auto* target = targetPath.isEmpty() ? nullptr : dynamic_cast<CView*>(findObject(targetPath));
    if (target == nullptr) return nullptr;
    if (CError* err = target->runCommand(CString("error-url-open"), nullptr)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CURLOpener::onOpenURL() {
    const CString url = escapeBlanks(getAttrString("url"));
    std::string bytes;
    bytes.reserve(static_cast<size_t>(url.length()));
    // Only the low byte of each character survives: 0x20AC, for instance, is passed on as 0xAC.
    for (int32_t i = 0; i < url.length(); ++i) bytes.push_back(static_cast<char>(url.charAt(i) & 0xFF));
    if (launcher()) {
        launcher()(bytes);
    } else if (const int rc = platform::openURL(bytes)) {
        if (rc != ENOENT) {
            debugLog("URL opener: the address could not be opened (%s)", std::strerror(rc));
        } else if (CError* err = reportNoLauncher()) {
            return QEL_PASS_NAMED(err, fullName);
        }
    }
    return nullptr;
}

}  // namespace qel
