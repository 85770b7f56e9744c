#include "app/src/entry.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/log.h"
#include "app/src/app_state.h"
#include "app/src/frame_io.h"
#include "app/src/parity.h"
#include "app/src/screen.h"
#include "app/src/session.h"
#include "app/src/worker_thread.h"
#include "reply/rule_brain.h"
#include "speech/voice_output.h"

namespace zv {

const char console_glyphs[] =
    " 0123456789!@#$%^&*()/<>\\:;.,\"'?_~+-="
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
    "\xE2\x95\x91\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\xE2\x94\x80"
    "\xE2\x95\x9A\xE2\x95\x90\xE2\x95\x9D\xE2\x95\x9F\xE2\x95\xA2";

namespace {

// How long a window close waits for an idle worker to take its quit tag. A
// worker that is still speaking after this is left to the process's end.
constexpr std::chrono::milliseconds kWorkerGrace{500};

// What start-up has made so far, so that any exit releases exactly that.
struct Loaded {
  bool window = false;
  bool font = false;
  bool target = false;
  bool monitor = false;
  bool shader = false;
  bool parity = false;
  bool pack = false;
  bool index = false;
};

struct ShaderUniform {
  const char* name;
  float value;
};
constexpr ShaderUniform kCrtFloats[] = {
    {"Brightness", 0.75f}, {"ScanlineIntensity", 0.002f}, {"CurvatureRadius", 0.05f},
    {"CornerSize", 5.0f},  {"Cornersmooth", 35.0f},       {"Curvature", 1.0f},
    {"Border", 1.0f},
};

Status loadFontAndScreen(AppState& app, Loaded& loaded) {
  int count = 0;
  int* codepoints = LoadCodepoints(console_glyphs, &count);
  if (codepoints == nullptr) return Error::LoadCodepoints;
  app.font = LoadFontEx(kFontPath, 16, codepoints, count);
  UnloadCodepoints(codepoints);
  if (!IsFontValid(app.font)) return Error::LoadFont;
  loaded.font = true;
  app.target = LoadRenderTexture(kScreenWidth, kScreenHeight);
  if (!IsRenderTextureValid(app.target)) return Error::LoadRenderTexture;
  loaded.target = true;
  return {};
}

Status loadMonitorAndShader(AppState& app, Loaded& loaded) {
  app.monitor = LoadTexture(kMonitorPath);
  if (!IsTextureValid(app.monitor)) return Error::LoadTexture;
  loaded.monitor = true;
  app.crt_shader = LoadShader(nullptr, kCrtShaderPath);
  if (!IsShaderValid(app.crt_shader)) return Error::LoadShader;
  loaded.shader = true;
  int locations[std::size(kCrtFloats)];
  for (std::size_t i = 0; i < std::size(kCrtFloats); ++i) {
    locations[i] = GetShaderLocation(app.crt_shader, kCrtFloats[i].name);
  }
  const int resolution_loc = GetShaderLocation(app.crt_shader, "resolution");
  const float resolution[2] = {static_cast<float>(kScreenWidth),
                               static_cast<float>(kScreenHeight)};
  SetShaderValue(app.crt_shader, resolution_loc, resolution, SHADER_UNIFORM_VEC2);
  for (std::size_t i = 0; i < std::size(kCrtFloats); ++i) {
    SetShaderValue(app.crt_shader, locations[i], &kCrtFloats[i].value, SHADER_UNIFORM_FLOAT);
  }
  return {};
}

Status loadSpeech(AppState& app, Loaded& loaded) {
  Result<SpeechPack> pack = loadSpeechPack(app.gpa);
  if (!pack) return pack.error();
  app.speech_pack = std::move(*pack);
  loaded.pack = true;
  Result<KeywordIndex> index = buildKeywordIndex(app.speech_pack, app.gpa);
  if (!index) return index.error();
  app.keyword_index = std::move(*index);
  loaded.index = true;
  bindRuleBrain(&app.speech_pack, &app.memory);
  return {};
}

Status startUp(AppState& app, Loaded& loaded, WorkerThread& worker) {
  ChangeDirectory(GetApplicationDirectory());
  SetConfigFlags(kWindowFlags);
  InitWindow(kScreenWidth, kScreenHeight, kWindowTitle);
  loaded.window = true;
  InitAudioDevice();
  SetTargetFPS(kTargetFps);
  ZV_TRY(loadFontAndScreen(app, loaded));
  ZV_TRY(loadMonitorAndShader(app, loaded));
  Result<Sound> parity = generateParitySound();
  if (!parity) return parity.error();
  app.parity_sound = *parity;
  loaded.parity = true;
  ZV_TRY(loadSpeech(app, loaded));
  return startSpeechWorker(worker);
}

// Everything only the main thread uses: safe to release even while the
// worker may still be speaking.
void releaseMainThreadParts(AppState& app, const Loaded& loaded) {
  app.scrollback.clear();
  if (loaded.shader) UnloadShader(app.crt_shader);
  if (loaded.monitor) UnloadTexture(app.monitor);
  if (loaded.target) UnloadRenderTexture(app.target);
  if (loaded.font) UnloadFont(app.font);
  if (loaded.window) CloseWindow();
}

// The full release, in shutdown order; only once no worker can run.
void releaseAll(AppState& app, const Loaded& loaded) {
  app.scrollback.clear();
  bindRuleBrain(nullptr, nullptr);
  if (loaded.index) freeKeywordIndex(app.keyword_index);
  if (loaded.pack) freeSpeechPack(app.speech_pack);
  discardPendingReplies(app);
  app.to_main.deinit();
  app.to_worker.deinit();
  if (loaded.parity) UnloadSound(app.parity_sound);
  if (loaded.window) stopLetterSound();
  releaseMainThreadParts(app, loaded);
  app.arena.deinit();
}

// The worker is still speaking: what it uses (the queues, the speech pack,
// the parity sound, the reply arena) must stay, so the process ends here,
// without the leak check that would count them, and without running the
// static destructors under the worker's feet.
[[noreturn]] void endWhileWorkerSpeaks(AppState& app, const Loaded& loaded, Status status) {
  releaseMainThreadParts(app, loaded);
  logInfo("the speech worker is still speaking; ending without the leak check");
  if (!status) {
    std::string line = "error: ";
    line += errorName(status.error());
    line += '\n';
    writeStderr(line);
  }
  std::fflush(nullptr);
  std::_Exit(status ? 0 : 1);
}

// Stops the worker: on a quit, wait for it; otherwise give it a moment to
// take the quit tag and report whether it has ended.
bool stopWorker(AppState& app, WorkerThread& worker, bool wait_forever, Status& status) {
  if (!worker.started) return true;
  Status pushed = app.to_worker.push(QueueItem::ofTag(Tag::quit));
  if (!pushed) {
    if (status) status = pushed;
    return joinWorkerWithin(worker, std::chrono::milliseconds(0));
  }
  if (wait_forever) {
    joinWorker(worker);
    return true;
  }
  return joinWorkerWithin(worker, kWorkerGrace);
}

Status finish(AppState& app, const Loaded& loaded, WorkerThread& worker, Status status,
              bool wait_for_worker) {
  if (!stopWorker(app, worker, wait_for_worker, status)) {
    endWhileWorkerSpeaks(app, loaded, status);
  }
  releaseAll(app, loaded);
  gpa().leakCheck();
  return status;
}

}  // namespace

Status runApplication() {
  AppState& app = appState();
  app.gpa = &gpa();
  app.to_main.init(app.gpa);
  app.to_worker.init(app.gpa);

  Loaded loaded;
  static WorkerThread worker;  // outlives runApplication: a detached worker may still signal it
  Status status = startUp(app, loaded, worker);
  if (!status) return finish(app, loaded, worker, status, false);

  status = runFrameLoop(app, raylibFrameIo(), drawFrame);
  if (status) writeStderr("Shutting down...!\n");
  return finish(app, loaded, worker, status, status.ok() && app.quit_requested);
}

}  // namespace zv
