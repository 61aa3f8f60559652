// Test support: the paths a test reads at run time, given by the build
// (qel_test_paths in cmake/QelTargets.cmake) to the binaries that use them; a
// binary defines only its own.
#pragma once

namespace qel::test {

const char *sourceDir();           // the project's source folder
const char *modulePath();          // the built plug-in module
const char *vsthostPath();         // the command-line host
const char *gainTestPlugin();      // the small test plug-in of the VST suite
const char *failStartModulePath(); // the module whose start-up fails

} // namespace qel::test
