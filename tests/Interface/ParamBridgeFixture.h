// Fixture of the editor-side parameter tests: the interface fixture with parameter bridges
// bound through a real interface client.
#pragma once

#include <string>
#include <vector>

#include "Sources/UI/Params/CParamBridge.h"
#include "tests/Interface/InterfaceFixture.h"

namespace qel::ifacetest {

class ParamBridgeTest : public InterfaceFixture {
protected:
    // A bridge beside the client of an editor root, bound to the parameter.
    CParamBridge* makeBridge(CAudioInterfaceClient* client, const char* paramName,
                             const char* clientPath = "^interface-client", const char* name = "bridge") {
        static CClassTable* table = [] {
            auto* t = new CClassTable;
            CParamBridge::buildClassTable(t);
            return t;
        }();
        auto* bridge = static_cast<CParamBridge*>(CParamBridge::create(table));
        objtest::linkChild(client->parent, name, bridge);
        CError::destroy(bridge->setAttribute("interface-client", clientPath, false));
        EXPECT_EQ(objtest::takeMessage(bridge->init()), "<no error>");
        EXPECT_EQ(objtest::takeMessage(bridge->setAttribute("param", paramName, true)), "<no error>");
        return bridge;
    }
    struct Bound {
        CAudioParam* param;
        CAudioInterfaceClient* client;
        CParamBridge* bridge;
    };
    // The instance, its parameter "plugin.modMain.<name>" with its definition, a client and a
    // bridge bound to the parameter.
    Bound bind(const char* name) {
        CObject* root = load();
        const std::string full = std::string("plugin.modMain.") + name;
        CAudioParam* p = param(root, full.c_str(), (std::string("audio.modMain.") + name).c_str());
        CAudioInterfaceClient* client = makeClient(root);
        return {p, client, makeBridge(client, full.c_str())};
    }
    static std::vector<std::string> undoTitles(CAudioInterfaceClient* client) {
        std::vector<std::string> titles;
        for (int32_t i = 0; i < client->getUndoHistoryCount(); ++i) {
            titles.push_back(str(client->getUndoHistoryTitle(i)));
        }
        return titles;
    }
    static double valueOf(CParamBridge* bridge, int32_t group, int32_t element) {
        CUIParamValues v;
        bridge->getValues(group, element, v);
        return v.values[0];
    }
};

}  // namespace qel::ifacetest
