// The UI scale a hosted plug-in reads at start-up, given for one run of the host.
#pragma once

#include <optional>
#include <string>

namespace vsthost {

// A plug-in of this maker reads its UI scale once, when its module starts, from the product
// store's item "ui-scale" (a text in a "dstr" chunk) in the user's application-data folder
// ($XDG_DATA_HOME), falling back to the common folder (the first entry of $XDG_DATA_DIRS).
// For one run the host gives it another scale without touching the user's store: the item is
// written into a private data folder that becomes $XDG_DATA_HOME, and the user's own data
// folder becomes the first common folder, so every other stored item still reads as the
// user's. What the plug-in writes during the run goes to the private folder and is dropped.
// Plug-ins of other makers are not affected. Must exist before the module is loaded and
// outlive it; restores the environment and removes the folder at destruction.
class UiScaleSetting {
public:
    // False with `error` set when the folder or the item cannot be written.
    bool apply(double scale, std::string& error);
    ~UiScaleSetting();

    // The private folder ("" until applied).
    const std::string& folder() const { return m_folder; }

    // The bytes of a stored "ui-scale" item with this text (exposed for tests).
    static std::string itemBytes(const std::string& text);

private:
    std::string m_folder;
    std::optional<std::string> m_oldHome;
    std::optional<std::string> m_oldDirs;
    bool m_applied = false;
};

}  // namespace vsthost
