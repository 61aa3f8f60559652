// The process-wide lock that serialises the user-interface trees' life with their messages.
#pragma once

#include "Platform/Platform.h"

namespace qel::platform {

// One process-wide recursive mutex that serialises the life of the user-interface trees (an
// editor's open and close, the end of its instance) with the delivery of their window and
// target messages, whatever threads a host makes these calls on. The plug-in's entries hold it
// around every pump they run; on Windows the backend also holds it while the host's own message
// loop runs one of our window procedures or our targets' pump. Whoever holds it never waits
// for a thread that needs it to go on; never taken on a real-time thread. Never destroyed.
RecursiveMutex& userInterfaceLock();

}  // namespace qel::platform
