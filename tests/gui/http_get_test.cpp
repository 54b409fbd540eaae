// One GET against a real HTTP server on 127.0.0.1: the body, the request that
// goes out, and the error text of each way it can fail.

#include <gtest/gtest.h>

#include <cstdlib>

#include "gui/http_get.h"
#include "tests/gui/http_test_server.h"

namespace {

// A target with a query string holding ';', '=' and '.'. It checks that path and query go out byte
// for byte, and the proxy test reuses it.
const std::string kvr_path = "/cgi/formuladb?view;file=kvr.ucl;type=.txt";

// Only host and port are set, so every other HttpServer field (timeouts, deadline) keeps its
// default unless a test changes it.
HttpServer loopback(int port) {
    HttpServer server;
    server.host = "127.0.0.1";
    server.port = port;
    return server;
}

// No proxy from the environment may stand between a test and its server.
class HttpGetTest : public ::testing::Test {
protected:
    // Runs before every test, so the setenv in the proxy test cannot reach a later test of this
    // suite.
    void SetUp() override { unsetenv("http_proxy"); }
};

TEST_F(HttpGetTest, ReturnsTheBodyUnchangedAndSendsThePathAndUserAgent) {
    // The explicit length 25 keeps the embedded NUL, the 0xff byte and the CR LF pair: 10 + 9 + 1
    // + 1 + 4 bytes. A text-mode or C-string copy would shorten or change it.
    const std::string bytes("line one\r\nline two\n\0\xff end", 25);
    HttpTestServer server({{kvr_path, {200, bytes}}});
    // Both outputs start non-empty to prove that http_get replaces the body and clears the error
    // on success.
    std::string body = "stale";
    std::string error = "stale";
    ASSERT_TRUE(http_get(loopback(server.port()), kvr_path, body, error));
    EXPECT_EQ(body, bytes);
    EXPECT_EQ(error, "");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // rfind at position 0 is a starts-with test, so the request line must come first and carry the
    // target unchanged.
    EXPECT_EQ(requests[0].rfind("GET " + kvr_path + " HTTP/1.1\r\n", 0), 0u) << requests[0];
    EXPECT_NE(requests[0].find("\r\nUser-Agent: Lumarin/1.0"), std::string::npos) << requests[0];
    // No Accept-Encoding header is sent, so the server never has reason to compress the body that
    // is compared byte for byte.
    EXPECT_EQ(requests[0].find("Accept-Encoding"), std::string::npos) << requests[0];
}

TEST_F(HttpGetTest, EachFailureHasItsOwnText) {
    // Fields in order are status, body, truncate and stall. The truncated body announces 100 bytes
    // more than it sends and then closes, and the stalled one sends nothing at all.
    CannedResponse truncated{200, "only part of it", true, false};
    CannedResponse redirect{301, "moved", false, false};
    CannedResponse stalled{200, "", false, true};
    HttpTestServer server({{"/missing", {404, "<html>no</html>"}},
                           {"/moved", redirect},
                           {"/cut", truncated},
                           {"/stall", stalled}});
    HttpServer fast = loopback(server.port());
    // A one-second stall timeout ends the "/stall" case quickly instead of after the default wait.
    fast.stall_timeout_s = 1;
    struct Case {
        HttpServer target;
        std::string path;
        std::string error;
    };
    // Every transport failure, whether stalled, refused on an unused port, or sent to port 0,
    // shares one text. Only a host name that cannot form a connection gives "WinHttpConnect
    // failed", and a non-2xx status gives "HTTP <code>".
    const Case cases[] = {
        {fast, "/missing", "HTTP 404"},
        {fast, "/moved", "HTTP 301"},  // redirects are not followed
        {fast, "/cut", "ReadData failed"},
        {fast, "/stall", "WinHttpSendRequest/Receive failed"},
        {loopback(HttpTestServer::unused_port()), "/x", "WinHttpSendRequest/Receive failed"},
        {loopback(0), "/x", "WinHttpSendRequest/Receive failed"},
        {HttpServer{"bad host name", 80, 60, 30}, "/x", "WinHttpConnect failed"},
    };
    for (const Case& c : cases) {
        std::string body = "stale";
        std::string error;
        EXPECT_FALSE(http_get(c.target, c.path, body, error)) << c.path;
        EXPECT_EQ(error, c.error) << c.target.host << ":" << c.target.port << c.path;
        // Even after a partial read such as "/cut", a failed call must leave the body empty rather
        // than "stale" or half filled.
        EXPECT_EQ(body, "") << c.path;
    }
}

TEST_F(HttpGetTest, BodiesAreBoundedInSizeAndTime) {
    // Announced too large, a short body follows: refused before reading it,
    // or the short body would show up as "ReadData failed".
    CannedResponse announced_too_large{200, "tiny", false, false, http_body_limit + 1};
    // With chunked encoding no Content-Length is sent, so the limit can only be enforced while
    // reading the chunks.
    CannedResponse chunked_too_large{200, std::string(http_body_limit + 1, 'x')};
    chunked_too_large.chunked = true;
    // A body of exactly http_body_limit bytes must be accepted, so the limit is inclusive.
    CannedResponse chunked_at_limit{200, std::string(http_body_limit, 'x')};
    chunked_at_limit.chunked = true;
    // 100 bytes sent 50 ms apart take about 5 s, but each byte arrives well within any stall wait,
    // so only the one-second overall deadline can end this transfer.
    CannedResponse dripping{200, std::string(100, 'x')};
    dripping.drip_ms = 50;
    HttpTestServer server({{"/announced", announced_too_large},
                           {"/chunked", chunked_too_large},
                           {"/at-limit", chunked_at_limit},
                           {"/drip", dripping}});
    HttpServer short_deadline = loopback(server.port());
    short_deadline.deadline_s = 1;
    const std::pair<const char*, const char*> cases[] = {
        {"/announced", "over the 32 MiB size limit"},
        {"/chunked", "over the 32 MiB size limit"},
        {"/drip", "not finished within 1 s"},
    };
    for (const auto& [path, reason] : cases) {
        std::string body;
        std::string error;
        EXPECT_FALSE(http_get(short_deadline, path, body, error)) << path;
        EXPECT_EQ(error, reason) << path;
        EXPECT_EQ(body, "") << path;
    }

    std::string body;
    std::string error;
    // This call uses a fresh loopback target with the default deadline, so the one-second deadline
    // above cannot cut the large transfer short.
    EXPECT_TRUE(http_get(loopback(server.port()), "/at-limit", body, error)) << error;
    EXPECT_EQ(body.size(), http_body_limit);
}

TEST_F(HttpGetTest, GoesThroughTheProxyThatHttpProxyNames) {
    HttpTestServer proxy({{kvr_path, {200, "via proxy"}}});
    setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
    // The ".invalid" top-level domain never resolves, so a body can only arrive if the request
    // went to the proxy.
    HttpServer unreachable;  // resolved only by the proxy
    unreachable.host = "formulas.invalid";
    std::string body;
    std::string error;
    EXPECT_TRUE(http_get(unreachable, kvr_path, body, error)) << error;
    EXPECT_EQ(body, "via proxy");
    const auto requests = proxy.requests();
    ASSERT_EQ(requests.size(), 1u);
    // A proxied request uses the absolute form, and the test server strips the scheme and host
    // from it, so kvr_path still finds its canned answer.
    EXPECT_EQ(requests[0].rfind("GET http://formulas.invalid", 0), 0u) << requests[0];
}

TEST_F(HttpGetTest, AStopRequestAbandonsAStalledTransfer) {
    HttpTestServer server({{"/stall", {200, "", false, true}}});
    // The stop flag is already set before the call, so the stalled transfer is abandoned instead
    // of waiting out its timeout. The error text is the same as for any transport failure.
    const std::atomic<bool> stop{true};
    std::string body;
    std::string error;
    EXPECT_FALSE(http_get(loopback(server.port()), "/stall", body, error, &stop));
    EXPECT_EQ(error, "WinHttpSendRequest/Receive failed");
}

}  // namespace
