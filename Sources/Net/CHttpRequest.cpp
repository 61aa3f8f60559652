// One HTTP/1.0 GET or POST on a worker thread, reporting progress and outcome through the event bridge.
#include "Sources/Net/CHttpRequest.h"

#include <cerrno>
#include <climits>
#include <string>

#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CPoolAllocator.h"
#include "Sources/Core/CStringOps.h"

namespace qel {

namespace {

// A host name we connect to: letters, digits, "-", "." and "_" only (a dotted address
// included). Anything else (blanks, CR, LF, ":", "/", "@", characters above 127) could make
// the request line or the "Host" line say something else than the connection does.
bool isValidHostName(const CString& host) {
    if (host.isEmpty() || host.length() > 253) return false;
    for (int32_t i = 0; i < host.length(); ++i) {
        const uint16_t c = host.charAt(i);
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
        if (!ok) return false;
    }
    return true;
}

// A path for the request line: no control character (CR and LF would start new header
// lines), no blank (it would end the target) and nothing above 255 (the request is 8-bit).
bool isValidPath(const CString& path) {
    for (int32_t i = 0; i < path.length(); ++i) {
        const uint16_t c = path.charAt(i);
        if (c <= 32 || c == 127 || c > 255) return false;
    }
    return true;
}

// A body goes out one byte per character; characters above 255 have no encoding.
bool isValidBody(const CString& body) {
    for (int32_t i = 0; i < body.length(); ++i) {
        if (body.charAt(i) > 255) return false;
    }
    return true;
}

// True when the magnitude of an integer text (optional "-", decimal or "0x"/"#"/"$"
// hexadecimal, as CString::toInt reads it) exceeds INT32_MAX, where toInt would wrap.
bool integerTextOverflows(const CString& text) {
    int32_t i = 0;
    if (i < text.length() && text.charAt(i) == '-') ++i;
    int32_t radix = 10;
    if (i + 1 < text.length() && text.charAt(i) == '0' &&
        (text.charAt(i + 1) == 'x' || text.charAt(i + 1) == 'X')) {
        radix = 16;
        i += 2;
    } else if (i < text.length() && (text.charAt(i) == '#' || text.charAt(i) == '$')) {
        radix = 16;
        ++i;
    }
    uint64_t value = 0;
    for (; i < text.length(); ++i) {
        const uint16_t c = text.charAt(i);
        uint32_t digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (radix == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (radix == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return false;  // not a number: toInt gives its default
        }
        value = value * radix + digit;
        if (value > static_cast<uint64_t>(INT32_MAX)) return true;
    }
    return false;
}

// The status of a status line "HTTP/<digits>.<digits> <3 digits>[ <reason>]", or -1.
int32_t parseStatusLine(const std::string& line) {
    size_t i = 0;
    if (line.compare(0, 5, "HTTP/") != 0) return -1;
    i = 5;
    auto digits = [&](size_t min, size_t max) {
        size_t n = 0;
        while (i < line.size() && line[i] >= '0' && line[i] <= '9' && n < max) {
            ++i;
            ++n;
        }
        return n >= min;
    };
    if (!digits(1, 3)) return -1;
    if (i >= line.size() || line[i] != '.') return -1;
    ++i;
    if (!digits(1, 3)) return -1;
    if (i >= line.size() || line[i] != ' ') return -1;
    while (i < line.size() && line[i] == ' ') ++i;
    const size_t start = i;
    if (!digits(3, 3)) return -1;
    if (i < line.size() && line[i] != ' ') return -1;
    return (line[start] - '0') * 100 + (line[start + 1] - '0') * 10 + (line[start + 2] - '0');
}

// The receive buffer of one transfer: one pooled block, freed on every way out.
class ReceiveBlock {
public:
    ReceiveBlock() : m_data(static_cast<uint8_t*>(allocBlock(CHttpRequest::kReceiveCapacity))) {}
    ~ReceiveBlock() { freeBlock(m_data); }
    ReceiveBlock(const ReceiveBlock&) = delete;
    ReceiveBlock& operator=(const ReceiveBlock&) = delete;
    uint8_t* data() const { return m_data; }

private:
    uint8_t* m_data;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// CHttpRequest

CHttpRequest::CHttpRequest(CObject* target) : CThread(CString()), m_target(target) {}

CHttpRequest::~CHttpRequest() {
    // The transfer uses every field below: it must have ended before they go.
    stop();
    closeSocket();
}

void CHttpRequest::setTimeouts(uint32_t connectMs, uint32_t receiveMs) {
    m_connectTimeoutMs = connectMs;
    m_receiveTimeoutMs = receiveMs;
}

CString CHttpRequest::buildRequestText() const {
    const bool isPost = !m_postData.isEmpty();
    CString text(isPost ? "POST " : "GET ");
    if (!m_proxyHost.isEmpty()) {
        // Through a proxy the request line names the absolute URL.
        append(text, "http://");
        append(text, m_host);
    }
    append(text, "/");
    append(text, m_path);
    append(text, " HTTP/1.0\r\n");
    if (isPost) {
        append(text, "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: ");
        append(text, fromInt(m_postData.length(), 0, 10));
        append(text, "\r\n");
    }
    append(text, "User-Agent: TavreloWebDataExchanger/1.0\r\nAccept: */*\r\nHost: ");
    append(text, m_host);
    append(text, "\r\nConnection: close\r\n\r\n");
    if (isPost) append(text, m_postData);
    return text;
}

CError* CHttpRequest::connect() {
    closeSocket();
    // The host is checked even behind a proxy: it goes into the request line and "Host".
    if (!isValidHostName(m_host)) {
        return QEL_ERROR("@qelstr_CHttpRequest_connect_HostEntry Unable to resolve host name '%1' "
                         "(error %2).",
                         m_host, EINVAL);
    }
    const CString& peer = m_proxyHost.isEmpty() ? m_host : m_proxyHost;
    const int32_t port = m_proxyPort != -1 ? m_proxyPort : m_port;
    if (!isValidHostName(peer)) {
        return QEL_ERROR("@qelstr_CHttpRequest_connect_HostEntry Unable to resolve host name '%1' "
                         "(error %2).",
                         peer, EINVAL);
    }
    if (port < 1 || port > 65535) {
        return QEL_ERROR("@qelstr_CHttpRequest_connect_CreateSocket Unable to connect to server "
                         "(error %1).",
                         EINVAL);
    }
    CString narrowHost(peer);
    if (narrowHost.isWide()) narrowHost.narrow();  // checked above: every character is ASCII
    uint32_t address = 0;
    if (const int err = platform::resolveHostIPv4(narrowHost.narrowData(), address)) {
        return QEL_ERROR("@qelstr_CHttpRequest_connect_HostEntry Unable to resolve host name '%1' "
                         "(error %2).",
                         peer, err);
    }
    if (const int err = m_socket.create()) {
        return QEL_ERROR("@qelstr_CHttpRequest_connect_CreateSocket Unable to create a socket (error %1).", err);
    }
    const uint32_t connectMs = m_connectTimeoutMs ? m_connectTimeoutMs : platform::kWaitInfinite;
    int err = m_socket.connect(address, static_cast<uint16_t>(port), connectMs);
    if (err == 0) err = m_socket.setReceiveTimeout(m_receiveTimeoutMs);
    if (err != 0) {
        m_socket.close();
        return QEL_ERROR("@qelstr_CHttpRequest_connect_CreateSocket Unable to connect to server "
                         "(error %1).",
                         err);
    }
    return nullptr;
}

CError* CHttpRequest::send(const CString& text) {
    if (!m_socket.isOpen()) return QEL_ERROR("@qelstr_CHttpRequest_send_NoConnection No connection.");
    std::string bytes(static_cast<size_t>(text.length()), '\0');
    for (int32_t i = 0; i < text.length(); ++i) bytes[static_cast<size_t>(i)] = static_cast<char>(text.charAt(i));
    if (const int err = m_socket.sendAll(bytes.data(), bytes.size())) {
        return QEL_ERROR("@qelstr_CHttpRequest_connect_SendError Error sending data to server "
                         "(error %1).",
                         err);
    }
    return nullptr;
}

CError* CHttpRequest::receive(CByteBuffer& buffer) {
    if (!m_socket.isOpen()) {
        buffer.clear();
        return QEL_ERROR("@qelstr_CHttpRequest_receive_NoConnection No connection.");
    }
    ReceiveBlock block;
    size_t got = 0;
    if (const int err = m_socket.receive(block.data(), kReceiveCapacity, got)) {
        buffer.clear();
        return QEL_ERROR("@qelstr_CHttpRequest_connect_SendError Error receiving data from server "
                         "(error %1).",
                         err);
    }
    buffer.assign(block.data(), static_cast<int32_t>(got));
    return nullptr;
}

void CHttpRequest::closeSocket() {
    if (m_socket.isOpen()) m_socket.close();
}

void CHttpRequest::fillReport(int32_t code, CAttributeMap& parameters) const {
    parameters.getOrInsertCStr("content-length").setInt(m_expectedLength);
    parameters.getOrInsertCStr("data-capacity").setInt(getDataLength());
    parameters.getOrInsertCStr("error-code").setInt(code);
}

void CHttpRequest::postReport(CAttributeMap& parameters) {
    static const CString kHandler("update-progress");
    if (m_target) m_target->postBridgedEvent(CString::sharedEmpty(), kHandler, &parameters);
}

CError* CHttpRequest::run() {
    // Every final report closes the connection and ends the transfer; no record travels on.
    auto finish = [this](int32_t code) {
        reportProgress(code);
        closeSocket();
        return nullptr;
    };

    // A request that cannot be written safely is refused before any connection is made.
    if (!isValidPath(m_path) || !isValidBody(m_postData)) {
        if (!isValidHostName(m_host)) return finish(kReportConnectFailed);
        return finish(kReportSendFailed);
    }
    if (CError* err = connect()) {
        CError::destroy(err);
        return finish(kReportConnectFailed);
    }
    if (CError* err = send(buildRequestText())) {
        CError::destroy(err);
        return finish(kReportSendFailed);
    }

    CByteBuffer buffer;
    int32_t failures = 0;
    bool headersKnown = false;
    for (;;) {
        if (CError* err = receive(buffer)) {
            CError::destroy(err);
            if (++failures < kMaxReceiveFailures) continue;  // at once, without delay
            m_responseHeaders.clear();
            return finish(kReportReceiveFailed);
        }
        failures = 0;
        const bool closed = buffer.isEmpty();
        appendData(buffer);
        if (!headersKnown) {
            parseHeaders();
            headersKnown = m_statusCode != -1 || m_badHeaders;
            if (!headersKnown) {
                // No complete header block: an answer that ends here, or whose header block
                // outgrows its bound, is no HTTP answer.
                if (closed || getDataLength() > kMaxHeaderLength) return finish(kReportBadAnswer);
                if (getDataLength() > kProgressThreshold) reportProgress(kReportProgress);
                continue;
            }
            if (m_badHeaders || m_statusCode < 200 || m_statusCode > 299) return finish(kReportBadAnswer);
            if (m_expectedLength > kMaxBodyLength) return finish(kReportTooLarge);
        }
        const int32_t length = getDataLength();
        if (m_expectedLength >= 0 && length >= m_expectedLength) {
            // Bytes past the announced length are not part of the body.
            if (length > m_expectedLength) truncateData(m_expectedLength);
            return finish(kReportComplete);
        }
        if (closed) return finish(m_expectedLength < 0 ? kReportComplete : kReportTruncated);
        if (length > kMaxBodyLength) return finish(kReportTooLarge);
        if (length > kProgressThreshold) reportProgress(kReportProgress);
    }
}

// ---------------------------------------------------------------------------------------------
// CHttpRequestString

CHttpRequestString::~CHttpRequestString() {
    // run() writes m_received: the transfer must end before this member goes.
    stop();
}

void CHttpRequestString::appendData(const CByteBuffer& buffer) {
    const int32_t count = buffer.getLength();
    if (count == 0) return;
    const int32_t old = m_received.length();
    if (m_received.isWide()) m_received.narrow();  // only ever holds 8-bit characters
    // Grow by half again when the block is full, so a long body costs amortised linear time
    // (the string itself grows only to the exact need). The block never reaches twice the
    // need, so the final setLength does not shrink it back.
    if (old + count + 1 > m_received.capacity()) m_received.setLength(old + count + old / 2, true);
    m_received.setLength(old + count, true);
    char* out = m_received.narrowData() + old;
    const uint8_t* in = buffer.getData();
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t b = in[i];
        const bool kept = (b >= 32 && b <= 127) || b == 9 || b == 10 || b == 13;
        out[i] = kept ? static_cast<char>(b) : '?';
    }
}

void CHttpRequestString::parseHeaders() {
    if (m_statusCode != -1 || m_badHeaders) return;  // parsed already
    const int32_t length = m_received.length();
    const char* text = m_received.narrowData();
    int32_t end = -1;
    for (int32_t i = 0; i + 3 < length; ++i) {
        if (text[i] == '\r' && text[i + 1] == '\n' && text[i + 2] == '\r' && text[i + 3] == '\n') {
            end = i + 4;
            break;
        }
    }
    if (end < 0) return;  // the next receive tries again

    m_responseHeaders.clear();
    // Status line: the first line, CRs dropped.
    std::string statusLine;
    for (int32_t i = 0; i < end && text[i] != '\n'; ++i) {
        if (text[i] != '\r') statusLine.push_back(text[i]);
    }
    m_statusCode = parseStatusLine(statusLine);
    if (m_statusCode < 0) m_badHeaders = true;

    std::string name;
    std::string value;
    bool inValue = false;
    for (int32_t i = 0; i < end; ++i) {
        const char c = text[i];
        if (c == '\r') continue;
        if (c != '\n') {
            if (!inValue && c == ':') {
                inValue = true;
            } else {
                (inValue ? value : name).push_back(c);
            }
            continue;
        }
        const CString key = trimmed(CString(name.c_str()));
        if (!key.isEmpty()) {
            const CString val = trimmed(CString(value.c_str()));
            m_responseHeaders.findOrInsert(key)->value.assign(val);  // a repeated name keeps the last
            if (key.equalsText("Content-Length")) {
                m_expectedLength = toInt(val, 0);
                if (integerTextOverflows(val)) m_expectedLength = val.charAt(0) == '-' ? -1 : INT32_MAX;
                // A negative length announces nothing sensible.
                if (m_expectedLength < 0) m_badHeaders = true;
            }
        }
        name.clear();
        value.clear();
        inValue = false;
    }
    m_received = mid(m_received, end, -1);
}

void CHttpRequestString::truncateData(int32_t length) {
    if (length >= 0 && length < m_received.length()) m_received = mid(m_received, 0, length);
}

void CHttpRequestString::reportProgress(int32_t code) {
    CAttributeMap parameters;
    fillReport(code, parameters);
    if (code == kReportComplete) parameters.getOrInsertCStr("data").setText(m_received);
    postReport(parameters);
}

}  // namespace qel
