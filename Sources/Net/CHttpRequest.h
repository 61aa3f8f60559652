// One HTTP/1.0 GET or POST on a worker thread, reporting progress and outcome through the event bridge.
#pragma once

#include <cstdint>

#include "Platform/Platform.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CMaps.h"
#include "Sources/Core/CString.h"
#include "Sources/Core/CThread.h"

namespace qel {

class CAttributeMap;
class CError;
class CObject;

// Life of a request (one object serves one transfer):
//
//   owner thread:  construct(target) -> setHost/setPath/... -> runThread(false)
//   worker thread: connect -> send request -> receive ... (reports 0) -> final report -> end
//   target thread: "update-progress"(params) for every report, in the order posted
//   owner thread:  after the final report: stop() -> destroy
//
// Every report is the call "update-progress" posted to the target object through the event
// bridge of the target's thread (CObject::postBridgedEvent), so the target's class table must
// have that event with a handler that takes parameters. Parameters of a report:
//   "content-length"  integer: the announced "Content-Length", -1 while none has been read
//   "data-capacity"   integer: characters of received text held so far
//   "error-code"      integer: one of the report codes below
//   "data"            text, only with kReportComplete: the body
//
// Thread rules: the owner sets the request fields before runThread() and touches nothing
// until the final report has arrived; the worker writes the received text, the headers and
// the announced length without a lock, so the target reads the outcome from the report's
// parameters (copies). stop() (also from the destructor) waits for the transfer to end; the
// socket time-outs below bound that wait.
//
// Safety rules of the transfer:
// - the connection goes only to the host named in the request, or to the proxy host when the
//   owner set one (the request line then carries the absolute URL), on the proxy port when set,
//   else on the request's port;
// - a host or proxy host other than letters, digits, "-", "." and "_", a path holding a control
//   character, a blank or a character above 255, and a body holding a character above 255 are
//   refused before any connection is made;
// - an answer is delivered as complete only with a 2xx status, all of its announced
//   "Content-Length" (bytes past it are not part of the body and are dropped), or up to the
//   server's close when no length was announced; at most kMaxBodyLength characters of body
//   and kMaxHeaderLength characters of header block are accepted.
class CHttpRequest : public CThread {
public:
    // Report codes ("error-code").
    static constexpr int32_t kReportComplete = 1;         // "data" holds the body
    static constexpr int32_t kReportProgress = 0;         // more data follows
    static constexpr int32_t kReportConnectFailed = -101; // invalid or unresolvable host, connect failed
    static constexpr int32_t kReportSendFailed = -102;    // invalid request text, or sending failed
    static constexpr int32_t kReportReceiveFailed = -103; // eleven receive failures in a row
    static constexpr int32_t kReportBadAnswer = -104;     // no 2xx status, or a malformed header block
    static constexpr int32_t kReportTruncated = -105;     // closed before the announced length
    static constexpr int32_t kReportTooLarge = -106;      // body longer than kMaxBodyLength

    static constexpr int32_t kReceiveCapacity = 16384;     // bytes per receive call
    static constexpr int32_t kProgressThreshold = 1024;    // reports only past this many characters
    static constexpr int32_t kMaxReceiveFailures = 11;     // in a row, then kReportReceiveFailed
    static constexpr int32_t kMaxHeaderLength = 65536;     // header block, status line included
    static constexpr int32_t kMaxBodyLength = 4 * 1024 * 1024;  // 4 MiB of body
    static constexpr uint32_t kDefaultConnectTimeoutMs = 10000;
    static constexpr uint32_t kDefaultReceiveTimeoutMs = 10000;  // per receive call

    // target: the object that receives the reports; not owned, must outlive the transfer (or
    // be destroyed by name: the bridge then drops the reports).
    explicit CHttpRequest(CObject* target);
    // Stops the thread first (waiting for the transfer), then frees the fields.
    ~CHttpRequest() override;

    // Request fields; owner thread, before runThread().
    void setHost(const CString& host) { m_host.assign(host); }
    // The path without its leading "/" (it may carry a query).
    void setPath(const CString& path) { m_path.assign(path); }
    void setPort(int32_t port) { m_port = port; }
    // Empty (the default): connect to the host itself.
    void setProxyHost(const CString& proxyHost) { m_proxyHost.assign(proxyHost); }
    // -1 (the default): connect to the request's port.
    void setProxyPort(int32_t proxyPort) { m_proxyPort = proxyPort; }
    // A non-empty body makes the request a POST (form-urlencoded).
    void setPostData(const CString& data) { m_postData.assign(data); }
    // Connect and per-receive limits (0: the system's own limit / no limit).
    void setTimeouts(uint32_t connectMs, uint32_t receiveMs);

    const CString& host() const { return m_host; }
    const CString& path() const { return m_path; }
    int32_t port() const { return m_port; }
    const CString& postData() const { return m_postData; }
    // Outcome, for the owner after the final report and stop().
    int32_t expectedLength() const { return m_expectedLength; }
    int32_t statusCode() const { return m_statusCode; }  // -1 until a status line was read
    const CStringPairMap& responseHeaders() const { return m_responseHeaders; }

    // The request text: request line, headers, blank line and (POST) the body; 8-bit.
    CString buildRequestText() const;

    // Transfer steps (worker thread). Failures carry the source path of this class.
    // Closes an open socket, resolves the host, creates a socket and connects it; each step
    // fails with its own message.
    CError* connect();
    // Sends every character of text as one byte.
    CError* send(const CString& text);
    // One receive of up to the buffer's capacity; the buffer's length becomes the byte count
    // (0: the server has closed the connection).
    CError* receive(CByteBuffer& buffer);
    // Closes the connection when open. Owner or worker.
    void closeSocket();

protected:
    // The transfer, on the worker thread; always returns null (the outcome is reported).
    CError* run() override;

    // Appends the received bytes to the received text.
    virtual void appendData(const CByteBuffer& buffer) = 0;
    // Characters of received text held.
    virtual int32_t getDataLength() const = 0;
    // Parses the header block once it is complete (nothing when the headers are known) and
    // removes it from the received text; fills the headers, the status and the length.
    virtual void parseHeaders() = 0;
    // Cuts the received body to `length` characters (bytes past the announced length).
    virtual void truncateData(int32_t length) = 0;
    // Posts one report with `code` to the target. Never fails.
    virtual void reportProgress(int32_t code) = 0;

    // Fills parameters with the keys of a report (without "data").
    void fillReport(int32_t code, CAttributeMap& parameters) const;
    // Posts "update-progress" with parameters to the target, with an empty sender name.
    void postReport(CAttributeMap& parameters);

    CString m_host;
    CString m_path;
    int32_t m_port = 80;
    CString m_proxyHost;
    int32_t m_proxyPort = -1;
    CString m_postData;
    int32_t m_expectedLength = -1;
    int32_t m_statusCode = -1;
    bool m_badHeaders = false;  // the header block is malformed (bad status line or length)
    CStringPairMap m_responseHeaders;
    CObject* m_target;
    platform::Socket m_socket;
    uint32_t m_connectTimeoutMs = kDefaultConnectTimeoutMs;
    uint32_t m_receiveTimeoutMs = kDefaultReceiveTimeoutMs;
};

// The request that keeps the answer as 8-bit text and hands it over whole in the final report.
// Received bytes 32..127, TAB, LF and CR are kept; every other byte becomes "?".
class CHttpRequestString : public CHttpRequest {
public:
    explicit CHttpRequestString(CObject* target) : CHttpRequest(target) {}
    ~CHttpRequestString() override;

    // Received text: everything received before the header block is complete, the body after.
    const CString& receivedText() const { return m_received; }

protected:
    void appendData(const CByteBuffer& buffer) override;
    int32_t getDataLength() const override { return m_received.length(); }
    void parseHeaders() override;
    void truncateData(int32_t length) override;
    void reportProgress(int32_t code) override;

    CString m_received;
};

}  // namespace qel
