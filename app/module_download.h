#pragma once

// Downloading a module package from a web address, over libcurl.
//
// One GET without a body or headers of its own, asking for no compression
// (the declared length must count the bytes that come), certificates checked,
// a few redirects followed over http and https only. The status and the
// declared length of the final response, as libcurl reads them (a length
// beside a chunked body counts for nothing), are checked before any body is
// read; the body is then gathered into memory up to the package cap.
//
// Two clocks, neither a total: the final response head must come within
// DownloadLimits::head of sending; after it, no more than DownloadLimits::idle
// may pass without a chunk of the body. A slow but steady download of any
// length goes on.
//
// It blocks the calling thread: run it on a worker. A StopSignal ends it at
// once (WorkStopped), whatever it waits for.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/stop_signal.h"
#include "data/module_source.h"

namespace quillmoor {

// The largest package read whole, from a file or a download.
inline constexpr std::uint64_t kMaxPackageFileBytes = 512ull * 1024 * 1024;

struct DownloadLimits {
    // From sending the request to the end of the final response's head.
    std::chrono::milliseconds head{60'000};
    // Without a chunk of the body, counted from the head's end and from each
    // chunk.
    std::chrono::milliseconds idle{60'000};
};

// The redirects followed before a download gives up.
inline constexpr long kMaxRedirects = 5;

namespace download_text {
inline constexpr std::string_view kNotAnAddress = "Not a web address (http:// or https://).";
inline constexpr std::string_view kTimedOut = "Download timed out.";
inline constexpr std::string_view kTooLarge = "Package is too large.";
inline constexpr std::string_view kCheckAddress =
    "Download failed. Check the address (in a browser the server must allow it).";
// "Download failed (HTTP " code ")."
std::string httpStatus(long code);
}  // namespace download_text

// Whether the text is a web address a download can take: it parses as a URI
// with the scheme http or https, in any case, and a host.
bool isWebAddress(std::string_view address);

// The body of the final response. Throws ModulePackageException with the
// player's message (download_text), and WorkStopped when stop is given and
// raised meanwhile.
Bytes downloadPackage(const std::string& address, const DownloadLimits& limits = {},
                      StopSignal* stop = nullptr);

}  // namespace quillmoor
