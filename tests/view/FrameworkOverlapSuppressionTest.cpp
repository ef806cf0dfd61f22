// JUCE 7.0.5's edge table copies rows between overlapping places with memcpy while it paints,
// which AddressSanitizer reports as memcpy-param-overlap and which would end every sanitizer run
// of the program. The suppression compiled into the sanitizer builds (cmake/asan-suppressions.txt)
// keeps such runs going: shown on the framework's row copy itself, in a child process.
#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdlib>
#include <string>

#if defined (__SANITIZE_ADDRESS__)
namespace
{
// The row copy is a private function of the edge table: its address is taken through an explicit
// instantiation, where access rules do not apply.
using CopyRows = void (*) (int*, int, const int*, int, int) noexcept;

CopyRows& EdgeTableRowCopy()
{
    static CopyRows function = nullptr;
    return function;
}

template <CopyRows function>
struct TakeRowCopy
{
    static inline const bool taken = (EdgeTableRowCopy() = function, true);
};
template struct TakeRowCopy<&juce::EdgeTable::copyEdgeTableData>;

/** Copies a row of two edges one element further on within the same buffer, as the framework
    does while painting. */
TEST (DISABLED_FrameworkOverlapChild, EdgeTableRowCopiedOntoAnOverlappingPlace)
{
    ASSERT_NE (EdgeTableRowCopy(), nullptr);
    int rows[8] = { 2, 10, 255, 20, 0, 0, 0, 0 };
    EdgeTableRowCopy() (rows + 1, 5, rows, 5, 1);
    EXPECT_EQ (rows[1], 2);
}

TEST (FrameworkOverlapSuppression, AnOverlappingRowCopyOfTheEdgeTableEndsNoRun)
{
    juce::ChildProcess child;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    ASSERT_TRUE (child.start (juce::StringArray { self.getFullPathName(), "--gtest_also_run_disabled_tests",
                                                  "--gtest_filter=DISABLED_FrameworkOverlapChild.*" }));

    const auto output = child.readAllProcessOutput();
    EXPECT_FALSE (output.contains ("AddressSanitizer")) << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    EXPECT_EQ (child.getExitCode(), 0u) << output;
}
} // namespace
#endif
