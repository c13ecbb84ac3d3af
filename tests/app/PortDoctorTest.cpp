// What the port's facts say to the user: each obstacle with its fix on this system, the ones that
// stop a run apart from the ones that only slow it.

#include "app/core/PortDoctor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vexa::PortFacts;
using vexa::SystemFacts;
using vexa::app::DiagnosePort;
using vexa::app::Finding;

// The baseline port, on which nothing is wrong: diagnosing it gives no findings, as the end of the
// test checks. Each case changes one fact from it.
PortFacts AdapterOnLinux()
{
    PortFacts p;
    p.name = "/dev/ttyUSB0";
    p.exists = true;
    p.known = true;
    p.usb = true;
    p.vendorId = 0x0403;
    p.productId = 0x8414;
    p.serialNumber = "HALVERN_UXA[Bench 2]";
    p.driver = "ftdi_sio";
    p.user = "ada";
    p.group = "dialout";
    p.latencyTimerMs = 1;
    return p;
}

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(PortDoctorTest, EachObstacleIsNamedWithItsFix)
{
    struct Case {
        const char* what;
        PortFacts port;
        SystemFacts system;
        // This is the result of trying to open the port: negative values are failed opens in these
        // cases and 1 is a success. It decides whether some findings block.
        int openStatus;
        // Each piece must appear somewhere in the text; the full wording is not compared.
        std::vector<std::string> problem;  // pieces of the first finding's problem
        std::vector<std::string> fix;      // pieces of its fix
        // True when the finding stops a run, false when it only slows it.
        bool blocking;
    };
    PortFacts missing = AdapterOnLinux();
    missing.exists = false;
    PortFacts notInGroup = AdapterOnLinux();
    // The port exists but the user may not open it, so the fix must add the user to the group and
    // install a udev rule.
    notInGroup.userMayOpen = false;
    PortFacts notYetInSession = notInGroup;
    // The user is now in the group but this session lacks it, so the fix changes to logging in
    // again or newgrp.
    notYetInSession.userInGroup = true;
    PortFacts held = AdapterOnLinux();
    // The holder's process id and name both appear in the expected problem text.
    held.holders = {{4242, "minicom"}};
    PortFacts slowTimer = AdapterOnLinux();
    // 16 ms in place of the baseline's 1; the fix writes to this path, so the path must be set.
    slowTimer.latencyTimerMs = 16;
    slowTimer.latencyTimerPath = "/sys/bus/usb-serial/devices/ttyUSB0/latency_timer";
    SystemFacts modemManager;
    modemManager.known = true;
    // Only the system facts change here: they are marked as known and carry the running service's
    // name.
    modemManager.modemManager = "ModemManager";

    const Case cases[] = {
        {"missing", missing, {}, -2, {"There is no port /dev/ttyUSB0."}, {"charge-only"}, true},
        {"not in the group", notInGroup, {}, -5,
         {"/dev/ttyUSB0 belongs to the group 'dialout', and your user account (ada) is not in it."},
         {"sudo usermod -aG dialout ada", "log in again",
          "ATTRS{idVendor}==\"0403\", ATTRS{idProduct}==\"8414\", GROUP=\"dialout\", MODE=\"0660\"",
          "udevadm control --reload"},
         true},
        {"in the group from the next login", notYetInSession, {}, -5,
         {"You were added to the group 'dialout'", "this login session does not carry it yet"},
         {"Log out and log in again", "newgrp dialout"}, true},
        {"held, the open failed", held, {}, -5, {"Another program has /dev/ttyUSB0 open: minicom (process 4242)."},
         {"Close it"}, true},
        {"held, the open worked", held, {}, 1, {"the port still opens"}, {"Close it"}, false},
        {"a modem manager", AdapterOnLinux(), modemManager, 1, {"ModemManager is running"},
         {"ENV{ID_MM_DEVICE_IGNORE}=\"1\"", "systemctl stop ModemManager"}, false},
        {"the chip's default latency", slowTimer, {}, 1, {"latency timer is 16 ms", "(the chip's default)"},
         {"echo 1 | sudo tee /sys/bus/usb-serial/devices/ttyUSB0/latency_timer", "ATTR{latency_timer}=\"1\""}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the first finding is checked, so the order DiagnosePort returns its findings in
        // matters.
        const std::vector<Finding> findings = DiagnosePort(c.port, c.system, c.openStatus);
        ASSERT_FALSE(findings.empty());
        for (const std::string& part : c.problem)
            EXPECT_TRUE(Has(findings[0].problem, part)) << findings[0].problem;
        for (const std::string& part : c.fix)
            EXPECT_TRUE(Has(findings[0].fix, part)) << findings[0].fix;
        EXPECT_EQ(findings[0].blocking, c.blocking);
    }
    // The untouched baseline with a successful open yields nothing.
    EXPECT_TRUE(DiagnosePort(AdapterOnLinux(), {}, 1).empty());
    // The baseline port, with its vendor and product ids, counts as the maker's adapter.
    EXPECT_TRUE(vexa::app::IsMakersAdapter(AdapterOnLinux()));
}

}  // namespace
