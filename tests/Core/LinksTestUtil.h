// Helpers for the object-link tests: a captured debug log, a queueing event bridge and a root that owns it.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Platform.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CNotifyServer.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CObjectEventBridge.h"
#include "StreamTestUtil.h"

namespace qel::linktest {

// Points the debug log at a fresh file for one scope; lines() reads what was written since.
class LogCapture {
public:
    LogCapture() : m_path(m_folder.file("debug.log")) { setDebugLogPath(m_path.c_str()); }
    ~LogCapture() { setDebugLogPath(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Every line written so far (CR LF removed).
    std::vector<std::string> lines() const {
        std::ifstream in(m_path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        std::vector<std::string> out;
        std::string text = all.str();
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find("\r\n", start);
            if (end == std::string::npos) end = text.size();
            out.push_back(text.substr(start, end - start));
            start = end + 2;
        }
        return out;
    }
    // Lines written since the previous call of take().
    std::vector<std::string> take() {
        std::vector<std::string> all = lines();
        std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(m_taken), all.end());
        m_taken = all.size();
        return fresh;
    }

private:
    test::TempFolder m_folder;
    std::string m_path;
    size_t m_taken = 0;
};

// An event bridge that queues copies; dispatch() runs them later, as a window thread would:
// the listener is found by its full name from root and must still carry the posted id.
class QueueBridge : public CObjectEventBridge {
public:
    CError* postEvent(const CAttributeMap& parameters) override {
        copies.push_back(std::make_unique<CAttributeMap>(parameters));
        return nullptr;
    }

    // Runs every queued copy (also copies queued meanwhile); returns how many ran. A handler
    // error is written to the debug log, as the bridge window does.
    int dispatch(CObject* root) {
        int ran = 0;
        while (!copies.empty()) {
            std::unique_ptr<CAttributeMap> copy = std::move(copies.front());
            copies.pop_front();
            const CString listener(copy->find("listener")->value.toString());
            CObject* target = listener.isEmpty() ? root : root->findObject(listener);
            if (target == nullptr) continue;
            if (target->listenerId != copy->find("listener-id")->value.getInt(-99)) continue;
            const CString proc(copy->find("listener-proc")->value.toString());
            ++ran;
            if (CError* err = target->runEventParams(proc, copy.get())) {
                reportError(err);
                CError::destroy(err);
            }
        }
        return ran;
    }

    std::deque<std::unique_ptr<CAttributeMap>> copies;
};

// A root with its own notify server that is the event owner of its whole tree on this thread.
class EventRoot {
public:
    EventRoot() {
        root = new CObject;
        root->setupRoot();
        root->attachNotifyServer(new CNotifyServer);
        root->inheritsBridge = false;
        root->ownerThreadId = static_cast<int32_t>(platform::currentThreadId());
        root->eventBridge = &bridge;
    }
    ~EventRoot() { CObject::destroyTree(root); }
    EventRoot(const EventRoot&) = delete;
    EventRoot& operator=(const EventRoot&) = delete;

    // Creates a child through the creator registry (tag) or as a plain object.
    CObject* add(CObject* parent, const char* tag, const char* name) {
        CObject* child = nullptr;
        CError* err = parent->addChild(child, CString(tag), CString(name), false);
        EXPECT_EQ(err, nullptr);
        CError::destroy(err);
        return child;
    }

    QueueBridge bridge;
    CObject* root = nullptr;
};

inline std::string str(const CString& s) {
    std::string out;
    for (int32_t i = 0; i < s.length(); ++i) out.push_back(static_cast<char>(s.charAt(i)));
    return out;
}

// Every entry of an error record, then the record destroyed.
inline std::vector<std::string> entries(CError* err) {
    std::vector<std::string> out;
    if (err == nullptr) return out;
    for (int32_t i = 0; i < err->count(); ++i) out.push_back(str(err->entry(i)));
    CError::destroy(err);
    return out;
}

}  // namespace qel::linktest
