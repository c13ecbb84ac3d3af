// The QApplication every window test needs, offscreen, with the user's settings and data folders
// in a fresh home of their own: set up before Qt reads the environment.

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

class GuiApplication final : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        home_ = std::make_unique<QTemporaryDir>();
        qputenv("HOME", home_->path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", home_->filePath("config").toLocal8Bit());
        qputenv("XDG_DATA_HOME", home_->filePath("data").toLocal8Bit());
        QStandardPaths::setTestModeEnabled(true);
        // The window asks the maker's server for a newer firmware after start-up: nothing listens
        // here, so that check fails at once and silently; tests of the web services start their own.
        qputenv("VEXABSL_WEB_SERVER", "http://127.0.0.1:9");
        app_ = std::make_unique<QApplication>(argc_, argv_);
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void TearDown() override
    {
        app_.reset();
        home_.reset();
    }

private:
    int argc_ = 1;
    char name_[10] = "gui_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QTemporaryDir> home_;
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const kGuiApplication =
    ::testing::AddGlobalTestEnvironment(new GuiApplication);

}  // namespace
