// The system's file dialogs and the shell's "open" under the Win32 backend: each dialog is
// answered by a helper thread that finds it on the GUI thread and presses its buttons, and the
// answer must come back as the caller's result event, as the preset manager receives it.
#include <gtest/gtest.h>

#include "Platform/NativeWindow.h"
#include "Platform/Platform.h"
#include "Platform/SystemDialogs.h"
#include "Platform/Win32/Win32Api.h"
#include "Platform/Win32/Win32Testing.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CFramework.h"
#include "Sources/Core/CSystem.h"
#include "Sources/UI/Lists/CURLOpener.h"
#include "Sources/UI/Presets/CFileDialog.h"
#include "tests/Core/LinksTestUtil.h"
#include "tests/Support/TempAppDataFolders.h"
#include "tests/UI/Presets/FileDialogTestUtil.h"

namespace qel {
namespace {

using fdtest::answers;
using linktest::EventRoot;
using test::takeMessage;

// Control ids of the system's file dialog: the name field (a combo box, or an edit in older
// layouts).
constexpr int kNameCombo = 0x47C;
constexpr int kNameEdit = 0x480;

// The dialog window of one thread that takes input now (a question box disables the dialog
// it asks for); null when there is none.
HWND activeDialogOf(DWORD thread) {
    HWND found = nullptr;
    ::EnumThreadWindows(
        thread,
        [](HWND hwnd, LPARAM result) -> BOOL {
            wchar_t name[16] = {};
            ::GetClassNameW(hwnd, name, 16);
            if (std::wstring(name) == L"#32770" && ::IsWindowVisible(hwnd) && ::IsWindowEnabled(hwnd)) {
                *reinterpret_cast<HWND*>(result) = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Runs each step, from a thread of its own, on the dialog of the GUI thread that takes input,
// once the window of the step before has closed or stopped taking input. Gives up after ten
// seconds per step, cancelling what is open so that the test goes on.
class DialogAnswerer {
public:
    using Step = std::function<void(HWND)>;

    explicit DialogAnswerer(std::vector<Step> steps) : gui_(::GetCurrentThreadId()) {
        worker_ = std::thread([this, steps = std::move(steps)] {
            struct Done {
                std::atomic<bool>& flag;
                ~Done() { flag = true; }
            } done{finished_};
            HWND previous = nullptr;
            for (const Step& step : steps) {
                HWND dialog = nullptr;
                for (int i = 0; i < 1000 && dialog == nullptr; ++i) {
                    dialog = activeDialogOf(gui_);
                    if (dialog == previous) dialog = nullptr;
                    if (dialog == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                if (dialog == nullptr) {
                    while (HWND open = activeDialogOf(gui_)) {
                        ::PostMessageW(open, WM_COMMAND, IDCANCEL, 0);
                        std::this_thread::sleep_for(std::chrono::milliseconds(200));
                    }
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let it settle
                step(dialog);
                ++stepsRun_;
                // The same window again only once it has taken the step (a "No" hands back to it).
                for (int i = 0; i < 100 && ::IsWindow(dialog) && ::IsWindowEnabled(dialog); ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                previous = ::IsWindow(dialog) && ::IsWindowEnabled(dialog) ? dialog : nullptr;
            }
        });
    }
    ~DialogAnswerer() { join(); }

    int join() {
        if (worker_.joinable()) worker_.join();
        return stepsRun_;
    }
    bool finished() const { return finished_; }

private:
    DWORD gui_;
    std::thread worker_;
    std::atomic<int> stepsRun_{0};
    std::atomic<bool> finished_{false};
};

void press(HWND dialog, int button) {
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog, button)));
}

DialogAnswerer::Step typeNameAndPressOk(std::string path) {
    return [path](HWND dialog) {
        HWND field = ::GetDlgItem(dialog, kNameCombo);
        if (field == nullptr) field = ::GetDlgItem(dialog, kNameEdit);
        ::SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(platform::win32::systemPath(path).c_str()));
        press(dialog, IDOK);
    };
}

DialogAnswerer::Step pressButton(int button) {
    return [button](HWND dialog) { press(dialog, button); };
}

class ShellWin32Test : public ::testing::Test {
protected:
    ShellWin32Test() {
        caller_ = tree_.add(tree_.root, "core:object", "pm");
        fdtest::addAnswerListener(tree_, caller_, "on-chosen");
        folder_ = folders_.path() + "/Banks";
        EXPECT_EQ(platform::createDirectoryPath(folder_), 0);
    }

    CFileDialogRequest request(int32_t mode, const char* name) {
        CFileDialogRequest r;
        r.mode = mode;
        r.initialName = CString(name);
        r.initialFolder = wideFromUtf8(folder_);
        r.filters[CString("cbf")] = CString("Compressed bank files");
        r.filters[CString("cpf")] = CString("Compressed preset files");
        r.resultEvent = CString("on-chosen");
        return r;
    }

    // Files the request and runs it: the dialog shows from the pump and is answered by steps.
    int run(const CFileDialogRequest& r, std::vector<DialogAnswerer::Step> steps) {
        EXPECT_EQ(takeMessage(CFileDialog::instance().createDialog(caller_, r)), "");
        DialogAnswerer answerer(std::move(steps));
        for (int i = 0; i < 4; ++i) platform::pump();
        tree_.bridge.dispatch(tree_.root);
        EXPECT_EQ(CFileDialog::instance().pendingCount(), 0);
        return answerer.join();
    }

    void writeFile(const std::string& path) {
        platform::File file;
        ASSERT_EQ(file.open(path, platform::OpenMode::Write), 0);
        ASSERT_EQ(file.write("x", 1), 0);
    }

    test::TempAppDataFolders folders_;
    EventRoot tree_;
    CObject* caller_ = nullptr;
    std::string folder_;
};

TEST_F(ShellWin32Test, SaveAnswersInTheCallersNameWithTheDefaultExtension) {
    ASSERT_EQ(run(request(CFileDialogRequest::kSave, "x"), {typeNameAndPressOk(folder_ + "/My Bank")}), 1);
    ASSERT_EQ(answers().size(), 1u);
    EXPECT_EQ(answers()[0], (std::map<std::string, std::string>{
                                {"path", folder_ + "/"}, {"filename", "My Bank.cbf"}, {"extension", "cbf"}}));
}

TEST_F(ShellWin32Test, SavingOverAFileAsksFirst) {
    writeFile(folder_ + "/Old.cbf");
    // The second dialog is the system's question; "No" goes back to the file dialog, which is
    // then cancelled: nothing arrives.
    EXPECT_EQ(run(request(CFileDialogRequest::kSave, "x"),
                  {typeNameAndPressOk(folder_ + "/Old.cbf"), pressButton(IDNO), pressButton(IDCANCEL)}),
              3);
    EXPECT_TRUE(answers().empty());
    ASSERT_EQ(run(request(CFileDialogRequest::kSave, "x"), {typeNameAndPressOk(folder_ + "/Old.cbf"), pressButton(IDYES)}),
              2);
    ASSERT_EQ(answers().size(), 1u);
    EXPECT_EQ(answers()[0]["filename"], "Old.cbf");
}

TEST_F(ShellWin32Test, OpenChoosesAnExistingFileAndCancelSendsNothing) {
    writeFile(folder_ + "/Ünïcode preset.cpf");
    EXPECT_EQ(run(request(CFileDialogRequest::kOpen, ""), {pressButton(IDCANCEL)}), 1);
    EXPECT_TRUE(answers().empty());
    ASSERT_EQ(run(request(CFileDialogRequest::kOpen, ""), {typeNameAndPressOk(folder_ + "/Ünïcode preset.cpf")}), 1);
    ASSERT_EQ(answers().size(), 1u);
    EXPECT_EQ(answers()[0], (std::map<std::string, std::string>{
                                {"path", folder_ + "/"}, {"filename", "Ünïcode preset.cpf"}, {"extension", "cpf"}}));
}

// The dialog runs from the bridge timer that pumps the thread's message targets, as in a host's
// message loop; while it is open that timer still pumps, so the editor's timers keep ticking.
TEST_F(ShellWin32Test, TimersKeepTickingWhileADialogIsOpen) {
    ASSERT_EQ(platform::selectWindowBackend(platform::WindowBackend::Native), 0);
    platform::WindowCreate create;
    create.kind = platform::WindowKind::Popup;
    create.bounds = platform::Rect{0, 0, 10, 10};
    create.proc = [](platform::WindowHandle, uint32_t, uint64_t, int64_t) -> intptr_t { return 0; };
    platform::WindowHandle window = 0;
    ASSERT_EQ(platform::createWindow(create, window), 0);  // gives the thread its bridge timer
    int ticks = 0;
    platform::TargetHandle meter = platform::createTarget([&ticks](uint32_t, uint64_t, int64_t) { ++ticks; });
    ASSERT_EQ(platform::setTimer(meter, 1, 10), 0);
    ASSERT_EQ(takeMessage(CFileDialog::instance().createDialog(caller_, request(CFileDialogRequest::kOpen, ""))), "");
    int ticksWhileOpen = -1;
    DialogAnswerer answerer({[&](HWND dialog) {
        const int before = ticks;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ticksWhileOpen = ticks - before;
        press(dialog, IDCANCEL);
    }});
    for (int i = 0; i < 1500 && !answerer.finished(); ++i) {
        MSG m;
        while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&m);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GT(ticksWhileOpen, 3);
    platform::destroyTarget(meter);
    platform::destroyWindow(window);
    platform::selectWindowBackend(platform::WindowBackend::Headless);
}

// Which folder the browser shows first is the system's to honour (Wine's browser keeps its
// own start): the answer is checked for its form, a folder without a name.
TEST_F(ShellWin32Test, FolderBrowserAnswersWithAFolder) {
    EXPECT_EQ(run(request(CFileDialogRequest::kFolder, ""), {pressButton(IDCANCEL)}), 1);
    EXPECT_TRUE(answers().empty());
    ASSERT_EQ(run(request(CFileDialogRequest::kFolder, ""), {pressButton(IDOK)}), 1);
    ASSERT_EQ(answers().size(), 1u);
    ASSERT_EQ(answers()[0].size(), 1u);
    const std::string path = answers()[0]["path"];
    EXPECT_TRUE(platform::isDirectory(path)) << path;
    EXPECT_EQ(path.find('\\'), std::string::npos) << path;
    EXPECT_NE(path.back(), '/') << path;
}

// The shell is replaced by a recorder here: under Wine its "open" would start a browser.
TEST_F(ShellWin32Test, OnlyWebAddressesReachTheShell) {
    std::vector<std::wstring> calls;
    intptr_t shellResult = 42;
    platform::win32::setShellOpenForTesting([&](const std::wstring& verb, const std::wstring& file) {
        calls.push_back(verb + L" " + file);
        return shellResult;
    });
    for (const char* refused : {"", "http:", "http://", "file:///C:/Windows/notepad.exe", "C:\\Windows\\notepad.exe",
                                "notepad", "javascript:alert(1)", "mailto:a@b.c", "ftp://host/", " http://host/",
                                "\\\\host\\share\\x.exe", "httpx://host/"}) {
        EXPECT_EQ(platform::openURL(refused), EINVAL) << refused;
    }
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(platform::openURL("HTTPS://Host/ü"), 0);
    shellResult = 2;  // the shell's "file not found"
    EXPECT_EQ(platform::openURL("http://host/"), EIO);
    EXPECT_EQ(calls, (std::vector<std::wstring>{L"open HTTPS://Host/\u00FC", L"open http://host/"}));

    // Through the opener of the interface: blanks escaped, other schemes dropped without an error.
    calls.clear();
    shellResult = 42;
    static CClassTable* table = [] {
        auto* t = new CClassTable;
        CURLOpener::buildClassTable(t);
        creatorRegistry().findOrInsert("test:url-opener")->value = {&CURLOpener::create, t};
        return t;
    }();
    (void)table;
    CObject* opener = tree_.add(tree_.root, "test:url-opener", "opener");
    for (const char* url : {"http://host/a b", "file:///C:/x y"}) {
        ASSERT_EQ(takeMessage(opener->setAttribute("url", url, false)), "");
        EXPECT_EQ(takeMessage(static_cast<CURLOpener*>(opener)->onOpenURL()), "");
    }
    EXPECT_EQ(calls, (std::vector<std::wstring>{L"open http://host/a%20b"}));
    platform::win32::setShellOpenForTesting({});
}

}  // namespace
}  // namespace qel
