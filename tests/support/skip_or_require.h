#pragma once
// Some tests need what a machine may lack: the shared formula corpus, an
// OpenCL device. Without it they are skipped with a message naming what is
// missing, and the rest of the suite runs as usual. Where it must be there, as
// in CI, an environment variable set to 1 turns the skip into a failure, so
// that a run cannot pass with those tests quietly left out.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// Skips the calling test because of `reason`, or fails it when the environment
// variable `requirement` is "1". Called from SetUp this stops the test before
// its body; a test body has to return by itself.
inline void skip_unless_required(const std::string& reason, const std::string& requirement) {
    const char* required = std::getenv(requirement.c_str());
    if (required != nullptr && std::string(required) == "1") {
        GTEST_FAIL() << reason << ", and " << requirement << "=1 requires it";
    }
    GTEST_SKIP() << reason;
}
