// Tests of TCP sockets over the loopback interface and of name resolution.
#include "Platform/Platform.h"

#include <gtest/gtest.h>

#include <cerrno>

#if !defined(_WIN32)
#include "tests/Support/NoDescriptorsLeft.h"
#endif

using namespace qel::platform;

TEST(PlatformSocket, ResolvesNumericAndLocalNames)
{
    uint32_t address = 0;
    ASSERT_EQ(resolveHostIPv4("127.0.0.1", address), 0);
    EXPECT_EQ(address, kLoopbackIPv4);
    address = 0;
    ASSERT_EQ(resolveHostIPv4("localhost", address), 0);
    EXPECT_EQ(address >> 24, 127u);
    // Without a network the resolver may answer "temporary failure" instead of "no such host".
    const int err = resolveHostIPv4("no-such-host.invalid", address);
    EXPECT_TRUE(err == EHOSTUNREACH || err == EAGAIN) << err;
}

TEST(PlatformSocket, LoopbackRoundTripAndClose)
{
    ListeningSocket listener;
    ASSERT_EQ(listener.listenLoopback(), 0);
    ASSERT_NE(listener.port(), 0);

    Socket client;
    ASSERT_EQ(client.create(), 0);
    ASSERT_EQ(client.connect(kLoopbackIPv4, listener.port(), 2000), 0);
    Socket server;
    ASSERT_EQ(listener.accept(server, 2000), 0);

    const std::string request = "GET / HTTP/1.0\r\n\r\n";
    ASSERT_EQ(client.sendAll(request.data(), request.size()), 0);
    std::string received;
    char buffer[7];  // smaller than the request: several receives
    while (received.size() < request.size()) {
        size_t got = 0;
        ASSERT_EQ(server.receive(buffer, sizeof(buffer), got), 0);
        ASSERT_GT(got, 0u);
        received.append(buffer, got);
    }
    EXPECT_EQ(received, request);

    // A large reply arrives whole, then the close reads as 0 bytes.
    std::string reply(1 << 20, 'r');
    Thread sender;
    ASSERT_EQ(sender.start([&] {
        EXPECT_EQ(server.sendAll(reply.data(), reply.size()), 0);
        server.close();
    }), 0);
    size_t total = 0;
    std::string chunk(16384, '\0');
    for (;;) {
        size_t got = 0;
        ASSERT_EQ(client.receive(chunk.data(), chunk.size(), got), 0);
        if (got == 0)
            break;
        total += got;
    }
    sender.join();
    EXPECT_EQ(total, reply.size());

    // Sending to the closed peer fails (after its reset) instead of raising SIGPIPE.
    int err = 0;
    for (int i = 0; i < 200 && err == 0; ++i) {
        err = client.sendAll("x", 1);
        sleepMs(1);
    }
    EXPECT_TRUE(err == EPIPE || err == ECONNRESET) << err;
}

TEST(PlatformSocket, ErrorsAndTimeouts)
{
    ListeningSocket listener;
    ASSERT_EQ(listener.listenLoopback(), 0);
    Socket server;
    EXPECT_EQ(listener.accept(server, 10), ETIMEDOUT);

    Socket client;
    char byte = 0;
    size_t got = 0;
    EXPECT_EQ(client.receive(&byte, 1, got), ENOTCONN);
    EXPECT_EQ(client.sendAll(&byte, 1), ENOTCONN);

    ASSERT_EQ(client.create(), 0);
    ASSERT_EQ(client.connect(kLoopbackIPv4, listener.port(), 2000), 0);
    ASSERT_EQ(listener.accept(server, 2000), 0);
    ASSERT_EQ(client.setReceiveTimeout(20), 0);
    EXPECT_EQ(client.receive(&byte, 1, got), EAGAIN);

    // shutdown from another thread ends a receive that waits without limit.
    ASSERT_EQ(client.setReceiveTimeout(0), 0);
    Thread stopper;
    ASSERT_EQ(stopper.start([&] {
        sleepMs(20);
        client.shutdown();
    }), 0);
    EXPECT_EQ(client.receive(&byte, 1, got), 0);
    EXPECT_EQ(got, 0u);
    stopper.join();

    const uint16_t port = listener.port();
    listener.close();
    ASSERT_EQ(client.create(), 0);
    EXPECT_EQ(client.connect(kLoopbackIPv4, port, 2000), ECONNREFUSED);
    EXPECT_FALSE(client.isOpen());
}

// A connection is made in two steps, each with its own failure: creating the socket (the
// system's error), then connecting the socket that was created.
TEST(PlatformSocket, CreateAndConnectFailApart)
{
    ListeningSocket listener;
    ASSERT_EQ(listener.listenLoopback(), 0);

    Socket client;
    EXPECT_EQ(client.connect(kLoopbackIPv4, listener.port(), 2000), EBADF);
    EXPECT_FALSE(client.isOpen());
    ASSERT_EQ(client.create(), 0);
    EXPECT_TRUE(client.isOpen());
    ASSERT_EQ(client.connect(kLoopbackIPv4, listener.port(), 2000), 0);
    Socket server;
    EXPECT_EQ(listener.accept(server, 2000), 0);
    // Creating again closes the connection first.
    ASSERT_EQ(client.create(), 0);
    char byte = 0;
    size_t got = 1;
    ASSERT_EQ(server.setReceiveTimeout(2000), 0);
    EXPECT_EQ(server.receive(&byte, 1, got), 0);
    EXPECT_EQ(got, 0u);

#if !defined(_WIN32)
    {
        qel::test::NoDescriptorsLeft full;
        ASSERT_TRUE(full.exhausted());
        Socket starved;
        EXPECT_EQ(starved.create(), EMFILE);
        EXPECT_FALSE(starved.isOpen());
    }
#endif
}
