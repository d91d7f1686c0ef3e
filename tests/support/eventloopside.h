#pragma once

#include <QCoreApplication>
#include <functional>

// For tests of objects that live on the application's event loop, as the agent's
// server and job engine do, while the tests themselves block in their waits.

// Runs every test on a thread of its own while this thread runs the application's
// event loop; returns the tests' result.
int RunTestsBesideEventLoop(QCoreApplication& app);

// Runs `work` on the application's thread and returns when it is done.
void OnAppThread(const std::function<void()>& work);

// Runs `work` on the application's thread once no nested event loop (a modal
// dialog's, say) runs there, and returns when it is done; meanwhile `whileNested` is
// run there now and then, to end such loops.
void OnAppThreadOutsideNestedLoops(const std::function<void()>& work, const std::function<void()>& whileNested);

template <typename Result>
Result OnAppThread(const std::function<Result()>& work)
{
    Result result{};
    OnAppThread([&] { result = work(); });
    return result;
}
