#include "UnifiedTandrelApplication.h"

// main() on Linux and macOS, the GUI entry point WinMain on Windows; both install the
// application factory and run the framework's application main routine.
extern "C" JUCE_MAIN_FUNCTION
{
    juce::JUCEApplicationBase::createInstance = &tnv::juce_CreateApplication;
    return juce::JUCEApplicationBase::main (JUCE_MAIN_FUNCTION_ARGS);
}
