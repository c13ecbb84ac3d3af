#pragma once
// The sensor variant's choice of sensor type: the items of its menu (shown with "-factory"), the
// code each chooses and the version-finder path it sets, and the codes without an item of their
// own that map to one. The build's own type, 93, maps to none.

#include <array>
#include <cstdint>
#include <string_view>

namespace vexa::app {

struct SensorTypeItem {
    std::string_view component;  // the menu item's name
    std::string_view caption;    // as shown ("&&" shows as one "&")
    int code;
    std::string_view versionFinderPath;
    bool shownInFactoryMode;
};

// component  caption  code  version-finder path  shown
inline constexpr std::array<SensorTypeItem, 14> kSensorTypeItems{{
    {"Q7E1", "Q7E", 122, "/versionfinder/Q7E-Firmware.txt", true},
    {"Q7M1", "Q7M", 120, "/versionfinder/Q7M-Firmware.txt", true},
    {"HX31", "HX3", 119, "/versionfinder/HX3-Firmware.txt", true},
    {"RZ51", "RZ5", 118, "/versionfinder/RZ5-Firmware.txt", true},
    {"WPT41", "WPT-4 && WPT-8", 261, "/versionfinder/WPT4-Firmware.txt", true},
    {"DL9DG1", "DL9DG", 117, "/versionfinder/DL9DG-Firmware.txt", true},
    {"LVC1", "LVC Family", 262, "/versionfinder/LVC-Firmware.txt", true},
    {"EQ51", "EQ-5", 113, "/versionfinder/EQ5-Firmware.txt", true},
    {"EQ5F1", "EQ-5F", 109, "/versionfinder/EQ5-Firmware.txt", true},
    {"HV61", "HV-6", 112, "/versionfinder/HV6-Firmware.txt", true},
    {"HV71", "HV-7", 102, "/versionfinder/HV7-Firmware.txt", false},
    {"SPX1", "SPX Family", 260, "/versionfinder/SPX-Firmware.txt", true},
    {"WS91", "WS-9", 95, "/versionfinder/WS9-Firmware.txt", false},
    {"RG81", "RG-8", 94, "/versionfinder/RG8-Firmware.txt", true},
}};

// The command without an item (component "NBQM1") chooses this code.
inline constexpr int kNbqmSensorType = 125;

// The item a code maps to (its own, or the family item of 108/121 and 101/105/106/116); nullptr
// when it maps to none.
constexpr const SensorTypeItem* SensorTypeItemFor(int code)
{
    switch (code) {
    case 108:
    case 121:
        code = 261;
        break;
    case 101:
    case 105:
    case 106:
    case 116:
        code = 262;
        break;
    default:
        break;
    }
    for (const SensorTypeItem& item : kSensorTypeItems)
        if (item.code == code)
            return &item;
    return nullptr;
}

}  // namespace vexa::app
