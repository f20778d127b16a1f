#pragma once

#include <functional>
#include <string_view>

namespace tesselka {

// Writes all of `bytes` to the file descriptor, again after a write that a signal interrupted and
// on with the rest after one that took part of them. `beforeEach`, when given, is asked before
// every write and ends the loop with what it returns when that is not 0 (a stream that waits for
// room and may be stopped). Returns 0, or the errno value of the write that failed (never 0).
int WriteToDescriptor(int descriptor, std::string_view bytes,
                      const std::function<int()> &beforeEach = {});

} // namespace tesselka
