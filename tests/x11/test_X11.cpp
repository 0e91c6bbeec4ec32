// The main window on a real X server (Xvfb) with a window manager (openbox):
// what Qt's offscreen platform cannot show. A window manager's maximise, its
// Alt+F4 while the machine has the mouse, and the display going away under
// the running program. Skipped when Xvfb, openbox or xdotool is missing.
//
// Every wait is on an event or an answer of the X server or the window
// manager; the timeouts only end a test that went wrong.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QMenuBar>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/U_Emulacion.h"
#include "core/U_GUI.h"
#include "host/U_Entradas.h"
#include "host/U_Render.h"
#include "support/TestMachine.h"
#include "ui/F_Fondo.h"

namespace {

constexpr int Guard = 20000;  // ms: only ends a test that went wrong

bool Have(const char* program) { return !QStandardPaths::findExecutable(program).isEmpty(); }

// A child process that dies with this one.
pid_t Spawn(const std::vector<std::string>& argv, int stdoutFd = -1, int keepFd = -1) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (stdoutFd >= 0) dup2(stdoutFd, 1);
  for (int fd = 3; fd < 256; fd++)
    if (fd != keepFd) close(fd);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

// Reads one line from a pipe (blocking; an empty text when it closes).
std::string ReadLine(int fd) {
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

// An Xvfb of its own: it names its display once it accepts connections.
struct TXServer {
  pid_t Pid = -1;
  std::string Display;

  bool Start() {
    int p[2];
    if (pipe(p) != 0) return false;
    Pid = Spawn({"Xvfb", "-displayfd", std::to_string(p[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                -1, p[1]);
    close(p[1]);
    const std::string n = ReadLine(p[0]);
    close(p[0]);
    if (n.empty()) return false;
    Display = ":" + n;
    return true;
  }
  void Stop() {
    if (Pid <= 0) return;
    kill(Pid, SIGTERM);
    waitpid(Pid, nullptr, 0);
    Pid = -1;
  }
};

TXServer Server;   // the tests' own display, with openbox
pid_t WindowManager = -1;

// The window manager on the display: its start-up command answers once it
// manages windows.
bool StartWindowManager() {
  int p[2];
  if (pipe(p) != 0) return false;
  WindowManager = Spawn({"openbox", "--startup", "echo ready"}, p[1]);
  close(p[1]);
  std::string line;
  do line = ReadLine(p[0]);
  while (!line.empty() && line != "ready");  // its messages come first
  close(p[0]);
  return line == "ready";
}

// Runs an X tool on a display and returns what it printed.
QString Tool(const QString& program, const QStringList& args, const std::string& display = Server.Display) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", QString::fromStdString(display));
  p.setProcessEnvironment(env);
  p.start(program, args);
  p.waitForFinished(Guard);
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The application on the tests' display (made once).
bool XApp() {
  static bool ok = [] {
    if (!Have("Xvfb") || !Have("openbox") || !Have("xdotool")) return false;
    if (!Server.Start()) return false;
    setenv("DISPLAY", Server.Display.c_str(), 1);
    if (!StartWindowManager()) return false;
    qputenv("QT_QPA_PLATFORM", "xcb");
    static int argc = 1;
    static char name[] = "p16";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    QApplication::setApplicationName("p16");
    return true;
  }();
  return ok;
}

class X11Test : public ::testing::Test {
 protected:
  std::unique_ptr<TFondo> F;

  void SetUp() override {
    if (!XApp()) GTEST_SKIP() << "needs Xvfb, openbox and xdotool";
    PrepareMachine();
    RenderInit();
    F = std::make_unique<TFondo>();
    F->ChooseFile = [](TDialogoFichero&) { return QString(); };
    F->ErrorBox = [](const QString&) {};
    F->RunCommands = [](const std::string&) {};
    F->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(F.get(), Guard));
  }

  void TearDown() override {
    F.reset();
    MouseCaptured = false;
  }

  QString WindowId() const { return QString::number(F->winId()); }

  // Waits until the window manager has set the full-screen state on the
  // window (present or not), then until Qt has taken every report of it.
  void WaitForWindowManagerState(bool fullScreen) {
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          QGuiApplication::sync();
          return Tool("xprop", {"-id", WindowId(), "_NET_WM_STATE"}).contains("_NET_WM_STATE_FULLSCREEN") ==
                 fullScreen;
        },
        Guard));
    QGuiApplication::sync();
  }

  bool FullScreenAsSpecified() const {
    return F->FullScreen() && F->isFullScreen() && !F->menuBar()->isVisible() && !F->PanelArriba->isVisible() &&
           MouseCaptured;
  }
};

TEST_F(X11Test, MaximisingTheRunningMachineGivesFullScreenEveryTime) {
  F->APlay->trigger();
  ASSERT_TRUE(Running);
  for (int attempt = 0; attempt < 2; attempt++) {
    F->showMaximized();  // as the window manager's maximise asks it
    WaitForWindowManagerState(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return FullScreenAsSpecified(); }, Guard)) << attempt;
    QGuiApplication::sync();
    EXPECT_TRUE(FullScreenAsSpecified()) << attempt;
    EXPECT_EQ(F->geometry(), F->screen()->geometry()) << attempt;
    // Control+Alt gives the window back.
    Tool("xdotool", {"key", "ctrl+alt"});
    WaitForWindowManagerState(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !F->FullScreen() && F->menuBar()->isVisible(); }, Guard));
    EXPECT_FALSE(F->isFullScreen());
    EXPECT_FALSE(F->isMaximized());
    EXPECT_TRUE(F->PanelArriba->isVisible());
    EXPECT_FALSE(MouseCaptured);
  }
  EXPECT_TRUE(Running);
}

TEST_F(X11Test, AltF4DoesNothingWhileTheMachineHasTheMouse) {
  F->APlay->trigger();
  F->ImagenRightRelease();
  ASSERT_TRUE(MouseCaptured);
  QGuiApplication::sync();
  Tool("xdotool", {"key", "alt+F4"});
  // Once the window manager has taken a later request, it has seen the key;
  // once Qt has synchronised, the window has any close it was sent.
  const int desktops = Tool("xdotool", {"get_num_desktops"}).toInt();
  Tool("xdotool", {"set_num_desktops", QString::number(desktops + 1)});
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return Tool("xdotool", {"get_num_desktops"}).toInt() == desktops + 1; }, Guard));
  QGuiApplication::sync();
  EXPECT_TRUE(F->isVisible());
  EXPECT_FALSE(GUI->ShuttingDown());
  EXPECT_TRUE(Running);
  // Given back, the mouse and the keyboard are the desktop's again.
  Tool("xdotool", {"key", "ctrl+alt"});
  EXPECT_TRUE(QTest::qWaitFor([] { return !MouseCaptured; }, Guard));
}

TEST(X11Program, ALostDisplaySavesTheFlashAndTheSettings) {
  const char* program = std::getenv("P16_PROGRAM");
  if (!program || !Have("Xvfb") || !Have("xdotool")) GTEST_SKIP() << "needs Xvfb, xdotool and P16_PROGRAM";
  TXServer display;
  ASSERT_TRUE(display.Start());
  const std::string home = MakeTempDir();
  QProcess p16;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", QString::fromStdString(display.Display));
  env.insert("P16_HOME", QString::fromStdString(home));
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("SDL_AUDIODRIVER", "dummy");
  p16.setProcessEnvironment(env);
  p16.start(program, {});
  ASSERT_TRUE(p16.waitForStarted(Guard));
  // The window is up (its first show has built the machine).
  Tool("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^p16"}, display.Display);
  const std::string flash = home + "/1024.bin", config = home + "/Config.ini";
  std::filesystem::remove(flash);
  ASSERT_FALSE(std::filesystem::exists(config));
  display.Stop();
  ASSERT_TRUE(p16.waitForFinished(Guard));
  EXPECT_TRUE(std::filesystem::exists(flash)) << p16.readAllStandardError().toStdString();
  EXPECT_TRUE(std::filesystem::exists(config));
}

}  // namespace
