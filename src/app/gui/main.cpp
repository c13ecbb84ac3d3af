// vexabsl: the firmware updater's window for the Hygrel 8 LZR.

#ifdef VEXA_GUI_DEMO
#include "sim/demo/DemoDevice.h"
#endif
#include "app/gui/LaunchOptions.h"
#include "app/gui/MainWindow.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

constexpr int kScreenshotDelayMs = 1500;

// A moment after start (after the first boxes are up), the whole screen into `file`, then quit.
void TakeScreenshotLater(const QString& file)
{
    QTimer::singleShot(kScreenshotDelayMs, qApp, [file] {
        if (QScreen* screen = QGuiApplication::primaryScreen(); screen == nullptr || !screen->grabWindow(0).save(file))
            std::fprintf(stderr, "vexabsl: could not save the screenshot %s\n", qPrintable(file));
        QCoreApplication::exit(0);
    });
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName("Halvern Devices, Inc");
    QCoreApplication::setApplicationName("VexaBSL");

    std::vector<std::string> arguments;
    for (const QString& argument : QCoreApplication::arguments().mid(1))
        arguments.push_back(argument.toStdString());
    const vexa::gui::LaunchOptions launch = vexa::gui::ParseLaunchArguments(arguments);

    try {
        vexa::gui::MainWindow::Options options;
        options.setup.arguments = launch.arguments;
        options.setup.dataFolder = launch.dataDir;
        options.portsByPath = launch.ports;
#ifdef VEXA_GUI_DEMO
        std::unique_ptr<vexa::demo::DemoDevice> demo;
        if (launch.demo) {
            std::string error;
            demo = vexa::demo::DemoDevice::Start(error);
            if (demo)
                options.portsByPath.push_back(demo->PortPath());
            else
                std::fprintf(stderr, "vexabsl: --demo could not start its simulated device: %s\n", error.c_str());
        }
#else
        if (launch.demo)
            std::fprintf(stderr, "vexabsl: --demo needs pseudo-terminals, which this system lacks\n");
#endif

        vexa::gui::MainWindow window(std::move(options));
        window.show();
        if (!launch.screenshot.empty())
            TakeScreenshotLater(QString::fromStdString(launch.screenshot));
        return QApplication::exec();
    } catch (const std::exception& error) {
        QMessageBox::critical(nullptr, "VexaBSL", QString::fromUtf8(error.what()));
        return 1;
    }
}
