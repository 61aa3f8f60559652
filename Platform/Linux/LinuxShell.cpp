// The desktop's web browser through xdg-open; the file dialogs are the editor's chooser programs.
#include "Platform/ChildProcess.h"
#include "Platform/SystemDialogs.h"

#include <cerrno>
#include <memory>

namespace qel::platform {

namespace {

// The xdg-open runs started here that have not been seen to end (GUI thread only). Never
// destroyed: a run still going when the module unloads is left to finish, not terminated.
std::vector<std::unique_ptr<ChildProcess>>& runningOpeners()
{
    static auto* children = new std::vector<std::unique_ptr<ChildProcess>>;
    return *children;
}

}  // namespace

bool hasSystemFileDialogs() { return false; }

int runFileDialog(const FileDialogSpec&, std::vector<std::string>&) { return ENOSYS; }

// Runs "xdg-open" with the address as its one argument (no shell) and does not wait for it:
// runs that ended are reaped at the next launch.
int openURL(const std::string& url)
{
    std::vector<std::unique_ptr<ChildProcess>>& children = runningOpeners();
    for (size_t i = 0; i < children.size();) {
        if (children[i]->poll()) {
            children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    auto child = std::make_unique<ChildProcess>();
    if (const int rc = child->start({"xdg-open", url})) return rc;
    children.push_back(std::move(child));
    return 0;
}

bool urlOpenerAvailable() { return findOnPath("xdg-open"); }

}  // namespace qel::platform
