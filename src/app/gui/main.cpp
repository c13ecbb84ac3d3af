// vexabsl: the firmware updater's window for the Hygrel 8 LZR.

#include "app/core/BuildConfig.h"
#include "app/gui/WindowProgram.h"

int main(int argc, char** argv)
{
    return vexa::gui::RunWindowProgram(argc, argv, vexa::app::kBuild, "vexabsl");
}
