// The real sound device: the media player on SDL2_mixer. No Qt, and no SDL in this header,
// so the program's entry can install it without seeing either.
#pragma once

#include <memory>

#include "platform/media_player.h"

namespace tvplat::sdl {

// Nothing is opened until the first piece is: a program that never rings never touches the
// sound system. The output is whatever the standard SDL environment picks (SDL_AUDIODRIVER,
// SDL_DISKAUDIOFILE ...).
std::unique_ptr<MediaDevice> MakeSdlMediaDevice();

}  // namespace tvplat::sdl
