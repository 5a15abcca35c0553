/*
 * Turns the paths the build defines as macros for this file into strings; SourcePath joins the
 * source folder and a relative path with one slash.
 */
#include "tests/support/BuildPaths.h"

std::string SourcePath(std::string_view relative) {
    return std::string(KANDOR_SOURCE_DIR) + "/" + std::string(relative);
}

std::string KandorProgramPath() { return KANDOR_PROGRAM; }

std::string DbsetupProgramPath() { return KANDOR_DBSETUP; }

std::string MdbReadProgram() { return KANDOR_MDBREAD; }

std::string SingleInstancePeerPath() { return SINGLE_INSTANCE_PEER; }

std::string VisualisationScreenshotsPath() { return KANDOR_VISUALISATION_SCREENSHOTS; }
