// The vsthost command line: parsing and the run of one command.
#include "tools/vsthost/CommandLine.h"

#include "tools/vsthost/EditorCommand.h"

#include <unistd.h>

#include <fstream>
#include <iterator>

namespace vsthost {

namespace {

// Reads the whole file in binary mode, so a saved state chunk comes back byte for byte. The
// vector's old contents are replaced, and an empty file is a success that gives an empty vector.
bool readFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read '" + path + "'";
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (file.bad()) {
        error = "cannot read '" + path + "'";
        return false;
    }
    return true;
}

// Replaces the file at `path`. Opening truncates it, so the previous contents are gone even if a
// later step fails. The result of the open is not tested separately: a failed open sets the
// stream's fail state, write then does nothing, and the one test at the end reports it.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so it has to come before the test; a full disk may
    // show only here, and the destructor would drop that failure silently.
    file.close();
    if (!file) {
        error = "cannot write '" + path + "'";
        return false;
    }
    return true;
}

// Expects a plug-in that has been resumed, so that the latency is current, and to which state,
// program and parameters have already been applied. Each parameter becomes one tab-separated row
// of index, name and display text, with the label added only when there is one.
void describe(HostedPlugin& plugin, std::ostream& out) {
    out << "name:       " << plugin.effectName() << "\n";
    out << "vendor:     " << plugin.vendorString() << "\n";
    out << "product:    " << plugin.productString() << "\n";
    out << "version:    " << plugin.vendorVersion() << " (effect " << plugin.version() << ")\n";
    out << "I/O:        " << plugin.inputs() << " in, " << plugin.outputs() << " out"
        << (plugin.canDouble() ? ", 32- and 64-bit" : ", 32-bit") << "\n";
    out << "latency:    " << plugin.latency() << " frames\n";
    out << "programs:   " << plugin.programCount() << "\n";
    out << "parameters: " << plugin.parameterCount() << "\n";
    for (int32_t i = 0; i < plugin.parameterCount(); ++i) {
        const ParameterInfo p = plugin.parameter(i);
        out << "  " << p.index << "\t" << p.name << "\t" << p.display;
        if (!p.label.empty()) out << " " << p.label;
        out << "\n";
    }
}

}  // namespace

// Takes the word after args[i] as the option's value and leaves `i` on it, so the caller's loop
// increment steps past both. The value may begin with a dash: in "--rate -5" the "-5" gets as far
// as the range check. On failure `i` and `into` are unchanged.
bool optionValue(const std::vector<std::string>& args, size_t& i, std::string& into,
                 std::string& error) {
    if (i + 1 >= args.size()) {
        error = args[i] + " needs a value";
        return false;
    }
    into = args[++i];
    return true;
}

// Handles each word that matched no option. An empty `pluginPath` stands for "none named yet",
// which is how a second plug-in is noticed.
bool pluginArgument(const std::string& arg, std::string& pluginPath, std::string& error) {
    // A leading dash is refused here so that a misspelt option is reported as such and not loaded
    // as a plug-in; a file whose name starts with a dash can still be given as "./-name".
    if (!arg.empty() && arg[0] == '-') {
        error = "unknown option '" + arg + "'";
        return false;
    }
    if (!pluginPath.empty()) {
        error = "more than one plug-in named ('" + pluginPath + "', '" + arg + "')";
        return false;
    }
    pluginPath = arg;
    return true;
}

// Printed to `out` for --help and to `err` after a rejected command line. The option names, ranges
// and the 44100 default are repeated here by hand, so a change in parseCommandLine or
// runCommandLine needs the same change in this text.
std::string usage() {
    return "usage: vsthost PLUGIN.so [options]\n"
           "       vsthost editor PLUGIN.so [editor options]   (vsthost editor --help)\n"
           "Loads a VST 2.x plug-in, prints its name, vendor, version, I/O, latency and\n"
           "parameters, and processes audio through it.\n"
           "  -i, --input FILE       audio file to process (WAV, FLAC, AIFF); without it a demo\n"
           "                         signal is generated (a drum-like pulse plus a sweep)\n"
           "  -o, --output FILE      write the processed audio (format from the extension)\n"
           "      --format F         wav, flac or aiff, whatever the extension\n"
           "      --bits N           16, 24 or 32 (float; WAV and AIFF)\n"
           "      --rate HZ          sample rate (default: the file's, 44100 for the demo)\n"
           "      --block N          frames per process call (default 512)\n"
           "      --double           use the 64-bit process entry\n"
           "      --seconds S        length of the demo signal (default 10)\n"
           "      --offline          tell the plug-in it is processed offline\n"
           "  -p, --param P=V        set parameter P (index or name) to V (0 to 1); repeatable\n"
           "      --program N        select program N\n"
           "      --load-state FILE  restore the plug-in's state chunk from FILE\n"
           "      --save-state FILE  save the plug-in's state chunk to FILE after processing\n"
           "      --bench [S]        time S seconds of audio (default 10); prints ns per sample\n"
           "                         per channel and the load time\n"
           "  -h, --help             this text\n";
}

// Goes through the words once, left to right, and stops at the first error with `line` partly
// filled, so the caller may use it only after a true result. A repeated option overwrites its
// earlier value, except --param, whose settings pile up in order. Checks that depend on several
// options wait until after the loop.
bool parseCommandLine(const std::vector<std::string>& args, CommandLine& line,
                      std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Captures `i` by reference, so fetching a value also moves the loop on; `arg` still
        // refers to the option word itself.
        const auto value = [&](std::string& into) { return optionValue(args, i, into, error); };
        std::string v;
        if (arg == "-h" || arg == "--help") {
            line.help = true;
        } else if (arg == "-i" || arg == "--input") {
            if (!value(line.render.inputPath)) return false;
            // Only input, output and --bench request processing. Options such as --rate or
            // --seconds on their own leave the run at loading and describing the plug-in.
            line.process = true;
        } else if (arg == "-o" || arg == "--output") {
            if (!value(line.render.outputPath)) return false;
            line.process = true;
        } else if (arg == "--format") {
            if (!value(v)) return false;
            // The dot turns the bare name into an extension, "flac" into ".flac", so the same
            // lookup serves --format and output paths.
            if (!formatFromPath("." + v, line.render.format)) {
                error = "unknown format '" + v + "' (wav, flac or aiff)";
                return false;
            }
            line.formatGiven = true;
        } else if (arg == "--bits") {
            if (!value(v)) return false;
            if (!parseNumber(v, line.render.bits) ||
                (line.render.bits != 16 && line.render.bits != 24 && line.render.bits != 32)) {
                error = "--bits takes 16, 24 or 32";
                return false;
            }
        } else if (arg == "--rate") {
            if (!value(v)) return false;
            // Since accepted rates start at 1000, runCommandLine can treat a rate of 0 or less as
            // not given.
            if (!parseNumber(v, line.render.sampleRate) || line.render.sampleRate < 1000.0 ||
                line.render.sampleRate > 1536000.0) {
                error = "--rate takes a sample rate from 1000 to 1536000 Hz";
                return false;
            }
        } else if (arg == "--block") {
            if (!value(v)) return false;
            if (!parseNumber(v, line.render.blockSize) || line.render.blockSize < 1 ||
                line.render.blockSize > (1 << 20)) {
                error = "--block takes a frame count from 1 to 1048576";
                return false;
            }
        } else if (arg == "--double") {
            line.render.use64 = true;
        } else if (arg == "--seconds") {
            if (!value(v)) return false;
            if (!parseNumber(v, line.render.demoSeconds) || line.render.demoSeconds <= 0.0 ||
                line.render.demoSeconds > 3600.0) {
                error = "--seconds takes a length above 0 and up to 3600";
                return false;
            }
        } else if (arg == "--offline") {
            line.host.offline = true;
        } else if (arg == "-p" || arg == "--param") {
            if (!value(v)) return false;
            // Splits at the last '=', so a parameter name may itself contain one: "a=b=0.5" sets
            // "a=b" to 0.5.
            const size_t eq = v.rfind('=');
            ParameterSetting setting;
            if (eq == std::string::npos || eq == 0 ||
                !parseNumber(v.substr(eq + 1), setting.value)) {
                error = "--param takes NAME=VALUE or INDEX=VALUE";
                return false;
            }
            // The target stays text because telling whether a name exists takes a loaded plug-in;
            // runCommandLine resolves it.
            setting.target = v.substr(0, eq);
            line.parameters.push_back(setting);
        } else if (arg == "--program") {
            if (!value(v)) return false;
            if (!parseNumber(v, line.program) || line.program < 0) {
                error = "--program takes a program index";
                return false;
            }
        } else if (arg == "--load-state") {
            if (!value(line.loadState)) return false;
        } else if (arg == "--save-state") {
            if (!value(line.saveState)) return false;
        } else if (arg == "--bench") {
            line.render.bench = true;
            line.process = true;
            // The length is optional, so the next word is consumed only if it parses as a number.
            // "--bench 5" takes the 5, while in "--bench plug.so" the path is left for the next
            // pass. The range is tested after consuming, so "--bench 0" is an error and not a
            // plug-in named "0".
            if (i + 1 < args.size() && parseNumber(args[i + 1], line.render.benchSeconds)) {
                ++i;
                if (line.render.benchSeconds <= 0.0 || line.render.benchSeconds > 3600.0) {
                    error = "--bench takes a length above 0 and up to 3600 seconds";
                    return false;
                }
            }
        } else if (!pluginArgument(arg, line.pluginPath, error)) {
            return false;
        }
    }
    // Help needs no plug-in, so it returns before the checks below. An invalid option anywhere on
    // the line has still been rejected by then.
    if (line.help) return true;
    if (line.pluginPath.empty()) {
        error = "no plug-in named";
        return false;
    }
    // Has to follow the loop, since --format may come after --output. An explicit format wins, and
    // the path's extension is then not looked at.
    if (!line.render.outputPath.empty() && !line.formatGiven &&
        !formatFromPath(line.render.outputPath, line.render.format)) {
        error = "cannot tell the format of '" + line.render.outputPath +
                "' from its extension; name it with --format";
        return false;
    }
    return true;
}

// Returns 2 for a rejected command line, 1 when loading or a later step fails, and 0 on success or
// help; the editor command supplies its own code. The first failing step ends the run.
int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (!args.empty() && args[0] == "editor") {
        return runEditorCommand(std::vector<std::string>(args.begin() + 1, args.end()), out, err);
    }
    CommandLine line;
    std::string error;
    if (!parseCommandLine(args, line, error)) {
        err << "vsthost: " << error << "\n" << usage();
        return 2;
    }
    if (line.help) {
        out << usage();
        return 0;
    }
    // Progress is shown only when standard error is a terminal, which keeps it out of redirected
    // logs. The test is on the process's descriptor, not on the `err` stream passed in.
    line.render.progress = line.process && isatty(STDERR_FILENO) == 1;

    std::unique_ptr<HostedPlugin> plugin = HostedPlugin::load(line.pluginPath, line.host, error);
    if (!plugin) {
        err << "vsthost: " << error << "\n";
        return 1;
    }
    const auto fail = [&](const std::string& message) {
        err << "vsthost: " << message << "\n";
        return 1;
    };
    // Sample rate and block size before any state, as hosts do; a render sets them again from
    // the signal it processes.
    const double rate = line.render.sampleRate > 0 ? line.render.sampleRate : 44100.0;
    if (!plugin->configure(rate, line.render.blockSize, line.render.use64, error)) {
        return fail(error);
    }
    if (!line.loadState.empty()) {
        std::vector<uint8_t> chunk;
        if (!readFile(line.loadState, chunk, error) || !plugin->setChunk(chunk, error)) {
            return fail(error);
        }
    }
    // State comes first, then the program, then single parameters, so the more specific request
    // has the last word. Setting parameters earlier would let the chunk or the program overwrite
    // them.
    if (line.program >= 0 && !plugin->setProgram(line.program, error)) return fail(error);
    for (const ParameterSetting& setting : line.parameters) {
        int32_t index = -1;
        // A target that parses as a number is an index, so "3=0.5" addresses parameter 3 even if
        // some parameter is named "3". Anything else is looked up by name, where a negative result
        // means no match.
        if (!parseNumber(setting.target, index)) {
            index = plugin->findParameter(setting.target);
            if (index < 0) return fail("no parameter is named '" + setting.target + "'");
        }
        if (!plugin->setParameter(index, setting.value, error)) return fail(error);
    }

    // The latency reaches the effect record with resume.
    plugin->resume();
    describe(*plugin, out);
    // Suspended again because render sets the sample rate and block size anew, which VST 2
    // plug-ins expect while they are not processing.
    plugin->suspend();

    if (line.process) {
        RenderResult result;
        if (!render(*plugin, line.render, result, error)) return fail(error);
        if (line.render.bench) {
            out << result.benchSummary(line.render.blockSize, line.render.use64) << "\n";
        } else {
            out << result.summary() << "\n";
            if (!line.render.outputPath.empty()) out << "wrote " << line.render.outputPath << "\n";
        }
    }
    // Saved after any rendering, so the chunk holds the state that processing left. Without
    // rendering it holds the result of the loaded state, program and parameters.
    if (!line.saveState.empty()) {
        std::vector<uint8_t> chunk;
        // The chunk is fetched before the file is opened, so a plug-in that cannot supply one
        // leaves an existing state file untouched.
        if (!plugin->getChunk(chunk, error) || !writeFile(line.saveState, chunk, error)) {
            return fail(error);
        }
        out << "saved state (" << chunk.size() << " bytes) to " << line.saveState << "\n";
    }
    return 0;
}

}  // namespace vsthost
