#include "app/module_download.h"

#include <curl/curl.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>

#include "data/text.h"

namespace quillmoor {

using Clock = std::chrono::steady_clock;

namespace download_text {
std::string httpStatus(long code) {
    return "Download failed (HTTP " + std::to_string(code) + ").";
}
}  // namespace download_text

namespace {

void initCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct CurlTextDeleter {
    void operator()(char* text) const { curl_free(text); }
};
using CurlText = std::unique_ptr<char, CurlTextDeleter>;

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// The address as libcurl should fetch it, or none when it is no web address.
// Blanks inside (a pasted file name) are sent encoded, as a browser does.
std::optional<std::string> parseWebAddress(std::string_view address) {
    // libcurl's parser forgives a missing or an extra slash (taking
    // "https:///m.zip" as the host m.zip); a URI with an empty host it is not.
    const std::size_t colon = address.find(':');
    if (colon == std::string_view::npos || !address.substr(colon + 1).starts_with("//") ||
        address.substr(colon + 3).starts_with("/"))
        return std::nullopt;
    initCurl();
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url) throw std::bad_alloc();
    const std::string text(address);
    if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(),
                     CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE | CURLU_URLENCODE) != CURLUE_OK)
        return std::nullopt;
    char* part = nullptr;
    if (curl_url_get(url.get(), CURLUPART_SCHEME, &part, 0) != CURLUE_OK) return std::nullopt;
    CurlText scheme(part);
    if (!equalsIgnoringCase(scheme.get(), "http") && !equalsIgnoringCase(scheme.get(), "https"))
        return std::nullopt;
    part = nullptr;
    if (curl_url_get(url.get(), CURLUPART_HOST, &part, 0) != CURLUE_OK) return std::nullopt;
    CurlText host(part);
    if (!host || !*host) return std::nullopt;
    part = nullptr;
    if (curl_url_get(url.get(), CURLUPART_URL, &part, 0) != CURLUE_OK) return std::nullopt;
    CurlText whole(part);
    return std::string(whole.get());
}

bool isRedirect(long code) {
    return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

// A header's value after "Name:", blanks taken off; none for another header.
std::optional<std::string_view> headerValue(std::string_view line, std::string_view name) {
    if (line.size() <= name.size() || line[name.size()] != ':' ||
        !startsWithIgnoringCase(line, name))
        return std::nullopt;
    return trimAsciiBlanks(line.substr(name.size() + 1));
}

// What one transfer has seen so far; filled by libcurl's callbacks.
struct Transfer {
    CURL* easy = nullptr;
    // The next header line opens a response: its status line. libcurl has
    // read the status by then, however the server spelled the line.
    bool atStatusLine = true;
    bool location = false;  // the response being read names a Location

    bool headDone = false;  // the final response's head has ended
    Clock::time_point lastChunk;
    Bytes body;
    // Our own decision to stop: it chooses the player's text, whatever libcurl
    // then makes of the aborted transfer.
    std::optional<std::string> decided;
    std::exception_ptr failure;  // out of memory in a callback

    // The end of a response head: the final one is checked before any body.
    // The status and the length are libcurl's own reading of the head, which
    // has already set aside a length declared beside a chunked body.
    bool headEnded() {
        long code = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        if (code / 100 == 1) return true;               // an interim answer: the real one follows
        if (location && isRedirect(code)) return true;  // libcurl follows it
        headDone = true;
        lastChunk = Clock::now();
        if (code != 200) {
            decided = download_text::httpStatus(code);
            return false;
        }
        curl_off_t length = -1;
        if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
            length = -1;
        const std::optional<std::uint64_t> declared =
            length >= 0 ? std::optional<std::uint64_t>(std::uint64_t(length)) : std::nullopt;
        if (declared && *declared > kMaxPackageFileBytes) {
            decided = std::string(download_text::kTooLarge);
            return false;
        }
        // The whole package in one block, so that even the largest download
        // is held once and never copied while it grows. Without a declared
        // length the block is the cap: only the pages the body fills are ever
        // taken up. Where even that much address space is refused, the block
        // grows as the body comes.
        try {
            body.reserve(static_cast<std::size_t>(declared.value_or(kMaxPackageFileBytes)));
        } catch (const std::bad_alloc&) {
            if (declared) throw;
        }
        return true;
    }

    bool header(std::string_view line) {
        if (headDone) return true;  // a chunked body's trailers
        if (atStatusLine) {
            atStatusLine = false;
            location = false;
            return true;
        }
        const std::string_view text = trimAsciiBlanks(line);
        if (text.empty()) {
            atStatusLine = true;
            return headEnded();
        }
        if (headerValue(text, "Location")) location = true;
        return true;
    }

    bool write(const char* data, std::size_t size) {
        // The body of a redirect or of an interim answer is no part of the package.
        if (!headDone) return true;
        if (decided) return false;
        if (size > kMaxPackageFileBytes - body.size()) {
            decided = std::string(download_text::kTooLarge);
            return false;
        }
        const std::size_t needed = body.size() + size;
        if (needed > body.capacity()) {
            // Grows by doubling, but never past the cap.
            const std::size_t grown = std::max<std::size_t>(body.capacity() * 2, 64 * 1024);
            body.reserve(std::min<std::size_t>(std::max(grown, needed), kMaxPackageFileBytes));
        }
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
        body.insert(body.end(), bytes, bytes + size);
        lastChunk = Clock::now();
        return true;
    }
};

extern "C" std::size_t onHeader(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    try {
        return transfer->header(std::string_view(buffer, bytes)) ? bytes : 0;
    } catch (...) {
        transfer->failure = std::current_exception();
        return 0;
    }
}

extern "C" std::size_t onBody(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    try {
        return transfer->write(buffer, bytes) ? bytes : 0;
    } catch (...) {
        transfer->failure = std::current_exception();
        return 0;
    }
}

[[noreturn]] void failWith(std::string_view message) {
    throw ModulePackageException(std::string(message));
}

}  // namespace

bool isWebAddress(std::string_view address) {
    return parseWebAddress(trimAsciiBlanks(address)).has_value();
}

Bytes downloadPackage(const std::string& address, const DownloadLimits& limits, StopSignal* stop) {
    const std::optional<std::string> url = parseWebAddress(trimAsciiBlanks(address));
    if (!url) failWith(download_text::kNotAnAddress);

    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi) throw std::bad_alloc();

    Transfer transfer;
    CURL* handle = easy.get();
    transfer.easy = handle;
    curl_easy_setopt(handle, CURLOPT_URL, url->c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect may lead elsewhere on the web, never to a local file or
    // another kind of server.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // A proxy's answer to CONNECT is no answer of the server's: only the
    // server's heads reach the checks below.
    curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // No Accept-Encoding is sent and nothing is decoded: the declared length
    // counts the very bytes that come.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, 512L * 1024);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);

    if (curl_multi_add_handle(multi.get(), handle) != CURLM_OK) failWith(download_text::kCheckAddress);
    // The easy handle leaves the multi handle before either is freed, on every path.
    struct Attached {
        CURLM* multi;
        CURL* easy;
        ~Attached() { curl_multi_remove_handle(multi, easy); }
    } attached{multi.get(), handle};

    std::optional<StopSignal::Watch> watch;
    if (stop) {
        CURLM* waking = multi.get();
        watch.emplace(stop->watch([waking] { curl_multi_wakeup(waking); }));
    }

    const Clock::time_point sent = Clock::now();
    bool stopped = false;
    int running = 1;
    while (running > 0) {
        if (stop && stop->stopped()) {
            stopped = true;
            break;
        }
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) break;
        if (running == 0 || transfer.decided || transfer.failure) break;
        const Clock::time_point now = Clock::now();
        const Clock::time_point deadline =
            transfer.headDone ? transfer.lastChunk + limits.idle : sent + limits.head;
        if (now >= deadline) {
            transfer.decided = std::string(download_text::kTimedOut);
            break;
        }
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        curl_multi_poll(multi.get(), nullptr, 0,
                        static_cast<int>(std::clamp<std::int64_t>(wait.count(), 1, 1000)), nullptr);
    }

    CURLcode result = CURLE_OK;
    bool finished = false;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == handle) {
            result = message->data.result;
            finished = true;
        }
    }

    if (transfer.failure) std::rethrow_exception(transfer.failure);
    if (transfer.decided) failWith(*transfer.decided);
    if (stopped) throw WorkStopped();
    if (!finished || result != CURLE_OK) failWith(download_text::kCheckAddress);
    if (!transfer.headDone) {
        // A redirect that was not followed, or an answer cut short.
        long code = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
        if (code != 200 && code != 0) failWith(download_text::httpStatus(code));
        failWith(download_text::kCheckAddress);
    }
    return std::move(transfer.body);
}

}  // namespace quillmoor
