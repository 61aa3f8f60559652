// Fixture of the editor tests that check the commands the interface client sends: the
// controller fixture with its connector replaced by one that records every command.
#pragma once

#include <string>
#include <vector>

#include "Sources/Audio/Params/CAudioPreset.h"
#include "Sources/Core/CFramework.h"
#include "tests/Interface/ControllerFixture.h"

namespace qel::ifacetest {

// Records the name of every command the client sends (with, for "set-default-preset", the
// preset's name and, for "set-undo-history-pos", the position), then delivers it as the plain
// connector does.
class SendRecorder : public RecordingConnector {
public:
    bool sendClientData(CByteBuffer& message) override {
        MessageReader reader(bytesOf(message));
        std::string name = reader.name();
        if (name == "set-default-preset") {
            reader.u32();
            CAudioPreset preset;
            EXPECT_EQ(objtest::takeMessage(preset.read(reader.reader())), "<no error>");
            name += " " + str(preset.name);
        } else if (name == "set-undo-history-pos") {
            name += " " + std::to_string(static_cast<int32_t>(reader.u32()));
        }
        sent().push_back(name);
        return RecordingConnector::sendClientData(message);
    }
    static std::vector<std::string>& sent() {
        static std::vector<std::string> list;
        return list;
    }
};

class SendingFixture : public ControllerFixture {
protected:
    static void SetUpTestSuite() {
        ControllerFixture::SetUpTestSuite();
        auto& row = creatorRegistry().findOrInsert("test:recording-connector")->value;
        savedRow() = row;
        static CClassTable connector;
        static const bool built = (CParamInterfaceClientConnector::buildClassTable(&connector), true);
        (void)built;
        row = {[](CClassTable* t) { return CObject::createObject<SendRecorder>(t); }, &connector};
    }
    static void TearDownTestSuite() {
        creatorRegistry().findOrInsert("test:recording-connector")->value = savedRow();
        ControllerFixture::TearDownTestSuite();
    }
    static CCreatorRecord& savedRow() {
        static CCreatorRecord row;
        return row;
    }
    // The commands sent since the last call, after the pending deliveries ran.
    static std::vector<std::string> takeSent() {
        while (platform::pump() > 0) {
        }
        std::vector<std::string> out;
        out.swap(SendRecorder::sent());
        return out;
    }
};

}  // namespace qel::ifacetest
