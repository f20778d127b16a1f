#pragma once

#include "tests/cli/cli_process.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tesselka::test {

// What the tests that stop a run in the middle share.

// A picture of distinct colours, whose table pass writes one cell per pixel for a while.
void SaveNoise(const std::filesystem::path &path, int width, int height);

// Freezes the program (SIGSTOP) at a moment when `caught` holds, and leaves it stopped; between
// two tries it runs for `pauseMicroseconds`. Returns false when the program ended first.
bool FreezeWhen(RunningCli &program, const std::function<bool()> &caught,
                int pauseMicroseconds = 1000);

// The names in `folder` and the older page's bytes (noise.html): what a stopped or killed run
// must leave.
std::vector<std::string> NamesAndPage(const std::filesystem::path &folder);

} // namespace tesselka::test
