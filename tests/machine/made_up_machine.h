#pragma once

#include "tests/support/test_files.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tesselka::test {

// The files of a made-up machine: each path under the system's root, with its content.
using MachineFiles = std::vector<std::pair<std::string, std::string>>;

// Writes `files` under `root`, with the folders they lie in.
inline void LayOut(const TempFolder &root, const MachineFiles &files)
{
    for (const auto &[path, content] : files) {
        std::filesystem::create_directories((root / path).parent_path());
        WriteFileBytes(root / path, content);
    }
}

} // namespace tesselka::test
