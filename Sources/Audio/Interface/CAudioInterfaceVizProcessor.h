// What the audio interface client hands visualisation messages to (the editor's exchange).
#pragma once

#include "Sources/Core/CCheckedObject.h"

namespace qel {

class CError;
class CInputStream;

// Implemented by the editor's visualisation exchange, which attaches itself to the client.
class CAudioInterfaceVizProcessor {
public:
    virtual ~CAudioInterfaceVizProcessor() = default;

    virtual void startViz() = 0;
    virtual void stopViz() = 0;
    // Drops the data received but not handed on and resets every registered listener.
    virtual void resetListeners() = 0;
    // Reads one visualisation packet from reader.
    virtual CError* readVizData(CInputStream& reader) = 0;
    // Reads the export slot names (u32 count, then u32 index and string name each).
    virtual CError* readExportSlotNames(CInputStream& reader) = 0;
    // Visualisation updates per second (at least 1).
    virtual double getVizRate() = 0;
};

}  // namespace qel
