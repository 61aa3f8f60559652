// The editor's parameter bridges in the joined interface description: every host-visible
// parameter has a bridge, and every bridge finds its audio parameter once the editor is open.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "Platform/Headless/HeadlessScreen.h"
#include "Platform/NativeWindow.h"
#include "Plugin/Wrapper/CAudioWrapperVST.h"
#include "Plugin/Wrapper/CAudioWrapperVSTEditor.h"
#include "Sources/UI/Params/CParamBridge.h"
#include "tests/Plugin/Wrapper/ModuleStartup.h"
#include "tests/Support/TempAppDataFolders.h"
#include "kWrapperTrees.h"

namespace {

using qel::CObject;
using qel::CString;

intptr_t quietHost(vst::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == static_cast<int32_t>(vst::HostOpcode::Version) ? 2400 : 0;
}

std::string text(const CString& s) {
    std::string out;
    for (int32_t i = 0; i < s.length(); ++i) out.push_back(static_cast<char>(s.charAt(i)));
    return out;
}

void walk(CObject* object, const std::function<void(CObject*)>& visit) {
    visit(object);
    for (CObject* child : object->children) walk(child, visit);
}

class EditorBridgesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qel::test::startModule(qel::kWrapperTrees); }
    static void TearDownTestSuite() { qel::test::stopModule(); }
    qel::test::TempAppDataFolders appData;
};

TEST_F(EditorBridgesTest, EveryHostVisibleParameterHasABridgeAndEveryBridgeItsParameter) {
    CAudioWrapperVST* w = CAudioWrapperVST::create(&quietHost);
    ASSERT_NE(w, nullptr);
    auto* editor = static_cast<CAudioWrapperVSTEditor*>(w->getEditor());
    CAudioWrapperVSTEditor::allowHeadlessWindows(true);
    const uint64_t host = qel::platform::headless::createHostWindow(qel::platform::Rect{0, 0, 844, 610});
    ASSERT_TRUE(editor->open(reinterpret_cast<void*>(host)));

    // The bridges of the editor tree by the audio parameter they name.
    std::set<std::string> bridged;
    int32_t bridges = 0;
    walk(editor->uiRoot(), [&](CObject* object) {
        auto* bridge = dynamic_cast<qel::CParamBridge*>(object);
        if (bridge == nullptr) return;
        ++bridges;
        const std::string param = text(bridge->getAttrString("param"));
        bridged.insert(param);
        EXPECT_TRUE(bridge->isDefined()) << text(bridge->fullName) << " finds no parameter " << param;
    });
    EXPECT_GT(bridges, 30);

    // The host's list: every entry's parameter is bridged.
    CObject* list = w->instanceRoot->findObject(CString("plugin.ext-param-list"));
    ASSERT_NE(list, nullptr);
    int32_t hostParams = 0;
    for (CObject* entry : list->children) {
        ++hostParams;
        const std::string param = text(entry->getAttrString("param-name"));
        EXPECT_TRUE(bridged.count(param)) << text(entry->getAttrString("ext-name")) << ": no bridge for " << param;
    }
    EXPECT_EQ(hostParams, 68);

    editor->close();
    CAudioWrapperVSTEditor::allowHeadlessWindows(false);
    w->dispatcher(static_cast<int32_t>(vst::Opcode::Close), 0, 0, nullptr, 0.0f);
}

}  // namespace
