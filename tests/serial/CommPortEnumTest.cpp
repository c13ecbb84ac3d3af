// Port discovery on a scripted inventory: the list texts, the maker's USB adapter, radio modems,
// sorting, busy ports, the find-all probe and the list capacity.

#include "serial/CommPortEnum.h"
#include "serial/PlatformPort.h"
#include "serial/PortInventory.h"
#include "sim/SimDevice.h"
#include "serial/VexaLog.h"
#include "serial/VexaSerial.h"
#include "sim/VirtualClock.h"
#include "sim/VirtualLink.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vexa::InstalledPort;

// Exercises CommPortEnum against a scripted port list and scripted open results instead of the
// computer's real ports. The fixture installs FakeInventory as the port inventory and a factory
// that builds ScriptedPort objects from the openResults_ map, and its destructor puts the previous
// inventory and factory back. Each test adds ports with Install or ProbeFinds, then calls
// Enumerate, Names or Descriptions, which pass CommPortEnum a list sized to the capacity and
// shrink it to the returned count. FakeInventory records registry renames as text so tests can
// compare them. The last test skips the fixture and reads whatever ports the real computer has.
class FakeInventory final : public vexa::PortInventory {
public:
    std::vector<InstalledPort> InstalledPorts() const override { return ports; }
    std::vector<std::string> ProbeNames() const override { return probes; }
    // Nothing reaches a registry. DescribesEachInstalledPort compares the whole vector, so a
    // rename that happens twice, or one that should not happen at all, makes the test fail.
    void RenameInDeviceRegistry(const InstalledPort& port, const std::string& friendlyName) override
    {
        renames.push_back(port.name + ": " + friendlyName);
    }

    std::vector<InstalledPort> ports;
    std::vector<std::string> probes;
    std::vector<std::string> renames;  // "<port>: <new friendly name>"
};

// A port whose open gives a set result; nothing else of it is used.
class ScriptedPort final : public vexa::PlatformPort {
public:
    // In this code an open result of 1 is success, and a negative value is a negated platform
    // error such as kFileNotFound.
    explicit ScriptedPort(int openResult) : openResult_(openResult) {}
    int Open(const std::string&) override { return openResult_; }
    int Configure(int) override { return 1; }
    int SetDtr(bool) override { return 1; }
    int Read(char*, std::size_t, int) override { return 0; }
    // Reports every byte as written.
    int Write(const char*, std::size_t count) override { return static_cast<int>(count); }
    void PurgeInput() override {}
    int Close() override { return 1; }

private:
    int openResult_;
};

// A simulated device that ignores every byte and never replies. It only gives each VirtualLink an
// endpoint, so SIM ports can be opened without any traffic.
class SilentDevice final : public vexa::sim::SimDevice {
public:
    std::string name() const override { return "silent"; }
    void onByte(uint8_t) override {}
    int lineBaud() const override { return 0; }
};

// Open failures are negated PlatformError values, and ScriptedPort returns them unchanged.
constexpr int kFileNotFound = -vexa::PlatformError::FileNotFound;
constexpr int kAccessDenied = -vexa::PlatformError::AccessDenied;

// The fake inventory, and ports that open with a scripted result; names without one do not exist.
class CommPortEnumTest : public ::testing::Test {
protected:
    // Each Install call returns the object it replaces. The fixture keeps that object so the
    // destructor can restore it, and later tests, including the one on the real computer, then see
    // the normal inventory and factory again.
    CommPortEnumTest()
    {
        previousInventory_ = vexa::InstallPortInventory(&inventory_);
        // A name with no scripted result opens with kFileNotFound, which enumeration treats as an
        // absent port.
        previousFactory_ = vexa::InstallPortFactory([this](const std::string& name) {
            const auto it = openResults_.find(name);
            return std::make_unique<ScriptedPort>(it == openResults_.end() ? kFileNotFound : it->second);
        });
    }
    // Restores the factory and inventory in the reverse order of installing them.
    ~CommPortEnumTest() override
    {
        vexa::InstallPortFactory(std::move(previousFactory_));
        vexa::InstallPortInventory(previousInventory_);
    }

    // Adds the inventory entry and its open result under the same name. Installing a name twice
    // overwrites the open result but appends a second inventory entry.
    void Install(InstalledPort port, int openResult = 1)
    {
        openResults_[port.name] = openResult;
        inventory_.ports.push_back(std::move(port));
    }
    // A standard port the probe finds with this open result.
    void ProbeFinds(const std::string& name, int openResult) { openResults_[name] = openResult; }

    // Passes the capacity in through count, and CommPortEnum writes back how many entries it
    // filled. The list is then cut to that number. For example, capacity 16 with two ports gives
    // count 2 and a vector of size 2. The port argument is null, so nothing is logged, and the
    // call must return 1.
    std::vector<CommPortEntry> Enumerate(bool findAll, int capacity = 16)
    {
        std::vector<CommPortEntry> list(static_cast<std::size_t>(capacity));
        int count = capacity;
        EXPECT_EQ(CommPortEnum(nullptr, list.data(), &count, findAll), 1);
        list.resize(static_cast<std::size_t>(count));
        return list;
    }
    // Runs a fresh enumeration, and so a fresh probe, on every call. A test can therefore call
    // Names and Descriptions one after another and get the same inventory each time.
    std::vector<std::string> Names(bool findAll, int capacity = 16)
    {
        std::vector<std::string> out;
        for (const CommPortEntry& entry : Enumerate(findAll, capacity))
            out.push_back(entry.name);
        return out;
    }
    std::vector<std::string> Descriptions(bool findAll)
    {
        std::vector<std::string> out;
        for (const CommPortEntry& entry : Enumerate(findAll))
            out.push_back(entry.description);
        return out;
    }

    FakeInventory inventory_;
    // Shared by Install, ProbeFinds and the factory lambda; a name's last assignment wins.
    std::map<std::string, int> openResults_;

private:
    vexa::PortInventory* previousInventory_ = nullptr;
    vexa::PortFactory previousFactory_;
};

// Reads in binary mode so the "\r\n" line ends stay exactly as written.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each bad argument returns its own code and leaves count as it was. A null list or count gives
// -10, and a capacity of zero or less gives -11. Every case also writes a CommPortEnum line to the
// log of the port that was passed in.
TEST_F(CommPortEnumTest, RefusesAMissingListOrCountOrNoRoomAndLogsIt)
{
    struct Case {
        const char* what;
        bool list;
        bool count;
        int capacity;
        int rc;
    };
    const Case cases[] = {
        {"no list", false, true, 4, -10},
        {"no count", true, false, 4, -10},
        {"capacity 0", true, true, 0, -11},
        {"negative capacity", true, true, -3, -11},
    };
    Install({"COM3", "", ""});
    // A random suffix keeps separate runs from sharing one log file.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("comm_port_enum_" + std::to_string(std::random_device{}()) + ".log");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Deleting the log before each case means the check below only sees lines from this case.
        std::filesystem::remove(path);
        VexaLog log(path.string(), VexaLog::kFailure);
        const VexaSerial port(&log);
        CommPortEntry list[4];
        int count = c.capacity;
        // Passing a real VexaSerial gives CommPortEnum a log to report the refusal in, unlike the
        // null port that Enumerate uses.
        EXPECT_EQ(CommPortEnum(&port, c.list ? list : nullptr, c.count ? &count : nullptr, true), c.rc);
        EXPECT_EQ(count, c.capacity);
        EXPECT_NE(ReadFile(path).find(" - VexaSerial: CommPortEnum"), std::string::npos);
    }
    std::filesystem::remove(path);
}

// A description is "<port name> <text>". The text is the friendly name with a trailing "(<port>)"
// removed, or "Communications Port" if nothing is left. The maker's adapter is recognised only
// when the product id is 0x8414 and the serial number starts with the adapter prefix. Any
// "[label]" after the prefix is added to the description, and the registry entry is renamed to
// "<text> (<port>)". If the product id is different, or the serial number lacks the prefix, the
// friendly name is kept and nothing is renamed. Radio modem friendly names of both forms are
// replaced by a single fixed text.
TEST_F(CommPortEnumTest, DescribesEachInstalledPort)
{
    struct Case {
        const char* what;
        InstalledPort port;
        const char* description;
        const char* rename;  // the adapter's new name in the device registry, or ""
    };
    const Case cases[] = {
        {"driver name", {"/dev/ttyUSB0", "FT232R USB UART", vexa::UsbInstanceId(0x0403, 0x6001, "A50285BI")},
         "/dev/ttyUSB0 FT232R USB UART", ""},
        {"port suffix cut", {"COM3", "USB Serial Port (COM3)", ""}, "COM3 USB Serial Port", ""},
        {"nothing but the port suffix", {"COM4", "(COM4)", ""}, "COM4 Communications Port", ""},
        {"no friendly name", {"/dev/ttyS3", "", ""}, "/dev/ttyS3 Communications Port", ""},
        {"adapter with label",
         {"/dev/ttyUSB1", "Halvern USB Serial Adapter", vexa::UsbInstanceId(0x0403, 0x8414, "HALVERN_UXA[Bench 2]")},
         "/dev/ttyUSB1 Halvern UXA [Bench 2]", "/dev/ttyUSB1: Halvern UXA [Bench 2] (/dev/ttyUSB1)"},
        {"adapter without label",
         {"/dev/ttyUSB1", "Halvern USB Serial Adapter", vexa::UsbInstanceId(0x0403, 0x8414, "HALVERN_UXA0042")},
         "/dev/ttyUSB1 Halvern UXA", "/dev/ttyUSB1: Halvern UXA (/dev/ttyUSB1)"},
        {"adapter, Windows names",
         {"COM5", "Halvern USB Serial Port (COM5)", "USB\\VID_0403&PID_8414\\HALVERN_UXA[Lab]"},
         "COM5 Halvern UXA [Lab]", "COM5: Halvern UXA [Lab] (COM5)"},
        {"Halvern USB without the adapter's serial number",
         {"/dev/ttyUSB1", "Halvern USB Serial Adapter", vexa::UsbInstanceId(0x0403, 0x8414, "A50285BI")},
         "/dev/ttyUSB1 Halvern USB Serial Adapter", ""},
        {"adapter serial number with another product id",
         {"/dev/ttyUSB1", "Halvern USB Serial Adapter", vexa::UsbInstanceId(0x0403, 0x6001, "HALVERN_UXA[Lab]")},
         "/dev/ttyUSB1 Halvern USB Serial Adapter", ""},
        {"MaxStream radio modem", {"/dev/ttyUSB2", "MaxStream PKG-U Radio Modem", ""},
         "/dev/ttyUSB2 Halvern USB Rq2", ""},
        {"Digi radio modem", {"COM6", "Digi PKG-U (COM6)", ""}, "COM6 Halvern USB Rq2", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both lists are cleared so that each case enumerates only its own port and sees only its
        // own rename.
        inventory_.ports.clear();
        inventory_.renames.clear();
        Install(c.port);
        const std::vector<CommPortEntry> list = Enumerate(false);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].name, c.port.name);
        EXPECT_EQ(list[0].description, c.description);
        // An empty expected rename means the registry must not be touched at all.
        EXPECT_EQ(inventory_.renames, std::string(c.rename).empty() ? std::vector<std::string>{}
                                                                   : std::vector<std::string>{c.rename});
    }
}

// Sorting uses the number at the end of each name, not the text: string order would put
// "/dev/pts/5" first and "/dev/ttyUSB10" before "/dev/ttyUSB2". The parsed number is also stored
// in each entry's number field.
TEST_F(CommPortEnumTest, SortsInstalledPortsByTheirTrailingNumber)
{
    for (const char* name : {"/dev/ttyUSB10", "/dev/ttyS3", "/dev/ttyUSB2", "/dev/pts/5"})
        Install({name, "", ""});
    const std::vector<CommPortEntry> list = Enumerate(false);
    ASSERT_EQ(list.size(), 4u);
    const std::pair<std::string, int> expected[] = {
        {"/dev/ttyUSB2", 2}, {"/dev/ttyS3", 3}, {"/dev/pts/5", 5}, {"/dev/ttyUSB10", 10}};
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].name, expected[i].first);
        EXPECT_EQ(list[i].number, expected[i].second);
    }
}

// The first name has no trailing number. The second is one the comment below marks as not fitting,
// since a shortened name would not open. The third ends in 99999999999, which is larger than an
// int can hold.
TEST_F(CommPortEnumTest, LeavesOutPortsWhoseNameHasNoUsableNumberOrDoesNotFit)
{
    Install({"/dev/cu.Bluetooth-Incoming-Port", "", ""});
    Install({"/dev/serial/by-id/usb-FTDI-if00-port0", "", ""});  // a cut name would open nothing
    Install({"COM99999999999", "", ""});
    Install({"/dev/ttyUSB0", "", ""});
    EXPECT_EQ(Names(false), std::vector<std::string>{"/dev/ttyUSB0"});
}

// With findAll set, every probe name that is not already installed and that opens is added after
// the sorted installed ports, and the added ports are not sorted again. That is why COM1 comes
// last even though its number is lowest. COM2 to COM16 other than 3 and 7 have no open result, so
// they open with kFileNotFound and are left out. Without findAll nothing is probed.
TEST_F(CommPortEnumTest, FindAllAppendsUnlistedStandardPortsAfterTheSortedOnes)
{
    Install({"COM7", "", ""});
    Install({"COM3", "", ""});
    for (int i = 1; i <= 16; ++i)
        inventory_.probes.push_back("COM" + std::to_string(i));
    ProbeFinds("COM1", 1);

    EXPECT_EQ(Names(true), (std::vector<std::string>{"COM3", "COM7", "COM1"}));
    EXPECT_EQ(Descriptions(true).back(), "COM1 Communications Port");
    EXPECT_EQ(Names(false), (std::vector<std::string>{"COM3", "COM7"}));
}

// Duplicates are found by comparing names. /dev/ttyS0 has the same number 0 as the installed
// /dev/ttyUSB0 but is still added.
TEST_F(CommPortEnumTest, FindAllSkipsListedNamesNotListedNumbers)
{
    Install({"/dev/ttyUSB0", "", ""});
    inventory_.probes = {"/dev/ttyUSB0", "/dev/ttyS0"};
    ProbeFinds("/dev/ttyS0", 1);
    EXPECT_EQ(Names(true), (std::vector<std::string>{"/dev/ttyUSB0", "/dev/ttyS0"}));
}

// The probe sorts open results into three groups. Success is listed as a plain entry.
// AccessDenied, GeneralFailure, SharingViolation and SemaphoreTimeout are listed with " (busy)"
// added. FileNotFound, InvalidParameter and NotSupported are not listed. In every listed case the
// number 4 comes from the name.
TEST_F(CommPortEnumTest, ProbeTellsFreeBusyAndAbsentPortsByTheOpenFailure)
{
    struct Case {
        int openResult;
        const char* description;  // nullptr: not listed
    };
    const Case cases[] = {
        {1, "/dev/ttyS4 Communications Port"},
        {kAccessDenied, "/dev/ttyS4 Communications Port (busy)"},
        {-vexa::PlatformError::GeneralFailure, "/dev/ttyS4 Communications Port (busy)"},
        {-vexa::PlatformError::SharingViolation, "/dev/ttyS4 Communications Port (busy)"},
        {-vexa::PlatformError::SemaphoreTimeout, "/dev/ttyS4 Communications Port (busy)"},
        {kFileNotFound, nullptr},
        {-vexa::PlatformError::InvalidParameter, nullptr},
        {-vexa::PlatformError::NotSupported, nullptr},
    };
    inventory_.probes = {"/dev/ttyS4"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.openResult);
        // Because the map is keyed by name, this replaces the previous case's result; the
        // inventory stays empty, so only the probe can list the port.
        ProbeFinds("/dev/ttyS4", c.openResult);
        const std::vector<CommPortEntry> list = Enumerate(true);
        if (c.description == nullptr) {
            EXPECT_TRUE(list.empty());
            continue;
        }
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].description, c.description);
        EXPECT_EQ(list[0].number, 4);
    }
}

// SIM2 and SIM3 are opened and held before enumeration starts, so enumeration cannot open them and
// lists both as busy. SIM5 has no simulated link, so it is not listed. SIM1 is both installed and
// probed but appears only once. The installed SIM1 and SIM2 come first in sorted order, followed
// by the probed SIM3 and SIM4. The portOpen checks show that enumeration closes again every free
// port it opened.
TEST_F(CommPortEnumTest, PortHeldByAnotherProgramIsListedBusyAndFreePortsAreLeftClosed)
{
    vexa::sim::VirtualClock clock;
    SilentDevice device1, device2, device3, device4;
    vexa::sim::VirtualLink sim1(device1, clock), sim2(device2, clock), sim3(device3, clock), sim4(device4, clock);
    vexa::sim::SimPorts ports;
    ports.add("SIM1", sim1);
    ports.add("SIM2", sim2);
    ports.add("SIM3", sim3);
    ports.add("SIM4", sim4);
    Install({"SIM2", "", ""});
    Install({"SIM1", "", ""});
    inventory_.probes = {"SIM1", "SIM3", "SIM4", "SIM5"};

    // These ports stay open until the end of the test, which keeps SIM2 and SIM3 busy for the
    // whole enumeration.
    std::unique_ptr<vexa::PlatformPort> other2 = vexa::MakePlatformPort("SIM2");
    std::unique_ptr<vexa::PlatformPort> other3 = vexa::MakePlatformPort("SIM3");
    ASSERT_EQ(other2->Open("SIM2"), 1);
    ASSERT_EQ(other3->Open("SIM3"), 1);

    EXPECT_EQ(Descriptions(true), (std::vector<std::string>{"SIM1 Communications Port",
                                                            "SIM2 Communications Port (busy)",
                                                            "SIM3 Communications Port (busy)",
                                                            "SIM4 Communications Port"}));
    EXPECT_FALSE(sim1.portOpen());
    EXPECT_FALSE(sim4.portOpen());
}

// With capacity 2, the first two ports in inventory order (ttyUSB5 and ttyUSB1) are taken and then
// sorted. /dev/ttyUSB0 has the lowest number but was installed last, so it is left out.
TEST_F(CommPortEnumTest, InstalledPortsBeyondTheCapacityAreLeftOut)
{
    for (const char* name : {"/dev/ttyUSB5", "/dev/ttyUSB1", "/dev/ttyUSB0"})
        Install({name, "", ""});
    EXPECT_EQ(Names(false, 2), (std::vector<std::string>{"/dev/ttyUSB1", "/dev/ttyUSB5"}));
}

// The installed port and the first probe result fill the capacity of 2, so /dev/ttyS1 is never
// added even though it would open.
TEST_F(CommPortEnumTest, FindAllStopsWhenTheListIsFull)
{
    Install({"/dev/ttyUSB0", "", ""});
    inventory_.probes = {"/dev/ttyS0", "/dev/ttyS1"};
    ProbeFinds("/dev/ttyS0", 1);
    ProbeFinds("/dev/ttyS1", 1);
    EXPECT_EQ(Names(true, 2), (std::vector<std::string>{"/dev/ttyUSB0", "/dev/ttyS0"}));
}

// Entries from count up to the capacity are reset to an empty name, an empty description and
// number 0, so values the caller left in the list do not look like ports.
TEST_F(CommPortEnumTest, EmptiesTheEntriesAfterTheCount)
{
    Install({"COM3", "", ""});
    CommPortEntry list[3];
    for (CommPortEntry& entry : list)
        entry = {"COM9", "COM9 left over", 9};
    int count = 3;
    ASSERT_EQ(CommPortEnum(nullptr, list, &count, false), 1);
    ASSERT_EQ(count, 1);
    for (int i = 1; i < 3; ++i) {
        EXPECT_TRUE(list[i].name.empty());
        EXPECT_TRUE(list[i].description.empty());
        EXPECT_EQ(list[i].number, 0);
    }
}

// A description is cut to fit CommPortEntry::kDescriptionCapacity. A free port keeps "COM3 " plus
// 58 characters, 63 bytes in all. A busy port cuts the name to 51 characters so that the 7-byte "
// (busy)" stays whole and the total is again 63. In the third case, 57 'x' plus the two-byte "é"
// would need 64 bytes. The cut is made before the "é", leaving 62 bytes, so a UTF-8 character is
// never split.
TEST_F(CommPortEnumTest, DescriptionsFitTheirCapacityAndKeepTheBusyMarkWhole)
{
    const std::string x(70, 'x');
    struct Case {
        const char* what;
        std::string friendlyName;
        int openResult;
        std::string description;
    };
    const Case cases[] = {
        {"free", x, 1, "COM3 " + std::string(58, 'x')},
        {"busy", x, kAccessDenied, "COM3 " + std::string(51, 'x') + " (busy)"},
        // "é" would straddle the capacity: it goes whole.
        {"between characters", std::string(57, 'x') + "\xC3\xA9", 1, "COM3 " + std::string(57, 'x')},
        {"short busy", "USB Serial Port", kAccessDenied, "COM3 USB Serial Port (busy)"},
        {"busy radio modem", "Digi PKG-U (COM3)", kAccessDenied, "COM3 Halvern USB Rq2 (busy)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        inventory_.ports.clear();
        Install({"COM3", c.friendlyName, ""}, c.openResult);
        const std::vector<CommPortEntry> list = Enumerate(false);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].description, c.description);
        EXPECT_LE(list[0].description.size(), CommPortEntry::kDescriptionCapacity);
    }
}

// The computer's own ports through Qt: whatever there is, each entry can be told by its name.
TEST(CommPortEnumOnThisComputer, ListsPortsByName)
{
    // The fixture is not used here, so CommPortEnum reads the real inventory and opens real ports.
    // rfind(name, 0) == 0 checks that each description starts with its port's name.
    CommPortEntry list[16];
    int count = 16;
    ASSERT_EQ(CommPortEnum(nullptr, list, &count, false), 1);
    ASSERT_GE(count, 0);
    for (int i = 0; i < count; ++i) {
        EXPECT_FALSE(list[i].name.empty());
        EXPECT_EQ(list[i].description.rfind(list[i].name, 0), 0u);
    }
}

}  // namespace
