// Tests of the HTTP/1.0 request against a small scripted server on 127.0.0.1.
#include "Sources/Net/CHttpRequest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

#include "Platform/Platform.h"
#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CObjectEventBridge.h"
#include "Sources/Core/CString.h"

#if !defined(_WIN32)
#include "tests/Support/NoDescriptorsLeft.h"
#endif

namespace qel {
namespace chttprequesttest {
namespace {

// Runs HTTP requests end to end over loopback and checks both the bytes they send and the reports
// they post. A scripted server thread answers one connection, while the request posts its reports
// to the target's bridge, which copies them under a lock and wakes the waiting test. The order of
// steps matters: the server listens before the request learns its port, the request is stopped
// after its final report, and the server is joined before the text it recorded is read. A report
// counts as final when its code is not the progress code.
std::string toStd(const CString& s) {
    std::string out;
    for (int32_t i = 0; i < s.length(); ++i) out.push_back(static_cast<char>(s.charAt(i)));
    return out;
}

// One report as the target would see it.
struct Report {
    int32_t code = 0;
    int32_t contentLength = 0;
    int32_t dataCapacity = 0;
    bool hasData = false;
    std::string data;
    std::string listener;
    std::string handler;
};

// Stands in for the editor's bridge: keeps every handed-over copy and wakes the test.
class RecordingBridge : public CObjectEventBridge {
public:
    // Copies the attributes first, because getOrInsertCStr may add a missing entry and the
    // parameters are const. The null return means no error, as with the other calls here that
    // return a CError pointer.
    CError* postEvent(const CAttributeMap& parameters) override {
        CAttributeMap copy(parameters);
        Report r;
        // The fallback -999 marks an entry that is missing. It has to differ from -1, which is a
        // real value: the content length reported when the answer announces none.
        r.code = copy.getOrInsertCStr("error-code").getInt(-999);
        r.contentLength = copy.getOrInsertCStr("content-length").getInt(-999);
        r.dataCapacity = copy.getOrInsertCStr("data-capacity").getInt(-999);
        // Looked up with find, not getOrInsertCStr, so that an absent entry stays apart from an
        // empty one. A complete answer of zero length has hasData set and data empty; a failure
        // has hasData clear.
        if (const auto* node = copy.find(CString("data"))) {
            r.hasData = true;
            CAttributeValue value(node->value);
            r.data = toStd(value.toString());
        }
        r.listener = toStd(copy.getOrInsertCStr("listener").toString());
        r.handler = toStd(copy.getOrInsertCStr("listener-proc").toString());
        {
            platform::ScopedLock hold(m_lock);
            m_reports.push_back(r);
        }
        // Set after the lock is released, so the woken test does not run straight into a held
        // lock. Several posts may collapse into one wake-up; awaitFinal copes because it looks at
        // the list again and does not count signals.
        m_posted.set();
        return nullptr;
    }

    // Leaves the event alone. A signal left over from before costs awaitFinal one extra turn of
    // its loop, nothing more.
    void reset() {
        platform::ScopedLock hold(m_lock);
        m_reports.clear();
    }

    // Waits (bounded) for a final report and returns everything received.
    std::vector<Report> awaitFinal() {
        const uint64_t deadline = platform::monotonicMs() + 10000;
        for (;;) {
            {
                platform::ScopedLock hold(m_lock);
                // Only the newest report is examined: progress reports may come in any number
                // before the final one. The lock covers this look and the copy, and is dropped
                // before the wait below, since postEvent needs it to add a report.
                if (!m_reports.empty() && m_reports.back().code != CHttpRequest::kReportProgress) {
                    return m_reports;
                }
            }
            const uint64_t now = platform::monotonicMs();
            // Checked before the subtraction in the wait: both times are unsigned, so a deadline
            // already passed would wrap into a huge timeout. ADD_FAILURE does not leave the
            // function, so the caller still gets what arrived and must check for an empty list.
            if (now >= deadline) {
                ADD_FAILURE() << "no final report";
                platform::ScopedLock hold(m_lock);
                return m_reports;
            }
            m_posted.wait(static_cast<uint32_t>(deadline - now));
        }
    }

private:
    platform::RecursiveMutex m_lock;
    std::vector<Report> m_reports;
    platform::AutoResetEvent m_posted;
};

// A scripted one-connection server: records the request, sends the chunks, then closes at
// once or waits for the client to close first.
class ScriptServer {
public:
    // The script must be complete before start(), because the server thread reads it without a
    // lock.
    std::vector<std::string> chunks;
    bool answer = true;              // false: accept and stay silent until the client leaves
    bool waitForClientClose = false;

    // Listens before the thread starts, so the returned port takes connections at once, even if
    // the client connects before serve() reaches accept.
    uint16_t start() {
        EXPECT_EQ(m_listener.listenLoopback(), 0);
        EXPECT_EQ(m_thread.start([this] { serve(); }), 0);
        return m_listener.port();
    }
    void join() { m_thread.join(); }

    // Written by the server thread without a lock; read it only after join().
    std::string request;
    std::atomic<bool> accepted{false};
    std::atomic<bool> clientClosedFirst{false};

private:
    // Each wait on the client is bounded by 5 seconds, so join() returns even if the client never
    // connects or never closes.
    void serve() {
        platform::Socket connection;
        if (m_listener.accept(connection, 5000) != 0) return;
        accepted = true;
        connection.setReceiveTimeout(5000);
        readRequest(connection);
        // A client that closes with part of the answer unread resets the stream: a failed send
        // or a reset on receive shows that it closed first as surely as an orderly end does.
        bool reset = false;
        if (answer) {
            for (const std::string& chunk : chunks) {
                const int err = connection.sendAll(chunk.data(), chunk.size());
                if (err != 0) {
                    // Only these two errors prove that the client has gone. After another send
                    // error the receive loop below still decides who closed first.
                    reset = err == EPIPE || err == ECONNRESET;
                    break;
                }
                platform::sleepMs(2);  // separate receives on the client's side
            }
        }
        // Skipped for a plain answer: the connection then closes right after the last chunk, and
        // that close is what ends a body without an announced length.
        if (waitForClientClose || !answer) {
            char buffer[256];
            size_t got = 0;
            int err = 0;
            // Discards whatever still comes until the client's orderly end (no error, zero bytes)
            // or an error. A receive timeout is an error other than ECONNRESET, so
            // clientClosedFirst stays false when the client just keeps the connection open.
            while (!reset && (err = connection.receive(buffer, sizeof buffer, got)) == 0) {
                if (got == 0) break;
            }
            if (reset || (err == 0 && got == 0) || err == ECONNRESET) clientClosedFirst = true;
        }
        connection.close();
    }

    // Reads the head and, when it announces one, the body (bounded by the receive timeout).
    void readRequest(platform::Socket& connection) {
        char buffer[4096];
        size_t got = 0;
        // The length needed is unknown until the blank line is found, so this starts at the
        // largest value and lets the 65536 limit alone bound the loop.
        size_t needed = std::string::npos;
        while (request.size() < needed && request.size() < 65536) {
            if (connection.receive(buffer, sizeof buffer, got) != 0 || got == 0) return;
            request.append(buffer, got);
            const size_t headEnd = request.find("\r\n\r\n");
            if (headEnd == std::string::npos) continue;
            needed = headEnd + 4;
            const size_t at = request.find("Content-Length: ");
            // The name with its colon and blank is 16 characters long, and stoul stops at the CR
            // after the digits. For a body of 11 bytes needed becomes headEnd + 4 + 11. The test
            // against headEnd keeps the same words inside a body from being taken for the header.
            if (at != std::string::npos && at < headEnd) needed += std::stoul(request.substr(at + 16));
        }
    }

    platform::ListeningSocket m_listener;
    platform::Thread m_thread;
};

class CHttpRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The target's event owner: itself, with the recording bridge.
        m_target.fullName = CString("updater");
        m_target.listenerId = 7;
        // The target uses the bridge set below and does not look for one elsewhere. Its fullName
        // comes back as "listener" in the reports.
        m_target.inheritsBridge = false;
        m_target.ownerThreadId = static_cast<int32_t>(platform::currentThreadId());
        m_target.eventBridge = &m_bridge;
    }

    // Runs one request against the server and returns its reports.
    std::vector<Report> run(CHttpRequestString& request) {
        m_bridge.reset();
        request.setTimeouts(2000, 2000);
        // A null result means only that the request was started. How it went, including a host or
        // path refused before connecting, arrives as a report through the bridge.
        EXPECT_EQ(request.runThread(false), nullptr);
        std::vector<Report> reports = m_bridge.awaitFinal();
        request.stop();
        return reports;
    }

    // Does a whole exchange with paths given without a leading slash: "a/b" goes out as "/a/b".
    // The request lives only inside this call, so its headers and status are copied into the
    // fixture for the test to check.
    std::vector<Report> runAgainst(ScriptServer& server, const char* path = "a/b",
                                   const char* body = nullptr) {
        CHttpRequestString request(&m_target);
        request.setHost(CString("127.0.0.1"));
        request.setPort(server.start());
        request.setPath(CString(path));
        if (body) request.setPostData(CString(body));
        std::vector<Report> reports = run(request);
        // From here on the server's recorded request and flags are final and can be read by the
        // caller.
        server.join();
        m_lastHeaders.clear();
        for (const auto& node : request.responseHeaders()) {
            m_lastHeaders.push_back(toStd(node.key) + "=" + toStd(node.value));
        }
        m_lastStatus = request.statusCode();
        return reports;
    }

    // Declared before the target, so it is destroyed after it and the target's bridge pointer
    // never outlives the bridge.
    RecordingBridge m_bridge;
    CObject m_target;
    std::vector<std::string> m_lastHeaders;
    int32_t m_lastStatus = -1;
};

TEST_F(CHttpRequestTest, GetSendsTheRequestLinesAndDeliversTheBody) {
    ScriptServer server;
    // Head and body go out in a single send, which is why the test can ask for exactly one report.
    // Content-Length matches the five bytes of "hello".
    server.chunks = {"HTTP/1.0 200 OK\r\nContent-Length: 5\r\nServer: t\r\n\r\nhello"};
    const std::vector<Report> reports = runAgainst(server);

    EXPECT_EQ(server.request,
              "GET /a/b HTTP/1.0\r\nUser-Agent: TavreloWebDataExchanger/1.0\r\nAccept: */*\r\n"
              "Host: 127.0.0.1\r\nConnection: close\r\n\r\n");
    ASSERT_EQ(reports.size(), 1u);  // a short body in one piece gives exactly one report
    EXPECT_EQ(reports[0].code, CHttpRequest::kReportComplete);
    EXPECT_EQ(reports[0].contentLength, 5);
    EXPECT_EQ(reports[0].dataCapacity, 5);
    EXPECT_TRUE(reports[0].hasData);
    EXPECT_EQ(reports[0].data, "hello");
    EXPECT_EQ(reports[0].listener, "updater");
    EXPECT_EQ(reports[0].handler, "update-progress");
    EXPECT_EQ(m_lastStatus, 200);
    // The status line is kept among the headers as a key with an empty value, hence the trailing
    // "=". The expected order is that of the keys, not of arrival: the status line came first but
    // stands second.
    EXPECT_EQ(m_lastHeaders, (std::vector<std::string>{"Content-Length=5", "HTTP/1.0 200 OK=", "Server=t"}));
}

// Through a proxy: the proxy host and port are connected to, the request line carries the
// absolute URL, and "Host" still names the server (which is never resolved).
TEST_F(CHttpRequestTest, ProxyGetsTheAbsoluteTarget) {
    ScriptServer server;
    server.chunks = {"HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"};
    CHttpRequestString request(&m_target);
    request.setHost(CString("updates.example.invalid"));
    request.setPath(CString("a/b"));
    request.setProxyHost(CString("127.0.0.1"));
    // setPort is not called in this test, and neither the absolute URL nor the Host line carries a
    // port. The proxy's port shows only in where the connection goes.
    request.setProxyPort(server.start());
    const std::vector<Report> reports = run(request);
    server.join();
    EXPECT_EQ(server.request,
              "GET http://updates.example.invalid/a/b HTTP/1.0\r\nUser-Agent: TavreloWebDataExchanger/1.0\r\n"
              "Accept: */*\r\nHost: updates.example.invalid\r\nConnection: close\r\n\r\n");
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().code, CHttpRequest::kReportComplete);
    EXPECT_EQ(reports.back().data, "ok");
}

TEST_F(CHttpRequestTest, PostSendsTheBodyAndReadsUntilClose) {
    ScriptServer server;
    // The blank line that ends the head is split over two sends, so the end of the head has to be
    // found across receives. No length is announced: the server's close ends the body, and 201
    // counts as success like 200.
    server.chunks = {"HTTP/1.0 201 Created\r\n", "\r\nstored"};
    const std::vector<Report> reports = runAgainst(server, "submit", "a=1&b=hello");

    EXPECT_EQ(server.request,
              "POST /submit HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\n"
              "Content-Length: 11\r\nUser-Agent: TavreloWebDataExchanger/1.0\r\nAccept: */*\r\n"
              "Host: 127.0.0.1\r\nConnection: close\r\n\r\na=1&b=hello");
    ASSERT_FALSE(reports.empty());
    // Holds for progress reports as well as the final one: -1 stands for a length that was not
    // announced.
    for (const Report& r : reports) EXPECT_EQ(r.contentLength, -1);
    EXPECT_EQ(reports.back().code, CHttpRequest::kReportComplete);
    EXPECT_EQ(reports.back().data, "stored");
}

// Answers that must not be delivered as complete, and a few that must.
struct AnswerCase {
    const char* name;
    std::vector<std::string> chunks;
    // True where the request must see the end by itself, from the announced length or from a
    // refusal. The server then holds the connection open; a request that waited for it to close
    // would leave clientClosedFirst false once the server's 5 second receive timeout ran out.
    bool waitForClientClose;
    int32_t code;
    // Null for failures, where no text is compared. It is read as a C string, so an expected body
    // cannot contain a NUL.
    const char* data;  // expected "data" for complete answers
};

class CHttpAnswerTest : public CHttpRequestTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(CHttpAnswerTest, EndsWithTheRightReport) {
    const AnswerCase& c = GetParam();
    ScriptServer server;
    server.chunks = c.chunks;
    server.waitForClientClose = c.waitForClientClose;
    const std::vector<Report> reports = runAgainst(server);
    ASSERT_FALSE(reports.empty());
    const Report& last = reports.back();
    EXPECT_EQ(last.code, c.code);
    // Data must be present exactly when the answer is complete. A truncated answer does not hand
    // over the part that arrived.
    EXPECT_EQ(last.hasData, c.code == CHttpRequest::kReportComplete);
    if (c.data) {
        EXPECT_EQ(last.data, c.data);
    }
    // How many progress reports come is left open, since it depends on how the stream is cut into
    // receives; only their code is fixed.
    for (size_t i = 0; i + 1 < reports.size(); ++i) EXPECT_EQ(reports[i].code, CHttpRequest::kReportProgress);
    // The transfer ended on its own: it did not wait for the server to close first.
    if (c.waitForClientClose) {
        EXPECT_TRUE(server.clientClosedFirst);
    }
}

// At namespace scope because the last case keeps a pointer into it through c_str(), which must
// stay valid while the tests run.
const std::string kBigBody(3000, 'x');

// Some numbers matter here. 4194305 is 4 MiB plus one byte. 4294967301 is 2^32 + 5: cut to 32 bits
// it would be 5, exactly the length of "abcde", and the answer would wrongly pass as complete. The
// high-bytes case gives its length, 27 (19 of head, 8 of body), because the body holds a NUL that
// would otherwise end the string; the tab survives while 0x80, 0xff, 0x01 and NUL turn into
// question marks. Bytes after the announced length, as "def", are dropped.
INSTANTIATE_TEST_SUITE_P(
    Answers, CHttpAnswerTest,
    ::testing::Values(
        AnswerCase{"NotFound", {"HTTP/1.0 404 Not Found\r\nContent-Length: 3\r\n\r\nno!"}, false,
                   CHttpRequest::kReportBadAnswer, nullptr},
        AnswerCase{"ServerError", {"HTTP/1.1 500 Oops\r\n\r\n"}, false, CHttpRequest::kReportBadAnswer, nullptr},
        AnswerCase{"NotHttp", {"SSH-2.0-x\r\n\r\nbody"}, false, CHttpRequest::kReportBadAnswer, nullptr},
        AnswerCase{"HeaderBlockNeverEnds", {"HTTP/1.0 200 OK\r\nX: y\r\n"}, false,
                   CHttpRequest::kReportBadAnswer, nullptr},
        AnswerCase{"NegativeLength", {"HTTP/1.0 200 OK\r\nContent-Length: -4\r\n\r\nabcd"}, false,
                   CHttpRequest::kReportBadAnswer, nullptr},
        AnswerCase{"ClosedEarly", {"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n0123456789"}, false,
                   CHttpRequest::kReportTruncated, nullptr},
        AnswerCase{"AnnouncedTooLarge", {"HTTP/1.0 200 OK\r\nContent-Length: 4194305\r\n\r\nab"}, true,
                   CHttpRequest::kReportTooLarge, nullptr},
        AnswerCase{"AnnouncedPastInt32", {"HTTP/1.0 200 OK\r\nContent-Length: 4294967301\r\n\r\nabcde"}, true,
                   CHttpRequest::kReportTooLarge, nullptr},
        AnswerCase{"StreamShorterAnnounced", {"HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabc", "def"}, true,
                   CHttpRequest::kReportComplete, "abc"},
        AnswerCase{"ZeroLength", {"HTTP/1.0 204 No Content\r\nContent-Length: 0\r\n\r\n"}, true,
                   CHttpRequest::kReportComplete, ""},
        AnswerCase{"LowerCaseLengthReadsToClose", {"HTTP/1.0 200 OK\r\ncontent-length: 2\r\n\r\nabcd"}, false,
                   CHttpRequest::kReportComplete, "abcd"},
        AnswerCase{"DigitsArriveUnchanged", {"HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\n007"}, true,
                   CHttpRequest::kReportComplete, "007"},
        AnswerCase{"LengthNotANumberIsZero", {"HTTP/1.0 200 OK\r\nContent-Length: many\r\n\r\nabcd"}, true,
                   CHttpRequest::kReportComplete, ""},
        AnswerCase{"HighBytesBecomeQuestionMarks",
                   {std::string("HTTP/1.0 200 OK\r\n\r\na\x80\xff\x01\tb\0c", 27)}, false,
                   CHttpRequest::kReportComplete, "a???\tb?c"},
        AnswerCase{"LongBodyInPieces",
                   {"HTTP/1.0 200 OK\r\nContent-Length: 3000\r\n\r\n", kBigBody.substr(0, 1500),
                    kBigBody.substr(1500)},
                   true, CHttpRequest::kReportComplete, kBigBody.c_str()}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

TEST_F(CHttpRequestTest, ProgressIsReportedOncePastTheThreshold) {
    ScriptServer server;
    server.chunks = {"HTTP/1.0 200 OK\r\n\r\n", std::string(600, 'a'), std::string(600, 'b'),
                     std::string(600, 'c')};
    const std::vector<Report> reports = runAgainst(server);
    // At least one progress report must precede the final one. The exact number is not fixed, as
    // the three pieces may reach the client joined or split.
    ASSERT_GE(reports.size(), 2u);
    for (size_t i = 0; i + 1 < reports.size(); ++i) {
        EXPECT_EQ(reports[i].code, CHttpRequest::kReportProgress);
        EXPECT_GT(reports[i].dataCapacity, CHttpRequest::kProgressThreshold);
        EXPECT_FALSE(reports[i].hasData);
    }
    EXPECT_EQ(reports.back().code, CHttpRequest::kReportComplete);
    // The sum of the three pieces, 3 x 600; the head is not counted.
    EXPECT_EQ(reports.back().dataCapacity, 1800);
}

TEST_F(CHttpRequestTest, BodyStreamedPastTheBoundFails) {
    ScriptServer server;
    const std::string piece(256 * 1024, 'z');
    server.chunks.push_back("HTTP/1.0 200 OK\r\n\r\n");
    // 17 x 262144 = 4456448 bytes. With no length to refuse in advance, the request has to notice
    // the excess while receiving; once it has closed, a send fails and the server drops the rest
    // of its chunks.
    for (int i = 0; i < 17; ++i) server.chunks.push_back(piece);  // 4.25 MiB, no length
    const std::vector<Report> reports = runAgainst(server);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().code, CHttpRequest::kReportTooLarge);
    EXPECT_FALSE(reports.back().hasData);
    // The bound may be overshot by at most one receive buffer, since the bytes of a receive are
    // counted after they have come in.
    EXPECT_LE(reports.back().dataCapacity, CHttpRequest::kMaxBodyLength + CHttpRequest::kReceiveCapacity);
}

TEST_F(CHttpRequestTest, SilentServerEndsAfterElevenReceiveTimeouts) {
    ScriptServer server;
    server.answer = false;
    CHttpRequestString request(&m_target);
    request.setHost(CString("127.0.0.1"));
    request.setPort(server.start());
    // Set here and not through run(), whose 2000 ms would make eleven timeouts last 22 seconds,
    // past the 10 seconds awaitFinal allows. At 20 ms they take about 220 ms. The number of
    // timeouts itself is not checked.
    request.setTimeouts(2000, 20);
    ASSERT_EQ(request.runThread(false), nullptr);
    const std::vector<Report> reports = m_bridge.awaitFinal();
    request.stop();
    server.join();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, CHttpRequest::kReportReceiveFailed);
    EXPECT_TRUE(request.responseHeaders().isEmpty());
}

TEST_F(CHttpRequestTest, RefusedConnectionReportsConnectFailure) {
    uint16_t port = 0;
    {
        // Listening for a moment yields a port that was free. The block ends before the request
        // runs, so nothing listens there any more and the connection is refused.
        platform::ListeningSocket closed;
        ASSERT_EQ(closed.listenLoopback(), 0);
        port = closed.port();
    }
    CHttpRequestString request(&m_target);
    request.setHost(CString("127.0.0.1"));
    request.setPort(port);
    const std::vector<Report> reports = run(request);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, CHttpRequest::kReportConnectFailed);
    EXPECT_FALSE(reports[0].hasData);
}

#if !defined(_WIN32)
// With every file descriptor in use the socket cannot be made: the failure says so, and says
// nothing of a connection that was never tried.
TEST_F(CHttpRequestTest, SocketThatCannotBeMadeHasItsOwnFailure) {
    platform::ListeningSocket listener;
    ASSERT_EQ(listener.listenLoopback(), 0);
    CHttpRequestString request(&m_target);
    request.setHost(CString("127.0.0.1"));
    request.setPort(listener.port());
    CError* err = nullptr;
    {
        // Lives only around connect(): the listener and the request are made before it, as the
        // listener needs a descriptor of its own, and the checks afterwards run with descriptors
        // available again. connect() is called directly to get at the error's text, which a report
        // does not show.
        test::NoDescriptorsLeft full;
        ASSERT_TRUE(full.exhausted());
        err = request.connect();
    }
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(toStd(err->entry(0)), "Unable to create a socket (error " + std::to_string(EMFILE) + ").");
    // The caller owns a returned error and has to destroy it.
    CError::destroy(err);
    request.closeSocket();
}
#endif

// Request fields that could put other lines or another target into the request are refused
// before any connection is made.
TEST_F(CHttpRequestTest, UnsafeRequestFieldsAreRefusedBeforeConnecting) {
    struct Case {
        const char* host;
        const char* path;
        int32_t code;
    };
    const Case cases[] = {
        {"127.0.0.1\r\nX-Evil: 1", "a", CHttpRequest::kReportConnectFailed},
        {"user@127.0.0.1", "a", CHttpRequest::kReportConnectFailed},
        {"", "a", CHttpRequest::kReportConnectFailed},
        {"127.0.0.1", "a HTTP/1.0\r\nHost: other\r\n\r\nGET /b", CHttpRequest::kReportSendFailed},
        {"127.0.0.1", "a b", CHttpRequest::kReportSendFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A fresh listener for each case, so a connection caused by one case cannot be counted
        // against the next.
        platform::ListeningSocket listener;
        ASSERT_EQ(listener.listenLoopback(), 0);
        CHttpRequestString request(&m_target);
        request.setHost(CString(c.host));
        request.setPort(listener.port());
        request.setPath(CString(c.path));
        const std::vector<Report> reports = run(request);
        ASSERT_FALSE(reports.empty());
        // A bad host gives the connect code and a bad path the send code, though neither case gets
        // as far as connecting.
        EXPECT_EQ(reports.back().code, c.code);
        platform::Socket nobody;
        // With a wait of 0 this only looks for a connection already queued. The final report is in
        // by now, so an attempt would have left one.
        EXPECT_EQ(listener.accept(nobody, 0), ETIMEDOUT);
    }
}

TEST_F(CHttpRequestTest, StepsWithoutConnectionFail) {
    CHttpRequestString request(&m_target);
    CByteBuffer buffer;
    // Neither step may touch a socket before connect(); each returns its own error, destroyed
    // before the variable is used again.
    CError* err = request.send(CString("x"));
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(toStd(err->entry(0)), "No connection.");
    CError::destroy(err);
    err = request.receive(buffer);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(toStd(err->entry(0)), "No connection.");
    CError::destroy(err);
}

}  // namespace
}  // namespace chttprequesttest
}  // namespace qel
