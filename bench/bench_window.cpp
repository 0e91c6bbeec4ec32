// The window's paint of the picture: the composition and one stretching blit
// of the composed picture over the picture area, at several scales, without
// (stretch mode 3) and with (mode 4) smoothing.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <mutex>

#include "BenchMachine.h"
#include "host/U_Render.h"
#include "host/U_Render_Qt.h"
#include "core/U_Cfg.h"

namespace {

void BM_PaintPicture(benchmark::State& state) {
  const int percent = static_cast<int>(state.range(0));
  const bool smooth = state.range(1) != 0;
  BenchPowerOn();
  CfgEMU.Border = 1;
  RenderLayout();
  for (int i = 0; i < FrameBufferPixels; i++) FrameBuffer[i] = (static_cast<uint32_t>(i) * 2654435761u) >> 8;
  DeliverFrame();
  // the window's backing store
  QImage area(PictureWidth * percent / 100, PictureHeight * percent / 100, QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter painter(&area);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    std::lock_guard<std::mutex> lock(PresentLock);
    ComposePicture();
    painter.drawImage(area.rect(), PresentImage());
  }
  benchmark::DoNotOptimize(area.constBits());
  state.SetItemsProcessed(state.iterations());
  CfgEMU = TCfgEMU{};
  RenderLayout();
}
BENCHMARK(BM_PaintPicture)
    ->ArgNames({"scale", "smooth"})
    ->Args({100, 0})
    ->Args({200, 0})
    ->Args({300, 0})
    ->Args({100, 1})
    ->Args({200, 1})
    ->Args({300, 1});

}  // namespace
