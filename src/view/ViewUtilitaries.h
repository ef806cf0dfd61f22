#pragma once

#include "definition/Config.h"

#include <juce_graphics/juce_graphics.h>

namespace tnv
{
/** Texts and values shared by the views and controllers. */
static const juce::String WINDOW_TITLE = "Tandrel";
static const juce::String COPYRIGHT    = "Copyright 2026 Orvalen. All rights reserved.";

/** Offset of the drop shadow under sunken outlines. */
static const juce::Point<int> SHADOW_OFFSET (-1, 1);

/** Component name of the in-place rename label of the library lists. */
static const juce::String TEMPLATE_LABEL_NAME = "TemplateListBox Label";

static const juce::String ALERT_WINDOW_TITLE   = "Unsaved Modifications";
static const juce::String ALERT_WINDOW_MESSAGE = "The current template has been modified. Do you want to save it ?";

static const juce::String SAVE_BUTTON_NAME    = SAVE_COMMAND_NAME;
static const juce::String SAVE_AS_BUTTON_NAME = SAVE_AS_COMMAND_NAME;
static const juce::String NEW_BUTTON_NAME     = NEW_COMMAND_NAME;
static const juce::String DELETE_BUTTON_NAME  = DELETE_COMMAND_NAME;
static const juce::String IMPORT_BUTTON_NAME  = IMPORT_COMMAND_NAME;
static const juce::String EXPORT_BUTTON_NAME  = EXPORT_COMMAND_NAME;

static const juce::String CANCEL_BUTTON_NAME         = "Cancel";
static const juce::String CONTINUE_BUTTON_NAME       = "Continue without saving";
static const juce::String CONTINUE_CLOSE_BUTTON_NAME = "Close without saving";
static const juce::String OVERWRITE_BUTTON_NAME      = "Overwrite";
static const juce::String STORE_BUTTON_NAME          = "Store";
static const juce::String RECALL_BUTTON_NAME         = "Recall";

static const juce::String STORE_TOOLTIP  = "Store the current template in the selected memory.\nThis will also overwrite the working memory.";
static const juce::String RECALL_TOOLTIP = "Recall the selected memory to a new template.\nThis will also overwrite the working memory.";

/** Drag description types of the library rows. */
static const juce::String TEMPLATE_DRAG_TYPE = "Template";
static const juce::String MEMORY_DRAG_TYPE   = "Memory";

/** Keywords of the library lists' action messages. */
static const juce::String RENAME_TEMPLATE_ACTION    = "RenameTemp";
static const juce::String RENAME_MEMORY_ACTION      = "RenameMem";
static const juce::String TEMPLATE_TO_MEMORY_ACTION = "TempToMem";
static const juce::String MEMORY_TO_TEMPLATE_ACTION = "MemToTemp";
static const juce::String IMPORT_FILE_ACTION        = "Import";
} // namespace tnv
