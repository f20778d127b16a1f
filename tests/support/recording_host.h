#pragma once

#include "engine/context/run_host.h"
#include "engine/conversion_error.h"
#include "engine/picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tesselka::test {

// A host without a window: it hands out pictures it was given and records every call the run
// makes, in order, as short texts ("show 1", "text 処理中(20%)", "bar 20", "pass MergeColspan",
// "yield"), so that tests can check order, progress and yields without Qt. It keeps at most
// kMaxCalls: a run that goes on beyond them fails its test and is stopped at its next yield,
// rather than fill the memory with records.
class RecordingHost : public RunHost
{
public:
    static constexpr std::size_t kMaxCalls = std::size_t{1} << 24;

    // The picture LoadPicture gives for any path, unless `failure` is set.
    std::optional<Picture> picture;
    std::optional<ConversionError> failure;
    // Called at each ProcessEvents; returning false stops the run.
    std::function<bool()> onProcessEvents;
    bool recordYields = true;
    // What MemoryAvailable answers.
    std::uint64_t memory = UINT64_MAX;

    std::vector<std::string> calls;
    std::vector<std::filesystem::path> loadedPaths;

    void LoadPicture(const std::filesystem::path &path, PictureSink &sink) override
    {
        Record("load");
        loadedPaths.push_back(path);
        if (failure)
            throw *failure;
        if (!picture)
            throw ConversionError(ErrorKind::PictureMissing, CannotReadPicture(kNoSuchFile));
        SendPicture(*picture, sink);
    }
    bool ProcessEvents() override
    {
        if (recordYields)
            Record("yield");
        if (overflowed)
            return false;
        return onProcessEvents ? onProcessEvents() : true;
    }
    void ShowProgressPanel(bool visible) override
    {
        panelVisible = visible;
        Record(visible ? "show 1" : "show 0");
    }
    // The window's text and bar width, made from the numbers as the window makes them.
    void StartProgress() override
    {
        Record("bar 1");
        Record("text 処理中");
    }
    void SetProgress(int percent) override
    {
        Record("text 処理中(" + std::to_string(percent) + "%)");
        Record("bar " + std::to_string(percent));
    }
    void PassStarted(std::string_view pass) override { Record("pass " + std::string(pass)); }
    std::uint64_t MemoryAvailable() override { return memory; }

    bool panelVisible = false;
    bool overflowed = false; // more than kMaxCalls were made

    // The passes in the order they ran.
    std::vector<std::string> PassesSeen() const { return Filtered("pass "); }
    // The progress texts in order, without the prefix.
    std::vector<std::string> Texts() const { return Filtered("text "); }
    std::vector<int> BarWidths() const
    {
        std::vector<int> widths;
        for (const std::string &w : Filtered("bar "))
            widths.push_back(std::stoi(w));
        return widths;
    }
    // How many yields each pass made, by pass name.
    std::map<std::string, long long> YieldsPerPass() const
    {
        std::map<std::string, long long> yields;
        std::string pass;
        for (const std::string &c : calls) {
            if (c.rfind("pass ", 0) == 0) {
                pass = c.substr(5);
                yields[pass];
            } else if (c == "yield") {
                ++yields[pass];
            }
        }
        return yields;
    }

private:
    void Record(std::string call)
    {
        if (calls.size() < kMaxCalls) {
            calls.push_back(std::move(call));
        } else if (!overflowed) {
            overflowed = true;
            ADD_FAILURE() << "the run made more than " << kMaxCalls << " calls of its host";
        }
    }
    std::vector<std::string> Filtered(const std::string &prefix) const
    {
        std::vector<std::string> out;
        for (const std::string &c : calls) {
            if (c.rfind(prefix, 0) == 0)
                out.push_back(c.substr(prefix.size()));
        }
        return out;
    }
};

} // namespace tesselka::test
