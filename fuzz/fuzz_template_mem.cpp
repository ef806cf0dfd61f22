// Template texts read into the editor's values (fuzz_template's input, no files).
#include "fuzz/FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    return tnv::fuzz::entry::TemplateFromMemory (data, size);
}
