#include "platform/net/HttpClient.h"
#include "tests/support/NginxServer.h"
#include "tests/support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace zov {
namespace {

using namespace std::chrono_literals;
using test::NginxServer;
using test::TestHttpServer;
using test::TestRequest;
using test::TestResponse;

// The servers are on loopback; a proxy from the environment must not be asked.
[[maybe_unused]] const bool kNoProxyForLoopback = [] {
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    return true;
}();

std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return bytes;
}

// Headers and `sent` bytes of a longer body, or (no `sent`) nothing at all.
TestResponse Stalling(std::optional<size_t> sent, size_t bodySize = 0) {
    TestResponse response;
    response.stall = !sent;
    response.stallAfterBytes = sent;
    response.body = Pattern(bodySize);
    return response;
}

// Answers `answer` to user "user" with password "pass" and asks anyone else
// for Basic credentials.
TestHttpServer::Handler LoginFirst(TestResponse answer) {
    return [answer](const TestRequest& request) {
        if (request.Header("Authorization") == "Basic dXNlcjpwYXNz")
            return answer;
        return test::Reply(401, "who?", {{"WWW-Authenticate", "Basic realm=\"zov\""}});
    };
}

HttpRequest Request(const std::string& method, const std::string& url) {
    HttpRequest request;
    request.method = method;
    request.url = url;
    return request;
}

// ---- SplitUrl

TEST(SplitUrl, SchemesGetTheirDefaultPorts) {
    struct Case {
        const char* url;
        const char* scheme;
        int port;
    };
    for (Case c : {Case{"http://example.org/a", "http", 80}, Case{"HTTPS://example.org/a", "https", 443},
                   Case{"ftp://example.org/a", "ftp", 21}, Case{"gopher://example.org/a", "gopher", 0}}) {
        auto parts = SplitUrl(c.url);
        ASSERT_TRUE(parts) << c.url;
        EXPECT_EQ(parts->scheme, c.scheme) << c.url;
        EXPECT_EQ(parts->host, "example.org") << c.url;
        EXPECT_EQ(parts->port, c.port) << c.url;
        EXPECT_EQ(parts->object, "/a") << c.url;
    }
}

TEST(SplitUrl, PortsUserInfoAndObject) {
    struct Case {
        const char* url;
        const char* host;
        int port;
        const char* object;
    };
    for (Case c : {Case{"https://user:pa%40ss@docs.example.org:8443/a/b.xdw?x=1&y=/2", "docs.example.org", 8443,
                        "/a/b.xdw?x=1&y=/2"},
                   Case{"gopher://host:70", "host", 70, "/"},
                   Case{"http://host?x=1", "host", 80, "/?x=1"},
                   Case{"http://a@b@host:1/", "host", 1, "/"},  // an unencoded '@' in the password
                   Case{"http://[::1]:65535/x", "::1", 65535, "/x"},
                   Case{"https://[fe80::1]", "fe80::1", 443, "/"}}) {
        auto parts = SplitUrl(c.url);
        ASSERT_TRUE(parts) << c.url;
        EXPECT_EQ(parts->host, c.host) << c.url;
        EXPECT_EQ(parts->port, c.port) << c.url;
        EXPECT_EQ(parts->object, c.object) << c.url;
    }
}

TEST(SplitUrl, RejectsWhatIsNoUrl) {
    for (const char* url : {"", "example.org/a", "http:/example.org", "://host/", "http://", "http:///path",
                            "http://user@/x", "http://host:/x", "http://host:0/", "http://host:65536/",
                            "http://host:8o/", "http://host:-1/", "http://[::1/", "http://[::1]x/"})
        EXPECT_FALSE(SplitUrl(url)) << url;
}

// ---- against the test server

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override { saved_ = GetHttpSettings(); }
    void TearDown() override { SetHttpSettings(saved_); }

    void SetStallTimeout(std::chrono::milliseconds timeout) {
        HttpSettings settings = GetHttpSettings();
        settings.stallTimeout = timeout;
        SetHttpSettings(settings);
    }

    TestHttpServer server_;
    HttpSettings saved_;
};

TEST_F(HttpClientTest, SendsHeadersExactlyAsGiven) {
    server_.Answer("/h", 200, "ok");
    HttpRequest request = Request("GET", server_.Url("/h"));
    request.headers = {"Accept:", "X-Zov: one  two", "Cache-Control: no-cache"};
    HttpResponse response = PerformHttp(request);
    ASSERT_TRUE(response.completed) << response.error;
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "ok");

    request.headers = {};
    request.userAgent = "ZovTest/1.0";
    ASSERT_TRUE(PerformHttp(request).completed);

    auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 2u);
    const TestRequest& bare = requests[0];
    EXPECT_EQ(bare.method, "GET");
    EXPECT_EQ(bare.target, "/h");
    EXPECT_FALSE(bare.Header("Accept"));
    EXPECT_FALSE(bare.Header("User-Agent"));
    EXPECT_FALSE(bare.Header("Expect"));
    EXPECT_FALSE(bare.Header("Content-Type"));
    EXPECT_EQ(bare.Header("X-Zov"), "one  two");
    EXPECT_EQ(bare.Header("Cache-Control"), "no-cache");
    EXPECT_EQ(requests[1].Header("User-Agent"), "ZovTest/1.0");
    EXPECT_FALSE(requests[1].Header("X-Zov"));
}

TEST_F(HttpClientTest, RedirectIsReturnedNotFollowed) {
    server_.Answer("/moved", 302, "see elsewhere", {{"Location", "/target"}});
    server_.Answer("/target", 200, "followed");
    HttpResponse response = PerformHttp(Request("GET", server_.Url("/moved")));
    ASSERT_TRUE(response.completed) << response.error;
    EXPECT_EQ(response.status, 302);
    EXPECT_EQ(response.body, "see elsewhere");
    EXPECT_EQ(server_.Requests().size(), 1u);
}

TEST_F(HttpClientTest, LargeBodyArrivesWholeInPieces) {
    const std::string big = Pattern(1'500'000);
    server_.Answer("/big", 200, big);

    HttpRequest request = Request("GET", server_.Url("/big"));
    std::string received;
    int pieces = 0;
    request.onBody = [&](const char* data, size_t size) {
        received.append(data, size);
        ++pieces;
        return true;
    };
    HttpResponse response = PerformHttp(request);
    ASSERT_TRUE(response.completed) << response.error;
    EXPECT_FALSE(response.stoppedByReceiver);
    EXPECT_TRUE(response.body.empty());
    EXPECT_GT(pieces, 1);
    EXPECT_TRUE(received == big) << "received " << received.size() << " bytes";

    response = PerformHttp(Request("GET", server_.Url("/big")));
    ASSERT_TRUE(response.completed) << response.error;
    EXPECT_TRUE(response.body == big) << "collected " << response.body.size() << " bytes";
}

TEST_F(HttpClientTest, ReceiverStopsEarlyAndTheNextRequestIsClean) {
    server_.Answer("/big", 200, Pattern(2'000'000));
    server_.Answer("/small", 200, "small");
    HttpRequest request = Request("GET", server_.Url("/big"));
    size_t received = 0;
    request.onBody = [&](const char*, size_t size) {
        received += size;
        return false;
    };
    HttpResponse response = PerformHttp(request);
    EXPECT_TRUE(response.completed);
    EXPECT_TRUE(response.stoppedByReceiver);
    EXPECT_TRUE(response.error.empty()) << response.error;
    EXPECT_EQ(response.status, 200);
    EXPECT_GT(received, 0u);
    EXPECT_LT(received, 2'000'000u);

    // The rest of the big body must not be read as the next answer.
    response = PerformHttp(Request("GET", server_.Url("/small")));
    ASSERT_TRUE(response.completed) << response.error;
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "small");
}

TEST_F(HttpClientTest, CancelBeforeOrDuringTheTransfer) {
    SetStallTimeout(60s);  // only the cancel can end it in time
    server_.Route("/long", [](const TestRequest&) { return Stalling(1000, 1'000'000); });
    HttpRequest before = Request("GET", server_.Url("/long"));
    before.cancelled = [] { return true; };
    HttpResponse response = PerformHttp(before);
    EXPECT_TRUE(response.cancelled);
    EXPECT_FALSE(response.completed);
    EXPECT_FALSE(response.error.empty());
    EXPECT_TRUE(server_.Requests().empty());

    HttpRequest request = Request("GET", server_.Url("/long"));
    std::atomic<size_t> received{0};
    request.onBody = [&](const char*, size_t size) {
        received += size;
        return true;
    };
    request.cancelled = [&] { return received > 0; };
    response = PerformHttp(request);
    EXPECT_TRUE(response.cancelled);
    EXPECT_FALSE(response.completed);
    EXPECT_FALSE(response.stoppedByReceiver);
    EXPECT_FALSE(response.error.empty());
    EXPECT_GT(received, 0u);
    EXPECT_LE(received, 1000u);
}

TEST_F(HttpClientTest, StalledServersAreAbandoned) {
    SetStallTimeout(500ms);
    server_.Route("/silent", [](const TestRequest&) { return Stalling(std::nullopt); });
    server_.Route("/halfway", [](const TestRequest&) { return Stalling(5000, 100'000); });

    HttpResponse silent = PerformHttp(Request("GET", server_.Url("/silent")));
    EXPECT_FALSE(silent.completed);
    EXPECT_FALSE(silent.cancelled);
    EXPECT_FALSE(silent.error.empty());

    HttpResponse halfway = PerformHttp(Request("GET", server_.Url("/halfway")));
    EXPECT_FALSE(halfway.completed);
    EXPECT_FALSE(halfway.error.empty());
    EXPECT_EQ(halfway.status, 200);
    EXPECT_EQ(server_.Requests().size(), 2u);
}

TEST_F(HttpClientTest, ClosedPortAndForeignSchemesFail) {
    // Bound but not listening: nobody else gets the port, and it refuses.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    HttpResponse refused =
        PerformHttp(Request("GET", "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/"));
    close(fd);
    EXPECT_FALSE(refused.completed);
    EXPECT_EQ(refused.status, 0);
    EXPECT_FALSE(refused.error.empty());

    // An FTP client would connect and wait for a greeting that never comes.
    SetStallTimeout(60s);
    std::string port = std::to_string(server_.Port());
    for (std::string url : {"ftp://127.0.0.1:" + port + "/file", std::string("file:///etc/hostname")}) {
        HttpResponse response = PerformHttp(Request("GET", url));
        EXPECT_FALSE(response.completed) << url;
        EXPECT_NE(response.error.find("protocol"), std::string::npos) << url << ": " << response.error;
    }
    EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(HttpClientTest, PostBodyAndCredentials) {
    server_.Route("/secret", LoginFirst(test::Reply(200, "welcome")));
    HttpRequest request = Request("POST", server_.Url("/secret"));
    request.body = "a=1&b=two";
    request.headers = {"Content-Type: text/plain"};

    HttpResponse anonymous = PerformHttp(request);
    ASSERT_TRUE(anonymous.completed) << anonymous.error;
    EXPECT_EQ(anonymous.status, 401);
    EXPECT_EQ(anonymous.body, "who?");

    request.credentials = std::make_pair(std::string("user"), std::string("pass"));
    HttpResponse known = PerformHttp(request);
    ASSERT_TRUE(known.completed) << known.error;
    EXPECT_EQ(known.status, 200);
    EXPECT_EQ(known.body, "welcome");

    auto requests = server_.Requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_FALSE(requests[0].Header("Authorization"));
    EXPECT_TRUE(requests.back().Header("Authorization"));
    for (const TestRequest& seen : requests) {
        EXPECT_EQ(seen.method, "POST");
        EXPECT_EQ(seen.body, "a=1&b=two");
        EXPECT_EQ(seen.Header("Content-Type"), "text/plain");
    }

    // Without a type from the caller none is made up.
    request.headers.clear();
    request.credentials.reset();
    ASSERT_TRUE(PerformHttp(request).completed);
    EXPECT_FALSE(server_.Requests().back().Header("Content-Type"));
    EXPECT_EQ(server_.Requests().back().body, "a=1&b=two");
}

TEST_F(HttpClientTest, PropfindMethodAndBodyArriveAsSent) {
    server_.Answer("/dav/*", 207, "<multistatus/>");
    HttpRequest request = Request("PROPFIND", server_.Url("/dav/folder/"));
    request.headers = {"Depth: 1", "Content-Type: application/xml; charset=\"utf-8\""};
    request.body = "<?xml version=\"1.0\"?><D:propfind xmlns:D=\"DAV:\"><D:allprop/></D:propfind>";
    HttpResponse response = PerformHttp(request);
    ASSERT_TRUE(response.completed) << response.error;
    EXPECT_EQ(response.status, 207);
    EXPECT_EQ(response.body, "<multistatus/>");

    auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "PROPFIND");
    EXPECT_EQ(requests[0].target, "/dav/folder/");
    EXPECT_EQ(requests[0].Header("Depth"), "1");
    EXPECT_EQ(requests[0].Header("Content-Length"), std::to_string(request.body.size()));
    EXPECT_EQ(requests[0].body, request.body);
}

// A source that hands out `bytes` and counts what it was asked for.
struct BodySource {
    std::string bytes;
    size_t offset = 0;
    size_t largestAsk = 0;
    int calls = 0;

    void Attach(HttpRequest& request, size_t chunk) {
        request.bodySize = static_cast<std::int64_t>(bytes.size());
        request.bodyChunk = chunk;
        request.bodySource = [this](char* buffer, size_t capacity) -> std::int64_t {
            ++calls;
            largestAsk = std::max(largestAsk, capacity);
            size_t n = std::min(capacity, bytes.size() - offset);
            std::copy_n(bytes.data() + offset, n, buffer);
            offset += n;
            return static_cast<std::int64_t>(n);
        };
    }
};

TEST_F(HttpClientTest, StreamedUploadsWithAndWithoutCredentials) {
    server_.Route("/up", LoginFirst(test::Reply(201)));
    server_.Answer("/open", 201, "");

    // Streams at once: no waiting for a "go on".
    BodySource plain{Pattern(3000)};
    HttpRequest request = Request("PUT", server_.Url("/open"));
    plain.Attach(request, 700);
    HttpResponse response = PerformHttp(request);
    ASSERT_TRUE(response.completed) << response.error;
    EXPECT_EQ(response.status, 201);
    EXPECT_LE(plain.largestAsk, 700u);
    ASSERT_EQ(server_.Requests().size(), 1u);
    EXPECT_FALSE(server_.Requests()[0].Header("Expect"));
    EXPECT_EQ(server_.Requests()[0].Header("Content-Length"), "3000");
    EXPECT_TRUE(server_.Requests()[0].body == plain.bytes);

    // The source cannot be read twice, so the refusal must come before it.
    BodySource secret{Pattern(5000)};
    request.url = server_.Url("/up");
    request.credentials = std::make_pair(std::string("user"), std::string("pass"));
    secret.Attach(request, 1024);
    response = PerformHttp(request);
    ASSERT_TRUE(response.completed) << response.error;
    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(secret.offset, 5000u);
    auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_FALSE(requests[1].Header("Authorization"));
    EXPECT_TRUE(requests[1].body.empty());
    EXPECT_TRUE(requests[2].body == secret.bytes);

    // A zero-byte PUT still says so.
    response = PerformHttp(Request("PUT", server_.Url("/open")));
    ASSERT_TRUE(response.completed) << response.error;
    EXPECT_EQ(server_.Requests().back().Header("Content-Length"), "0");
}

TEST_F(HttpClientTest, FailingBodySourceAbandonsTheUpload) {
    server_.Answer("/up", 201, "");
    HttpRequest request = Request("PUT", server_.Url("/up"));
    request.bodySize = 100;
    int calls = 0;
    request.bodySource = [&](char* buffer, size_t capacity) -> std::int64_t {
        if (calls++ > 0)
            return -1;
        std::fill_n(buffer, std::min<size_t>(capacity, 10), 'x');
        return std::min<std::int64_t>(static_cast<std::int64_t>(capacity), 10);
    };
    HttpResponse response = PerformHttp(request);
    EXPECT_FALSE(response.completed);
    EXPECT_FALSE(response.error.empty());
    EXPECT_TRUE(server_.Requests().empty());  // never a whole request
}

TEST_F(HttpClientTest, ThreadsTransferAtTheSameTime) {
    server_.Route("/echo", [](const TestRequest& request) {
        return test::Reply(200, request.target + Pattern(20'000));
    });
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                std::string target = "/echo?" + std::to_string(t) + "-" + std::to_string(i);
                HttpResponse response = PerformHttp(Request("GET", server_.Url(target)));
                if (response.completed && response.body == target + Pattern(20'000))
                    ++good;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(good, 20);
    EXPECT_EQ(server_.Requests().size(), 20u);
}

// ---- servers that misbehave

TEST_F(HttpClientTest, AnswersLongerThanTheirLimitFail) {
    TestResponse big;
    big.body = Pattern(4096);
    big.repeatedLength = kMaxAnswerBytes + 1;
    server_.Route("/big", [big](const TestRequest&) { return big; });
    TestResponse unannounced = big;  // no length: only counting finds out
    unannounced.untilClose = true;
    server_.Route("/unannounced", [unannounced](const TestRequest&) { return unannounced; });
    TestResponse full = big;
    full.repeatedLength = kMaxAnswerBytes;
    server_.Route("/full", [full](const TestRequest&) { return full; });

    for (const char* method : {"GET", "PROPFIND", "DELETE", "POST"}) {
        for (const char* path : {"/big", "/unannounced"}) {
            HttpResponse response = PerformHttp(Request(method, server_.Url(path)));
            EXPECT_FALSE(response.completed) << method << " " << path;
            EXPECT_NE(response.error.find("larger than"), std::string::npos) << method << " " << path << ": "
                                                                             << response.error;
            EXPECT_TRUE(response.body.empty());
        }
    }
    HttpResponse whole = PerformHttp(Request("GET", server_.Url("/full")));
    ASSERT_TRUE(whole.completed) << whole.error;
    EXPECT_EQ(whole.body.size(), kMaxAnswerBytes);

    // The limit holds for a body handed out as it comes, and can be set.
    HttpRequest request = Request("GET", server_.Url("/unannounced"));
    request.maxBodyBytes = 10000;
    size_t received = 0;
    request.onBody = [&](const char*, size_t size) {
        received += size;
        return true;
    };
    EXPECT_FALSE(PerformHttp(request).completed);
    EXPECT_LE(received, 10000u);
    request.maxBodyBytes = kMaxAnswerBytes + 1;
    EXPECT_TRUE(PerformHttp(request).completed);
}

TEST_F(HttpClientTest, HeadersBeyondTheirLimitFail) {
    TestResponse response = test::Reply(200, "ok");
    for (size_t total = 0; total <= kMaxHeaderBytes; total += 1000)
        response.headers.emplace_back("X-Filler-" + std::to_string(total), std::string(980, 'h'));
    server_.Route("/headers", [response](const TestRequest&) { return response; });
    HttpResponse answer = PerformHttp(Request("GET", server_.Url("/headers")));
    EXPECT_FALSE(answer.completed);
    EXPECT_NE(answer.error.find("headers"), std::string::npos) << answer.error;
}

// A byte now and then keeps the stall time-out from ever firing; the minimum
// speed and the deadline end such a transfer all the same.
TEST_F(HttpClientTest, TricklingServersAreAbandoned) {
    TestResponse trickle;
    trickle.body = Pattern(100'000);
    trickle.trickle = 20ms;
    server_.Route("/trickle", [trickle](const TestRequest&) { return trickle; });
    server_.Answer("/quick", 200, Pattern(2000));

    HttpSettings slow = GetHttpSettings();
    slow.stallTimeout = 60s;
    slow.minimumSpeed = 1000;  // the trickle gives 50 bytes a second
    slow.speedWindow = 600ms;
    SetHttpSettings(slow);
    HttpResponse abandoned = PerformHttp(Request("GET", server_.Url("/trickle")));
    EXPECT_FALSE(abandoned.completed);
    EXPECT_NE(abandoned.error.find("too slow"), std::string::npos) << abandoned.error;
    // Fast enough, and small answers that end within the first window.
    HttpResponse quick = PerformHttp(Request("GET", server_.Url("/quick")));
    ASSERT_TRUE(quick.completed) << quick.error;
    EXPECT_EQ(quick.body, Pattern(2000));

    HttpSettings late = slow;
    late.minimumSpeed = 0;
    late.deadline = 800ms;
    SetHttpSettings(late);
    HttpRequest request = Request("GET", server_.Url("/trickle"));
    size_t received = 0;
    request.onBody = [&](const char*, size_t size) {
        received += size;
        return true;
    };
    HttpResponse expired = PerformHttp(request);
    EXPECT_FALSE(expired.completed);
    EXPECT_NE(expired.error.find("did not end within 800 ms"), std::string::npos) << expired.error;
    EXPECT_GT(received, 0u);
}

// ---- the servers allowed

ServerPattern Server(const std::string& text) {
    std::optional<ServerPattern> pattern = ParseServerPattern(text);
    EXPECT_TRUE(pattern) << text;
    return pattern.value_or(ServerPattern{});
}

TEST(ServerPatterns, HostsWithOrWithoutAPort) {
    ServerPattern host = Server("Docs.Example");
    EXPECT_EQ(host.host, "docs.example");
    EXPECT_EQ(host.port, std::nullopt);
    ServerPattern withPort = Server("docs.example:8080");
    EXPECT_EQ(withPort.host, "docs.example");
    EXPECT_EQ(withPort.port, 8080);
    EXPECT_EQ(Server("[::1]:80").host, "[::1]");
    EXPECT_EQ(Server("127.1").host, "127.0.0.1");  // as libcurl reads the number
    for (const char* bad : {"", "http://docs.example", "docs.example/x", "user@docs.example", "docs.example:0",
                            "docs.example:65536", "docs.example:port", "docs example", "docs.example?x", "%64ocs"})
        EXPECT_EQ(ParseServerPattern(bad), std::nullopt) << bad;
}

TEST(ServerPatterns, TheEnvironmentListsThemAndAMistakeAllowsNone) {
    setenv(kAllowServersVariable, "docs.example:8080, files.example", 1);
    std::optional<std::vector<ServerPattern>> allowed = HttpSettingsFromEnvironment().allowedServers;
    ASSERT_TRUE(allowed);
    ASSERT_EQ(allowed->size(), 2u);
    EXPECT_EQ((*allowed)[1].host, "files.example");
    setenv(kAllowServersVariable, "docs.example,http://files.example/", 1);
    allowed = HttpSettingsFromEnvironment().allowedServers;
    ASSERT_TRUE(allowed);
    EXPECT_TRUE(allowed->empty());
    unsetenv(kAllowServersVariable);
    EXPECT_EQ(HttpSettingsFromEnvironment().allowedServers, std::nullopt);
}

class AllowedServers : public HttpClientTest {
protected:
    void Allow(std::vector<std::string> patterns) {
        HttpSettings settings = GetHttpSettings();
        settings.allowedServers.emplace();
        for (const std::string& text : patterns)
            settings.allowedServers->push_back(Server(text));
        SetHttpSettings(settings);
    }
    std::string Port() const { return std::to_string(server_.Port()); }
};

TEST_F(AllowedServers, EveryMethodReachesOnlyThem) {
    server_.Answer("/x", 200, "reached");
    auto send = [&](const std::string& method, const std::string& url) {
        HttpRequest request = Request(method, url);
        if (method == "PUT") {
            request.bodySize = 4;
            request.bodySource = [](char* buffer, size_t) -> std::int64_t {
                std::memcpy(buffer, "body", 4);
                return 4;
            };
        }
        if (method == "POST")
            request.body = "<soap/>";
        return PerformHttp(request);
    };
    const std::vector<std::string> methods = {"GET", "PROPFIND", "DELETE", "PUT", "POST"};

    Allow({"127.0.0.1:" + std::to_string(server_.Port() == 1 ? 2 : 1), "elsewhere.example"});
    for (const std::string& method : methods) {
        HttpResponse refused = send(method, server_.Url("/x"));
        EXPECT_FALSE(refused.completed) << method;
        EXPECT_NE(refused.error.find("not one of the servers allowed"), std::string::npos) << refused.error;
    }
    // Names that read as another host to a lenient eye, and an empty list.
    EXPECT_FALSE(send("GET", "http://elsewhere.example@127.0.0.1:" + Port() + "/x").completed);
    EXPECT_FALSE(send("GET", "http://127.0.0.1:" + Port() + "#@elsewhere.example/x").completed);
    Allow({});
    EXPECT_FALSE(send("GET", server_.Url("/x")).completed);
    EXPECT_TRUE(server_.Requests().empty());

    Allow({"elsewhere.example", "127.0.0.1:" + Port()});
    for (const std::string& method : methods)
        EXPECT_TRUE(send(method, server_.Url("/x")).completed) << method;
    // The host as libcurl reads it: a numeric form of the same address.
    EXPECT_TRUE(send("GET", "http://2130706433:" + Port() + "/x").completed);
    Allow({"127.0.0.1"});  // every port
    EXPECT_TRUE(send("GET", server_.Url("/x")).completed);
    EXPECT_EQ(server_.Requests().size(), methods.size() + 2);
}

// ---- against nginx with WebDAV

class HttpClientNginxTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(nginx_.Running()); }

    NginxServer nginx_;
};

TEST_F(HttpClientNginxTest, PutStoresBodiesWhole) {
    HttpResponse empty = PerformHttp(Request("PUT", nginx_.Url("/empty.txt")));
    ASSERT_TRUE(empty.completed) << empty.error;
    EXPECT_EQ(empty.status, 201);
    EXPECT_TRUE(nginx_.Exists("empty.txt"));
    EXPECT_EQ(nginx_.ReadFile("empty.txt"), "");

    BodySource source{Pattern(2048)};
    HttpRequest request = Request("PUT", nginx_.Url("/new/deeper/doc.bin"));
    source.Attach(request, 1024);
    HttpResponse response = PerformHttp(request);
    ASSERT_TRUE(response.completed) << response.error;
    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(source.largestAsk, 1024u);
    EXPECT_GE(source.calls, 2);
    EXPECT_TRUE(nginx_.ReadFile("new/deeper/doc.bin") == source.bytes);

    // Replacing an existing file.
    source.offset = 0;
    response = PerformHttp(request);
    ASSERT_TRUE(response.completed) << response.error;
    EXPECT_EQ(response.status, 204);
    EXPECT_TRUE(nginx_.ReadFile("new/deeper/doc.bin") == source.bytes);
}

TEST_F(HttpClientNginxTest, DeleteRemovesThenFindsNothing) {
    nginx_.WriteFile("old/gone.txt", "bye");
    HttpResponse first = PerformHttp(Request("DELETE", nginx_.Url("/old/gone.txt")));
    ASSERT_TRUE(first.completed) << first.error;
    EXPECT_GE(first.status, 200);
    EXPECT_LT(first.status, 300);
    EXPECT_FALSE(nginx_.Exists("old/gone.txt"));

    HttpResponse second = PerformHttp(Request("DELETE", nginx_.Url("/old/gone.txt")));
    ASSERT_TRUE(second.completed) << second.error;
    EXPECT_EQ(second.status, 404);
}

TEST_F(HttpClientNginxTest, PropfindListsAFolderWhereWebDavIsOn) {
    nginx_.WriteFile("docs/one.txt", "1");
    nginx_.WriteFile("docs/two.txt", "22");
    nginx_.WriteFile("docs/sub/three.txt", "333");
    HttpRequest request = Request("PROPFIND", nginx_.Url("/docs/"));
    request.headers = {"Depth: 1", "Content-Type: application/xml"};
    request.body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                   "<D:propfind xmlns:D=\"DAV:\"><D:allprop/></D:propfind>";
    HttpResponse response = PerformHttp(request);
    ASSERT_TRUE(response.completed) << response.error;
    EXPECT_EQ(response.status, 207);
    for (const char* href : {"<D:href>/docs/</D:href>", "<D:href>/docs/one.txt</D:href>",
                             "<D:href>/docs/two.txt</D:href>", "<D:href>/docs/sub/</D:href>"})
        EXPECT_NE(response.body.find(href), std::string::npos) << href << " in\n" << response.body;
    EXPECT_EQ(response.body.find("three.txt"), std::string::npos);

    request.url = nginx_.Url("/plain/docs/");
    HttpResponse plain = PerformHttp(request);
    ASSERT_TRUE(plain.completed) << plain.error;
    EXPECT_EQ(plain.status, 405);
}

TEST_F(HttpClientNginxTest, FolderIndexPagesLinkTheirEntries) {
    nginx_.WriteFile("docs/one.txt", "1");
    for (const char* path : {"/docs/", "/plain/docs/"}) {
        HttpResponse response = PerformHttp(Request("GET", nginx_.Url(path)));
        ASSERT_TRUE(response.completed) << response.error;
        EXPECT_EQ(response.status, 200) << path;
        EXPECT_NE(response.body.find("<a href=\"one.txt\">"), std::string::npos) << path << ":\n"
                                                                                 << response.body;
    }
    HttpResponse file = PerformHttp(Request("GET", nginx_.Url("/plain/docs/one.txt")));
    EXPECT_EQ(file.body, "1");
}

}  // namespace
}  // namespace zov
