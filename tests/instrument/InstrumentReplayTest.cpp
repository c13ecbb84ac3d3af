// The instrument fuzz targets' entry points on fixed nasty inputs and on their seeds, so every
// build runs the settings-file and answer readers on them (under the sanitizers in that build).

#include "InstrumentFuzz.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <string>
#include <vector>

namespace {

// The first byte passed to the fuzz entry carries the type code and the rest is the settings-file
// text.
void ReplayFile(uint8_t code, const std::string& text)
{
    const std::string bytes = std::string(1, static_cast<char>(code)) + text;
    vexa::fuzz::ReadOneSettingsFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The first byte is the pick and the rest is the instrument's answer.
void ReplayAnswer(uint8_t pick, const std::string& answer)
{
    const std::string bytes = std::string(1, static_cast<char>(pick)) + answer;
    vexa::fuzz::AnswerOneInstrument(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Each regular file in the folder is fed whole as one input. An empty or missing folder fails the
// test instead of passing with no input. An unreadable file ends this helper through ASSERT_TRUE,
// so later files in that folder are skipped.
void ReplaySeeds(const char* folder, void (*entry)(const uint8_t*, std::size_t))
{
    const QDir seeds(folder);
    const QStringList files = seeds.entryList(QDir::Files);
    EXPECT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        QFile f(seeds.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        SCOPED_TRACE(name.toStdString());
        const QByteArray bytes = f.readAll();
        entry(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size()));
    }
}

TEST(InstrumentReplay, NastySettingsFiles)
{
    const std::string huge(300, 'Z');
    // These inputs cover 300-byte and longer values, numbers that overflow 32 and 64 bits, broken
    // escapes, embedded carriage returns and newlines, repeated keys, and text with no line ends.
    const std::vector<std::string> files = {
        "",
        "type=\"HY8LZR\"",
        "type=\"HY8LZR\"\r\nsn=\"" + huge + "\"\r\nconfig=\"" + huge + "\"\r\ncal01=\"" + huge + "\"\r\n",
        "type=\"HY8LZR\"\r\nsaved=\"FFFFFFFF\"\r\ntau=\"99999999999999999999\"\r\nlang=\"-2147483649\"\r\n",
        "type=\"HY8LZR\"\r\nsaved=\"zz\"\r\nuser00=\"\\x00abc\"\r\neqn00=\"\\\"\r\nsn=\"\\x0\"",
        "type=\"HY8LZR\"\r\nsn=\"a\\rset -sn X\"\r\nconfig=\"1\\n2\"\r\n",
        "type=\"RD\"\r\nsaved=\"FFFFFFFF\"\r\ncal00=\"a\"\r\ncal01=\"b\"\r\ncal02=\"\"\r\ncal03=\"d\"\r\n",
        "type=\"SVX\"\r\nfvals=\"\"\r\nuvals=\"u\"\r\ncalprefs=\"c\"\r\nuser00=\"QUJDRA==\"\r\n",
        "type=\"Zr30\"\r\nports=\"1 2 3 4 999\"\r\ndepth=\"-1 2 3 4 5\"\r\nlat=\"nan\"\r\nlon=\"1e999\"\r\nADC15 slopes=\"255 1 1 1 1\"\r\n",
        "type=\"Zr3b\"\r\nPort number=\"1\" value=\"300\"\r\nPort number=\"5\" value=\"7\"\r\n",
        "type=\"Tarnbox\"\r\nrsch=\"5\"\r\nrsch=\"6\"\r\n",
        "type=\"Digital Sensor\"\r\naddressInt=\"-1\"\r\ncalibration=\"" + std::string(2000, 'c') + "\"\r\nsensorType=\"999\"\r\n",
        std::string("type=\"HY8\"\r\n\0\0\0sn=\"\0\"\r\n", 22),
        "\r\r\r\n\n\n\"\"\"===\\\\\\",
        "type=\"HY8LZR\"\r\n" + std::string(5000, '\n') + "sn=\"late\"",
    };
    // Every file is read as every type code from 0 to 25, including types the file does not name.
    // Nothing is compared: each call only has to return without crashing or tripping a sanitizer.
    for (uint8_t code = 0; code < 26; ++code) {
        for (const std::string& f : files) {
            SCOPED_TRACE(::testing::Message() << int{code} << ": " << f.substr(0, 40));
            ReplayFile(code, f);
        }
    }
}

TEST(InstrumentReplay, NastyAnswers)
{
    // The answers include empty input, bare prompts, a 3000-byte line, overflowing and minimum
    // integers, high bytes and tabs.
    const std::vector<std::string> answers = {
        "",
        ">",
        "\r>",
        "\r\r>",
        "\r\n>",
        "\r" + std::string(3000, 'A') + "\r>",
        "\r99999999999999999999\r>",
        "\r-2147483648\r>",
        "\rOK\r>",
        "\rError\r>",
        "\rCode Good!Code Corrupt!\r>",
        "\r\xFF\xFE\x80\x01\r>",
        "\r\t\t\t\t\t\r>",
        "\r====\r>",
        "\rQQ==\r>",
        "\r100\r>",
    };
    for (uint8_t pick = 0; pick < 12; ++pick) {
        for (const std::string& a : answers) {
            SCOPED_TRACE(::testing::Message() << int{pick} << ": " << a.substr(0, 40));
            ReplayAnswer(pick, a);
        }
    }
}

TEST(InstrumentReplay, Seeds)
{
    // Both folders come from build definitions, and the seeds go through the same entry points as
    // the fuzzers.
    ReplaySeeds(VEXA_INSTRUMENT_FILE_SEEDS, vexa::fuzz::ReadOneSettingsFile);
    ReplaySeeds(VEXA_INSTRUMENT_ANSWER_SEEDS, vexa::fuzz::AnswerOneInstrument);
}

}  // namespace
