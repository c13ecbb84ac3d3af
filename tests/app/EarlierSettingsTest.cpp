// Settings files of earlier runs kept aside before a save: the newest few stay, another device's
// are left alone.

#include "app/core/EarlierSettings.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QStringList>

#include <fstream>

namespace {

using vexa::app::KeepEarlierSettings;
using vexa::app::KeepMode;

// Seven earlier copies plus the new one make eight, so the three oldest must go.
TEST(EarlierSettingsTest, KeepsTheNewestFiveCopiesOfThisDevicesFileOnly)
{
    vexa::test::TempDir dir;
    const std::string path = dir.path("Hygrel 8 LZR.settings.txt");
    std::ofstream(path) << "settings of an earlier run\n";
    for (int i = 1; i <= 7; ++i)
        std::ofstream(dir.path("Hygrel 8 LZR.settings.kept-20250101-00000" + std::to_string(i) + ".txt")) << i;
    // This copy has another device's prefix, so the pruning must leave it alone.
    std::ofstream(dir.path("Zr30.settings.kept-20240101-000000.txt")) << "another device";

    ASSERT_TRUE(KeepEarlierSettings(path, KeepMode::Copy, nullptr));

    // Sorting by name works as sorting by age, because each copy's name carries its stamp.
    const QStringList kept =
        QDir(QString::fromStdString(dir.root())).entryList({"Hygrel 8 LZR.settings.kept-*.txt"}, QDir::Files, QDir::Name);
    ASSERT_EQ(kept.size(), 5) << kept.join(", ").toStdString();
    // The copies ending 1 to 3 were removed, so the oldest one left ends in 000004.
    EXPECT_EQ(kept.first().toStdString(), "Hygrel 8 LZR.settings.kept-20250101-000004.txt");
    // The new copy sorts last, after the seven planted stamps, and holds the current file's text.
    EXPECT_EQ(vexa::test::readFile(dir.path(kept.last().toStdString())), "settings of an earlier run\n");
    EXPECT_EQ(vexa::test::readFile(path), "settings of an earlier run\n");  // a copy: the file stays
    EXPECT_TRUE(QDir(QString::fromStdString(dir.root())).exists("Zr30.settings.kept-20240101-000000.txt"));
}

}  // namespace
