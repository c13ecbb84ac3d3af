// The refusals and questions of the digital-sensor update, one table: each case sets up the comm
// device and the sensor (or another device on the line) and the user's choices, and asserts every
// box shown, the stop code, and what the sensor went through.

#include "SensorUpdateFixture.h"
#include "app/core/UpdateStatus.h"
#include "sim/instrument/InstrumentDevice.h"

#include <QDir>

#include <fstream>
#include <functional>

using vexa::app::Answer;
using Sensor = vexa::sim::sdi12::Sdi12Sensor;
using Comm = vexa::sim::sdi12::CommDevice;

namespace vexa::test {
namespace {

const std::string kCaption = "MX-7200 Sensor Suite Firmware Updater";
const std::string kName = "MX-7200 Sensor Suite";

class SensorUpdateDialogsTest : public SensorUpdateFixture {};

enum class Ends { Untouched, Updated };

struct Case {
    const char* name;
    std::function<void(Sensor::Options&, Comm::Options&)> setUp;
    std::function<void(app::UpdateOptions&)> choose;
    std::vector<Answer> answers;
    int result;
    std::vector<Box> boxes;
    Ends ends;
};

Box Question(const std::string& title, const std::string& text) { return {title, text, true}; }
Box Dialog(const std::string& title, const std::string& text) { return {title, text, false}; }

const std::string kNewer = "The firmware in your MX-7200 Sensor Suite\nis newer than the version in this updater.\n\n"
                           "Are you sure you want to load older firmware.";
std::string WrongType(const std::string& claimed, const std::string& name)
{
    return "The attached sensor is claiming to be a \"" + claimed + "\"\n\nThis firmware updater is for a \"" + name +
           "\".\n\nAre you sure you want to load the firmware for a " + name + "?\n";
}
std::string TooOld(const std::string& version, char revision)
{
    return "Your Readix version " + version + " with hardware revision '" + std::string(1, revision) +
           "' doesn't\nsupport bootstrapping digital sensors.\n\nPlease use a supported Readix (or NIMBO Comm Device)";
}
void Factory(app::UpdateOptions& o)
{
    o.factoryMode = true;
    o.overrideMode = true;
}

TEST_F(SensorUpdateDialogsTest, RefusalsAndQuestions)
{
    auto readix = [](std::string version, char revision) {
        return [=](Sensor::Options&, Comm::Options& c) {
            c = Readix(version, revision);
        };
    };
    auto version = [](int v) { return [=](Sensor::Options& s, Comm::Options&) { s.version = v; }; };
    auto type = [](std::string t) { return [=](Sensor::Options& s, Comm::Options&) { s.type = t; }; };
    auto wpt = [](app::UpdateOptions& o) { o.sensorType = 261; };
    const Case cases[] = {
        {"Readix 1.22", readix("1.22", 'B'), nullptr, {}, -120, {Dialog("Wrong Device Version", TooOld("1.22", 'B'))}, Ends::Untouched},
        {"Readix revision A", readix("1.23", 'A'), nullptr, {}, -120, {Dialog("Wrong Device Version", TooOld("1.23", 'A'))}, Ends::Untouched},
        {"Readix silent to the revision question", readix("1.50", '\0'), nullptr, {}, -120,
         {Dialog("Wrong Device Version", "Your Readix version 1.50 with hardware revision '' doesn't\nsupport bootstrapping "
                                         "digital sensors.\n\nPlease use a supported Readix (or NIMBO Comm Device)")},
         Ends::Untouched},
        {"Readix battery at 9", [](Sensor::Options&, Comm::Options& c) { c = Readix(); c.battery = 9; }, nullptr, {}, -130,
         {Dialog("Batteries Too Low", "The battery power in the Readix is too low!\n\nPlease replace the batteries before running this updater.")},
         Ends::Untouched},
        {"NIMBO comm device battery at 9", [](Sensor::Options&, Comm::Options& c) { c.battery = 9; }, nullptr, {}, -130,
         {Dialog("Batteries Too Low", "The battery power in the Readix is too low!\n\nPlease replace the batteries before running this updater.")},
         Ends::Untouched},
        {"no working loader", [](Sensor::Options& s, Comm::Options&) { s.hasLoader = false; }, nullptr, {}, -112,
         {Dialog("Firmware Loader Error", "This digital sensor does not have a working firmware loader..\n\nPlease contact Halvern for help.")},
         Ends::Untouched},
        {"corrupt new code", [](Sensor::Options& s, Comm::Options&) { s.codeCorrupt = true; }, nullptr, {}, -66,
         {Dialog("Firmware Error", "The new firmware for your " + kName + " is corrupt!\n\nPlease try again or contact Halvern.")},
         Ends::Updated},
        {"newer firmware, OK", version(430), nullptr, {Answer::Ok}, 1, {Question("Newer Firmware", kNewer)}, Ends::Updated},
        {"newer firmware, Cancel", version(430), nullptr, {Answer::Cancel}, -40, {Question("Newer Firmware", kNewer)}, Ends::Untouched},
        {"newer firmware asked in factory mode too", version(430), Factory, {Answer::Cancel}, -40,
         {Question("Newer Firmware", kNewer)}, Ends::Untouched},
        {"a WPT-8 fits the WPT family", type("l"), wpt, {}, 1, {}, Ends::Updated},
        // The sensor keeps its own type: a family resolves only against its members.
        {"a Q7E does not fit the WPT family, OK", type("z"), wpt, {Answer::Ok}, 1,
         {Question("Wrong Sensor Type", WrongType("Q7E Sensor", "WPT-4 or WPT-8")),
          Dialog("Settings Error", "The " + kCaption + " failed to set the sensor type for your WPT-4 or WPT-8.\n\n"
                                   "The sensor type will be auto-determined by the firmware.\n\n[Error -30]")},
         Ends::Updated},
        {"a Q7E does not fit the WPT family, Cancel", type("z"), wpt, {Answer::Cancel}, -40,
         {Question("Wrong Sensor Type", WrongType("Q7E Sensor", "WPT-4 or WPT-8"))}, Ends::Untouched},
        // Family 263 is the SDI-12 layer's, not one the update takes as a family.
        {"the HV family is no update family", type("p"), [](app::UpdateOptions& o) { o.sensorType = 263; }, {Answer::Cancel}, -40,
         {Question("Wrong Sensor Type", WrongType("HV-6 Sensor", "Unknown Sensor (type 263)"))}, Ends::Untouched},
        {"a failed save stops without override", [](Sensor::Options& s, Comm::Options&) { s.behaviour = Sensor::Behaviour::Silent; },
         nullptr, {}, -21,
         {Dialog("Settings Error", "This " + kCaption + " could not retrieve the settings from your " + kName +
                                       ".\nPlease try again or contact Halvern for help.")},
         Ends::Untouched},
        {"a failed save, Cancel", [](Sensor::Options& s, Comm::Options&) { s.behaviour = Sensor::Behaviour::Silent; },
         [](app::UpdateOptions& o) { o.overrideMode = true; }, {Answer::Cancel}, -40,
         {Question("Settings Retrieve Error", "The " + kCaption + " could not retrieve the settings from your " + kName +
                                                  ".\nThis can happen when an intrument is new or doesn't have a serial number set yet."
                                                  "\n\nClick OK to continue loading new firmware.\nClick CANCEL to try retrieving the settings again.")},
         Ends::Untouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sensor::Options sensorOptions = Mx7200();
        Comm::Options commOptions;
        if (c.setUp)
            c.setUp(sensorOptions, commOptions);
        Start(sensorOptions, commOptions);
        options = DefaultOptions();
        if (c.choose)
            c.choose(options);
        ui.answers.assign(c.answers.begin(), c.answers.end());

        EXPECT_EQ(run(), c.result);
        EXPECT_EQ(ui.boxes, c.boxes);
        EXPECT_FALSE(host.Attached());
        if (c.ends == Ends::Untouched) {
            EXPECT_EQ(sensor().lastLoader() == nullptr || sensor().lastLoader()->restarts() == 0, true);
            EXPECT_TRUE(sensor().lastLoader() == nullptr || sensor().lastLoader()->frames().empty());
        } else {
            EXPECT_TRUE(flashHoldsImage());
        }
    }
}

TEST_F(SensorUpdateDialogsTest, ConnectFailuresAndAnotherDeviceOnTheLine)
{
    // Nothing on the port.
    options.portName = "SIM9";
    options.portDisplay = "SIM9";
    EXPECT_EQ(run(), -20);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0], Dialog("Connection Error", "Comm Port \"SIM9\" isn't available.\nPlease choose a new Comm Port to use."));

    // An instrument is no comm device.
    StartDevice(std::make_unique<sim::InstrumentDevice>(sim::instruments::hy8lzr("2.13")));
    options = DefaultOptions();
    EXPECT_EQ(run(), -121);
    EXPECT_EQ(ui.boxes, (std::vector<Box>{Dialog(
                            "Wrong Device", "The " + kCaption + " expected to find a Readix (or NIMBO Comm Device);\n"
                                            "however, it found a Hygrel 8 LZR.\n\nThis updater can not work with a Hygrel 8 LZR.")}));
}

TEST_F(SensorUpdateDialogsTest, AnOverriddenFailedSaveNeverRestoresAnEarlierRunsFile)
{
    // A file another sensor's run left behind.
    const std::string path = driver.SettingsPath();
    std::ofstream(path, std::ios::binary) << "***** Auto-Generated Settings File -- DO NOT EDIT *****\r\n\r\n"
                                             "type=\"Digital Sensor\"\r\naddress=\"7\"\r\naddressInt=\"55\"\r\n"
                                             "calibration=\"9 9 9\"\r\nsn=\"OTHER1\"\r\n";
    Sensor::Options s = Mx7200();
    Start(s);
    // The identification fails, so the save does; the user goes on without saved settings.
    sensor().intercept = [](const std::string& body) -> std::optional<std::string> {
        return body == "I" ? std::optional<std::string>("") : std::nullopt;
    };
    options.overrideMode = true;
    ui.answers = {Answer::Ok, Answer::Ok};

    EXPECT_EQ(run(), 1);
    ASSERT_EQ(ui.boxes.size(), 3u);
    EXPECT_EQ(ui.boxes[0].title, "Settings Retrieve Error");
    EXPECT_EQ(ui.boxes[1], Question("Wrong Sensor Type", WrongType("Unknown Sensor (type 0)", kName)));  // the save learnt no type
    EXPECT_EQ(ui.boxes[2], Dialog("Settings Error", "The " + kCaption + " failed to restore the calibration and address\n"
                                                     "for your " + kName + ".\n\nPlease calibrate this sensor and check the address."
                                                     "\n\n[Error -102]"));
    EXPECT_TRUE(flashHoldsImage());
    EXPECT_EQ(sensor().options().address, '0');  // as the new code came up: not the other sensor's '7'
    EXPECT_EQ(sensor().options().serialNumber, "");
    EXPECT_EQ(sensor().options().x4, "");
    // The earlier file is kept aside, not lost.
    const QStringList kept = QDir(QString::fromStdString(dir.root())).entryList({"*.kept-*"});
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(kept[0].startsWith("MX-7200 Sensor Suite.settings.kept-"));
}

}  // namespace
}  // namespace vexa::test
