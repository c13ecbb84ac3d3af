// Build-time tool: converts a product's TI-Text firmware file into its carried image record
// (generated C++ source), with the same converter the updater uses for files the user loads.
//
// Usage: embed_image INPUT.txt OUTPUT.cpp SYMBOL IDENTITY TYPE LENGTH SUM
// SYMBOL names the record (kCarriedImage), TYPE is the device-type row the image is for; the
// version is read from the identity ("HY8LZR 2.14" is 214).
// Fails (exit 1, no output written) when the file is not valid TI-Text, or when its compact text
// does not have the expected length and character-code sum: those are the build's facts, which
// the upload's progress steps rely on.

#include "loader/TIText.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

int Fail(const std::string& message)
{
    std::fprintf(stderr, "embed_image: %s\n", message.c_str());
    return 1;
}

std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// The digits after the identity's blank: "HY8LZR 2.14" is 214; 0 when it tells none.
int VersionOf(const std::string& identity)
{
    const std::size_t blank = identity.find(' ');
    int version = 0;
    if (blank == std::string::npos)
        return 0;
    for (std::size_t i = blank + 1; i < identity.size() && version < 100000; ++i)
        if (identity[i] >= '0' && identity[i] <= '9')
            version = version * 10 + (identity[i] - '0');
    return version;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 8)
        return Fail("usage: embed_image INPUT.txt OUTPUT.cpp SYMBOL IDENTITY TYPE LENGTH SUM");
    const std::string input = argv[1];
    const std::string output = argv[2];
    const std::string symbol = argv[3];
    const std::string identity = argv[4];
    const int type = std::atoi(argv[5]);
    const long long expectedLength = std::atoll(argv[6]);
    const long long expectedSum = std::atoll(argv[7]);
    if (identity.empty() || identity.size() > 64)
        return Fail("the identity must have 1 to 64 characters");
    if (symbol.empty() || type < 1 || type > 255)
        return Fail("a symbol and a device type 1..255 are needed");

    std::ifstream in(input, std::ios::binary);
    if (!in)
        return Fail("cannot read " + input);
    std::ostringstream file;
    file << in.rdbuf();

    vexa::TITextImage image;
    vexa::TITextError error;
    if (vexa::ConvertTIText(file.str(), image, &error) != 1)
        return Fail(input + ": not a valid TI-Text file: line " + std::to_string(error.line) + ": " + error.what);
    const long long length = static_cast<long long>(image.text.size());
    const long long sum = vexa::CompactTextSum(image.text);
    if (length != expectedLength || sum != expectedSum)
        return Fail(input + ": compact text of " + std::to_string(length) + " characters with sum " +
                    std::to_string(sum) + ", the build expects " + std::to_string(expectedLength) + " and " +
                    std::to_string(expectedSum));

    std::ostringstream src;
    src << "// Generated at build time by embed_image from the build's firmware file: do not edit.\n"
        << "#include \"loader/CarriedImage.h\"\n\nnamespace vexa {\n\nnamespace {\n\nconst char kText[] =\n";
    constexpr std::size_t kLine = 96;
    for (std::size_t i = 0; i < image.text.size(); i += kLine)
        src << "    \"" << image.text.substr(i, kLine) << "\"\n";
    src << "    ;\n\n}  // namespace\n\nconst CarriedImage " << symbol << " = {\n    " << Quoted(identity) << ",\n    {{";
    for (std::size_t i = 0; i < image.vectors.size(); ++i) {
        char word[16];
        std::snprintf(word, sizeof word, "%s0x%04X", i == 0 ? "" : ", ", static_cast<unsigned>(image.vectors[i]));
        src << word;
    }
    src << "}},\n    kText,\n    " << length << "u,\n    " << sum << ",\n    " << type << ",\n    " << VersionOf(identity)
        << ",\n};\n\n}  // namespace vexa\n";

    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out << src.str();
    out.close();
    if (!out) {
        std::remove(output.c_str());
        return Fail("cannot write " + output);
    }
    return 0;
}
