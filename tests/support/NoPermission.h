#pragma once

// Folders that may not be written and files that may not be read, also when the tests run as
// the superuser, who passes every permission check.
#include <juce_core/juce_core.h>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace tnv::test
{
/** True where file modes take rights away (POSIX). */
#if JUCE_WINDOWS
constexpr bool kHasPermissions = false;
#else
constexpr bool kHasPermissions = true;
#endif

/** While it lives, the given folders cannot be written and the given files cannot be read:
    their modes are taken away and, when the process runs as the superuser, it acts as the
    unprivileged user "nobody" (everything under `root` is opened to every user first, so that
    the rest can still be read). Everything is restored when it goes. */
class ScopedNoPermission
{
public:
    ScopedNoPermission (const juce::File& root, const juce::Array<juce::File>& unwritableFolders,
                        const juce::Array<juce::File>& unreadableFiles = {})
        : folders (unwritableFolders), files (unreadableFiles)
    {
       #if ! JUCE_WINDOWS
        SetMode (root, 0755);
        for (const auto& entry : root.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
            SetMode (entry, entry.isDirectory() ? 0755 : 0644);
        for (const auto& folder : folders)
            SetMode (folder, 0555);
        for (const auto& file : files)
            SetMode (file, 0);

        if (::geteuid() == 0)
        {
            constexpr auto nobody = 65534;
            switched = ::setegid (nobody) == 0 && ::seteuid (nobody) == 0;
        }
       #else
        juce::ignoreUnused (root);
       #endif
    }

    ~ScopedNoPermission()
    {
       #if ! JUCE_WINDOWS
        if (switched)
        {
            [[maybe_unused]] const auto user = ::seteuid (0);
            [[maybe_unused]] const auto group = ::setegid (0);
        }
        for (const auto& folder : folders)
            SetMode (folder, 0755);
        for (const auto& file : files)
            SetMode (file, 0644);
       #endif
    }

    ScopedNoPermission (const ScopedNoPermission&) = delete;
    ScopedNoPermission& operator= (const ScopedNoPermission&) = delete;

    /** False when the rights could not be taken away (the tests that need it skip then). */
    bool Active() const
    {
       #if JUCE_WINDOWS
        return false;
       #else
        return ::geteuid() != 0;
       #endif
    }

private:
   #if ! JUCE_WINDOWS
    static void SetMode (const juce::File& file, mode_t mode)
    {
        [[maybe_unused]] const auto changed = ::chmod (file.getFullPathName().toRawUTF8(), mode);
    }
   #endif

    juce::Array<juce::File> folders, files;
    bool switched = false;
};
} // namespace tnv::test
