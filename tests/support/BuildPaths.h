#pragma once
#include <string>
#include <string_view>

// The source tree and the programs of this build, for the tests that read a
// file of the tree or start a program. Their folders differ from clone to
// clone: only BuildPaths.cpp names them, so every other test file compiles
// alike in every clone and ccache hands one clone what another compiled.

// The file of the source tree at the given relative path.
std::string SourcePath(std::string_view relative);

// The programs of the build that tests start.
std::string KandorProgramPath();
std::string DbsetupProgramPath();
std::string MdbReadProgram();
std::string SingleInstancePeerPath();
std::string VisualisationScreenshotsPath();
