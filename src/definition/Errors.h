/*
 * Each error text is a constant std::string with internal linkage, so every file that includes
 * this header gets its own copy of each text. The text for a failed open differs by platform, and
 * only the Windows build adds the hint about another application using the device.
 */
#pragma once

#include <string>

/** User-facing error texts of the device model, the MIDI communication and the protocols. */
static const std::string kDeviceNotConnected  = "Device not connected.";
#if defined (_WIN32)
static const std::string kOpenDeviceFailed    = "Failed to open the device. Please verify the device is not in use by another application.";
#else
static const std::string kOpenDeviceFailed    = "Failed to open the device.";
#endif
static const std::string kBadConnection       = "The device has been disconnected.";
static const std::string kTransferInterrupted = "The transfer has been interrupted. Please verify your device is connected.";
static const std::string kForbiddenAction     = "This action is forbidden for the selected device";
static const std::string kTemplateNotFound    = "Template file not found.";
static const std::string kWrongDeviceTemplate = "This template is not for this device.";
static const std::string kTemplateParseFail   = "Template file corrupted.";
