// The product's factory table: every type tag of the object trees and the rows registered so far.
#pragma once

#include <cstdint>

#include "Sources/Core/CObjectFactory.h"

namespace qel {

// Every type tag the product's object trees use, grouped by prefix ("audio:", "core:",
// "other:", "ui:", then the resource tags without prefix), each group in ascending code-unit
// order.
inline constexpr int32_t kFactoryTagCount = 144;
extern const char* const kFactoryTags[kFactoryTagCount];

// The rows whose classes exist, in the order of kFactoryTags, ended by a null row. Start-up
// installs it with CApplication::setFactoryTable. Tags missing here make addChild fall back to
// plain objects with the base class table.
extern const CCreatorEntry kFactoryTable[];

}  // namespace qel
