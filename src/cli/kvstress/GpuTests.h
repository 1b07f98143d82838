#pragma once
// The graphics card's tests in a kvstress run: the device list (--gpu-list), whether the
// machine has a device for them at all (without one, one line says why and the rest runs), the
// tests opened on the device chosen, and what the summary and the table say of them.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/kvstress/Options.h"
#include "core/run/Run.h"

// Lines of kvstress --gpu-list: one per Vulkan device (index, name, type, driver, memory heaps),
// or one line saying why there is none.
std::vector<std::string> GpuListLines();

// Where the options run a graphics card's test and the machine has no Vulkan device for it:
// takes the graphics card's tests out of o.steps and returns the line that says why (the reason
// is also kept in o.gpuLeftOut for the summary). Empty otherwise. Throws EnvironmentError when
// --gpu-device names a device that this machine does not have.
std::string LeaveOutGpuTestsWithoutDevice(StressOptions& o);

// Opens the graphics card's tests that the options run, on their device, into setup. Throws
// EnvironmentError with the device's reason: the video memory asked does not fit, the device
// fails as it is opened.
void OpenGpuTests(const StressOptions& o, ExtraTestSetup& setup);

// Lines for the user before the run: the device and the video memory taken.
std::vector<std::string> GpuLines(const ExtraTestSetup& setup);

// The summary's "gpu" object: the device (index, name, driver, type), the video-memory test's
// size, bytes moved, bandwidth and errors (block, offset, expected and found words, flipped bits),
// the compute load's lanes, dispatches, GFLOP/s and wrong lanes; or why the tests were left out.
nlohmann::json GpuJson(const StressOptions& o, const ExtraTestSetup& setup);
