// vexabsl-sensor: the firmware updater's window for a digital sensor behind a Readix or a NIMBO
// comm device.

#include "app/core/BuildConfig.h"
#include "app/gui/WindowProgram.h"

int main(int argc, char** argv)
{
    return vexa::gui::RunWindowProgram(argc, argv, vexa::app::kSensorBuild, "vexabsl-sensor");
}
