// CURLOpener ("ui:url-opener"): opens the address of its "url" attribute in the user's web
// browser when it receives "open-url".
#pragma once

#include <functional>
#include <string>

#include "Sources/Core/CError.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CString.h"

namespace qel {

// The address is read when the event arrives. Blanks become "%20" (nothing else is escaped;
// "%" sequences stay), a UTF-16 text is narrowed to its low bytes, and the result goes to the
// launcher. An empty or unusable address is handed on all the same and a launch failure is only
// logged; but with no launcher to run (platform::urlOpenerAvailable false) nothing is handed on
// and the view that "error-target" names runs its command "error-url-open" (a message to the user).
//
// The launcher is platform::openURL, which does not wait for the browser. Tests replace it with
// setLauncherForTesting to record the addresses instead.
// GUI thread only; no lock.
class CURLOpener : public CObject {
public:
    using Launcher = std::function<void(const std::string& url)>;

    static CObject* create(CClassTable* table) { return createObject<CURLOpener>(table); }
    // CObject's entries, then "open-url".
    static void buildClassTable(CClassTable* table);

    // url with every blank replaced by "%20".
    static CString escapeBlanks(const CString& url);
    // Replaces the launcher (an empty function restores the desktop one).
    static void setLauncherForTesting(Launcher launcher);

    // Virtual operation after CObject's: the handler of "open-url" (its parameters are ignored).
    virtual CError* onOpenURL();
    // True when a launcher can run: the test launcher, or the platform's opener.
    static bool isLauncherAvailable();
    // Runs "error-url-open" on the "error-target" view (none named or found: nothing).
    CError* reportNoLauncher();
};

}  // namespace qel
