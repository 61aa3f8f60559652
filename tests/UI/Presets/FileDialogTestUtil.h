// Helpers of the file dialog tests: a preset manager's request, and a listener that records the
// answers its result event brings.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CFramework.h"
#include "Sources/Core/CSystem.h"
#include "Sources/UI/Presets/CFileDialogRequest.h"
#include "tests/Core/LinksTestUtil.h"

namespace qel::fdtest {

// The request of the preset manager's "bank-save" with the proposed name.
inline CFileDialogRequest bankSave(const char* name) {
    CFileDialogRequest r;
    r.mode = CFileDialogRequest::kSave;
    r.initialName = CString(name);
    r.filters[CString("cbf")] = CString("Compressed bank files");
    r.resultEvent = CString("on-bank-save");
    r.folderItem = CString("defpath-bank");
    return r;
}

// One answer: the result event's "path", "filename", "extension", "filecount", the first two
// files' numbered names and extensions and the caller's own "bank-index" that it carries, as
// UTF-8 texts.
using Answer = std::map<std::string, std::string>;

// The answers recorded since the last addAnswerListener, oldest first.
inline std::vector<Answer>& answers() {
    static std::vector<Answer> recorded;
    return recorded;
}

inline CError* recordAnswer(CObject*, CAttributeMap* params) {
    Answer answer;
    for (const char* key : {"path", "filename", "extension", "filecount", "filename1", "extension1", "filename2",
                            "extension2", "bank-index"}) {
        if (auto* node = params->find(key)) answer[key] = utf8FromString(node->value.toString());
    }
    answers().push_back(answer);
    return nullptr;
}

// Adds below the tree's root a listener that records each `event` of `caller` in answers(),
// which it empties first.
inline CObject* addAnswerListener(linktest::EventRoot& tree, CObject* caller, const char* event) {
    static CClassTable* table = [] {
        auto* t = new CClassTable;
        CObject::buildClassTable(t);
        t->setEventParams("on-answer", &recordAnswer);
        creatorRegistry().findOrInsert("test:file-dialog-answers")->value = {&CObject::createObject<CObject>, t};
        return t;
    }();
    (void)table;
    answers().clear();
    CObject* listener = tree.add(tree.root, "test:file-dialog-answers", "listener");
    listener->listenObject(caller->fullName, CString(event), CString("on-answer"));
    return listener;
}

}  // namespace qel::fdtest
