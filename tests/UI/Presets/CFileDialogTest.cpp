// The file dialog through a tree: the answer event in the caller's name, cancel, the remembered
// folder, refused requests, and a caller that is gone.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Platform.h"
#include "Sources/Core/CApplicationData.h"
#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CFramework.h"
#include "Sources/Core/CCompressedChunk.h"
#include "Sources/Core/CMemoryReader.h"
#include "Sources/UI/Presets/CFileDialog.h"
#include "tests/UI/Presets/FileDialogTestUtil.h"
#include "tests/Core/LinksTestUtil.h"
#include "tests/Support/TempAppDataFolders.h"

namespace qel {
namespace cfiledialogtest {
namespace {

using linktest::EventRoot;
using fdtest::answers;
using fdtest::bankSave;
using test::takeMessage;
using test::toStd;

class CFileDialogTest : public ::testing::Test {
protected:
    CFileDialogTest() {
        caller_ = tree_.add(tree_.root, "core:object", "pm");
        fdtest::addAnswerListener(tree_, caller_, "on-bank-save");
        CFileDialog::instance().setChooserFactory([this] {
            auto chooser = std::make_unique<ChooserProxy>();
            chooser->target = &chooser_;
            return chooser;
        });
    }
    ~CFileDialogTest() override { CFileDialog::instance().setChooserFactory({}); }

    // Hands the test's headless chooser to the dialog, which owns what the factory makes.
    struct ChooserProxy : CFileChooser {
        CHeadlessFileChooser* target = nullptr;
        CError* start(const CFileDialogRequest& r) override { return target->start(r); }
        State poll(std::vector<CString>& chosen) override { return target->poll(chosen); }
    };


    void runPump() {
        for (int i = 0; i < 4; ++i) platform::pump();
        tree_.bridge.dispatch(tree_.root);
    }

    test::TempAppDataFolders folders_;
    EventRoot tree_;
    CObject* caller_ = nullptr;
    CHeadlessFileChooser chooser_;
};

TEST_F(CFileDialogTest, ChoiceArrivesInTheCallersNameAndTheFolderIsRemembered) {
    chooser_.queueAnswer({CString("/home/u/Banks/My Bank")});
    ASSERT_EQ(takeMessage(CFileDialog::instance().createDialog(caller_, bankSave("a|b"))), "");
    EXPECT_TRUE(chooser_.requests().empty());  // nothing runs before the pump
    runPump();
    ASSERT_EQ(answers().size(), 1u);
    EXPECT_EQ(answers()[0], (std::map<std::string, std::string>{
                                {"path", "/home/u/Banks/"}, {"filename", "My Bank.cbf"}, {"extension", "cbf"}}));
    ASSERT_EQ(chooser_.requests().size(), 1u);
    EXPECT_EQ(toStd(chooser_.requests()[0].initialName), "a b");
    EXPECT_EQ(toStd(chooser_.requests()[0].initialFolder), ".");
    EXPECT_EQ(CFileDialog::instance().pendingCount(), 0);

    // The next request starts in the remembered folder; a cancel sends nothing and keeps it.
    ASSERT_EQ(takeMessage(CFileDialog::instance().createDialog(caller_, bankSave("x"))), "");
    runPump();
    EXPECT_EQ(answers().size(), 1u);
    ASSERT_EQ(chooser_.requests().size(), 2u);
    EXPECT_EQ(toStd(chooser_.requests()[1].initialFolder), "/home/u/Banks/");
    CByteBuffer stored;
    g_localData.readValue(CString("defpath-bank"), stored, chunkId("adat"), true);
    CMemoryReader reader(stored.getData(), stored.getLength());
    CString folder;
    ASSERT_EQ(takeMessage(reader.readString(folder)), "");
    EXPECT_EQ(toStd(folder), "/home/u/Banks/");
}

// The caller's own result parameters arrive with the answer; a file parameter of the same name
// replaces the caller's.
TEST_F(CFileDialogTest, TheCallersResultParametersArriveWithTheAnswer) {
    chooser_.queueAnswer({CString("/home/u/Banks/Live")});
    CFileDialogRequest request = bankSave("Live");
    request.resultParams.getOrInsertCStr("bank-index").setInt(3);
    request.resultParams.getOrInsertCStr("filename").setFromText("the caller's");
    ASSERT_EQ(takeMessage(CFileDialog::instance().createDialog(caller_, request)), "");
    runPump();
    ASSERT_EQ(answers().size(), 1u);
    EXPECT_EQ(answers()[0], (std::map<std::string, std::string>{{"path", "/home/u/Banks/"},
                                                                {"filename", "Live.cbf"},
                                                                {"extension", "cbf"},
                                                                {"bank-index", "3"}}));
}

// A remembered folder that does not read (a damaged or foreign item) or is too long costs its
// user that folder only: the dialog opens where it would without one.
TEST_F(CFileDialogTest, ADamagedRememberedFolderIsPassedOver) {
    const std::string tooLong(static_cast<size_t>(kMaxFolderBytes) + 1, 'f');
    const struct {
        const char* name;
        std::string body;  // the "adat" body of "defpath-bank"
    } cases[] = {
        {"count beyond the body", std::string("\xff\xff\x00\x00/home", 8)},
        {"three bytes", std::string("\x01\x00\x00", 3)},
        {"too long a folder", std::string("\x00\x10\x00\x00", 4) + tooLong},
    };
    size_t asked = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CByteBuffer bytes;
        bytes.assign(c.body.data(), static_cast<int32_t>(c.body.size()));
        ASSERT_TRUE(g_localData.writeValue(CString("defpath-bank"), bytes, nullptr, chunkId("adat")));
        ASSERT_EQ(takeMessage(CFileDialog::instance().createDialog(caller_, bankSave("x"))), "");
        runPump();
        ASSERT_EQ(chooser_.requests().size(), ++asked);
        EXPECT_EQ(toStd(chooser_.requests().back().initialFolder), ".");
    }
}

TEST_F(CFileDialogTest, RefusedRequestsLeaveNothingPending) {
    CFileDialogRequest bad = bankSave("x");
    bad.mode = 7;
    ASSERT_EQ(takeMessage(CFileDialog::instance().createDialog(caller_, bad)), "");
    runPump();
    EXPECT_EQ(CFileDialog::instance().pendingCount(), 0);
    EXPECT_TRUE(chooser_.requests().empty());
    const std::string tooLong(300, 'n');
    EXPECT_NE(takeMessage(CFileDialog::instance().createDialog(caller_, bankSave(tooLong.c_str()))), "");
    EXPECT_EQ(CFileDialog::instance().pendingCount(), 0);
    EXPECT_TRUE(answers().empty());
}

TEST_F(CFileDialogTest, CallerGoneBeforeTheAnswerGetsNothing) {
    chooser_.queueAnswer({CString("/tmp/a.cbf")});
    {
        EventRoot other;
        CObject* gone = other.add(other.root, "core:object", "pm");
        ASSERT_EQ(takeMessage(CFileDialog::instance().createDialog(gone, bankSave("x"))), "");
    }
    runPump();  // under ASan: no use of the destroyed tree
    EXPECT_TRUE(answers().empty());
    EXPECT_EQ(CFileDialog::instance().pendingCount(), 0);
}

}  // namespace
}  // namespace cfiledialogtest
}  // namespace qel
