// A state switch over real UI params: the conditions read the parameter through a UI param
// on a real bridge, and a change made on the audio side switches the state.
#include <string>

#include "tests/Interface/ControllerFixture.h"

namespace qel::ifacetest {
namespace stateswitchuiparamtest {
namespace {

class StateSwitchUIParamTest : public ControllerFixture {};

TEST_F(StateSwitchUIParamTest, AnAudioSideChangeSwitchesTheState) {
    build({"mode", "gain"});
    CObject* target = make(tree->ui, "core:object", "target");
    CObject* sw = makeNode(tree->ui, "ui:state-switch", "switch", {{"target", "ui.target"}, {"element", "0"}},
                           [&](CObject* s) {
                               make(s, "ui:state-data", "three",
                                    {{"if", "ui.mode-bridge = 3 && ui.gain-bridge != 0"},
                                     {"state-attrs", "title"},
                                     {"title", "three"},
                                     {"state-target", "ui.target"}});
                               make(s, "ui:state-data", "other",
                                    {{"state-attrs", "title"}, {"title", "other"}, {"state-target", "ui.target"}});
                           });
    ASSERT_NE(sw, nullptr);
    sw->state = kStateComplete;  // as the tree loader leaves a node it finished
    EXPECT_EQ(objtest::str(target->getAttrString("title")), "other");
    hostSet(audioParams[0], 0, 0, {3.0});
    EXPECT_EQ(objtest::str(target->getAttrString("title")), "three");
    hostSet(audioParams[1], 0, 0, {0.2});  // rounds to 0
    EXPECT_EQ(objtest::str(target->getAttrString("title")), "other");
}

}  // namespace
}  // namespace stateswitchuiparamtest
}  // namespace qel::ifacetest
