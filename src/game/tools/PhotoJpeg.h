// Photos travel between members as JPEG bytes. Received bytes are outside input: the decoder reads the
// header first and refuses, before allocating anything, bytes beyond kMaxPhotoBytes and pictures larger
// than the caller allows.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/image/Texture.h"

namespace sv::game {

inline constexpr int kDefaultJpegQuality = 75;
// Fits one remote call (the network's message limit is 1 MiB) with room for the call itself.
inline constexpr size_t kMaxPhotoBytes = size_t{900} * 1024;

// The picture as a baseline JPEG; empty for an empty picture or when the encoder fails.
std::vector<uint8_t> EncodeJpeg(const Texture& picture, int quality = kDefaultJpegQuality);

// Decodes into `out` (RGBA, opaque). False, with the reason and `out` untouched, for bytes that are not a
// JPEG, are damaged, or describe a picture wider than maxWidth or taller than maxHeight.
bool DecodeJpeg(std::span<const uint8_t> bytes, int maxWidth, int maxHeight, Texture& out,
                std::string* error = nullptr);

}  // namespace sv::game
