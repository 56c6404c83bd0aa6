/*
 * Tests downloadPackage and isWebAddress against a server on this machine whose handlers write
 * good, odd, slow, oversized or broken answers. A test registers routes, calls fetch with a server
 * address and compares the Outcome, which holds either the bytes or the message. DownloadTest owns
 * the server and a small zip at /m.zip, and its two sets of limits let a test either run into a
 * time limit quickly or stay clear of it. The last tests cover stopping a running download and
 * reaching a download through ModuleOpener.
 */
#include "app/module_download.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <thread>

#include "app/module_opener.h"
#include "tests/app/app_support.h"
#include "tests/app/http_test_server.h"
#include "tests/data/zip_writer.h"

namespace quillmoor {
namespace {

using namespace std::chrono_literals;
using testing::httpHead;
using testing::HttpExchange;
using testing::HttpTestServer;

// The test's server is on this machine: no proxy of the environment may stand
// between.
class NoProxy : public ::testing::Environment {
  public:
    void SetUp() override {
        // libcurl reads http_proxy in lower case only, so that name has no capital twin here,
        // unlike the others.
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                 "ALL_PROXY"})
            ::unsetenv(name);
    }
};
// Registered during static initialisation, so it is in place before the tests run. GoogleTest
// takes ownership of the object.
const auto* const kNoProxy = ::testing::AddGlobalTestEnvironment(new NoProxy);

// What a download gave: its bytes, or the player's message.
struct Outcome {
    std::optional<Bytes> bytes;
    std::string message;
};

// ModulePackageException alone becomes an Outcome; another exception leaves fetch and fails the
// test.
Outcome fetch(const std::string& address, DownloadLimits limits = {}) {
    try {
        return {downloadPackage(address, limits), {}};
    } catch (const ModulePackageException& error) {
        return {std::nullopt, error.message};
    }
}

const std::string kCheckAddress(download_text::kCheckAddress);
const std::string kTimedOut(download_text::kTimedOut);
const std::string kTooLarge(download_text::kTooLarge);

TEST(WebAddress, HttpOrHttpsInAnyCaseWithAHost) {
    for (const char* address : {"http://example.org/m.zip", "https://example.org/m.zip",
                                "HTTPS://EXAMPLE.ORG/M.ZIP", "hTTp://127.0.0.1:8080/a/b?c=d",
                                "  https://example.org/my module.zip\n"})
        EXPECT_TRUE(isWebAddress(address)) << address;
    for (const char* address : {"", "example.org/m.zip", "ftp://example.org/m.zip",
                                "file:///etc/passwd", "http://", "https:///m.zip",
                                "http:/example.org/m.zip", "http:example.org", "http://@/m.zip",
                                "http://:80/m.zip",
                                "http//example.org", "http://exa mple.org/", "builtin:alpha",
                                "/home/player/m.zip"})
        EXPECT_FALSE(isWebAddress(address)) << address;
    // Refused before anything is sent.
    EXPECT_EQ(fetch("ftp://127.0.0.1/m.zip").message, download_text::kNotAnAddress);
    EXPECT_EQ(fetch("http://").message, download_text::kNotAnAddress);
}

class DownloadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        server.route("/m.zip", [&](HttpExchange& exchange) {
            exchange.send(httpHead("200 OK", {"Content-Length: " + std::to_string(zip.size())}) +
                          testing::text(zip));
        });
    }

    // Small enough that a test waits a fraction of a second.
    static constexpr DownloadLimits kQuick{.head = 300ms, .idle = 300ms};
    // For answers that come at once: only a slow machine meets them.
    static constexpr DownloadLimits kPatient{.head = 10s, .idle = 10s};

    // Declared before the server so that it is destroyed after it: the server's destructor joins
    // its threads, and their handlers read this zip.
    Bytes zip = testing::makeZip({{"module.json", "{\"id\": \"downloaded\"}"}});
    HttpTestServer server;
};

// Each route is one way an answer can go, and the table further down says what the caller gets for
// it. Success takes a final status of 200. Other final codes are reported by number, while a
// redirect that cannot be followed or a body cut short gives the check-address message.
TEST_F(DownloadTest, TheFinalAnswerDecides) {
    server.route("/missing", [](HttpExchange& exchange) {
        exchange.send(httpHead("404 Not Found", {"Content-Length: 9"}) + "not here.");
    });
    // A success code, yet without a package: it counts as a failure, as 206 does below.
    server.route("/empty", [](HttpExchange& exchange) { exchange.send(httpHead("204 No Content")); });
    server.route("/part", [](HttpExchange& exchange) {
        exchange.send(httpHead("206 Partial Content", {"Content-Length: 2"}) + "PK");
    });
    // The four bytes of this body must not end up in front of the zip in the result.
    server.route("/moved", [&](HttpExchange& exchange) {
        exchange.send(httpHead("302 Found", {"Location: " + server.url("/m.zip"), "Content-Length: 4"}) +
                      "gone");
    });
    // A relative Location, resolved against the server. This makes two hops, /moved and then
    // /m.zip.
    server.route("/moved-twice", [](HttpExchange& exchange) {
        exchange.send(httpHead("301 Moved Permanently", {"Location: /moved"}));
    });
    server.route("/moved-away", [&](HttpExchange& exchange) {
        exchange.send(httpHead("307 Temporary Redirect", {"Location: " + server.url("/missing")}));
    });
    // Following redirects must not reach other schemes: a local file would otherwise be read as if
    // it had been downloaded.
    server.route("/to-file", [](HttpExchange& exchange) {
        exchange.send(httpHead("302 Found", {"Location: file:///etc/hostname"}));
    });
    // Aimed at the live server's own port, so a closed port cannot be the reason for the failure.
    server.route("/to-ftp", [&](HttpExchange& exchange) {
        exchange.send(httpHead("302 Found", {"Location: ftp://127.0.0.1:" +
                                                 std::to_string(server.port()) + "/m.zip"}));
    });
    // Redirects to itself without end. The expected message is not the timeout, so the loop has to
    // be given up before the head limit of 10 seconds.
    server.route("/round", [](HttpExchange& exchange) {
        exchange.send(httpHead("302 Found", {"Location: /round"}));
    });
    // The connection ends after 100 of 1000 bytes. The partial body must be discarded, not
    // returned.
    server.route("/short", [](HttpExchange& exchange) {
        exchange.send(httpHead("200 OK", {"Content-Length: 1000"}) + std::string(100, 'x'));
    });
    server.route("/unsaid", [&](HttpExchange& exchange) {
        // No declared length: the body ends when the connection does.
        exchange.send(httpHead("200 OK") + testing::text(zip));
    });
    // Chunks of 2 and 3 bytes make PKabc; the chunk sizes and the trailer are framing and stay out
    // of the bytes.
    server.route("/chunked", [](HttpExchange& exchange) {
        exchange.send(httpHead("200 OK", {"Transfer-Encoding: chunked"}) +
                      "2\r\nPK\r\n3\r\nabc\r\n0\r\nX-Trailer: 1\r\n\r\n");
    });

    // Heads that libcurl reads as the server meant them, whatever their
    // spelling: the status and the length are libcurl's reading.
    const std::string zipText = testing::text(zip);
    // Lower case and doubled blanks in the status line. zipText is captured by reference, so it
    // has to outlive the fetches below.
    server.route("/spaced", [&](HttpExchange& exchange) {
        exchange.send("http/1.1  200  ok\r\nContent-Length: " + std::to_string(zip.size()) +
                      "\r\nConnection: close\r\n\r\n" + zipText);
    });
    // The first header's name begins like a status line and its value says 404; neither may
    // replace the real 200.
    server.route("/odd-header", [&](HttpExchange& exchange) {
        exchange.send(httpHead("200 OK", {"HTTP/1.1-Note: 404 Not Found",
                                          "Content-Length: " + std::to_string(zip.size())}) +
                      zipText);
    });
    // A length beside a chunked body counts for nothing.
    server.route("/chunked-declared", [](HttpExchange& exchange) {
        // Chunk sizes are hexadecimal: 16 means 22 bytes, the length of the text. The declared
        // 600000000 is over the cap and would be refused if it were believed.
        exchange.send(
            httpHead("200 OK", {"Content-Length: 600000000", "Transfer-Encoding: chunked"}) +
            "16\r\na chunked reply of 22b\r\n0\r\n\r\n");
    });
    // A redirect's length is no length of the answer it leads to.
    server.route("/moved-declared", [](HttpExchange& exchange) {
        // Leads to an answer that declares no length, so a length kept from this head would show
        // up as a refusal.
        exchange.send(httpHead("302 Found", {"Location: /unsaid", "Content-Length: 600000000"}));
    });
    const std::string said22 = "a chunked reply of 22b";
    const Bytes chunkedBytes(said22.begin(), said22.end());

    // On success the message is empty, on failure the bytes are absent. Both are compared, so a
    // failure that still hands out bytes cannot pass.
    struct Case {
        std::string path;
        std::optional<Bytes> bytes;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"/m.zip", zip, ""},
        {"/unsaid", zip, ""},
        {"/chunked", Bytes{'P', 'K', 'a', 'b', 'c'}, ""},
        {"/moved", zip, ""},
        {"/moved-twice", zip, ""},
        {"/spaced", zip, ""},
        {"/odd-header", zip, ""},
        {"/chunked-declared", chunkedBytes, ""},
        {"/moved-declared", zip, ""},
        {"/missing", std::nullopt, "Download failed (HTTP 404)."},
        {"/empty", std::nullopt, "Download failed (HTTP 204)."},
        {"/part", std::nullopt, "Download failed (HTTP 206)."},
        {"/moved-away", std::nullopt, "Download failed (HTTP 404)."},
        {"/nowhere", std::nullopt, "Download failed (HTTP 404)."},
        {"/to-file", std::nullopt, kCheckAddress},
        {"/to-ftp", std::nullopt, kCheckAddress},
        {"/round", std::nullopt, kCheckAddress},
        {"/short", std::nullopt, kCheckAddress},
    };
    for (const Case& c : cases) {
        // One after another, so the server records the requests in the table's order and the first
        // one recorded is for /m.zip.
        const Outcome outcome = fetch(server.url(c.path), kPatient);
        EXPECT_EQ(outcome.bytes, c.bytes) << c.path;
        EXPECT_EQ(outcome.message, c.message) << c.path;
    }

    // One plain GET: no body, no headers of its own, no compression asked.
    const std::string first = server.requests().front();
    // rfind from position 0 finds the text at the very start or not at all.
    EXPECT_EQ(first.rfind("GET /m.zip HTTP/1.1\r\n", 0), 0u) << first;
    for (const char* header : {"Accept-Encoding", "Content-Length", "Transfer-Encoding", "Cookie"})
        EXPECT_EQ(first.find(header), std::string::npos) << first;
}

// Goes one step past isWebAddress: an address accepted with blanks and capitals must also be
// cleaned up enough to be fetched.
TEST_F(DownloadTest, AnAddressTypedInCapitalsAndBlanksIsFetched) {
    const std::string address = "  HTTP://127.0.0.1:" + std::to_string(server.port()) + "/m.zip \n";
    EXPECT_EQ(fetch(address, kPatient).bytes, zip);
}

TEST_F(DownloadTest, NothingThereOrNoPlainHttpThere) {
    const std::string closed = "http://127.0.0.1:" + std::to_string(testing::closedLocalPort()) + "/m.zip";
    // The server hangs up when the first byte is not a capital letter, as in a TLS greeting, so
    // this fails without running into a limit.
    const std::string tls = "https://127.0.0.1:" + std::to_string(server.port()) + "/m.zip";
    EXPECT_EQ(fetch(closed, kPatient).message, kCheckAddress);
    EXPECT_EQ(fetch(tls, kPatient).message, kCheckAddress);
}

// The head limit covers the time until the final head, the idle limit a pause in the body. Neither
// bounds the whole download.
TEST_F(DownloadTest, TwoClocksNeitherOfThemATotal) {
    server.route("/silent", [](HttpExchange& exchange) { exchange.holdOpen(); });
    // The head and 100 bytes come at once, so it is the idle limit that runs out.
    server.route("/stalled", [](HttpExchange& exchange) {
        if (exchange.send(httpHead("200 OK", {"Content-Length: 1000"}) + std::string(100, 'x')))
            exchange.holdOpen();
    });
    // The blank line that ends the head comes after four waits of 150 ms, at 600 ms, twice the 300
    // ms allowed. The handler returns early when the client gives up.
    server.route("/slow-head", [](HttpExchange& exchange) {
        // Each part of the head in time, the whole of it not.
        for (const char* part : {"HTTP/1.1 200 OK\r\n", "Content-Length: 2\r\n", "X-A: 1\r\n",
                                 "X-B: 2\r\n", "\r\nPK"})
            if (!exchange.send(part) || !exchange.wait(150ms)) return;
    });
    server.route("/trickle", [](HttpExchange& exchange) {
        // Ten chunks, 150 ms apart: 1.5 s in all, well over both limits.
        if (!exchange.send(httpHead("200 OK", {"Content-Length: 10"}))) return;
        for (int i = 0; i < 10; ++i)
            if (!exchange.wait(150ms) || !exchange.send(std::string(1, char('0' + i)))) return;
    });
    // The head limit runs to the final head, across the redirects: each of
    // these two answers comes in time, the second not in time from the first.
    server.route("/late-redirect", [&](HttpExchange& exchange) {
        if (exchange.wait(600ms)) exchange.send(httpHead("302 Found", {"Location: /late"}));
    });
    server.route("/late", [&](HttpExchange& exchange) {
        if (exchange.wait(600ms)) exchange.send(httpHead("200 OK", {"Content-Length: 2"}) + "PK");
    });

    EXPECT_EQ(fetch(server.url("/silent"), kQuick).message, kTimedOut);
    EXPECT_EQ(fetch(server.url("/stalled"), kQuick).message, kTimedOut);
    EXPECT_EQ(fetch(server.url("/slow-head"), kQuick).message, kTimedOut);
    const DownloadLimits second{.head = 1000ms, .idle = 1000ms};
    // 600 ms to the redirect and 600 ms more to the answer make 1200 ms, over the 1000 ms allowed.
    EXPECT_EQ(fetch(server.url("/late-redirect"), second).message, kTimedOut);
    // The same second answer, asked for directly, takes 600 ms and passes, which shows that it was
    // the sum that failed above.
    EXPECT_EQ(fetch(server.url("/late"), second).bytes, (Bytes{'P', 'K'}));
    // Each byte restarts the idle clock, so pauses of 150 ms never use up the 600 ms.
    const Outcome trickled = fetch(server.url("/trickle"), {.head = 600ms, .idle = 600ms});
    EXPECT_EQ(trickled.message, "");
    EXPECT_EQ(trickled.bytes, (Bytes{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}));
}

TEST_F(DownloadTest, TheLengthIsCheckedBeforeTheBodyAndTheBodyAsItComes) {
    // A server that declares too much, then holds its body back: refused at
    // the head, not timed out waiting for a body.
    server.route("/declared", [](HttpExchange& exchange) {
        if (exchange.send(httpHead("200 OK", {"Content-Length: 600000000"}))) exchange.holdOpen();
    });
    // Exactly the cap must pass; /over sends one byte more and must fail.
    server.route("/exact", [](HttpExchange& exchange) {
        if (exchange.send(httpHead("200 OK", {"Content-Length: " + std::to_string(kMaxPackageFileBytes)})))
            exchange.sendPattern(kMaxPackageFileBytes);
    });
    server.route("/over", [](HttpExchange& exchange) {
        // No length said: only the count of what comes can tell.
        if (exchange.send(httpHead("200 OK"))) exchange.sendPattern(kMaxPackageFileBytes + 1);
    });
    // The big ones are generated as they are sent; the client keeps one copy.
    EXPECT_EQ(fetch(server.url("/declared"), kPatient).message, kTooLarge);
    EXPECT_EQ(fetch(server.url("/over"), kPatient).message, kTooLarge);
    {
        const Outcome exact = fetch(server.url("/exact"), kPatient);
        // ASSERT, because the lines below dereference the bytes.
        ASSERT_TRUE(exact.bytes) << exact.message;
        ASSERT_EQ(exact.bytes->size(), kMaxPackageFileBytes);
        // Reserved once from the declared length, never grown.
        EXPECT_EQ(exact.bytes->capacity(), kMaxPackageFileBytes);
        // The first byte, the last, and one from the second piece that sendPattern writes, past
        // 1028096, so that a gap or a shift between pieces shows.
        for (std::uint64_t at : {std::uint64_t{0}, std::uint64_t{1234567}, kMaxPackageFileBytes - 1})
            EXPECT_EQ((*exact.bytes)[at], testing::patternByte(at)) << at;
    }
}

TEST_F(DownloadTest, QuittingEndsADownloadAtOnce) {
    server.route("/silent", [](HttpExchange& exchange) { exchange.holdOpen(); });
    StopSignal quitting;
    // An async future waits for its thread when destroyed, and running is declared after quitting,
    // so the thread cannot outlive the signal it points to.
    auto running = std::async(std::launch::async, [&] {
        try {
            downloadPackage(server.url("/silent"), {}, &quitting);
            return std::string("finished");
        } catch (const WorkStopped&) {
            return std::string("stopped");
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
    });
    // Waiting for the head, long before any limit.
    while (server.requests().empty())
        std::this_thread::sleep_for(5ms);
    // The server records a request before it calls the handler, so by now the download is waiting
    // for an answer that will not come.
    const auto asked = std::chrono::steady_clock::now();
    quitting.stop();
    // Allowed five seconds, so that a slow stop still returns and then fails at the tighter bound
    // of one second below.
    EXPECT_TRUE(quitting.waitIdle(5s));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
    EXPECT_EQ(running.get(), "stopped");

    // Once quitting, nothing more starts.
    try {
        // The signal stays set. The address is one that downloads well in the other tests, so the
        // signal is what must refuse it.
        downloadPackage(server.url("/m.zip"), {}, &quitting);
        ADD_FAILURE() << "downloaded while quitting";
    } catch (const WorkStopped&) {
    }
}

TEST_F(DownloadTest, AnOpenedAddressIsAPackageOfKindUrlAtTheTrimmedAddress) {
    // The bundle is empty, so the module cannot come from the assets.
    ModuleOpener opener(std::make_shared<toolkit::MemoryAssetBundle>(testing::AssetFiles{}),
                        OpenerOptions{.downloads = kPatient});
    const std::string address = server.url("/m.zip");
    // Two ways in, by kind and location and by request, with different blanks around the address.
    for (const std::shared_ptr<const ModuleSource>& source :
         {opener.openAt(ModuleSourceKind::url, " " + address + "\t"),
          opener.open(OpenModuleUrl{"\n" + address + " "})}) {
        EXPECT_EQ(source->kind(), ModuleSourceKind::url);
        EXPECT_EQ(source->location(), address);
        EXPECT_EQ(source->readText("module.json").get(), "{\"id\": \"downloaded\"}");
    }
    try {
        // The download's message reaches the opener's caller unchanged.
        opener.open(OpenModuleUrl{server.url("/nowhere")});
        ADD_FAILURE() << "opened";
    } catch (const ModulePackageException& error) {
        EXPECT_EQ(error.message, "Download failed (HTTP 404).");
    }
}

}  // namespace
}  // namespace quillmoor
