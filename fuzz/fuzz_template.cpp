// Template files loaded into the editor.
#include "fuzz/FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    return tnv::fuzz::entry::Template (data, size);
}
