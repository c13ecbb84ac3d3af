// The loader host against simulated devices on a real pseudo-terminal, through the real serial
// port: vexabsl-devsim runs as a child process and logs every byte the device heard.

#include "DevsimProcess.h"
#include "loader/VexaBSLHost.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using vexa::test::DevsimProcess;

constexpr int kLoaderBaud = 57600;
constexpr unsigned kTries = 3;
constexpr std::chrono::seconds kLogTimeout{5};

struct ConnectCase {
    const char* name;
    std::vector<std::string> devsimArgs;
    int result;         // what BSLConnect returns
    std::string heard;  // everything the device heard, in order
};

// The version is not the model's default, so a passing case proves it came over the line.
const ConnectCase kConnectCases[] = {
    // name              devsim arguments                                         result  heard
    {"Application",     {"loader", "--loader-version", "123"},                      123, "boot TURV\r\rPg.0095\r"},
    {"ApplicationAtLineRate", {"loader", "--loader-version", "123", "--line-rate"}, 123, "boot TURV\r\rPg.0095\r"},
    {"LoaderWaiting",   {"loader-waiting", "--loader-version", "124"},              124, "boot TURV\r\rPg.0095\r"},
    {"LoaderRunning",   {"loader-running", "--loader-version", "125"},              125, "boot TURV\rg.0095\r"},
    {"LoaderMissing",   {"loader-missing"},                                         -112, "boot TURV\r\r"},
};

void PrintTo(const ConnectCase& c, std::ostream* os)
{
    *os << c.name;
}

class LoaderOverPty : public ::testing::TestWithParam<ConnectCase> {};

TEST_P(LoaderOverPty, ConnectsAndTheDeviceHeardTheDialogue)
{
    const ConnectCase& c = GetParam();
    std::vector<std::string> args = c.devsimArgs;
    args.push_back("--log");
    DevsimProcess devsim(args);
    ASSERT_FALSE(devsim.port().empty());

    VexaBSLHost host(nullptr);
    EXPECT_EQ(host.BSLConnect(devsim.port().c_str(), kLoaderBaud, false, kTries), c.result);
    EXPECT_EQ(host.IsOpen(), c.result > 0);
    EXPECT_EQ(devsim.heard(c.heard.size(), kLogTimeout), c.heard);
    host.BSLDisconnect();
    EXPECT_FALSE(host.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Devices, LoaderOverPty, ::testing::ValuesIn(kConnectCases),
                         [](const ::testing::TestParamInfo<ConnectCase>& p) { return p.param.name; });

}  // namespace
