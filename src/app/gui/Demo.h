#pragma once
// --demo: a simulated Hygrel 8 LZR running firmware 2.13 on a pseudo-terminal, to try the window
// without an instrument.

#include <memory>
#include <string>

namespace vexa::gui {

class DemoPort {
public:
    virtual ~DemoPort() = default;
    // The pseudo-terminal to give the window as a port.
    virtual std::string Path() const = 0;
};

// The running device, kept for as long as the result lives; null where there are no
// pseudo-terminals or one could not be made.
std::unique_ptr<DemoPort> StartDemoPort();

}  // namespace vexa::gui
