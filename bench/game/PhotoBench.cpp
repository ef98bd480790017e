// A photo's cost outside rendering: the JPEG the holder sends (800 x 600 at the default quality) and the
// decode every other member runs on arrival, header check included. The picture is a noisy gradient, a
// harder case for the encoder than most rooms; the counter "bytes" is the encoded size.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "game/tools/PhotoCamera.h"
#include "game/tools/PhotoJpeg.h"

namespace {

sv::Texture Picture() {
  sv::Texture t(sv::game::PhotoCamera::kWidth, sv::game::PhotoCamera::kHeight);
  uint32_t noise = 12345;
  for (int y = 0; y < t.height(); ++y)
    for (int x = 0; x < t.width(); ++x) {
      noise = noise * 1664525u + 1013904223u;
      auto n = static_cast<uint8_t>(noise >> 28);
      t.SetPixel(
          x, y,
          sv::Color32{static_cast<uint8_t>(x * 255 / t.width() + n),
                      static_cast<uint8_t>(y * 255 / t.height() + n), static_cast<uint8_t>(128 + n), 255});
    }
  return t;
}

void BM_EncodePhoto(benchmark::State& state) {
  sv::Texture picture = Picture();
  size_t bytes = 0;
  for (auto _ : state) {
    auto out = sv::game::EncodeJpeg(picture);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodePhoto)->Unit(benchmark::kMillisecond);

void BM_DecodePhoto(benchmark::State& state) {
  auto bytes = sv::game::EncodeJpeg(Picture());
  sv::Texture out;
  for (auto _ : state) {
    bool ok = sv::game::DecodeJpeg(bytes, 800, 600, out);
    benchmark::DoNotOptimize(ok);
  }
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_DecodePhoto)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
