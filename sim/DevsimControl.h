#pragma once
// vexabsl-devsim --control: a line protocol on standard input that arms faults at a given byte,
// disarms them again and reports the device's state, so that one simulator process (one device
// model) serves a faulty run and then a clean one (scripts/soak). One answer line on standard
// output per command; a fault that engages prints an "event" line of its own.
//
//   arm KIND AT [SEED]  the fault KIND engages once the device has heard AT more bytes (0: at once):
//                         silence  nothing goes over the line either way
//                         echo     the line says back every byte the computer sends; the device hears none
//                         nak      the loader refuses every frame with "-"
//                         garbage  the computer hears random bytes; a quarter of its own arrive changed
//                         rate     both ways garbled, as at a wrong rate
//                         pull     the cable is pulled: bytes lost both ways
//                         vanish   the adapter disappears: the port closes
//                         mark     nothing; only the event line (the soak kills or starts a program on it)
//                       answered "ok", or "error ..." (an unknown kind)
//   disarm              every fault off, the cable back in, a vanished adapter plugged in again (the
//                       port's link names the new pseudo-terminal); "ok" or "error ..."
//   state               "state " and key=value words: state (application, loader-waiting,
//                       loader-connected, restarting), version, image (new: the flash holds the
//                       reference image and its vectors; otherwise old), selftest, violations,
//                       settings (same or changed, against the model's settings when it started),
//                       digest (of the settings), heard (bytes heard since the start)
//   quit                stops the simulator
// The end of standard input stops the simulator too.
//
// Event lines, from the driver's thread: "event KIND at N" (N: bytes heard since the start).

#include "sim/PtyDriver.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace vexa::sim {

class SimDevice;

class DevsimControl {
public:
    struct Reference {
        std::string imageText;              // the loader host's compact text of the new image
        std::array<uint32_t, 16> vectors{};  // and its vectors
    };

    DevsimControl(PtyDriver& driver, SimDevice& device, Reference reference);
    ~DevsimControl();
    DevsimControl(const DevsimControl&) = delete;
    DevsimControl& operator=(const DevsimControl&) = delete;

    // Puts the fault hook on the driver (before it runs) and starts reading standard input.
    void start();

private:
    struct Impl;
    void readCommands();
    std::unique_ptr<Impl> impl_;
    std::thread reader_;
};

}  // namespace vexa::sim
