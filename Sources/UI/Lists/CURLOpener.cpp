// CURLOpener: blank escaping and the desktop launcher.
#include "Sources/UI/Lists/CURLOpener.h"

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"

extern char** environ;

namespace qel {

namespace {

constexpr char kHeader[] = "Sources/UI/CURLOpener";

// Children started by the desktop launcher that have not been reaped yet (GUI thread only).
std::vector<pid_t>& pendingChildren() {
    static std::vector<pid_t> children;
    return children;
}

void reapEndedChildren() {
    std::vector<pid_t>& children = pendingChildren();
    for (size_t i = 0; i < children.size();) {
        const pid_t done = waitpid(children[i], nullptr, WNOHANG);
        if (done == children[i] || (done < 0 && errno == ECHILD)) {
            children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

void launchDesktop(const std::string& url) {
    reapEndedChildren();
    std::string program("xdg-open");
    std::string argument(url);
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ);
    if (rc != 0) {
        debugLog("URL opener: xdg-open could not be started (%s)", std::strerror(rc));
        return;
    }
    pendingChildren().push_back(pid);
}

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
    for (int32_t at = findChar(escaped, ' ', 0); at >= 0; at = findChar(escaped, ' ', at + 3)) {
        replace(escaped, at, 1, "%20");
    }
    return escaped;
}

void CURLOpener::setLauncherForTesting(Launcher replacement) { launcher() = std::move(replacement); }

CError* CURLOpener::onOpenURL() {
    const CString url = escapeBlanks(getAttrString("url"));
    std::string bytes;
    bytes.reserve(static_cast<size_t>(url.length()));
    for (int32_t i = 0; i < url.length(); ++i) bytes.push_back(static_cast<char>(url.charAt(i) & 0xFF));
    if (launcher()) {
        launcher()(bytes);
    } else {
        launchDesktop(bytes);
    }
    return nullptr;
}

}  // namespace qel
