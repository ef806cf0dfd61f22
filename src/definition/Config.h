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

static const juce::String FILE_MENU_NAME   = "File";
static const juce::String DEVICE_MENU_NAME = "Device";
static const juce::String VIEW_MENU_NAME   = "View";
static const juce::String HELP_MENU_NAME   = "Help";

static const juce::String SYNC_COMMAND_NAME = "Sync";
static const juce::String SYNC_TOOLTIP      = "Synchronize your device.";
static const juce::String NEW_COMMAND_NAME  = "New";
static const juce::String NEW_TOOLTIP       = "Create a new template.";
static const juce::String DELETE_COMMAND_NAME = "Delete";
static const juce::String DELETE_TOOLTIP      = "Delete the selected template.";
static const juce::String SAVE_COMMAND_NAME   = "Save";
static const juce::String SAVE_TOOLTIP        = "Save the template.";
static const juce::String SAVE_AS_COMMAND_NAME = "Save As...";
static const juce::String SAVE_AS_TOOLTIP      = "Save to another template.";
static const juce::String IMPORT_COMMAND_NAME  = "Import";
static const juce::String IMPORT_TOOLTIP       = "Import a template to the library.";
static const juce::String EXPORT_COMMAND_NAME  = "Export";
static const juce::String EXPORT_TOOLTIP       = "Export a template to a file.";
static const juce::String LOAD_COMMAND_NAME    = "Load";
static const juce::String LOAD_TOOLTIP         = "Load the selected template.";
static const juce::String DUPLICATE_COMMAND_NAME = "Duplicate";
static const juce::String DUPLICATE_TOOLTIP      = "Duplicate the selected template";
static const juce::String ABOUT_COMMAND_NAME     = "About Tandrel";
static const juce::String FIRMWARE_UPGRADE_COMMAND_NAME = "Firmware Upgrade...";
static const juce::String SHOW_CONSOLE_COMMAND_NAME = "MIDI Console";
static const juce::String SHOW_CONSOLE_TOOLTIP      = "Show the MIDI Console.";
static const juce::String CONSOLE_COPY_COMMAND_NAME = "Copy";
static const juce::String CONSOLE_COPY_TOOLTIP      = "Copy the selection.";
static const juce::String CONSOLE_COPY_LINE_COMMAND_NAME = "Copy Line(s)";
static const juce::String CONSOLE_COPY_LINE_TOOLTIP      = "Copy all the selected lines.";
static const juce::String CONSOLE_COPY_MESSAGE_COMMAND_NAME = "Copy MIDI Message(s)";
static const juce::String CONSOLE_COPY_MESSAGE_TOOLTIP      = "Copy only the MIDI data for the selected lines.";
static const juce::String CONSOLE_SELECT_ALL_MESSAGE_COMMAND_NAME = "Select All";
static const juce::String CONSOLE_SELECT_ALL_MESSAGE_TOOLTIP      = "Select everything in the console.";
static const juce::String CONSOLE_SHOW_INPUT_COMMAND_NAME = "Show Input";
static const juce::String CONSOLE_SHOW_INPUT_TOOLTIP      = "Show the messages coming from the device.";
static const juce::String CONSOLE_SHOW_OUTPUT_COMMAND_NAME = "Show Output";
static const juce::String CONSOLE_SHOW_OUTPUT_TOOLTIP      = "Show the messages sent by the Tandrel.";
static const juce::String CONSOLE_SHOW_SYSEX_COMMAND_NAME = "Show Sysex";
static const juce::String CONSOLE_SHOW_SYSEX_TOOLTIP      = "Show the System Exclusive messages";
static const juce::String CONSOLE_HEX_DISPLAY_COMMAND_NAME = "Hexadecimal Display";
static const juce::String CONSOLE_HEX_DISPLAY_TOOLTIP      = "Toggle between hexadecimal and decimal display.";
static const juce::String CONSOLE_CLEAR_COMMAND_NAME = "Clear";
static const juce::String CONSOLE_CLEAR_TOOLTIP      = "Clear the Midi Console.";
static const juce::String OPEN_MANUAL_COMMAND_NAME = "Open Manual";
static const juce::String OPEN_MANUAL_TOOLTIP      = "Open the Tandrel Manual";
} // namespace tnv
