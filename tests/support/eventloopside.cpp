/*
 * Splits the process in two: the tests run on a second thread while the calling thread serves the
 * event loop. The helpers post work to that loop and block the calling test until it has run.
 */
#include "eventloopside.h"

#include <QThread>
#include <QTimer>
#include <future>
#include <gtest/gtest.h>
#include <thread>

int RunTestsBesideEventLoop(QCoreApplication& app)
{
    int result = 1;
    std::thread tests([&] {
        result = RUN_ALL_TESTS();
        // Queued, so the exit request is kept until the loop runs, even if the tests finish before
        // exec() starts.
        QMetaObject::invokeMethod(&app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    });
    QCoreApplication::exec();
    tests.join();
    return result;
}

void OnAppThread(const std::function<void()>& work)
{
    QCoreApplication* app = QCoreApplication::instance();
    // A blocking queued call to one's own thread would deadlock, so work runs directly there.
    if (QThread::currentThread() == app->thread())
        work();
    else
        QMetaObject::invokeMethod(app, work, Qt::BlockingQueuedConnection);
}

void OnAppThreadOutsideNestedLoops(const std::function<void()>& work, const std::function<void()>& whileNested)
{
    constexpr int kRetryMs = 20;
    QCoreApplication* app = QCoreApplication::instance();
    std::promise<void> done;
    std::function<void()> attempt = [&] {
        // Level 1 is the main loop; an open modal dialog makes it 2, so the attempt is put off.
        if (QThread::currentThread()->loopLevel() > 1) {
            whileNested();
            QTimer::singleShot(kRetryMs, app, attempt);
            return;
        }
        work();
        done.set_value();
    };
    QMetaObject::invokeMethod(app, attempt, Qt::QueuedConnection);
    // Keeps the locals captured by reference alive until the last attempt is through. Calling this
    // on the application's thread would block the very loop it waits for.
    done.get_future().wait();
}
