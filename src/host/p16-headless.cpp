// p16-headless: the machine without a window or sound device, for scripts,
// tests and benchmarks.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "core/U_Emulacion.h"
#include "core/U_PCW.h"
#include "host/U_Audio.h"
#include "persist/U_Config.h"

namespace {

const char* Usage =
    "usage: p16-headless [--home DIR] [--fast] [--frames N] [--] [command text ...]\n"
    "  --home DIR   program directory (Config.ini, flash file)\n"
    "  --fast       run in fast mode\n"
    "  --frames N   end after N emulated frames\n";

int BadOption(const std::string& what) {
  std::fprintf(stderr, "p16-headless: %s\n%s", what.c_str(), Usage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string home;
  long long frames = -1;
  bool fast = false;
  std::string commands;
  int i = 1;
  for (; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--") {
      i++;
      break;
    }
    if (a == "--help" || a == "-h") {
      std::fputs(Usage, stdout);
      return 0;
    }
    if (a == "--home" || a == "--frames") {
      if (i + 1 >= argc) return BadOption(a + " needs a value");
      std::string v = argv[++i];
      if (a == "--home") {
        home = v;
      } else {
        char* end = nullptr;
        frames = std::strtoll(v.c_str(), &end, 10);
        if (v.empty() || *end || frames < 0) return BadOption("--frames needs a number of frames");
      }
    } else if (a == "--fast") {
      fast = true;
    } else if (a.rfind("--", 0) == 0) {
      return BadOption("unknown option " + a);
    } else {
      break;
    }
  }
  for (; i < argc; i++) {
    if (!commands.empty()) commands += ' ';
    commands += argv[i];
  }
  if (!commands.empty()) {
    std::fprintf(stderr, "p16-headless: commands are not supported yet: %s\n", commands.c_str());
    return 1;
  }

  try {
    if (!home.empty()) SetProgramDir(home);
    LoadConfig();
    MachineInit();
    PowerOn();
    AudioPrepare();
    FastMode = fast;
    auto start = std::chrono::steady_clock::now();
    long long done = 0;
    if (frames > 0) {
      uint32_t last = FrameCount;
      while (done < frames) {
        MachineStep();
        if (FrameCount != last) {
          last = FrameCount;
          done++;
        }
      }
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double emulated = static_cast<double>(done) * FrameTStates / 16000000.0;
    std::printf("frames %lld, emulated %.3f s, wall %.3f s, speed %.2fx\n", done, emulated, wall,
                wall > 0 ? emulated / wall : 0.0);
    MachineDone();
    SaveConfig();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "p16-headless: %s\n", e.what());
    return 1;
  }
  return 0;
}
