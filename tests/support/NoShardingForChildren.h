#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <vector>

namespace tnv::test
{
/** Leaves GoogleTest's sharding variables out of the environment while it lives: a child
    started in a sharded run would otherwise run only its shard's part of its one test. */
class NoShardingForChildren
{
public:
    NoShardingForChildren()
    {
        for (const char* name : names)
            saved.push_back (juce::SystemStats::getEnvironmentVariable (name, {}));
        for (const char* name : names)
            Set (name, {});
    }

    ~NoShardingForChildren()
    {
        for (size_t i = 0; i < saved.size(); ++i)
            Set (names[i], saved[i]);
    }

private:
    static void Set (const char* name, const juce::String& value)
    {
       #if JUCE_WINDOWS
        _putenv_s (name, value.toRawUTF8());
       #else
        if (value.isEmpty())
            unsetenv (name);
        else
            setenv (name, value.toRawUTF8(), 1);
       #endif
    }

    static constexpr const char* names[] = { "GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE" };
    std::vector<juce::String> saved;
};
} // namespace tnv::test
