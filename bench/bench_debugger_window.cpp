// The debugger window's refresh after a stop, painting included.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>

#include "BenchMachine.h"
#include "debugger/F_Debug.h"
#include "debugger/U_Z80_Debug.h"

namespace {

QApplication& Application() {
  // argc and argv are static because QApplication keeps references to them for its whole lifetime.
  static int argc = 1;
  static char name[] = "p16bench";
  static char* argv[] = {name, nullptr};
  // The lambda runs once. The offscreen platform lets widgets show and paint without a display,
  // and the empty message handler keeps Qt's log lines out of the benchmark output.
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return new QApplication(argc, argv);
  }();
  return *app;
}

void BM_DebuggerRefreshAfterStop(benchmark::State& state) {
  Application();
  BenchPowerOn();
  ListaBPs.Clear();
  // Eight breakpoints give the window a full breakpoint list to redraw on each refresh.
  for (int i = 0; i < 8; i++) ListaBPs.Add(BP_X | BP_R, "8000-80FF");
  auto debug = std::make_unique<TDebug>();
  debug->show();
  // Lets the first layout and paint finish before timing, so the loop measures only refresh and
  // repaint.
  QCoreApplication::processEvents();
  for (auto _ : state) {
    debug->RefreshAfterStop();
    debug->repaint();
  }
  // Later benchmarks then start with no window, no breakpoints and the debugger hidden.
  debug.reset();
  ListaBPs.Clear();
  DebuggerVisible = false;
}
BENCHMARK(BM_DebuggerRefreshAfterStop)->Unit(benchmark::kMillisecond);

}  // namespace
