// The device-answer fuzz target's entry point on fixed nasty answers and on its seeds, so every
// build runs the parsing paths on them (under the sanitizers in the sanitizer build).

#include "DeviceAnswerFuzz.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <string>
#include <vector>

namespace {

void Replay(const std::string& bytes)
{
    vexa::fuzz::AnswerOneDevice(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(DeviceAnswerReplay, NastyAnswers)
{
    // A 5000-character run of one letter, wrapped in carriage returns and a prompt below, gives an
    // answer far longer than any of the other cases.
    const std::string huge(5000, 'A');
    const std::vector<std::string> answers = {
        "",
        ">",
        "\r\r>",
        "\r>",
        "\r",
        "$",
        "+",
        "+++",
        std::string("\0\0\0>", 4),
        "\r" + huge + "\r>",
        "\r" + std::string(3000, '\r') + ">",
        "\r99999999999999999999 -99999999999999999999\r>",
        "\r-2147483648 2147483647 4294967295 4294967296 1e308\r>",
        "\rnan inf -inf 1e999\r>",
        "\rZR30 99999.99\r>",
        "\rZR30 -1.23\r>",
        "\rZR30 0.0et -i\r\x80\x12\r",  // version 0.00 is a version
        "\rID:",
        "\rID: \rVersion:",
        "\rVersion: 1.\rRadio:\rWake:\rResets:",
        "Date\\Time:",
        "Date\\Time: 2026-2-29 24:60:60\r>",
        "\r\xFF\xFE\x80\x7F\x01\r>",
        "\r0000\r>",
        "\rNo Radio\r>",
        "\rFFFFFFFFF\r>",
        "\rOK\r\rOK\r>",
        "\r? ERROR Unsupported\r>",
        "\r1 2 3 4 5 6 7 8 9 10 11 12 13\r>",
        "\r255 255 255 255 255 255 255 255 255 255 255\r>",
    };
    // Every answer is replayed four times, once behind each leading byte 0 to 3, so each of those
    // first-byte values meets every nasty answer; what that byte selects is up to AnswerOneDevice.
    for (char identity = 0; identity < 4; ++identity) {
        for (const std::string& a : answers) {
            // Only the first 40 characters go into the trace, so the 5000-byte answer does not
            // flood a failure message.
            SCOPED_TRACE(::testing::Message() << int{identity} << ": " << a.substr(0, 40));
            Replay(std::string(1, identity) + a);
        }
    }
}

TEST(DeviceAnswerReplay, Seeds)
{
    const QDir seeds(VEXA_DEVICE_SEEDS);
    const QStringList files = seeds.entryList(QDir::Files);
    // An empty seed directory fails the test without stopping it; the loop then simply runs over
    // nothing.
    EXPECT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        QFile f(seeds.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        SCOPED_TRACE(name.toStdString());
        // readAll keeps zero bytes inside a seed, and the std::string carries them by its size
        // into Replay.
        Replay(f.readAll().toStdString());
    }
}

}  // namespace
