// The voice commands: .tone, .volume, .pitch, .speed, .bass, .param, .stereo
// and .reverb, which show or change the fields of the voice settings word.
#pragma once

#include <optional>
#include <string_view>

#include "core/errors.h"
#include "app/src/reply_stage.h"
#include "speech/voice_output.h"

namespace zv {

struct AppState;

// tone 0, volume 5, pitch 5, speed 5, bass 5, stereo 4, reverb 1: 0x01455550.
inline constexpr VoiceValues kDefaultVoiceValues = {0, 5, 5, 5, 5, 4, 1};

// The reply of a voice command, or none when the folded line is not one.
std::optional<Result<CommandReply>> runVoiceCommand(AppState& app, std::string_view folded);

}  // namespace zv
