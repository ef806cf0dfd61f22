/*
 * Binds each fuzz entry point to one Run* body and hands that body the process-wide environment.
 * ProcessEnvironment() builds this environment on its first call and keeps it for the life of the
 * process. Most entries go through InProcess, which passes the input on unchanged. The replies and
 * moved-control entries also name the sample definition to use. Because the environment is shared,
 * every entry relies on its Run* body leaving the model as the next input expects it.
 */
#include "fuzz/FuzzEntries.h"

#include "fuzz/FirmwareFuzzTargets.h"

namespace tnv::fuzz::entry
{
namespace
{
    // The Run* function is a template argument, so each entry is one direct call and stores no
    // function pointer at run time.
    template <int (*run) (Environment&, const std::uint8_t*, std::size_t)>
    int InProcess (const std::uint8_t* data, std::size_t size)
    {
        return run (ProcessEnvironment(), data, size);
    }

    // The file name is passed as a C string and becomes the juce::String the body takes; the body
    // loads that sample only when it is not already the loaded definition.
    int Replies (const char* mainFile, const std::uint8_t* data, std::size_t size)
    {
        return RunOrvalenReplies (ProcessEnvironment(), mainFile, data, size);
    }

    int MovedControl (const char* mainFile, const std::uint8_t* data, std::size_t size)
    {
        return RunMovedControl (ProcessEnvironment(), mainFile, data, size);
    }
} // namespace

int Definition (const std::uint8_t* d, std::size_t n)           { return InProcess<RunDefinition> (d, n); }
int DefinitionFromMemory (const std::uint8_t* d, std::size_t n) { return InProcess<RunDefinitionFromMemory> (d, n); }
int Template (const std::uint8_t* d, std::size_t n)             { return InProcess<RunTemplate> (d, n); }
int TemplateFromMemory (const std::uint8_t* d, std::size_t n)   { return InProcess<RunTemplateFromMemory> (d, n); }
int Identity (const std::uint8_t* d, std::size_t n)             { return InProcess<RunIdentity> (d, n); }
int IdentityFromMemory (const std::uint8_t* d, std::size_t n)   { return InProcess<RunIdentityFromMemory> (d, n); }
// The V1 and V2 entries differ only in their sample definition: Tessel16.json or Quarry8.json.
int RepliesV1 (const std::uint8_t* d, std::size_t n)            { return Replies ("Tessel16.json", d, n); }
int RepliesV2 (const std::uint8_t* d, std::size_t n)            { return Replies ("Quarry8.json", d, n); }
// These use the same two samples as the replies entries above.
int MovedControlV1 (const std::uint8_t* d, std::size_t n)       { return MovedControl ("Tessel16.json", d, n); }
int MovedControlV2 (const std::uint8_t* d, std::size_t n)       { return MovedControl ("Quarry8.json", d, n); }
int VexorFrame (const std::uint8_t* d, std::size_t n)           { return InProcess<RunVexorFrame> (d, n); }
int HuaxinFirmware (const std::uint8_t* d, std::size_t n)       { return InProcess<RunHuaxinFirmware> (d, n); }
int HuaxinFromMemory (const std::uint8_t* d, std::size_t n)     { return InProcess<RunHuaxinFromMemory> (d, n); }
int MidiPlusFirmware (const std::uint8_t* d, std::size_t n)     { return InProcess<RunMidiPlusFirmware> (d, n); }
int MidiPlusFromMemory (const std::uint8_t* d, std::size_t n)   { return InProcess<RunMidiPlusFromMemory> (d, n); }
int VexorFirmware (const std::uint8_t* d, std::size_t n)        { return InProcess<RunVexorFirmware> (d, n); }
int VexorFromMemory (const std::uint8_t* d, std::size_t n)      { return InProcess<RunVexorFromMemory> (d, n); }
int WorldeFirmware (const std::uint8_t* d, std::size_t n)       { return InProcess<RunWorldeFirmware> (d, n); }
int WorldeFromMemory (const std::uint8_t* d, std::size_t n)     { return InProcess<RunWorldeFromMemory> (d, n); }
} // namespace tnv::fuzz::entry
