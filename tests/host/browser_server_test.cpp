/*
 * Starts a real server on a loopback port, sends it handwritten HTTP requests over a plain socket
 * and compares the status and one header of each answer. The socket calls block, so they run on a
 * client thread while the test thread turns the Qt event loop that the server answers from. Host,
 * Origin and the token in the path decide between an upgrade, a refusal and a normal lookup.
 */
#include "host/browser_server.hpp"

#include "tests/host/host_test_support.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QWebChannel>

#include <atomic>
#include <string>
#include <thread>

using namespace tamble::host;
using tamble::host::testing::ensureApplication;

namespace {

// Sends one raw request to the loopback port from another thread while this one runs the
// server's events; answers the head of the response.
std::string responseHeadFor(quint16 port, const std::string& request) {
    // Set as the client's last step, after the answer is complete and the socket closed, so the
    // event loop below knows when to stop.
    std::atomic<bool> done = false;
    std::string answer;
    std::thread client([&] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            [[maybe_unused]] const ssize_t sent = ::send(fd, request.data(), request.size(), 0);
            char buffer[4096];
            // The head is all the test needs; an upgraded socket stays open.
            while (answer.find("\r\n\r\n") == std::string::npos) {
                // One read may bring only part of the head or run on into the body, so the pieces
                // are gathered until the blank line shows up.
                const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
                // Zero means the server closed the connection and a negative value is an error;
                // either way, what has arrived so far is the answer.
                if (got <= 0) {
                    break;
                }
                answer.append(buffer, static_cast<std::size_t>(got));
            }
        }
        ::close(fd);
        done = true;
    });
    // Joining straight away would hang: the client waits for a reply that the server can only send
    // while this thread handles events.
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    client.join();
    // With no blank line, find gives npos and the whole text is returned. The cut also removes the
    // line end of the last header, which matters to searches that include it.
    return answer.substr(0, answer.find("\r\n\r\n"));
}

} // namespace

TEST(BrowserServer, only_this_address_and_its_own_pages_reach_the_bridge) {
    ensureApplication();
    Bundle bundle(EmbeddedFiles{nullptr, 0}, QString());
    QWebChannel channel;
    BrowserServer server(bundle, channel);
    // Port 0 lets the system pick a free port, so the real number is read back before the requests
    // are built from it.
    ASSERT_TRUE(server.listen(0));
    const std::string port = std::to_string(server.port());
    const std::string token = server.token().toStdString();
    // Ends after a header line, not a blank one, so each case can still add its Origin and must
    // close the head itself.
    const std::string upgrade = "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
    // The refused bridge requests differ from the first accepted one in Host or in Origin alone,
    // so each failure points to one check.
    struct Case {
        const char* what;
        std::string request;
        const char* status;
    } cases[] = {
        {"own page upgrading",
         "GET /" + token + "/bridge HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n" + upgrade +
             "Origin: http://127.0.0.1:" + port + "\r\n\r\n",
         "HTTP/1.1 101"},
        {"own page by name",
         "GET /" + token + "/bridge HTTP/1.1\r\nHost: localhost:" + port + "\r\n" + upgrade +
             "Origin: http://localhost:" + port + "\r\n\r\n",
         "HTTP/1.1 101"},
        {"foreign origin",
         "GET /" + token + "/bridge HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n" + upgrade +
             "Origin: http://evil.example\r\n\r\n",
         "HTTP/1.1 403"},
        {"null origin",
         "GET /" + token + "/bridge HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n" + upgrade +
             "Origin: null\r\n\r\n",
         "HTTP/1.1 403"},
        {"origin on another port",
         "GET /" + token + "/bridge HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n" + upgrade +
             "Origin: http://127.0.0.1:1\r\n\r\n",
         "HTTP/1.1 403"},
        {"no origin",
         "GET /" + token + "/bridge HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n" + upgrade + "\r\n",
         "HTTP/1.1 403"},
        {"foreign host",
         "GET /" + token + "/bridge HTTP/1.1\r\nHost: evil.example\r\n" + upgrade +
             "Origin: http://127.0.0.1:" + port + "\r\n\r\n",
         "HTTP/1.1 403"},
        {"page with foreign host",
         "GET /" + token + "/index.html HTTP/1.1\r\nHost: evil.example:" + port + "\r\n\r\n", "HTTP/1.1 403"},
        {"page without host", "GET /" + token + "/index.html HTTP/1.1\r\n\r\n", "HTTP/1.1 403"},
        // The empty test bundle has no such file: past the checks, the request is looked up.
        {"page on this address",
         "GET /" + token + "/index.html HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n\r\n", "HTTP/1.1 404"},
        {"page without the token", "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n\r\n",
         "HTTP/1.1 403"},
    };
    for (const Case& c : cases) {
        const std::string head = responseHeadFor(server.port(), c.request);
        // Twelve characters cover the version, a space and the three-digit code, as in "HTTP/1.1
        // 403". An empty head from a failed connection simply compares unequal.
        EXPECT_EQ(head.substr(0, 12), c.status) << c.what;
        // Refusals and the 404 alike must forbid framing; only a completed upgrade is exempt.
        if (head.rfind("HTTP/1.1 101", 0) != 0) {
            EXPECT_NE(head.find("X-Frame-Options: DENY\r\n"), std::string::npos) << c.what;
        }
    }
}
