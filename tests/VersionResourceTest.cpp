// The version resource of the Windows program, read back from Tandrel.exe with the system's
// version calls. Built into the Windows test binary only.
#ifdef _WIN32

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <windows.h>

#include <string>
#include <vector>

namespace
{
/** Tandrel.exe beside the tests folder of the build. */
juce::File programFile()
{
    // The first step leaves the test executable's own folder and the second its parent, so a test
    // binary at build/tests/run.exe looks for build/Tandrel.exe.
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getParentDirectory().getChildFile ("Tandrel.exe");
}

// Reads one named string of the version block under a single fixed translation key; a failed query
// or null result gives "(none)", so a missing entry fails the comparison with a readable value.
std::string stringValue (const std::vector<char>& info, const char* name)
{
    void* value = nullptr;
    UINT length = 0;
    const std::string key = std::string ("\\StringFileInfo\\040904b0\\") + name;
    if (! VerQueryValueA (info.data(), key.c_str(), &value, &length) || value == nullptr)
        return "(none)";
    // The value points into the info buffer, so the std::string is built from it here, while that
    // buffer is still alive.
    return static_cast<const char*> (value);
}
} // namespace

TEST (VersionResource, TheProgramCarriesItsVersionNameAndMaker)
{
    const auto program = programFile();
    ASSERT_TRUE (program.existsAsFile()) << program.getFullPathName();
    const auto path = program.getFullPathName().toStdString();

    DWORD handle = 0;
    // A size of zero means the file carries no version resource, so the test stops here.
    const DWORD size = GetFileVersionInfoSizeA (path.c_str(), &handle);
    ASSERT_GT (size, 0u) << "no version resource";
    std::vector<char> info (size);
    ASSERT_TRUE (GetFileVersionInfoA (path.c_str(), 0, size, info.data()));

    void* fixedValue = nullptr;
    UINT fixedLength = 0;
    // The root key "\\" yields the fixed-size block; the length check keeps the cast below from
    // reading past a short block.
    ASSERT_TRUE (VerQueryValueA (info.data(), "\\", &fixedValue, &fixedLength));
    ASSERT_GE (fixedLength, sizeof (VS_FIXEDFILEINFO));
    const auto& fixed = *static_cast<const VS_FIXEDFILEINFO*> (fixedValue);
    EXPECT_EQ (fixed.dwFileVersionMS, MAKELONG (1, 1)) << "1.1";
    EXPECT_EQ (fixed.dwFileVersionLS, MAKELONG (0, 0)) << ".0.0";
    EXPECT_EQ (fixed.dwProductVersionMS, fixed.dwFileVersionMS);
    EXPECT_EQ (fixed.dwProductVersionLS, fixed.dwFileVersionLS);

    EXPECT_EQ (stringValue (info, "FileVersion"), "1.1.0");
    EXPECT_EQ (stringValue (info, "ProductVersion"), "1.1.0");
    EXPECT_EQ (stringValue (info, "ProductName"), "Tandrel");
    EXPECT_EQ (stringValue (info, "FileDescription"), "Tandrel");
    EXPECT_EQ (stringValue (info, "CompanyName"), "Orvalen");
}

#endif
