// The speech worker's thread. C++ threads cannot be given a stack size, and
// the speech front end needs a deep one, so the thread is made with POSIX
// thread attributes in one small platform function.
#pragma once

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstddef>

#include "core/errors.h"

namespace zv {

struct AppState;

inline constexpr std::size_t kWorkerStackBytes = std::size_t{16} << 20;

// Starts `entry(arg)` on a new thread with the given stack size. OutOfMemory
// when the thread's bookkeeping cannot be had, Unexpected when the operating
// system refuses the thread.
Result<pthread_t> startThreadWithStack(void* (*entry)(void*), void* arg, std::size_t stack_bytes);

// The worker thread's handle and whether its entry has returned.
struct WorkerThread {
  pthread_t handle{};
  bool started = false;
  std::atomic<bool> ended{false};
};

// The thread's entry: the speech worker on the process-wide state with the
// real speakers.
void speechWorkerMain();

// Starts speechWorkerMain with a 16 MiB stack.
Status startSpeechWorker(WorkerThread& worker);

// Waits without a time limit for the worker to end, then releases it.
void joinWorker(WorkerThread& worker);
// Waits up to `limit` for the worker to end: true (and joined) when it did,
// false (and detached) when it is still busy.
bool joinWorkerWithin(WorkerThread& worker, std::chrono::milliseconds limit);

}  // namespace zv
