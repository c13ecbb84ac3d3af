/*
 * Starts either window program. It builds the Qt application, turns the command-line words after
 * the program name into launch options, fills the main window's options from them and the given
 * build, and then runs the event loop. With VEXA_GUI_DEMO defined, --demo starts a simulated
 * device of the build's variant and adds its port to the window's port list; without it, --demo
 * only prints a notice. A requested screenshot is taken by a timer once the window is up, and the
 * program then quits.
 */
#include "app/gui/WindowProgram.h"

#ifdef VEXA_GUI_DEMO
#include "sim/demo/DemoDevice.h"
#include "sim/demo/SensorDemoDevice.h"
#endif
#include "app/core/BuildConfig.h"
#include "app/gui/LaunchOptions.h"
#include "app/gui/MainWindow.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <memory>

namespace vexa::gui {

namespace {

constexpr int kScreenshotDelayMs = 1500;

// A moment after start (after the first boxes are up), the whole screen into `file`, then quit.
void TakeScreenshotLater(const QString& file, const char* programName)
{
    // The application is the timer's context, so the shot fires only while the application exists.
    // programName is captured as a pointer and must outlive the timer; the string literals passed
    // from main do.
    QTimer::singleShot(kScreenshotDelayMs, qApp, [file, programName] {
        if (QScreen* screen = QGuiApplication::primaryScreen(); screen == nullptr || !screen->grabWindow(0).save(file))
            std::fprintf(stderr, "%s: could not save the screenshot %s\n", programName, qPrintable(file));
        // Exits with 0 whether or not the file was saved; a failure shows only on stderr.
        QCoreApplication::exit(0);
    });
}

#ifdef VEXA_GUI_DEMO
// The simulated device of the build's variant, kept running for the program's life.
struct Demo {
    std::unique_ptr<demo::DemoDevice> instrument;
    std::unique_ptr<demo::SensorDemoDevice> sensor;

    // Only one of the two devices is started, chosen by the build's variant. The result is its
    // port path, or empty with `error` filled by the Start that failed.
    std::string Start(const app::BuildConfig& build, std::string& error)
    {
        if (build.variant == app::Variant::Sensor) {
            sensor = demo::SensorDemoDevice::Start(error);
            return sensor ? sensor->PortPath() : std::string();
        }
        instrument = demo::DemoDevice::Start(error);
        return instrument ? instrument->PortPath() : std::string();
    }
};
#endif

}  // namespace

int RunWindowProgram(int argc, char** argv, const app::BuildConfig& build, const char* programName)
{
    QApplication application(argc, argv);
    // Qt uses these names for its defaults, such as where QSettings keeps its values.
    QCoreApplication::setOrganizationName("Halvern Devices, Inc");
    QCoreApplication::setApplicationName("VexaBSL");
    // The installed desktop entry is named after the program: the desktop finds its name and icon.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(programName));

    std::vector<std::string> arguments;
    // mid(1) drops the program's own name.
    for (const QString& argument : QCoreApplication::arguments().mid(1))
        arguments.push_back(argument.toStdString());
    const LaunchOptions launch = ParseLaunchArguments(arguments);

    try {
        MainWindow::Options options;
        options.setup.build = build;
        options.setup.arguments = launch.arguments;
        options.setup.dataFolder = launch.dataDir;
        options.portsByPath = launch.ports;
#ifdef VEXA_GUI_DEMO
        // Declared before the window, so the simulated device is destroyed only after the window,
        // once exec has returned.
        Demo demo;
        if (launch.demo) {
            std::string error;
            const std::string port = demo.Start(build, error);
            if (!port.empty())
                options.portsByPath.push_back(port);
            else
                std::fprintf(stderr, "%s: --demo could not start its simulated device: %s\n", programName,
                             error.c_str());
        }
#else
        if (launch.demo)
            std::fprintf(stderr, "%s: --demo needs pseudo-terminals, which this system lacks\n", programName);
#endif

        MainWindow window(std::move(options));
        window.show();
        if (!launch.screenshot.empty())
            TakeScreenshotLater(QString::fromStdString(launch.screenshot), programName);
        return QApplication::exec();
    } catch (const std::exception& error) {
        QMessageBox::critical(nullptr, "VexaBSL", QString::fromUtf8(error.what()));
        return 1;
    }
}

}  // namespace vexa::gui
