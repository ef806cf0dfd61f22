#include "UnifiedTandrelApplication.h"

int main (int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = &tnv::juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
