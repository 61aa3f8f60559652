// The plug-in control over a real interface client: the A/B, copy and reset commands, the
// stored default preset sent after "listen-registry" and again after every write of it.
#include <string>
#include <vector>

#include "Sources/Audio/Params/CAudioPreset.h"
#include "Sources/Core/CApplicationData.h"
#include "Sources/Core/CCompressedChunk.h"
#include "Sources/UI/Presets/CPluginControl.h"
#include "tests/Interface/SendingFixture.h"

namespace qel::ifacetest {
namespace plugincontroltest {
namespace {

// The bytes of a preset as the store holds them. The preset has a name and no entries, and the
// name is what the send recorder shows after "set-default-preset".
CByteBuffer presetBody(const char* name) {
    CAudioPreset preset;
    preset.name = CString(name);
    CMemoryWriteBuffer out;
    EXPECT_EQ(objtest::takeMessage(preset.write(out)), "<no error>");
    CByteBuffer bytes;
    out.getData(bytes, true);
    return bytes;
}

void storeDefault(const CByteBuffer& body) {
    // The type "aprs" has to match the one used for reading. The write also notifies a live
    // control, which is how the tests below get a second send.
    g_localData.writeValue(CString("default-preset"), body, nullptr, chunkId("aprs"));
}

class PluginControlTest : public SendingFixture {
protected:
    static void SetUpTestSuite() {
        SendingFixture::SetUpTestSuite();
        const viewtest::CreatorRow rows[] = {
            {"ui:plugin-control", &CPluginControl::create, &CPluginControl::buildClassTable},
        };
        viewtest::registerCreatorRows(rows);
    }
    CPluginControl* control(const char* registry) {
        build({});
        // Drops what build() sent, so the first takeSent() of a test begins with the creation of
        // the control.
        SendRecorder::sent().clear();
        return static_cast<CPluginControl*>(makeNode(
            tree->ui, "ui:plugin-control", "plugin-control",
            {{"interface-client", "ui.interface-client"}, {"param-registry", registry}}, [](CObject*) {}));
    }
    static void run(CObject* o, const char* event) { EXPECT_EQ(objtest::takeMessage(o->runEvent(CString(event))), "<no error>"); }
    using Names = std::vector<std::string>;
};

TEST_F(PluginControlTest, ButtonsSendTheirCommandsWithoutAStoredDefault) {
    CPluginControl* c = control("plugin.param-registry");
    EXPECT_EQ(takeSent(), Names{"listen-registry"});
    run(c, "on-reset");
    run(c, "on-copy");
    run(c, "on-copy");
    run(c, "on-ab");
    run(c, "default-preset-update");  // nothing stored: nothing to hand over
    // Both presses of copy send a command of their own; none is merged with the one before.
    EXPECT_EQ(takeSent(), (Names{"activate-default-preset", "update-shadow-preset", "update-shadow-preset",
                                 "exchange-shadow-preset"}));
    // Releasing the control ends its registration with the audio side.
    c->release();
    EXPECT_EQ(takeSent(), Names{"unlisten-registry"});
}

TEST_F(PluginControlTest, TheStoredDefaultFollowsEveryWrite) {
    storeDefault(presetBody("plugin:Start"));
    CPluginControl* c = control("plugin.param-registry");
    // The order matters: the control registers first and hands over the stored default after that.
    EXPECT_EQ(takeSent(), (Names{"listen-registry", "set-default-preset plugin:Start"}));
    storeDefault(presetBody("plugin:Later"));
    EXPECT_EQ(takeSent(), Names{"set-default-preset plugin:Later"});
    // A body that does not read keeps the preset held before, which is sent again.
    CByteBuffer broken;
    // The first four bytes are the length, lowest byte first, so the read runs out of data inside
    // the name.
    const uint8_t cut[] = {5, 0, 0, 0, 'a', 'b'};  // a name of 5 bytes with 2 present
    broken.assign(cut, sizeof cut);
    storeDefault(broken);
    EXPECT_EQ(takeSent(), Names{"set-default-preset plugin:Later"});
    (void)c;
}

TEST_F(PluginControlTest, WithoutARegistryNothingIsSent) {
    storeDefault(presetBody("plugin:Start"));
    CPluginControl* c = control("");
    // With an empty registry path the events still succeed, and even the stored default is not
    // handed over.
    for (const char* e : {"on-ab", "on-copy", "on-reset", "default-preset-update"}) run(c, e);
    EXPECT_EQ(takeSent(), Names{});
}

}  // namespace
}  // namespace plugincontroltest
}  // namespace qel::ifacetest
