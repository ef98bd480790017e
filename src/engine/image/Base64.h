// Standard Base64 (RFC 4648 alphabet with '+' and '/', '=' padding) for binary data kept in text, such as
// the PNG photos inside the stored ghost-photo map.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sv {

std::string Base64Encode(std::span<const uint8_t> bytes);

// Strict decoding: the length must be a multiple of 4, only alphabet characters, '=' only as the last
// one or two characters, and no stray bits in the last group. Stored text that breaks any of these is
// damaged, and guessing at it would hand a corrupt image to the PNG decoder. On failure `out` is left
// empty and `error` says why.
bool Base64Decode(std::string_view text, std::vector<uint8_t>& out, std::string* error = nullptr);

}  // namespace sv
