#pragma once
// The window programs' common start: the application object, the launch options, the demo device
// of the build's variant, the window and its event loop. vexabsl and vexabsl-sensor differ only in
// the build they pass.

namespace vexa::app {
struct BuildConfig;
}

namespace vexa::gui {

int RunWindowProgram(int argc, char** argv, const app::BuildConfig& build, const char* programName);

}  // namespace vexa::gui
