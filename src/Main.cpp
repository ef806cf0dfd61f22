#include <juce_gui_basics/juce_gui_basics.h>

// Placeholder entry point until the application object exists.
int main (int, char**)
{
    return 0;
}
