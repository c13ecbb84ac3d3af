/*
 * Implements the clock that CurrentClock hands out: a clock set by InstallClock wins, otherwise a
 * lazily built RealClock answers. RealClock measures from a timer started on first use, sleeps the
 * calling thread, and pumps Qt's event loop only on the application's thread.
 */
#include "serial/Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <thread>

namespace vexa {

namespace {

QElapsedTimer& processTimer()
{
    // Built and started on the first call, so NowUs counts from then.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer;
}

RealClock& realClock()
{
    static RealClock c;
    return c;
}

Clock* g_clock = nullptr;

}  // namespace

uint64_t RealClock::NowUs()
{
    // Truncates to whole microseconds: 2,500,999 ns reads as 2500.
    return static_cast<uint64_t>(processTimer().nsecsElapsed() / 1000);
}

void RealClock::SleepUs(uint64_t us)
{
    std::this_thread::sleep_for(std::chrono::microseconds(us));
}

void RealClock::PumpMessages(uint32_t ms)
{
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application, or off its thread, the wait becomes a plain sleep.
    if (app == nullptr || QThread::currentThread() != app->thread()) {
        SleepUs(uint64_t{ms} * 1000);
        return;
    }
    // A local loop that ends with the timer: window messages are dispatched as they come.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(static_cast<int>(ms));
    loop.exec();
}

std::time_t RealClock::WallTime()
{
    return std::time(nullptr);
}

Clock& CurrentClock()
{
    return g_clock != nullptr ? *g_clock : realClock();
}

Clock* InstallClock(Clock* c)
{
    Clock* previous = g_clock;
    g_clock = c;
    return previous;
}

}  // namespace vexa
