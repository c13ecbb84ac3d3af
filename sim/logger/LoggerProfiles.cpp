/*
 * Settings tables for the simulated loggers. currentSettings is the common table for current
 * firmware; each profile copies it under its own name and model, then adds, removes or shortens
 * keys. oldZr3 builds a small table of its own for first-generation firmware.
 */
#include "sim/logger/LoggerProfiles.h"

namespace vexa::sim::loggers {

std::map<std::string, std::string> currentSettings(const std::string& name)
{
    // Profiles built on this table share "-sn". Here "-adc30" and "-adc15" hold eleven numbers
    // each, which qt7 and wlx9 cut to three.
    return {
        {"-i", name},
        {"-sn", "SN40117"},
        {"-w", "60"},
        {"-padc", "50"},
        {"-ports", "1 2 0 4 0"},
        {"-trait", "254"},  // inverted: a radio fitted
        {"-r", "2"},
        {"-rch", "3"},
        {"-rsch", "1A2B"},
        {"-rver", "10A7"},
        {"-devid", "DEV00017"},
        {"-report", "1"},
        {"-depth", "10 20 30 40 50"},
        {"-site", "North Pond"},
        {"-tz", "-20"},
        {"-lat", "+47.12345"},
        {"-long", "-122.54321"},
        {"-data", "7"},
        {"-build", "B2026.03.01"},
        {"-adc30", "100 101 102 103 104 105 106 107 108 109 21"},
        {"-adc15", "90 91 92 93 94 95 96 97 98 99 177"},
        {"-t", "2026-3-5 9:07:03"},
        {"-d", "2026-3-5"},
        {"-sec", "825584823"},
    };
}

LoggerDevice::Options zr30(const std::string& version)
{
    LoggerDevice::Options o;
    o.model = "ZR30";
    o.version = version;
    // Adds the connection keys that only this profile answers.
    o.settings = currentSettings("ZR30A");
    o.settings["-trait"] = "246";  // inverted: radio and cellular modem
    o.settings["-apn"] = "field.example";
    o.settings["-user"] = "logger";
    o.settings["-passwd"] = "s3cret";
    o.settings["-authkey"] = "00112233445566778899AABBCCDDEEFF";
    o.settings["-host"] = "data.example.net";
    o.settings["-ipport"] = "5123";
    return o;
}

LoggerDevice::Options qt7()
{
    LoggerDevice::Options o;
    o.model = "QT7";
    o.version = "1.30";
    o.settings = currentSettings("QT7B");
    // Without "-r", this logger answers "get -r" with Unsupported.
    o.settings.erase("-r");  // a qT7 has one radio mode and no command for it
    o.settings["-adc30"] = "100 101 201";  // one factor pair and its check value
    o.settings["-adc15"] = "90 91 181";
    return o;
}

LoggerDevice::Options wlx9()
{
    LoggerDevice::Options o;
    o.model = "WLX";
    o.version = "3.02";
    o.settings = currentSettings("WLX9C");
    o.settings["-adc30"] = "100 101 201";
    o.settings["-adc15"] = "90 91 181";
    return o;
}

LoggerDevice::Options zr3b()
{
    LoggerDevice::Options o;
    o.model = "ZR3B";
    // The base table is left unchanged apart from the name, model and version.
    o.version = "2.04";
    o.settings = currentSettings("ZR3BD");
    return o;
}

LoggerDevice::Options tarnbox()
{
    LoggerDevice::Options o;
    o.model = "TB";
    o.version = "1.09";
    o.settings = currentSettings("TARN1");
    // Removing "-trait" makes "get -trait" Unsupported for this model.
    o.settings.erase("-trait");
    return o;
}

LoggerDevice::Options oldZr3()
{
    LoggerDevice::Options o;
    o.model = "ZR3";
    o.version = "1.45";
    // With newFirmware false, "get -ver" is answered ERROR, and "show" lists the ID, version,
    // radio, wake and this reset count.
    o.newFirmware = false;
    o.resets = 3;
    o.settings = {{"-i", "OLDZR3"}, {"-w", "900"}, {"-r", "1"}, {"-sn", "SN00042"}, {"-padc", "60"},
                  {"-ports", "1 1 0 0 0"}, {"-t", "2026-3-5 9:07:03"}, {"-d", "2026-3-5"}};
    return o;
}

}  // namespace vexa::sim::loggers
