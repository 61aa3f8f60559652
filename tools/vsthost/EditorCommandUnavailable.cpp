// `vsthost editor` where the host has no window of its own to give the editor (the editor
// window host is built on Xlib): the command says so and fails.
#include "tools/vsthost/EditorCommand.h"

namespace vsthost {

int runEditorCommand(const std::vector<std::string>&, std::ostream&, std::ostream& err) {
    err << "vsthost: the editor command is not built on this system (its window host needs "
           "X11); the audio commands work\n";
    return 2;
}

}  // namespace vsthost
