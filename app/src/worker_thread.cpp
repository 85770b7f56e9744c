/*
 * Starts, runs and ends the speech worker's thread. startThreadWithStack creates a POSIX thread
 * with a chosen stack size and maps the failure codes onto Error values. The trampoline runs the
 * worker on the process-wide state with real speakers, then sets ended. joinWorker blocks until
 * the thread exits. joinWorkerWithin polls ended until a deadline and joins the thread or detaches
 * it. The started flag makes a second join or detach do nothing.
 */
#include "app/src/worker_thread.h"

#include <cerrno>
#include <thread>

#include "app/src/app_state.h"
#include "app/src/speech_worker.h"
#include "speech/voice_output.h"

namespace zv {

Result<pthread_t> startThreadWithStack(void* (*entry)(void*), void* arg, std::size_t stack_bytes) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return Error::OutOfMemory;
  // If the stack size is refused, pthread_create is skipped and that nonzero code falls through as
  // Unexpected.
  int rc = pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t handle{};
  if (rc == 0) rc = pthread_create(&handle, &attr, entry, arg);
  // The attributes are destroyed on every path after a successful init.
  pthread_attr_destroy(&attr);
  if (rc == ENOMEM) return Error::OutOfMemory;
  if (rc != 0) return Error::Unexpected;
  return handle;
}

WorkerSpeech realWorkerSpeech(AppState& app) {
  WorkerSpeech speech;
  // The lambdas keep a reference to app, so app must outlive every call made through them.
  speech.speak = [&app](std::string_view text) {
    // The single text is passed as a one-element span.
    return speakPieces(app.voice_settings, std::span<const std::string_view>(&text, 1), &gpa());
  };
  speech.parity_playing = [&app] { return IsSoundPlaying(app.parity_sound); };
  speech.sleep_10ms = [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); };
  return speech;
}

void speechWorkerMain() {
  AppState& app = appState();
  runSpeechWorker(app, realWorkerSpeech(app));
}

namespace {

void* workerTrampoline(void* arg) {
  auto* worker = static_cast<WorkerThread*>(arg);
  speechWorkerMain();
  // Set only after runSpeechWorker returns; this is the flag joinWorkerWithin polls.
  worker->ended.store(true);
  return nullptr;
}

}  // namespace

Status startSpeechWorker(WorkerThread& worker) {
  Result<pthread_t> handle = startThreadWithStack(workerTrampoline, &worker, kWorkerStackBytes);
  if (!handle) return handle.error();
  worker.handle = *handle;
  worker.started = true;
  return {};
}

void joinWorker(WorkerThread& worker) {
  if (!worker.started) return;
  pthread_join(worker.handle, nullptr);
  worker.started = false;
}

bool joinWorkerWithin(WorkerThread& worker, std::chrono::milliseconds limit) {
  if (!worker.started) return true;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Polls every 5 ms until ended is set or the deadline passes.
  while (!worker.ended.load() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (worker.ended.load()) {
    joinWorker(worker);
    return true;
  }
  // Detached, so the thread frees its own resources when it does end. started is cleared so a
  // later joinWorker does nothing.
  pthread_detach(worker.handle);
  worker.started = false;
  return false;
}

}  // namespace zv
