#pragma once
// The software device (a Vulkan device that the processor runs) that the graphics card's tests
// run on: every machine with Mesa's Vulkan drivers has one, whatever its card. A machine without
// a Vulkan loader or without such a device skips the tests that need it, saying why.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/gpu/Vulkan.h"

class SoftwareDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    try {
      instance = gpu::Instance::Open();
    } catch (const gpu::Error& error) {
      GTEST_SKIP() << "no Vulkan here: " << error.what();
    }
    const auto devices = instance->Devices();
    for (index = 0; index < devices.size(); ++index)
      if (devices[index].software) return;
    GTEST_SKIP() << "no software Vulkan device here (Debian's mesa-vulkan-drivers has one)";
  }

  std::shared_ptr<gpu::Instance> instance;
  std::size_t index = 0;
};
