/*
 * Gives the four static version strings their values; none is const, so each can be reassigned.
 */
#include "model/VersionUtilities.h"

namespace tnv
{
std::string VersionUtilities::sGlobalVersion = "1.1.0";
std::string VersionUtilities::sBuildNumber   = "";
std::string VersionUtilities::sLatestCommit  = "5b71451";
std::string VersionUtilities::sBetaNumber    = "0";
} // namespace tnv
