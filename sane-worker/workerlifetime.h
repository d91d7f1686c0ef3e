#pragma once

// A worker never outlives the agent that started it: a worker left behind would keep its
// device claimed or its model loaded, and one stuck in a backend never reads its channel
// again. Each worker program of the agent ends this way.
namespace WorkerLifetime {

// The kernel kills this process once the agent thread that started it ends. The agent is the
// process that made the channel's socket pair; false when it has already gone, before the
// signal was armed (this process was handed to another parent then).
bool EndWithAgent(int channelFd);
// From now on the process ends `graceMs` after the channel's other end has closed, whatever
// its main thread is doing; an idle worker has ended on its own by then.
void EndWithChannel(int channelFd, int graceMs);
// The agent has let the worker go and it ends on its own: neither of the above cuts its end
// short (a slow end, such as a sanitizer's leak check, is the worker's own).
void Release();

} // namespace WorkerLifetime
