#pragma once

// The debug console: one line per failure of the environment ("settings not
// saved: disk full"). There is no log file and there are no levels. Lines go
// to standard error unless a test has put a sink of its own in place.

#include <functional>
#include <string_view>

namespace quillmoor::toolkit {

// Writes one line; safe from any thread.
void debugLine(std::string_view line);

// Sends every later line to sink instead (an empty sink restores standard
// error); gives the sink that was in place.
std::function<void(std::string_view)> setDebugSink(std::function<void(std::string_view)> sink);

}  // namespace quillmoor::toolkit
