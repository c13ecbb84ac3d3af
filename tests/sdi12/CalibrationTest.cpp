// Calibration: what each type group reads and keeps, the old X4 form, and writing it back.

#include "SdiFixture.h"
#include "sim/sdi12/SensorProfiles.h"

#include <algorithm>

using vexa::test::SdiFixture;

namespace {

using Options = vexa::sim::sdi12::Sdi12Sensor::Options;
using vexa::sim::sdi12::sensorOf;

// Xa strings the host may put in, depending on type and version. kOwnXa differs from all three, so
// a kept Xa can be told apart from a default.
constexpr const char* kOldDefault = "1 1.44832 1.91683 2.35961 2.991";
constexpr const char* kFirstNewDefault = "1 1.39619 2.03054 2.54573 2.9907";
constexpr const char* kSecondNewDefault = "1 1.4724 2.03944 2.5652 2.9907";
constexpr const char* kOwnXa = "1 1.41002 2.02007 2.55310 2.9911";

// Fixture for reading and writing calibration on a simulated SDI-12 sensor.
class CalibrationTest : public SdiFixture {
protected:
    // A sensor of `type` at `version` with this X4 and Xa, its type and version already known.
    void StartSensor(char type, int version, const std::string& x4, const std::string& xa = "")
    {
        // x4 and xa are what the simulated sensor will answer to its X4 and Xa queries.
        Options o = sensorOf(std::string(1, type), "Q7E   ", version);
        o.x4 = x4;
        o.xa = xa;
        Start(o);
        // Because the host already knows the type and version, the calibration read sends only
        // "?!" before its queries, as the command lists below expect.
        sdi.SetSensorType(static_cast<uint8_t>(type), false);
        sdi.SetSensorVersion(version);
    }
};

TEST_F(CalibrationTest, ReadsByTypeGroup)
{
    struct Case {
        const char* name;
        char type;
        int version;
        std::string x4, xa;  // as the sensor holds them
        std::map<std::string, std::vector<std::string>> script;
        int result;
        std::string calX4, calXa;
        std::vector<std::string> commands;
    };
    const std::vector<std::string> x4Only = {"?!", "?X4!"};
    const std::vector<std::string> x4Xa = {"?!", "?X4!", "?Xa!"};
    // "?Xa!" never answered: five attempts, each followed by the recovery's "?!".
    const std::vector<std::string> xaUnanswered = {"?!",  "?X4!", "?Xa!", "?!", "?Xa!", "?!", "?Xa!",
                                                   "?!",  "?Xa!", "?!",   "?Xa!", "?!"};
    // Only whole "-1" words become "+0": in "2.5e-1 -1.5 -10 -1" just the last one changes, and in
    // the reply "0-1 7 -1" the leading 0 is the sensor address. The Xa default depends on type and
    // version. For x, 3.55 gets the old one, 3.80 and 3.99 get the first newer one, and 4.20 gets
    // none. For w the change comes at 3.53, and 4.02 gets none. A reply without its CR LF, or one
    // longer than a reply can be, ends with -30.
    const Case cases[] = {
        {"RG-8 has no calibration", '^', 212, "1 2", "", {}, 0, "", "", {}},
        {"no group: X4 as read", '_', 300, "-1 -1 5 -1", "", {}, 1, "-1 -1 5 -1", "", x4Only},
        {"X4 sign fix", 'z', 420, "-1 -1 5 -1", kOwnXa, {}, 1, "+0 +0 5 +0", kOwnXa, x4Xa},
        {"X4 sign fix leaves numbers alone", 'k', 420, "2.5e-1 -1.5 -10 -1", "", {}, 1, "2.5e-1 -1.5 -10 +0", "",
         x4Xa},
        {"sign fix right after the address", 'x', 420, "", "", {{"X4", {"0-1 7 -1\r\n"}}}, 1, "+0 7 +0", "", x4Xa},
        {"z 3.55 without Xa gets the old default", 'z', 355, "1", "", {}, 1, "1", kOldDefault, x4Xa},
        {"x 3.55 without Xa gets the old default", 'x', 355, "1", "", {}, 1, "1", kOldDefault, x4Xa},
        {"x 3.80 without Xa gets the newer default", 'x', 380, "1", "", {}, 1, "1", kFirstNewDefault, x4Xa},
        {"x 3.80 with the old default gets the newer", 'x', 380, "1", kOldDefault, {}, 1, "1", kFirstNewDefault,
         x4Xa},
        {"x 3.80 keeps its own Xa", 'x', 380, "1", kOwnXa, {}, 1, "1", kOwnXa, x4Xa},
        {"x 3.99 without Xa gets the newer default", 'x', 399, "1", "", {}, 1, "1", kFirstNewDefault, x4Xa},
        {"x 4.20 without Xa stays empty", 'x', 420, "1", "", {}, 1, "1", "", x4Xa},
        {"x 4.20 keeps the old default", 'x', 420, "1", kOldDefault, {}, 1, "1", kOldDefault, x4Xa},
        {"w 3.52 gets the old default", 'w', 352, "1", "", {}, 1, "1", kOldDefault, x4Xa},
        {"w 3.53 gets its newer default", 'w', 353, "1", "", {}, 1, "1", kSecondNewDefault, x4Xa},
        {"w 4.01 with the old default gets the newer", 'w', 401, "1", kOldDefault, {}, 1, "1", kSecondNewDefault,
         x4Xa},
        {"w 4.02 without Xa stays empty", 'w', 402, "1", "", {}, 1, "1", "", x4Xa},
        {"c reads Xa, no sign fix", 'c', 300, "-1 2", kOwnXa, {}, 1, "-1 2", kOwnXa, x4Xa},
        {"l reads Xa", 'l', 362, "3 4", kOwnXa, {}, 1, "3 4", kOwnXa, x4Xa},
        {"y reads Xa", 'y', 362, "3 4", kOwnXa, {}, 1, "3 4", kOwnXa, x4Xa},
        {"y: a failed Xa read is the result", 'y', 362, "3 4", "", {{"Xa", Times("", 5)}}, -22, "3 4", "",
         xaUnanswered},
        {"y: an Xa cut short is refused", 'y', 362, "3 4", "", {{"Xa", {"0 1 1.4"}}}, -30, "3 4", "", x4Xa},
        {"z 3.80: a failed Xa read gets the default", 'z', 380, "1", "", {{"Xa", Times("", 5)}}, 1, "1",
         kFirstNewDefault, xaUnanswered},
        {"X4 cut short is refused", 'z', 380, "", "", {{"X4", {"0 1 2 3"}}}, -30, "", "", x4Only},
        {"X4 longer than a reply is refused", 'z', 420, "", "", {{"X4", {"0 " + std::string(600, '1') + "\r\n"}}},
         -30, "", "", x4Only},
        // The first "?!" and its recovery's "?!" go unanswered; the second attention query is answered.
        {"attention sequence asks again after a failed query", '_', 300, "5", "", {{"", {"", ""}}}, 1, "5", "",
         {"?!", "?!", "?!", "?X4!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartSensor(c.type, c.version, c.x4, c.xa);
        ScriptReplies(c.script);
        // 1 means read, 0 that the type has no calibration, and a negative value a failure.
        EXPECT_EQ(sdi.SDIGetSensorCalibration(), c.result);
        EXPECT_EQ(sdi.CalX4(), c.calX4);
        EXPECT_EQ(sdi.CalXa(), c.calXa);
        EXPECT_EQ(Commands(), c.commands);
        // Cleared so the next case starts without this case's values.
        sdi.SetCalX4("");
        sdi.SetCalXa("");
    }
    // The log covers every case, so these lines are checked once at the end.
    EXPECT_TRUE(logged("SDIGetSensorCalibration updated X4 to remove '-1'"));
    EXPECT_TRUE(logged("SDIGetSensorCalibration set calibration Xa \"1 1.44832 1.91683 2.35961 2.991\""));
    EXPECT_TRUE(logged("SDIGetSensorCalibration found calibration Xa \"1 1.41002 2.02007 2.55310 2.9911\""));
    EXPECT_TRUE(logged("SDIGetSensorCalibration recieved error -22 looking for Xa"));
    EXPECT_TRUE(logged("SDIGetSensorCalibration no calibration for version RG-8"));
}

TEST_F(CalibrationTest, XgIsKeptOnlyWhenReadWithoutError)
{
    struct Case {
        const char* name;
        std::map<std::string, std::vector<std::string>> script;
        bool hasXg;
        std::string calXg;
    };
    const Case cases[] = {
        {"read", {}, true, "4 0.25 0.5"},
        {"ERROR", {{"Xg", {"0ERROR\r\n"}}}, false, ""},
        {"cut short", {{"Xg", {"0 4 0.2"}}}, false, ""},
        {"silent", {{"Xg", Times("", 5)}}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Options o = sensorOf("]", "MX7200", 410);
        o.x4 = "0.998 1.002";
        o.xg = "4 0.25 0.5";
        Start(o);
        sdi.SetSensorType(']', false);
        // A stale Xg marked present shows that a failed read drops it rather than keeping the old
        // value.
        sdi.SetCalXg("stale", true);
        ScriptReplies(c.script);
        // The X4 read succeeds whatever happens to Xg.
        EXPECT_EQ(sdi.SDIGetSensorCalibration(), 1);
        EXPECT_EQ(sdi.CalX4(), "0.998 1.002");
        EXPECT_EQ(sdi.HasXg(), c.hasXg);
        if (c.hasXg) {
            EXPECT_EQ(sdi.CalXg(), c.calXg);
        }
    }
    EXPECT_TRUE(logged("SDIGetSensorCalibration recieved \"ERROR\" response looking for Xg"));
}

TEST_F(CalibrationTest, OldX4FormConversion)
{
    struct Case {
        const char* name;
        int version;
        std::string x4;
        int result;
        std::string after;
    };
    const Case cases[] = {
        {"nine numbers", 330, "2.5 100.0 900.0 0 12.0 14.0 0 0 7.5", 1,
         "2.500 -1.250000e+02 1.250000e+00 0.000000e+00 13.0 7.5"},
        {"signs and other white space", 339, "+1 -20\t60 0 -1.5 2.5 0 0 -3", 1,
         "1.000 2.500000e+02 1.250000e+01 0.000000e+00 0.5 -3.0"},
        {"version 340 is the current form", 340, "2.5 100.0 900.0 0 12.0 14.0 0 0 7.5", 0,
         "2.5 100.0 900.0 0 12.0 14.0 0 0 7.5"},
        // Zeros in place of these would erase the sensor's calibration on the restore.
        {"eight numbers", 330, "2.5 100.0 900.0 0 12.0 14.0 0 0", -30, "2.5 100.0 900.0 0 12.0 14.0 0 0"},
        {"a word among them", 330, "2.5 100.0 x 0 12.0 14.0 0 0 7.5", -30, "2.5 100.0 x 0 12.0 14.0 0 0 7.5"},
        {"no span between the points", 330, "2.5 100 100 0 12 14 0 0 7.5", -30, "2.5 100 100 0 12 14 0 0 7.5"},
        {"not a number", 330, "nan 1 2 3 4 5 6 7 8", -30, "nan 1 2 3 4 5 6 7 8"},
        {"empty", 330, "", -30, ""},
    };
    // One sensor serves every case, since the conversion works only on the host's stored X4 and
    // version.
    Start(sensorOf("u", "DL9   ", 330));
    // Below version 340, nine numbers become six. In both converting cases the fifth output is the
    // mean of the fifth and sixth inputs, so 12.0 and 14.0 give 13.0. A refusal returns -30 and
    // leaves X4 as it was.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sdi.SetSensorVersion(c.version);
        sdi.SetCalX4(c.x4);
        EXPECT_EQ(sdi.SDIConvertCalibration(), c.result);
        EXPECT_EQ(sdi.CalX4(), c.after);
    }
    // The conversion sent nothing to the sensor.
    EXPECT_TRUE(link->writes().empty());
}

TEST_F(CalibrationTest, WriteWithConfirmation)
{
    struct Case {
        const char* name;
        std::vector<std::string> replies;  // to "?X5...!", in turn; "" is silence
        int result;
        int sends;
        const char* log;
    };
    // There are up to five sends, and "0OK" confirms and stops them. Any "ERROR" among the tries
    // makes the result -34, even if later replies are only unconfirmed, while five unconfirmed
    // replies give -22. In the last case the fifth exchange goes silent and repeats its send five
    // times, so there are 4 + 5 = 9 sends.
    const Case cases[] = {
        {"OK", {"0OK\r\n"}, 1, 1, "SDISetSensorCalibration successfully set sensor X5 calibration to \"1 2 3\""},
        {"ERROR, then OK", {"0ERROR\r\n", "0OK\r\n"}, 1, 2, nullptr},
        {"ERROR every time", Times("0ERROR\r\n", 5), -34, 5, "SDISetSensorCalibration did not set sensor calibration"},
        {"never confirmed", Times("0\r\n", 5), -22, 5, nullptr},
        {"ERROR, then unconfirmed", {"0ERROR\r\n", "0\r\n", "0\r\n", "0\r\n", "0\r\n"}, -34, 5, nullptr},
        // The fifth write's exchange makes its own five attempts before it gives up.
        {"the last exchange failed", {"0\r\n", "0\r\n", "0\r\n", "0\r\n", "", "", "", "", ""}, -22, 9,
         "SDISetSensorCalibration recieved error -22 for X5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartSensor('_', 300, "");
        ScriptReplies({{"X5", c.replies}});
        EXPECT_EQ(sdi.SDISetSensorCalibration("1 2 3"), c.result);
        // Counts only the exact X5 command, so other traffic does not change the number of sends.
        EXPECT_EQ(std::count(device->sensor().commands().begin(), device->sensor().commands().end(), "?X51 2 3!"),
                  c.sends);
        if (c.log != nullptr) {
            EXPECT_TRUE(logged(c.log));
        }
    }
}

TEST_F(CalibrationTest, WriteStepsByType)
{
    struct Case {
        const char* name;
        char type;
        std::map<std::string, std::vector<std::string>> script;
        int result;
        std::vector<std::string> commands;
    };
    // Type z also writes Xa as Xb, type ] writes Xg, and type l writes X5 alone. A failed X5 does
    // not stop the Xb write, and a failure in either step becomes the result.
    const Case cases[] = {
        {"X5 and Xb", 'z', {}, 1, {"?X5X4CAL!", "?XbXACAL!"}},
        {"l writes no Xb", 'l', {}, 1, {"?X5X4CAL!"}},
        {"X5 and Xg", ']', {}, 1, {"?X5X4CAL!", "?XgXGCAL!"}},
        {"X5 refused, Xb confirmed", 'z', {{"X5", Times("0ERROR\r\n", 5)}}, -34,
         {"?X5X4CAL!", "?X5X4CAL!", "?X5X4CAL!", "?X5X4CAL!", "?X5X4CAL!", "?XbXACAL!"}},
        // A confirmed X5 must not hide an Xb that never was.
        {"X5 confirmed, Xb never", 'z', {{"Xb", Times("0\r\n", 5)}}, -22,
         {"?X5X4CAL!", "?XbXACAL!", "?XbXACAL!", "?XbXACAL!", "?XbXACAL!", "?XbXACAL!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartSensor(c.type, 420, "");
        // With nullptr the host writes its stored values, and these markers show which value went
        // into which command.
        sdi.SetCalX4("X4CAL");
        sdi.SetCalXa("XACAL");
        sdi.SetCalXg("XGCAL", true);
        ScriptReplies(c.script);
        EXPECT_EQ(sdi.SDISetSensorCalibration(nullptr), c.result);
        EXPECT_EQ(Commands(), c.commands);
    }
}

TEST_F(CalibrationTest, NothingToWrite)
{
    StartSensor('z', 420, "");
    sdi.SetCalX4("");
    // With X4 empty and no string given, nothing is sent and the result is 0.
    EXPECT_EQ(sdi.SDISetSensorCalibration(nullptr), 0);
    EXPECT_TRUE(logged("SDISetSensorCalibration doesn't have a valid X5 calibration string"));
    // An empty Xa is not written: "?Xb!" would clear the sensor's own.
    EXPECT_EQ(sdi.SDISetSensorCalibration("5 6"), 1);
    EXPECT_EQ(Commands(), std::vector<std::string>{"?X55 6!"});
    // A calibration longer than the field never came from a sensor.
    EXPECT_EQ(sdi.SDISetSensorCalibration(std::string(513, '1').c_str()), -11);

    sdi.SetSensorType('^', false);
    // Type ^ skips the write with 0 and sends nothing.
    EXPECT_EQ(sdi.SDISetSensorCalibration("5 6"), 0);
    EXPECT_EQ(Commands(), std::vector<std::string>{"?X55 6!"});
    EXPECT_TRUE(logged("SDISetSensorCalibration skipped RG-8"));
}

}  // namespace
