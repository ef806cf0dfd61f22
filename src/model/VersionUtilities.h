#pragma once

#include <string>

namespace tnv
{
/** The version strings that the application reports and the about panel shows. */
class VersionUtilities
{
public:
    static std::string sGlobalVersion;  ///< the program's version
    static std::string sBuildNumber;    ///< shown only when not empty
    static std::string sLatestCommit;   ///< source revision the program was built from
    static std::string sBetaNumber;     ///< "0" or empty: a release
};
} // namespace tnv
