#pragma once

#include "engine/context/run_host.h"


namespace tesselka::test {

// A host that shows nothing, never stops a run and sets no memory limit: the base of the hosts of
// tests, benchmarks and fuzzers, which give LoadPicture and override only what they watch.
class QuietHost : public RunHost
{
public:
    bool ProcessEvents() override { return true; }
    void ShowProgressPanel(bool) override { }
    void StartProgress() override { }
    void SetProgress(int) override { }
};

} // namespace tesselka::test
