// The module's load and unload: framework start-up after the module globals, shut-down before them.
#pragma once

namespace qel {

class CError;

// Priority of the object whose construction starts the module (ModuleLifetime.cpp). Every
// namespace-scope object with a dynamic initialiser or a destructor in the module carries a
// lower init_priority, in the order of construction the framework needs (101 allocator,
// 102 debug log, 103 shared empty string, 105 module folder, 108 bridge registry, 110 and 111
// the two application data stores, 117 the timer class record, 120 the visualisation export registry,
// 121 the text views' reader of cut texts, 122 last the noise seed), so that all of them exist
// when start-up runs and are destroyed only after shut-down. Objects built on first use after
// start-up are destroyed before shut-down, which therefore releases what they hold itself
// (moduleStaticCleanup).
inline constexpr int kModuleStartPriority = 200;
// Priority of the last module global, which sets the noise seed counter to the tick count.
inline constexpr int kNoiseSeedPriority = 122;

// False when start-up failed (its record is kept for takeStartFailure). Set once while the
// module loads, before any host call; read from any thread.
bool moduleStarted();

// The record of the failed start-up, to the first caller only (who owns it and shows it with
// showFatalError); null to every later caller and when start-up succeeded. Any thread.
CError* takeStartFailure();

}  // namespace qel
