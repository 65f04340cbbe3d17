// Each SDL function the game calls, in one list: the loader resolves and
// forwards these (sdl_library.cpp), and the tests' stand-in library exports
// them all.
#pragma once

#include <SDL.h>
#include <SDL_syswm.h>

// Each SDL function the platform calls, as F(result, name, parameters,
// arguments, failure): the failure is what it returns while SDL2 is not
// there, the function's own failure value (void() for nothing). The newest
// is SDL_GetTicks64 (2.0.18); SDL_SetHintWithPriority and SDL_strlcpy are
// the tests'.
#define KRAWLS_SDL_FUNCTIONS(F)                                                                                  \
  F(int, SDL_InitSubSystem, (Uint32 flags), (flags), -1)                                                         \
  F(void, SDL_QuitSubSystem, (Uint32 flags), (flags), void())                                                    \
  F(const char*, SDL_GetError, (void), (), missingMessage())                                                     \
  F(SDL_bool, SDL_SetHint, (const char* name, const char* value), (name, value), SDL_FALSE)                      \
  F(const char*, SDL_GetHint, (const char* name), (name), nullptr)                                               \
  F(SDL_bool, SDL_SetHintWithPriority, (const char* name, const char* value, SDL_HintPriority priority),         \
    (name, value, priority), SDL_FALSE)                                                                          \
  F(Uint64, SDL_GetTicks64, (void), (), 0)                                                                       \
  F(void, SDL_TLSCleanup, (void), (), void())                                                                    \
  F(size_t, SDL_strlcpy, (char* dst, const char* src, size_t maxlen), (dst, src, maxlen), 0)                     \
  /* the sound */                                                                                                \
  F(SDL_AudioDeviceID, SDL_OpenAudioDevice,                                                                      \
    (const char* device, int iscapture, const SDL_AudioSpec* desired, SDL_AudioSpec* obtained,                   \
     int allowed_changes),                                                                                       \
    (device, iscapture, desired, obtained, allowed_changes), 0)                                                  \
  F(void, SDL_CloseAudioDevice, (SDL_AudioDeviceID dev), (dev), void())                                          \
  F(void, SDL_PauseAudioDevice, (SDL_AudioDeviceID dev, int pause_on), (dev, pause_on), void())                  \
  F(const char*, SDL_GetCurrentAudioDriver, (void), (), nullptr)                                                 \
  /* the window */                                                                                               \
  F(const char*, SDL_GetCurrentVideoDriver, (void), (), nullptr)                                                 \
  F(int, SDL_GetDisplayUsableBounds, (int displayIndex, SDL_Rect* rect), (displayIndex, rect), -1)               \
  F(SDL_Window*, SDL_CreateWindow, (const char* title, int x, int y, int w, int h, Uint32 flags),                \
    (title, x, y, w, h, flags), nullptr)                                                                         \
  F(void, SDL_DestroyWindow, (SDL_Window * window), (window), void())                                            \
  F(Uint32, SDL_GetWindowFlags, (SDL_Window * window), (window), 0)                                              \
  F(int, SDL_SetWindowFullscreen, (SDL_Window * window, Uint32 flags), (window, flags), -1)                      \
  F(void, SDL_SetWindowMinimumSize, (SDL_Window * window, int min_w, int min_h), (window, min_w, min_h), void()) \
  F(void, SDL_SetWindowSize, (SDL_Window * window, int w, int h), (window, w, h), void())                        \
  F(void, SDL_SetWindowIcon, (SDL_Window * window, SDL_Surface * icon), (window, icon), void())                  \
  F(SDL_Surface*, SDL_GetWindowSurface, (SDL_Window * window), (window), nullptr)                                \
  F(SDL_bool, SDL_GetWindowWMInfo, (SDL_Window * window, SDL_SysWMinfo * info), (window, info), SDL_FALSE)       \
  F(int, SDL_UpdateWindowSurface, (SDL_Window * window), (window), -1)                                           \
  F(int, SDL_UpdateWindowSurfaceRects, (SDL_Window * window, const SDL_Rect* rects, int numrects),               \
    (window, rects, numrects), -1)                                                                               \
  F(SDL_Surface*, SDL_CreateRGBSurfaceWithFormatFrom,                                                            \
    (void* pixels, int width, int height, int depth, int pitch, Uint32 format),                                  \
    (pixels, width, height, depth, pitch, format), nullptr)                                                      \
  F(void, SDL_FreeSurface, (SDL_Surface * surface), (surface), void())                                           \
  F(int, SDL_LockSurface, (SDL_Surface * surface), (surface), -1)                                                \
  F(void, SDL_UnlockSurface, (SDL_Surface * surface), (surface), void())                                         \
  F(int, SDL_SetSurfaceBlendMode, (SDL_Surface * surface, SDL_BlendMode blendMode), (surface, blendMode),        \
    -1)                                                                                                          \
  F(int, SDL_FillRect, (SDL_Surface * dst, const SDL_Rect* rect, Uint32 color), (dst, rect, color), -1)          \
  F(int, SDL_UpperBlit, (SDL_Surface * src, const SDL_Rect* srcrect, SDL_Surface* dst, SDL_Rect* dstrect),       \
    (src, srcrect, dst, dstrect), -1)                                                                            \
  F(Uint32, SDL_MapRGB, (const SDL_PixelFormat* format, Uint8 r, Uint8 g, Uint8 b), (format, r, g, b), 0)        \
  F(int, SDL_ConvertPixels,                                                                                      \
    (int width, int height, Uint32 src_format, const void* src, int src_pitch, Uint32 dst_format, void* dst,     \
     int dst_pitch),                                                                                             \
    (width, height, src_format, src, src_pitch, dst_format, dst, dst_pitch), -1)                                 \
  F(int, SDL_PollEvent, (SDL_Event * event), (event), 0)                                                         \
  F(int, SDL_WaitEvent, (SDL_Event * event), (event), 0)                                                         \
  F(int, SDL_WaitEventTimeout, (SDL_Event * event, int timeout), (event, timeout), 0)                            \
  F(int, SDL_PushEvent, (SDL_Event * event), (event), -1)                                                        \
  F(Uint32, SDL_RegisterEvents, (int numevents), (numevents), static_cast<Uint32>(-1))                           \
  F(Uint8, SDL_EventState, (Uint32 type, int state), (type, state), 0)                                           \
  F(void, SDL_StartTextInput, (void), (), void())
