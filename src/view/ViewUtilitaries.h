#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tnv
{
/*  Texts and values shared by the views and controllers.

    Every constant is a compile-time value (texts are plain character literals), so no header
    depends on another source file's static initialisation. Wrap a text in juce::String where a
    String operation is needed, e.g. juce::String (WINDOW_TITLE) + " - " + name. */

constexpr const char* WINDOW_TITLE = "Tandrel";
constexpr const char* COPYRIGHT    = "Copyright 2026 Orvalen. All rights reserved.";

/** Offset of the drop shadow under sunken relief outlines. */
constexpr juce::Point<int> SHADOW_OFFSET (-1, 1);

/** Component name of the in-place rename label of the library lists. */
constexpr const char* TEMPLATE_LABEL_NAME = "TemplateListBox Label";

/** Title and text of the unsaved-changes question. */
constexpr const char* ALERT_WINDOW_TITLE   = "Unsaved Modifications";
constexpr const char* ALERT_WINDOW_MESSAGE = "The current template has been modified. Do you want to save it ?";

/** Button names; the template group's buttons carry the names of their commands. */
constexpr const char* SAVE_BUTTON_NAME    = "Save";
constexpr const char* SAVE_AS_BUTTON_NAME = "Save As...";
constexpr const char* NEW_BUTTON_NAME     = "New";
constexpr const char* DELETE_BUTTON_NAME  = "Delete";
constexpr const char* IMPORT_BUTTON_NAME  = "Import";
constexpr const char* EXPORT_BUTTON_NAME  = "Export";

constexpr const char* CANCEL_BUTTON_NAME         = "Cancel";
constexpr const char* CONTINUE_BUTTON_NAME       = "Continue without saving";
constexpr const char* CONTINUE_CLOSE_BUTTON_NAME = "Close without saving";
constexpr const char* OVERWRITE_BUTTON_NAME      = "Overwrite";
constexpr const char* STORE_BUTTON_NAME          = "Store";
constexpr const char* RECALL_BUTTON_NAME         = "Recall";

constexpr const char* STORE_TOOLTIP  = "Store the current template in the selected memory.\nThis will also overwrite the working memory.";
constexpr const char* RECALL_TOOLTIP = "Recall the selected memory to a new template.\nThis will also overwrite the working memory.";

/** Drag description types of the library rows. */
constexpr const char* TEMPLATE_DRAG_TYPE = "Template";
constexpr const char* MEMORY_DRAG_TYPE   = "Memory";

/** Keywords of the library lists' action messages. */
constexpr const char* RENAME_TEMPLATE_ACTION    = "RenameTemp";
constexpr const char* RENAME_MEMORY_ACTION      = "RenameMem";
constexpr const char* TEMPLATE_TO_MEMORY_ACTION = "TempToMem";
constexpr const char* MEMORY_TO_TEMPLATE_ACTION = "MemToTemp";
constexpr const char* IMPORT_FILE_ACTION        = "Import";
} // namespace tnv
