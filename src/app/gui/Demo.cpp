/*
 * With the demo flag set at build time, starts a simulated instrument behind a pseudo-terminal;
 * without it, StartDemoPort always returns null.
 */
#include "app/gui/Demo.h"

#ifdef VEXA_GUI_DEMO
#include "sim/PtyDriver.h"
#include "sim/instrument/InstrumentDevice.h"
#include "sim/instrument/InstrumentProfiles.h"
#endif

namespace vexa::gui {

#ifdef VEXA_GUI_DEMO

namespace {

class PtyDemoPort final : public DemoPort {
public:
    PtyDemoPort() : device_(sim::instruments::hy8lzr("2.13")), pty_(device_) {}
    // Members are destroyed in reverse declaration order, so pty_ goes before device_, which it
    // refers to.
    ~PtyDemoPort() override = default;  // the pty driver stops before the device goes

    // The driver is started only after a successful open; on failure StartDemoPort returns null
    // and the device is destroyed with it.
    bool Open()
    {
        if (pty_.open() != 0)
            return false;
        pty_.start();
        return true;
    }
    std::string Path() const override { return pty_.portPath(); }

private:
    sim::InstrumentDevice device_;
    sim::PtyDriver pty_;
};

}  // namespace

std::unique_ptr<DemoPort> StartDemoPort()
{
    auto demo = std::make_unique<PtyDemoPort>();
    if (!demo->Open())
        return nullptr;
    return demo;
}

#else

std::unique_ptr<DemoPort> StartDemoPort()
{
    return nullptr;
}

#endif

}  // namespace vexa::gui
