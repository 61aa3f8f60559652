// `vsthost editor`: a plug-in's editor in a window of its own, optionally captured to a PNG.
#include "tools/vsthost/EditorCommand.h"

#include "tools/vsthost/CommandLine.h"
#include "tools/vsthost/EditorHost.h"
#include "tools/vsthost/PngFile.h"
#include "tools/vsthost/UiScaleSetting.h"

namespace vsthost {

// Turns the arguments after "editor" into one editor session: the parser fills an
// EditorCommandLine, and the run function applies the scale, loads, configures and resumes the
// plug-in, then opens its editor. Without a screenshot path the window runs until the user closes
// it; with one it is pumped for the set time, captured and written as PNG. A bad command line
// returns 2 with the usage text, a later failure returns 1.
std::string editorUsage() {
    return "usage: vsthost editor PLUGIN [--screenshot FILE.png [--after SECONDS]] [--scale S]\n"
           "Opens the plug-in's editor (PLUGIN.so, or PLUGIN.dll on Windows) in a window of its\n"
           "own (on $DISPLAY under X11) and keeps it open until the window is closed.\n"
           "      --screenshot FILE  write the window's image as PNG after --after seconds, then\n"
           "                         close the editor and exit\n"
           "      --after SECONDS    time the editor runs before the screenshot (default 2)\n"
           "      --scale S          UI scale the plug-in starts with for this run (0.8, 1, 1.25\n"
           "                         ...); read by plug-ins that keep it in the product store's\n"
           "                         \"ui-scale\" item, whose stored value stays untouched\n"
           "                         (not on Windows, where the plug-in finds its store through\n"
           "                         the shell)\n"
           "  -h, --help             this text\n";
}

// Checks that span options wait until the loop is done, so options may come in any order. Help
// waives the plug-in path, but a bad option after it still fails: "--help --after x" returns
// false.
bool parseEditorCommandLine(const std::vector<std::string>& args, EditorCommandLine& line,
                            std::string& error) {
    bool afterGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Captures i by reference: optionValue moves it onto the value, so the loop's ++i then
        // steps past that value.
        const auto value = [&](std::string& into) { return optionValue(args, i, into, error); };
        std::string v;
        if (arg == "-h" || arg == "--help") {
            line.help = true;
        } else if (arg == "--screenshot") {
            if (!value(line.screenshot)) return false;
        } else if (arg == "--after") {
            if (!value(v)) return false;
            // The negated comparison also refuses "nan", which from_chars accepts; "inf" falls to
            // the upper bound.
            if (!parseNumber(v, line.afterSeconds) || !(line.afterSeconds >= 0.0) ||
                line.afterSeconds > 3600.0) {
                error = "--after takes a time from 0 to 3600 seconds";
                return false;
            }
            // Needed because afterSeconds already holds 2.0 by default, so its value cannot tell
            // whether the option was given.
            afterGiven = true;
        } else if (arg == "--scale") {
            if (!value(v)) return false;
            // Zero is refused because a scale of 0 means "not given" to runEditorCommand.
            if (!parseNumber(v, line.scale) || !(line.scale > 0.0) || line.scale > 8.0) {
                error = "--scale takes a factor above 0 and at most 8";
                return false;
            }
        } else if (!pluginArgument(arg, line.pluginPath, error)) {
            return false;
        }
    }
    if (line.help) return true;
    if (line.pluginPath.empty()) {
        error = "no plug-in named";
        return false;
    }
    if (afterGiven && line.screenshot.empty()) {
        error = "--after needs --screenshot";
        return false;
    }
    return true;
}

int runEditorCommand(const std::vector<std::string>& args, std::ostream& out,
                     std::ostream& err) {
    EditorCommandLine line;
    std::string error;
    if (!parseEditorCommandLine(args, line, error)) {
        err << "vsthost: " << error << "\n" << editorUsage();
        return 2;
    }
    if (line.help) {
        out << editorUsage();
        return 0;
    }
    const auto fail = [&](const std::string& message) {
        err << "vsthost: " << message << "\n";
        return 1;
    };
    // Before the module is loaded: the plug-in reads its scale when it starts.
    UiScaleSetting scale;
    // Declared ahead of the plug-in, the setting is destroyed after it, on early returns too.
    if (line.scale > 0.0 && !scale.apply(line.scale, error)) return fail(error);

    std::unique_ptr<HostedPlugin> plugin = HostedPlugin::load(line.pluginPath, HostConfig(), error);
    if (!plugin) return fail(error);
    if (!plugin->configure(44100.0, 512, false, error)) return fail(error);
    // Hosts resume an effect as soon as it is inserted, before its editor is shown.
    plugin->resume();
    int code = 0;
    {
        // The inner scope destroys the host, which closes the editor, before suspend() runs and
        // while the plug-in still exists.
        std::unique_ptr<EditorHost> editor = EditorHost::open(*plugin, error);
        if (!editor) return fail(error);
        out << "editor of '" << plugin->effectName() << "': " << editor->width() << " x "
            << editor->height() << "\n";
        if (line.screenshot.empty()) {
            editor->run();
        } else if (!editor->pumpFor(line.afterSeconds)) {
            // Sets the code instead of returning, so that suspend() below is still reached.
            code = fail("the window was closed before the screenshot");
        } else {
            RgbImage image;
            // The PNG is written only after a successful capture; whichever step fails leaves its
            // message in error.
            if (!editor->capture(image, error) || !writePng(line.screenshot, image, error)) {
                code = fail(error);
            } else {
                out << "wrote " << line.screenshot << " (" << image.width << " x " << image.height
                    << ")\n";
            }
        }
    }
    plugin->suspend();
    return code;
}

}  // namespace vsthost
