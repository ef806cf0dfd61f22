#pragma once

#include <juce_core/juce_core.h>

namespace tnv
{
/** Folders of the program.

    The folders are built on first use, never during static initialisation. On Linux the
    data folder defaults to "$XDG_DATA_HOME/Orvalen/Tandrel" (or "~/.local/share/Orvalen/Tandrel")
    and can be moved with the environment variable TANDREL_DATA_DIR, read once.
*/
const juce::File& kDocumentsDir();
const juce::File& kTNVDataDir();
const juce::File& kResourceDir();
const juce::File& kTemplateDir();

/** Points the data folder somewhere else (tests use temporary folders). Message thread only. */
void SetTNVDataDir (const juce::File& folder);

// Menu and command texts: one object each for the whole program (C++17 inline variables), built
// during start-up before the static objects that a file including this header defines after it.
inline const juce::String FILE_MENU_NAME   = "File";
inline const juce::String DEVICE_MENU_NAME = "Device";
inline const juce::String VIEW_MENU_NAME   = "View";
inline const juce::String HELP_MENU_NAME   = "Help";

inline const juce::String SYNC_COMMAND_NAME = "Sync";
inline const juce::String SYNC_TOOLTIP      = "Synchronize your device.";
inline const juce::String NEW_COMMAND_NAME  = "New";
inline const juce::String NEW_TOOLTIP       = "Create a new template.";
inline const juce::String DELETE_COMMAND_NAME = "Delete";
inline const juce::String DELETE_TOOLTIP      = "Delete the selected template.";
inline const juce::String SAVE_COMMAND_NAME   = "Save";
inline const juce::String SAVE_TOOLTIP        = "Save the template.";
inline const juce::String SAVE_AS_COMMAND_NAME = "Save As...";
inline const juce::String SAVE_AS_TOOLTIP      = "Save to another template.";
inline const juce::String IMPORT_COMMAND_NAME  = "Import";
inline const juce::String IMPORT_TOOLTIP       = "Import a template to the library.";
inline const juce::String EXPORT_COMMAND_NAME  = "Export";
inline const juce::String EXPORT_TOOLTIP       = "Export a template to a file.";
inline const juce::String LOAD_COMMAND_NAME    = "Load";
inline const juce::String LOAD_TOOLTIP         = "Load the selected template.";
inline const juce::String DUPLICATE_COMMAND_NAME = "Duplicate";
inline const juce::String DUPLICATE_TOOLTIP      = "Duplicate the selected template";
inline const juce::String ABOUT_COMMAND_NAME     = "About Tandrel";
inline const juce::String FIRMWARE_UPGRADE_COMMAND_NAME = "Firmware Upgrade...";
inline const juce::String SHOW_CONSOLE_COMMAND_NAME = "MIDI Console";
inline const juce::String SHOW_CONSOLE_TOOLTIP      = "Show the MIDI Console.";
inline const juce::String CONSOLE_COPY_COMMAND_NAME = "Copy";
inline const juce::String CONSOLE_COPY_TOOLTIP      = "Copy the selection.";
inline const juce::String CONSOLE_COPY_LINE_COMMAND_NAME = "Copy Line(s)";
inline const juce::String CONSOLE_COPY_LINE_TOOLTIP      = "Copy all the selected lines.";
inline const juce::String CONSOLE_COPY_MESSAGE_COMMAND_NAME = "Copy MIDI Message(s)";
inline const juce::String CONSOLE_COPY_MESSAGE_TOOLTIP      = "Copy only the MIDI data for the selected lines.";
inline const juce::String CONSOLE_SELECT_ALL_MESSAGE_COMMAND_NAME = "Select All";
inline const juce::String CONSOLE_SELECT_ALL_MESSAGE_TOOLTIP      = "Select everything in the console.";
inline const juce::String CONSOLE_SHOW_INPUT_COMMAND_NAME = "Show Input";
inline const juce::String CONSOLE_SHOW_INPUT_TOOLTIP      = "Show the messages coming from the device.";
inline const juce::String CONSOLE_SHOW_OUTPUT_COMMAND_NAME = "Show Output";
inline const juce::String CONSOLE_SHOW_OUTPUT_TOOLTIP      = "Show the messages sent by the Tandrel.";
inline const juce::String CONSOLE_SHOW_SYSEX_COMMAND_NAME = "Show Sysex";
inline const juce::String CONSOLE_SHOW_SYSEX_TOOLTIP      = "Show the System Exclusive messages";
inline const juce::String CONSOLE_HEX_DISPLAY_COMMAND_NAME = "Hexadecimal Display";
inline const juce::String CONSOLE_HEX_DISPLAY_TOOLTIP      = "Toggle between hexadecimal and decimal display.";
inline const juce::String CONSOLE_CLEAR_COMMAND_NAME = "Clear";
inline const juce::String CONSOLE_CLEAR_TOOLTIP      = "Clear the Midi Console.";
inline const juce::String OPEN_MANUAL_COMMAND_NAME = "Open Manual";
inline const juce::String OPEN_MANUAL_TOOLTIP      = "Open the Tandrel Manual";
} // namespace tnv
