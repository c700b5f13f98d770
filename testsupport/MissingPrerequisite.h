#pragma once
// A test that cannot run because something it needs is missing here: a server or display that did
// not start, a build constant that is off, a program or plug-in that is not installed. Write
//
//     VELTRIX_SKIP_MISSING() << "Xvfb did not start";
//
// where the test would otherwise GTEST_SKIP for such a reason (a test that is meant not to run in
// some configuration, such as the second process of a round trip, keeps GTEST_SKIP).
//
// With VELTRIX_FAIL_ON_SKIP=1 in the environment (.ci/run and scripts/test.sh set it) this is a
// fatal failure: in CI nothing that should have run is passed over unnoticed. Otherwise the test
// skips, and at exit the program lists on stderr what it skipped and why, and exits with
// kMissingExitCode when nothing failed: ctest (SKIP_RETURN_CODE, cmake/VeltrixTesting.cmake)
// then reports the program as skipped, not passed.
//
// Usable in a test body, a fixture's SetUp and SetUpTestSuite (it returns from the function).

#include <gtest/gtest.h>

namespace Veltrix::TestSupport {

inline constexpr int kMissingExitCode = 77;

// VELTRIX_FAIL_ON_SKIP is set to a value other than "" and "0".
bool FailOnSkip();

// Notes the current test for the report at exit; answers how the missing thing counts.
testing::TestPartResult::Type NoteMissingPrerequisite();

} // namespace Veltrix::TestSupport

#define VELTRIX_SKIP_MISSING()                                                                                  \
    return GTEST_MESSAGE_AT_(__FILE__, __LINE__,                                                                \
                             ::Veltrix::TestSupport::FailOnSkip()                                              \
                                 ? "missing here, which fails the test under VELTRIX_FAIL_ON_SKIP=1:"           \
                                 : "",                                                                          \
                             ::Veltrix::TestSupport::NoteMissingPrerequisite())
