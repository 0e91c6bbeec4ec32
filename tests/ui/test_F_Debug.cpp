// The debugger window on Qt's offscreen platform, beside the main window:
// its views, editing, run control, the breakpoint dialog, the trap services,
// the memory panel and the search window, driven through their widgets.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <deque>
#include <filesystem>
#include <fstream>

#include "core/U_Emulacion.h"
#include "core/U_GUI.h"
#include "core/U_PCW.h"
#include "core/U_Utilidades.h"
#include "cpu/U_Z80.h"
#include "debugger/F_BP.h"
#include "debugger/F_Busca.h"
#include "debugger/F_Debug.h"
#include "debugger/U_Controles.h"
#include "debugger/U_Z80_Debug.h"
#include "host/U_Render.h"
#include "machine/U_GA.h"
#include "machine/U_MemIO.h"
#include "core/U_Cfg.h"
#include "support/TestMachine.h"
#include "ui/F_Fondo.h"
#include "ui/QtApp.h"
#include "ui/U_Dark.h"

namespace {

// Three passes deliver events that were posted while earlier ones were being handled.
void ProcessEvents() {
  for (int i = 0; i < 3; i++) QCoreApplication::processEvents();
}

// Replaces every DebugHost hook with a recorder, so no real box, beep or file dialog appears.
// Input boxes and file dialogs take their answers from the front of queues that the tests fill
// beforehand.
class DebugTest : public ::testing::Test {
 protected:
  std::unique_ptr<TFondo> F;
  std::unique_ptr<TDebug> D;
  // Counts calls to the Beep hook, which reports input that was refused.
  int Beeps = 0;
  std::deque<QStringList> Answers;  // what the input boxes answer; none left = Cancel
  QStringList Prompts;              // the prompts of the input boxes shown
  // The texts of the message, warning and error boxes, in the order they were shown.
  QStringList Messages, Warnings, Errors;
  std::deque<QString> Files;  // what the file dialogs answer
  // When it is unset, Exec returns Rejected without showing anything; when it is set, its return
  // value becomes the dialog's result.
  std::function<int(QDialog&)> DialogAnswer;

  void SetUp() override {
    App();
    PrepareMachine();
    RenderInit();
    F = std::make_unique<TFondo>();
    F->ChooseFile = [](TDialogoFichero&) { return QString(); };
    F->ErrorBox = [](const QString&) {};
    F->RunCommands = [](const std::string&) {};
    F->show();
    ProcessEvents();
    DebugHost.Beep = [this] { Beeps++; };
    // Records the prompts joined with '|'; for example, "Read" and "Write" become "Read|Write". An
    // empty queue answers like Cancel, and otherwise the front answer fills the values.
    DebugHost.InputQuery = [this](QWidget*, const QString&, const QStringList& prompts, QStringList& values) {
      Prompts << prompts.join('|');
      if (Answers.empty()) return false;
      values = Answers.front();
      Answers.pop_front();
      return true;
    };
    DebugHost.Message = [this](QWidget*, const QString& t) { Messages << t; };
    DebugHost.Warning = [this](QWidget*, const QString& t) { Warnings << t; };
    DebugHost.Error = [this](QWidget*, const QString& t) { Errors << t; };
    DebugHost.ChooseFile = [this](TDialogoFichero&) {
      if (Files.empty()) return QString();
      QString f = Files.front();
      Files.pop_front();
      return f;
    };
    DebugHost.Exec = [this](QDialog& d) { return DialogAnswer ? DialogAnswer(d) : int(QDialog::Rejected); };
    // The window is created only after the hooks are in place, so everything it asks or shows goes
    // through them.
    D = std::make_unique<TDebug>(F.get());

    // RAM pages 16-19 in the four slots, no interrupts: room for programs
    for (int i = 0; i < 4; i++) GA.Reg[i] = static_cast<uint8_t>(0x80 | (16 + i));
    // The memory map is rebuilt so that the register values just set take effect. Slot 2 then
    // holds RAM page 18, which the map shows as r12 in hex.
    RebuildMemoryMap();
    // With both interrupt flip-flops clear, no maskable interrupt is accepted, so a test program
    // runs without jumping to a handler.
    Z80.IFF1 = Z80.IFF2 = false;
    // PC in slot 2 and SP in slot 3 both point into the RAM pages chosen above.
    Z80.PC = 0x8000;
    Z80.SP = 0xF000;
  }

  // Everything reset here is global state shared by all tests: breakpoints, step and run-to state,
  // syntax, number base, fast mode and visibility. The machine is stopped and its frame limit
  // cleared before the windows are destroyed.
  void TearDown() override {
    StopEmulation();
    SetFrameLimit(0);
    D.reset();
    F.reset();
    ResetDebugHost();
    ListaBPs.Clear();
    AllMode = false;
    StepCount = 0;
    RunTo = RunToNone;
    SkipOnce = true;
    ExtSyntax = false;
    SetNumberBase(true);
    FastMode = false;
    DebuggerVisible = false;
  }

  // Writes through the Write view; the address is a uint16_t, so a run past 0xFFFF continues at
  // 0x0000.
  void Poke(uint16_t address, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) PokeMem(TView::Write, address++, b);
  }

  void Show() {
    D->show();
    ProcessEvents();
  }

  // Waits until the machine has stopped and stays stopped, serving the
  // messages it sends (a trap may start it again).
  void Settle() {
    // Up to 100 rounds. A trap service handled during ProcessEvents can start the machine again,
    // so the machine only counts as settled when it is still stopped after the events have been
    // processed.
    for (int i = 0; i < 100; i++) {
      WaitServing([] { return !EmulationActive(); });
      ProcessEvents();
      if (!EmulationActive()) return;
    }
    FAIL() << "the machine does not stop";
  }

  // The text colour of a register edit; tests compare it with ThemeHighlight and ThemeText to see
  // which registers are marked as changed.
  QColor TextColour(int reg) { return D->Reg[reg]->palette().color(QPalette::Text); }
  // Column 0 holds the address and column 2 the instruction text.
  QString Line(int i, int column = 2) { return D->Disasm->topLevelItem(i)->text(column); }

  // Types into an edit and presses Enter.
  static void Type(QLineEdit* edit, const QString& text) {
    // Selecting first makes the typed text replace the old contents instead of being added to
    // them.
    edit->selectAll();
    QTest::keyClicks(edit, text);
    // Return commits the edit, which either takes the value or beeps and restores the old text.
    QTest::keyClick(edit, Qt::Key_Return);
  }
};

// ---------------------------------------------------------------- the window

TEST_F(DebugTest, WindowsAndComponentsCarryTheirNames) {
  EXPECT_EQ(D->objectName(), "Debug");
  EXPECT_EQ(D->windowTitle(), "Debugger");
  // Lower bounds only: the window may grow beyond this size, but never below it.
  EXPECT_GE(D->width(), 761);
  EXPECT_GE(D->height(), 589);
  EXPECT_EQ(Diag_BP->objectName(), "Diag_BP");
  EXPECT_EQ(Diag_BP->windowTitle(), "Breakpoint");
  EXPECT_EQ(Busca->objectName(), "Busca");
  EXPECT_EQ(Busca->windowTitle(), "Search");
  // The groups are found by their object names, so renaming one of them breaks this lookup.
  for (const char* name : {"Registers", "Others", "Disassembly", "Breakpoints", "HardwareRegisters", "Memory"})
    EXPECT_NE(D->findChild<QGroupBox*>(name), nullptr) << name;
  for (const char* name : {"Hexadecimal", "ExtSyntax", "Grid", "ExactVideo", "All"})
    EXPECT_NE(D->findChild<QCheckBox*>(name), nullptr) << name;
  EXPECT_EQ(D->findChild<QGroupBox*>("Memory")->title(), "Memory");
  EXPECT_EQ(D->Lista_B->headerItem()->text(4), "Count");
  EXPECT_EQ(D->MemoryMap->headerItem()->text(2), "Write");
  EXPECT_EQ(D->AStep->shortcut(), QKeySequence(Qt::Key_F7));
  EXPECT_EQ(D->AStepOver->shortcut(), QKeySequence(Qt::Key_F8));
  EXPECT_EQ(D->ARunTo->shortcut(), QKeySequence(Qt::Key_F4));
  // The toolbars show icons alone, so every action that is not a separator needs an icon to be
  // seen at all.
  for (QToolBar* bar : {D->BarraDis, D->BarraBP, D->BarraMem}) {
    EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonIconOnly);
    for (QAction* a : bar->actions()) EXPECT_TRUE(a->isSeparator() || !a->icon().isNull()) << a->objectName().toStdString();
  }
  EXPECT_EQ(D->Reg[0]->font().family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
}

TEST_F(DebugTest, TheMainWindowsCommandAndDebugStopTheMachineAndShowIt) {
  EXPECT_TRUE(F->ADebug->isEnabled());
  EXPECT_FALSE(D->isVisible());
  // 0x18 0xFE is a relative jump of -2, back to its own address, so the machine runs until
  // something stops it.
  Poke(0x8000, {0x18, 0xFE});  // JR $
  StartEmulation();
  F->ADebug->trigger();
  EXPECT_FALSE(Running);
  EXPECT_TRUE(D->isVisible());
  EXPECT_TRUE(DebuggerVisible);
  D->hide();
  EXPECT_FALSE(DebuggerVisible);
  // the command language's DEBUG asks through the bridge
  GUI->DebuggerCommand();
  // The window was hidden just before, so only the bridge call could have shown it again.
  EXPECT_TRUE(D->isVisible());
}

TEST_F(DebugTest, ShownWhileRunningTheContentIsDisabledUntilTheStop) {
  Poke(0x8000, {0x18, 0xFE});
  Show();
  EXPECT_TRUE(D->Contenido->isEnabled());
  F->APlay->trigger();
  // The contents are disabled asynchronously once emulation is under way, so the test waits for
  // that before checking.
  WaitServing([this] { return !D->Contenido->isEnabled(); });
  EXPECT_FALSE(D->Contenido->isEnabled());
  // A second trigger of the same command stops the machine again.
  F->APlay->trigger();
  Settle();
  EXPECT_TRUE(D->Contenido->isEnabled());
  // Reg[10] shows PC, and the jump loop keeps PC at 0x8000.
  EXPECT_EQ(D->Reg[10]->text(), "8000");
}

TEST_F(DebugTest, HidingRemovesTheSearchWindowTraceAndTheCheck) {
  Show();
  D->MemSearch();
  D->ATrace->setChecked(true);
  EXPECT_TRUE(Busca->isVisible());
  D->hide();
  // Hiding also closes the search window, unchecks trace and stops its timer.
  EXPECT_FALSE(Busca->isVisible());
  EXPECT_FALSE(D->ATrace->isChecked());
  EXPECT_FALSE(D->TraceTimer->isActive());
  EXPECT_FALSE(DebuggerVisible);
}

// ---------------------------------------------------------------- registers

TEST_F(DebugTest, StopOnAHaltShowsTheHaltFirst) {
  Poke(0x8000, {0x00, 0x76});  // NOP; HALT
  Show();
  Z80.PC = 0x8002;  // a halted processor stands after its HALT
  Z80.Halt = true;
  D->RefreshAfterStop();
  // With Halt set, the top of the disassembly is placed one byte before PC, on the HALT itself.
  EXPECT_EQ(D->DisasmTop, 0x8001);
  EXPECT_EQ(Line(0), "HALT");
  // Z80 is global state, so the halt flag is cleared before later tests run.
  Z80.Halt = false;
}

TEST_F(DebugTest, AfterAStepOnlyTheChangedRegistersAreHighlighted) {
  Poke(0x8000, {0x06, 0x05, 0x00});  // LD B,5; NOP
  Show();
  // On the first show, every register is drawn in the highlight colour.
  for (int i = 0; i < TDebug::RegisterCount; i++) EXPECT_EQ(TextColour(i), ThemeHighlight) << i;
  D->AStep->trigger();
  Settle();
  EXPECT_EQ(Z80.PC, 0x8002);
  for (int i = 0; i < TDebug::RegisterCount; i++) {
    const bool changed = i == 2 || i == 10 || i == 12;  // BC, PC, IR (R counts the fetch)
    EXPECT_EQ(TextColour(i), changed ? ThemeHighlight : ThemeText) << i;
  }
  // B is the high byte of BC and is shown first, so after LD B,5 the text begins with 05.
  EXPECT_EQ(D->Reg[2]->text().left(2), "05");
  EXPECT_EQ(D->Disasm->topLevelItem(0)->background(0).color(), ThemeLineBack);
}

TEST_F(DebugTest, RegisterEditsTakeNumbersInTheBaseAndBeepAtTheRest) {
  Show();
  // In hex, 10000 is 65536, which does not fit in 16 bits: a beep, PC left as it was, and the edit
  // restored to 8000.
  Type(D->Reg[10], "10000");
  EXPECT_EQ(Beeps, 1);
  EXPECT_EQ(Z80.PC, 0x8000);
  EXPECT_EQ(D->Reg[10]->text(), "8000");
  // The disassembly follows a PC that was set by hand.
  Type(D->Reg[10], "FFFF");
  EXPECT_EQ(Z80.PC, 0xFFFF);
  EXPECT_EQ(D->DisasmTop, 0xFFFF);
  EXPECT_EQ(Line(0, 0), "FFFF");
  Type(D->Reg[2], "zz");
  EXPECT_EQ(Beeps, 2);
  Type(D->Reg[12], "1234");  // IR
  EXPECT_EQ(Z80.I, 0x12);
  EXPECT_EQ(Z80.GetR(), 0x34);

  D->Hexadecimal->setChecked(false);
  EXPECT_EQ(D->Reg[10]->text(), "65535");
  // 65536 is one more than 16 bits can hold, so decimal input is refused in the same way.
  Type(D->Reg[11], "65536");
  EXPECT_EQ(Beeps, 3);
  // 49152 is 0xC000.
  Type(D->Reg[11], "49152");
  EXPECT_EQ(Z80.SP, 0xC000);
  // The tool tip splits the value into bytes in decimal, each padded to three digits: 0xC0 is 192
  // and 0x00 is 000.
  EXPECT_EQ(D->Reg[11]->toolTip(), "H=192\nL =000");
  // Grid column 0 holds the row addresses, so column 16 is byte offset 15, shown as 15 in decimal
  // and as F in hex.
  EXPECT_EQ(D->Grid->horizontalHeaderItem(16)->text(), "15");
  D->Hexadecimal->setChecked(true);
  EXPECT_EQ(D->Grid->horizontalHeaderItem(16)->text(), "F");
}

TEST_F(DebugTest, DoubleClicksToggleFlagsInterruptStateAndMode) {
  Z80.AF.b.l = 0;
  Z80.IM = 0;
  Show();
  // Flag[1] is Z; a double-click toggles the flag bit in F, and a set flag is drawn bold.
  QTest::mouseDClick(D->Flag[1], Qt::LeftButton);  // Z
  EXPECT_EQ(Z80.AF.b.l, FLAG_Z);
  EXPECT_TRUE(D->Flag[1]->font().bold());
  EXPECT_FALSE(D->Flag[0]->font().bold());
  QTest::mouseDClick(D->Flag[5], Qt::LeftButton);  // P/V
  EXPECT_EQ(Z80.AF.b.l, FLAG_Z | FLAG_PV);
  // Each double-click on the mode label moves to the next interrupt mode in a cycle: 0, then 1,
  // then 2, then 0 again.
  for (int expected : {1, 2, 0}) {
    QTest::mouseDClick(D->LabelIM, Qt::LeftButton);
    EXPECT_EQ(Z80.IM, expected);
  }
  EXPECT_EQ(D->LabelIM->text(), "Im 0");
  // Only IFF2 changes; IFF1 stays clear.
  QTest::mouseDClick(D->LabelIff2, Qt::LeftButton);
  EXPECT_TRUE(Z80.IFF2);
  EXPECT_FALSE(Z80.IFF1);
}

TEST_F(DebugTest, ShiftDoubleClickShowsMemoryAndDoubleClickDisassembles) {
  Z80.HL.w = 0x1234;
  Show();
  // Reg[6] is HL. The memory scroll works in 16-byte rows, so 0x1234 scrolls to row 0x123.
  QTest::mouseDClick(D->Reg[6], Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_EQ(D->MemScroll->value(), 0x123);
  QTest::mouseDClick(D->Reg[6], Qt::LeftButton);
  EXPECT_EQ(D->DisasmTop, 0x1234);
}

// ---------------------------------------------------------------- run control

TEST_F(DebugTest, StepOverACallStopsAfterIt) {
  // CALL 8010 takes three bytes, so the return lands at 0x8003. A equal to 1 shows that the
  // subroutine really ran.
  Poke(0x8000, {0xCD, 0x10, 0x80, 0x00});  // CALL 8010; NOP
  Poke(0x8010, {0x3E, 0x01, 0xC9});        // LD A,1; RET
  Show();
  D->AStepOver->trigger();
  Settle();
  EXPECT_EQ(Z80.PC, 0x8003);
  EXPECT_EQ(Z80.AF.b.h, 1);
  // Reaching the target clears it.
  EXPECT_EQ(RunTo.load(), RunToNone);
}

TEST_F(DebugTest, StepOverAnEndlessLoopNeverStopsByItself) {
  Poke(0x8000, {0x18, 0xFE});  // JR $
  Show();
  // The run stops itself after three frames, so a target that is never reached still ends.
  SetFrameLimit(3);
  D->AStepOver->trigger();
  Settle();
  EXPECT_TRUE(FrameLimitReached());
  EXPECT_EQ(Z80.PC, 0x8000);
  EXPECT_EQ(RunTo.load(), RunToNone);  // the stop forgets the target
}

TEST_F(DebugTest, StepOutRunsToTheSelectedStackEntryOrTheWordAtSP) {
  Poke(0x8000, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
  // Two little-endian return addresses at SP: 0x8003 first, then 0x8005.
  Poke(0xF000, {0x03, 0x80, 0x05, 0x80});
  Show();
  EXPECT_EQ(D->Stack->topLevelItem(0)->text(0), "8003");
  D->AStepOut->trigger();
  Settle();
  // The NOPs run up to the target without a RET, so SP stays at 0xF000 and the stack list still
  // shows both entries.
  EXPECT_EQ(Z80.PC, 0x8003);
  // The selected entry takes precedence over the word at SP.
  D->Stack->topLevelItem(1)->setSelected(true);
  D->AStepOut->trigger();
  Settle();
  EXPECT_EQ(Z80.PC, 0x8005);
}

TEST_F(DebugTest, RunToNeedsASelectedLine) {
  Poke(0x8000, {0x00, 0x00, 0x00, 0x00});
  Show();
  EXPECT_FALSE(D->ARunTo->isEnabled());
  D->Disasm->topLevelItem(3)->setSelected(true);
  EXPECT_TRUE(D->ARunTo->isEnabled());
  D->ARunTo->trigger();
  Settle();
  EXPECT_EQ(Z80.PC, 0x8003);
}

TEST_F(DebugTest, AStopByTheUserForgetsTheRunToTarget) {
  Poke(0x8000, {0x18, 0xFE});
  Show();
  D->Disasm->topLevelItem(1)->setSelected(true);  // never reached
  D->ARunTo->trigger();
  // The target is held in RunTo while the machine runs.
  EXPECT_EQ(RunTo.load(), 0x8002);
  StopEmulation();
  Settle();
  EXPECT_EQ(RunTo.load(), RunToNone);
}

TEST_F(DebugTest, StartStopResumesPastTheBreakpointThatStoppedTheMachine) {
  Poke(0x8000, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
  ListaBPs.Add(BP_X, "8002");
  ListaBPs.Add(BP_X, "8004");
  Show();
  D->ARun->trigger();
  Settle();
  EXPECT_EQ(Z80.PC, 0x8002);
  // Resuming has to step past the breakpoint at PC; otherwise the machine would stop again at once
  // at 0x8002 instead of running on to 0x8004.
  F->APlay->trigger();  // the main window's F9, from the debugger too
  Settle();
  EXPECT_EQ(Z80.PC, 0x8004);
}

TEST_F(DebugTest, TraceStepsWhileTheMachineIsStopped) {
  Poke(0x8000, {0x00, 0x00, 0x00});
  Show();
  D->ATrace->setChecked(true);
  EXPECT_TRUE(D->TraceTimer->isActive());
  // The interval is 250 milliseconds.
  EXPECT_EQ(D->TraceTimer->interval(), 250);
  D->TraceTimer->stop();  // its ticks, one by one
  // Each tick performs one step, so two ticks from 0x8000 over NOPs leave PC at 0x8002.
  D->TraceTick();
  Settle();
  D->TraceTick();
  Settle();
  EXPECT_EQ(Z80.PC, 0x8002);
}

// ---------------------------------------------------------------- disassembly

TEST_F(DebugTest, ScrollingMovesByInstructionsAndPages) {
  // three LD BC,0101 then NOPs: one back is inside the second instruction,
  // three back is the first
  Poke(0x8000, {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00});
  Show();
  // LD BC,nn is three bytes, so one instruction down is 0x8003.
  D->ScrollDown();
  EXPECT_EQ(D->DisasmTop, 0x8003);
  D->ScrollUp();
  EXPECT_EQ(D->DisasmTop, 0x8000);
  const int lines = D->Disasm->topLevelItemCount();
  ASSERT_GE(lines, 3);
  uint16_t after = 0x8000;
  std::string text;
  // Adds up the instruction lengths that Disassemble returns for every visible line, giving the
  // first address after the page.
  for (int i = 0; i < lines; i++) after = static_cast<uint16_t>(after + Disassemble(after, text));
  D->PageDown();
  EXPECT_EQ(D->DisasmTop, after);
  D->PageUp();
  // Each instruction is at least one byte, so going back a page lands at least lines bytes
  // earlier; the lower bound is only a loose limit on how far it may go.
  EXPECT_LE(D->DisasmTop, after - lines);
  EXPECT_GE(D->DisasmTop, after - 10 * lines - 8);

  D->DisasmTop = 0x8003;
  D->RefreshLists();
  D->Disasm->setFocus();
  D->Disasm->setCurrentItem(D->Disasm->topLevelItem(0));
  // Up on the top row scrolls back by one instruction instead of moving the selection.
  QTest::keyClick(D->Disasm, Qt::Key_Up);
  EXPECT_EQ(D->DisasmTop, 0x8000);
  D->Disasm->setCurrentItem(D->Disasm->topLevelItem(lines - 1));
  // Down on the last row scrolls forward by one instruction and keeps the last row selected.
  QTest::keyClick(D->Disasm, Qt::Key_Down);
  EXPECT_EQ(D->DisasmTop, 0x8003);
  EXPECT_EQ(D->Disasm->SelectedRow(), lines - 1);

  // An angle delta of -120 is one notch downward, which scrolls one instruction: 0x8003 becomes
  // 0x8006.
  QWheelEvent down(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QApplication::sendEvent(D->Disasm->viewport(), &down);
  EXPECT_EQ(D->DisasmTop, 0x8006);
}

TEST_F(DebugTest, GoToAskesForTheAddressAndCancelChangesNothing) {
  Show();
  // The answer queue is empty, which acts as Cancel.
  D->GoToAddress();  // cancelled
  EXPECT_EQ(D->DisasmTop, 0x8000);
  EXPECT_EQ(Prompts.last(), "Value");
  // In hex, 12345 does not fit in 16 bits, so it gets a beep and the box is asked again, this time
  // taking C000.
  Answers = {{"12345"}, {"C000"}};  // too big: a beep, then the box again
  D->GoToAddress();
  EXPECT_EQ(Beeps, 1);
  EXPECT_EQ(D->DisasmTop, 0xC000);
}

// ---------------------------------------------------------------- breakpoints

TEST_F(DebugTest, TheBreakpointDialogAddsEditsAndRefusesInvalidExpressions) {
  Poke(0x8000, {0x00, 0x00, 0x00, 0x00});
  Show();
  // The selected disassembly line prefills the expression with its address.
  D->Disasm->topLevelItem(2)->setSelected(true);
  DialogAnswer = [](QDialog&) {
    EXPECT_EQ(Diag_BP->Expression->Edit->text(), "8002");
    EXPECT_TRUE(Diag_BP->Kind[0]->isChecked());
    for (int i = 1; i < 5; i++) EXPECT_FALSE(Diag_BP->Kind[i]->isChecked());
    EXPECT_TRUE(Diag_BP->Active->isChecked());
    EXPECT_FALSE(Diag_BP->Counter->isChecked());
    EXPECT_EQ(Diag_BP->Count->value(), 0);
    EXPECT_TRUE(Diag_BP->Accept->isEnabled());
    Diag_BP->Kind[0]->setChecked(false);
    EXPECT_FALSE(Diag_BP->Accept->isEnabled());  // no kind
    Diag_BP->Kind[3]->setChecked(true);
    // The typed "-" makes the expression 8002-, a range without its end.
    QTest::keyClicks(Diag_BP->Expression->Edit, "-");
    EXPECT_FALSE(Diag_BP->Accept->isEnabled());  // a range without its end
    Diag_BP->Expression->Edit->setText("8002 =C9");
    Diag_BP->Counter->setChecked(true);
    Diag_BP->Accept->click();
    // Returning the dialog's own result passes on what the Accept click produced.
    return Diag_BP->result();
  };
  D->AAddBP->trigger();
  ASSERT_EQ(ListaBPs.Count(), 1);
  EXPECT_EQ(ListaBPs[0].Kinds, BP_I);
  EXPECT_EQ(ListaBPs[0].ValueCompare, 0xC9);
  QTreeWidgetItem* row = D->Lista_B->topLevelItem(0);
  EXPECT_EQ(row->text(0), "---I-");
  EXPECT_EQ(row->text(1), "8002 =C9");
  EXPECT_EQ(row->text(2), "Yes");
  EXPECT_EQ(row->text(3), "Yes");
  EXPECT_EQ(row->text(4), "0000");

  // edit: the dialog shows the breakpoint; Cancel leaves it
  EXPECT_FALSE(D->AEditBP->isEnabled());
  row->setSelected(true);
  EXPECT_TRUE(D->AEditBP->isEnabled());
  DialogAnswer = [](QDialog&) {
    EXPECT_EQ(Diag_BP->Expression->Edit->text(), "8002 =C9");
    EXPECT_TRUE(Diag_BP->Kind[3]->isChecked());
    Diag_BP->Expression->Edit->setText("9000");
    return int(QDialog::Rejected);
  };
  D->AEditBP->trigger();
  EXPECT_EQ(ListaBPs[0].Expression, "8002 =C9");
  DialogAnswer = [](QDialog&) {
    Diag_BP->Expression->Edit->setText("9000");
    Diag_BP->Active->setChecked(false);
    // The counter starts at 0, so three steps make it 3.
    Diag_BP->Count->stepBy(3);
    return int(QDialog::Accepted);
  };
  D->Lista_B->topLevelItem(0)->setSelected(true);
  D->AEditBP->trigger();
  EXPECT_EQ(ListaBPs[0].Expression, "9000");
  EXPECT_FALSE(ListaBPs[0].Active);
  EXPECT_EQ(ListaBPs[0].Count, 3);
  // KindsAt is indexed by address: the edit moves BP_I from 0x8002 to 0x9000.
  EXPECT_EQ(ListaBPs.KindsAt[0x9000], BP_I);
  EXPECT_EQ(ListaBPs.KindsAt[0x8002], 0);

  D->Lista_B->topLevelItem(0)->setSelected(true);
  D->ADelBP->trigger();
  // Deleting removes the breakpoint from ListaBPs and its row from the list.
  EXPECT_EQ(ListaBPs.Count(), 0);
  EXPECT_EQ(D->Lista_B->topLevelItemCount(), 0);

  // a double-click on an empty list adds, on a disassembly line adds at its address
  QStringList opened;
  DialogAnswer = [&opened](QDialog&) {
    opened << Diag_BP->Expression->Edit->text();
    return int(QDialog::Rejected);
  };
  QTest::mouseDClick(D->Lista_B->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  QTest::mouseDClick(D->Disasm->viewport(), Qt::LeftButton, Qt::NoModifier,
                     D->Disasm->visualItemRect(D->Disasm->topLevelItem(1)).center());
  EXPECT_EQ(opened, QStringList({"", "8001"}));
}

TEST_F(DebugTest, AHitBreakpointIsDrawnInTheHighlightColourOnce) {
  Poke(0x8000, {0x00, 0x00, 0x00, 0x00});
  ListaBPs.Add(BP_X, "8003");
  ListaBPs.Add(BP_X, "9000");
  // Moving 9000 to the front leaves 8003 in row 1.
  ListaBPs.Move(1, 0);
  Show();
  EXPECT_EQ(D->Lista_B->topLevelItem(1)->text(1), "8003");
  // The disassembly line at a breakpoint address is drawn in the highlight colour.
  EXPECT_EQ(D->Disasm->topLevelItem(3)->foreground(2).color(), ThemeHighlight);
  EXPECT_EQ(D->Disasm->topLevelItem(2)->foreground(2).color(), ThemeText);
  D->ARun->trigger();
  Settle();
  EXPECT_EQ(Z80.PC, 0x8003);
  EXPECT_EQ(D->Lista_B->topLevelItem(1)->foreground(0).color(), ThemeHighlight);
  EXPECT_EQ(D->Lista_B->topLevelItem(0)->foreground(0).color(), ThemeText);
  // Drawing the hit clears the Hit flag, so the next refresh draws the row in the normal colour
  // again.
  EXPECT_FALSE(ListaBPs[1].Hit);
  D->RefreshLists();
  EXPECT_EQ(D->Lista_B->topLevelItem(1)->foreground(0).color(), ThemeText);
  // "All" follows the box
  D->All->setChecked(true);
  EXPECT_TRUE(AllMode);
  // dragging a row onto another moves it there
  D->MoveBreakpoint(1, 0);
  EXPECT_EQ(ListaBPs[0].Expression, "8003");
}

// ---------------------------------------------------------------- memory map and hardware

TEST_F(DebugTest, TheMemoryMapNamesAndRemapsTheViews) {
  Show();
  // Slot 2 reads and writes RAM page 18, shown as hex 12.
  EXPECT_EQ(D->MemoryMap->topLevelItem(2)->text(1), "r12");
  EXPECT_EQ(D->MemoryMap->topLevelItem(2)->text(2), "r12");
  // Pages are 0x4000 bytes long, so this marks the first byte of RAM page 5.
  RAM[5 * 0x4000] = 0xAB;
  // A bare number means a RAM page, so the second answer maps page 5 for reading and nothing for
  // writing.
  Answers = {{"f", "r1"}, {"5", "nil"}};  // the first has no number: a beep, then the box again
  QTest::mouseDClick(D->MemoryMap->viewport(), Qt::LeftButton, Qt::NoModifier,
                     D->MemoryMap->visualItemRect(D->MemoryMap->topLevelItem(2)).center());
  EXPECT_EQ(Prompts.last(), "Read|Write");
  EXPECT_EQ(Beeps, 1);
  EXPECT_EQ(PeekMem(TView::Read, 0x8000), 0xAB);
  EXPECT_EQ(D->MemoryMap->topLevelItem(2)->text(1), "r05");
  EXPECT_EQ(D->MemoryMap->topLevelItem(2)->text(2), "NIL");
  EXPECT_EQ(ReadMem(0x8000), 0xAB);  // the machine reads the page it is shown
  WriteMem(0x8000, 0x11);            // and its writes are lost
  EXPECT_EQ(RAM[5 * 0x4000], 0xAB);
  RebuildMemoryMap();  // the bank registers were never changed
  EXPECT_EQ(SlotViewPage(2, TView::Read).Number, 18);
  // Cancel leaves the slot as it was, without a beep
  D->RefreshLists();
  // No answers are left, so the box is cancelled. Slot 1 keeps page 17, shown as r11.
  D->EditMemoryMap(1);
  EXPECT_EQ(SlotViewPage(1, TView::Read).Number, 17);
  EXPECT_EQ(D->MemoryMap->topLevelItem(1)->text(1), "r11");
  EXPECT_EQ(Beeps, 1);
}

TEST_F(DebugTest, TheHardwareListHasTheStopwatchFirstAndMarksChanges) {
  Poke(0x8000, {0x00, 0x00});
  Show();
  EXPECT_EQ(D->ListaHw->topLevelItem(0)->text(0), "Contador");
  // A double-click on the stopwatch row resets it to zero.
  QTest::mouseDClick(D->ListaHw->viewport(), Qt::LeftButton, Qt::NoModifier,
                     D->ListaHw->visualItemRect(D->ListaHw->topLevelItem(0)).center());
  EXPECT_EQ(D->ListaHw->topLevelItem(0)->text(1), "00000000");
  D->AStep->trigger();
  Settle();
  const QString elapsed = D->ListaHw->topLevelItem(0)->text(1);
  EXPECT_NE(elapsed, "00000000");
  // A value that changed since the last stop is drawn in the highlight colour.
  EXPECT_EQ(D->ListaHw->topLevelItem(0)->foreground(1).color(), ThemeHighlight);
  uint32_t n;
  ASSERT_TRUE(ReadNumber(elapsed, n));
  EXPECT_EQ(static_cast<int32_t>(n), D->StopwatchElapsed());
}

// ---------------------------------------------------------------- traps

TEST_F(DebugTest, TrapFiveGivesTheStopwatchTimeAcrossFrameEnds) {
  // LD A,4; DEBUG; LD BC,0; loop: DEC BC; LD A,B; OR C; JR NZ,loop; LD A,5; DEBUG; BREAK
  Poke(0x8000, {0x3E, 0x04, 0xED, 0xFF, 0x01, 0x00, 0x00, 0x0B, 0x78, 0xB1, 0x20, 0xFB, 0x3E, 0x05, 0xED,
                0xFF, 0xED, 0xFE});
  Show();
  uint32_t frame0 = 0;
  int32_t tstates0 = 0;
  D->ARun->trigger();
  // the first trap stops the machine; its service starts the stopwatch and runs on
  WaitServing([] { return !EmulationActive(); });
  // The frame and T-state at the first trap's stop are where the stopwatch starts.
  frame0 = FrameCount;
  tstates0 = TStates;
  Settle();
  EXPECT_EQ(Z80.PC, 0x8012);  // stopped by the BREAK
  // Whole frames since the start times T-states per frame, plus the difference within the current
  // frame.
  const int64_t elapsed = (static_cast<int64_t>(FrameCount) - frame0) * FrameTStates + TStates - tstates0;
  // the loop ran 65,536 times: several frames
  EXPECT_GT(FrameCount - frame0, 3u);
  // T-states from the first DEBUG to the end of the second, less the BREAK
  const uint32_t t = static_cast<uint32_t>(elapsed - 10 - 16);
  // The 32-bit time is returned split across two registers: the low 16 bits in BC and the high 16
  // bits in HL.
  EXPECT_EQ(Z80.BC.w, t & 0xFFFF);
  EXPECT_EQ(Z80.HL.w, t >> 16);
}

TEST_F(DebugTest, TrapOneShowsTheTextUpTo256Bytes) {
  // LD A,1; LD BC,9000; DEBUG; BREAK
  Poke(0x8000, {0x3E, 0x01, 0x01, 0x00, 0x90, 0xED, 0xFF, 0xED, 0xFE});
  // 300 bytes with no zero among them, longer than the 256 that are shown.
  for (int i = 0; i < 300; i++) PokeMem(TView::Write, static_cast<uint16_t>(0x9000 + i), 'a' + i % 26);
  PokeMem(TView::Write, 0x9000, 0x80);  // the euro sign of the machine's character set
  Show();
  D->ARun->trigger();
  Settle();
  ASSERT_EQ(Messages.size(), 1);
  EXPECT_EQ(Messages[0].size(), 256);
  // Byte 0x80 is shown as U+20AC.
  EXPECT_EQ(Messages[0][0], QChar(0x20AC));
  EXPECT_EQ(Z80.PC, 0x8009);  // it ran on after the text, to the BREAK

  // a zero ends the text; stepped, the trap shows it and the step ends
  PokeMem(TView::Write, 0x9003, 0);
  Z80.PC = 0x8000;
  // Three steps: LD A,1, then LD BC,9000, then the trap.
  D->AStep->trigger();
  Settle();
  D->AStep->trigger();
  Settle();
  D->AStep->trigger();  // the DEBUG itself, stepped
  Settle();
  ASSERT_EQ(Messages.size(), 2);
  // The zero at 0x9003 leaves three characters: the euro sign, then 'b' and 'c' from bytes 1 and
  // 2.
  EXPECT_EQ(Messages[1], QString(QChar(0x20AC)) + "bc");
}

TEST_F(DebugTest, TrapTwoAsksForANumberAndThreeSwitchesFastMode) {
  // LD A,2; LD BC,1234; DEBUG; LD A,3; DEBUG; BREAK
  Poke(0x8000, {0x3E, 0x02, 0x01, 0x34, 0x12, 0xED, 0xFF, 0x3E, 0x03, 0xED, 0xFF, 0xED, 0xFE});
  Show();
  // Read in hex, this is the value that replaces BC.
  Answers = {{"4321"}};
  D->ARun->trigger();
  Settle();
  EXPECT_EQ(Prompts.last(), "Value");
  EXPECT_EQ(Z80.BC.w, 0x4321);
  // The second service runs with BC holding 0x4321, which is not zero, so fast mode is switched
  // on.
  EXPECT_TRUE(FastMode);
  EXPECT_TRUE(F->AFast->isChecked());
  // The BREAK stops with PC after it: the program is 13 bytes long, ending at 0x800D.
  EXPECT_EQ(Z80.PC, 0x800D);

  // Cancel leaves the machine stopped after the trap
  Z80.PC = 0x8000;
  D->ARun->trigger();
  Settle();
  // 0x8007 is just after the first trap, with BC left unchanged.
  EXPECT_EQ(Z80.PC, 0x8007);
  EXPECT_EQ(Z80.BC.w, 0x1234);
}

TEST_F(DebugTest, TrapServicesResumeAMachineThatRanAndStopOnBreakAndZero) {
  struct {
    uint8_t opcode, a;   // ED FE or ED FF, with A
    uint16_t stoppedAt;  // after the trap: stopped there; at the BREAK: it ran on
  } cases[] = {{0xFE, 1, 0x8004}, {0xFF, 0, 0x8004}, {0xFF, 3, 0x8006}, {0xFF, 4, 0x8006}, {0xFF, 6, 0x8006},
               {0xFF, 255, 0x8006}};
  // BREAK and service 0 stop right after the trap at 0x8004. Services 3, 4, 6 and 255 run on to
  // the BREAK, stopping at 0x8006. BREAK with A=1 shows no message.
  for (auto& c : cases) {
    // LD A,n; the trap; BREAK (BC is 0: service 3 turns fast mode off)
    Poke(0x8000, {0x3E, c.a, 0xED, c.opcode, 0xED, 0xFE});
    Z80.PC = 0x8000;
    Z80.BC.w = 0;
    FastMode = true;
    if (!D->isVisible()) Show();
    D->ARun->trigger();
    Settle();
    EXPECT_EQ(Z80.PC, c.stoppedAt) << int(c.opcode) << " A=" << int(c.a);
    // Only service 3 changes fast mode, turning it off because BC is 0.
    EXPECT_EQ(FastMode, c.a != 3) << int(c.a);
    EXPECT_TRUE(D->Contenido->isEnabled());
  }
  EXPECT_TRUE(Messages.isEmpty());
}

// ---------------------------------------------------------------- the memory panel

TEST_F(DebugTest, ShowMemoryAtScrollsAndSelectsTheByte) {
  Show();
  // The scroll position is the address shifted right by 4, capped at 4088 (0xFF8) because eight
  // rows are visible. 0xFF90 would be row 0xFF9, so it lands in row 1 at the cap. The column is
  // the low nibble plus one.
  struct {
    uint16_t address;
    int position, row, column;
  } cases[] = {{0x0000, 0, 0, 1}, {0x1234, 0x123, 0, 5}, {0xFF8F, 4088, 0, 16}, {0xFF90, 4088, 1, 1},
               {0xFFFF, 4088, 7, 16}};
  for (auto& c : cases) {
    D->ShowMemoryAt(c.address);
    EXPECT_EQ(D->MemScroll->value(), c.position) << c.address;
    EXPECT_EQ(D->Grid->currentRow(), c.row) << c.address;
    EXPECT_EQ(D->Grid->currentColumn(), c.column) << c.address;
    EXPECT_EQ(D->SelectedAddress(), c.address);
  }
  EXPECT_EQ(D->Grid->item(0, 0)->text(), "FF80");
  EXPECT_EQ(D->Grid->item(7, 0)->text(), "FFF0");
  EXPECT_EQ(D->MemScroll->maximum(), 4088);
  // One page step is 16 rows.
  EXPECT_EQ(D->MemScroll->pageStep(), 16);
}

TEST_F(DebugTest, TheGridShowsBytesAndCharactersThroughTheChosenView) {
  Poke(0x9000, {'H', 'i', 0x00, 0x7F, 0x80, 0x20});
  Show();
  D->ShowMemoryAt(0x9000);
  // 'H' is 0x48.
  EXPECT_EQ(D->Grid->item(0, 1)->text(), "48");
  // Column 17 starts the characters: 0x00 and 0x80 show as dots, 0x7F as itself, and 0x20 as a
  // space.
  EXPECT_EQ(D->Grid->item(0, 17)->text().left(6), QString("Hi.") + QChar(0x7F) + ". ");
  // slot 0 reads flash and writes nowhere: the two views differ
  GA.Reg[0] = 0x7F;  // a flash page beyond the chip: unmapped
  RebuildMemoryMap();
  D->ShowMemoryAt(0x0000);
  // The unmapped page reads as FF.
  EXPECT_EQ(D->Grid->item(0, 1)->text(), "FF");
  PokeMem(TView::Write, 0x0000, 0x12);
  D->ViewWrite->setChecked(true);
  EXPECT_EQ(D->Grid->item(0, 1)->text(), "12");
}

TEST_F(DebugTest, EditingAByteWritesItOnLeavingTheCellAndBeepsAtTheRest) {
  Show();
  D->ShowMemoryAt(0x9000);
  auto edit = [this](int row, int column, const QString& text) {
    D->Grid->setCurrentCell(row, column);
    D->Grid->editItem(D->Grid->item(row, column));
    QLineEdit* editor = nullptr;  // the open one: closed editors go later
    for (QLineEdit* e : D->Grid->viewport()->findChildren<QLineEdit*>())
      if (e->isVisible()) editor = e;
    ASSERT_NE(editor, nullptr);
    editor->setText(text);
    D->Grid->setCurrentCell(row, column + 1);  // leaving the cell commits it
    ProcessEvents();
  };
  // Column 3 is offset 2, that is 0x9002. In hex, 100 is 256, too big for a byte: a beep, and the
  // cell shows 00 again.
  edit(0, 3, "100");
  EXPECT_EQ(Beeps, 1);
  EXPECT_EQ(D->Grid->item(0, 3)->text(), "00");
  EXPECT_EQ(PeekMem(TView::Read, 0x9002), 0x00);
  // Row 1 column 4 is 0x9010 + 3 = 0x9013.
  edit(1, 4, "FF");
  EXPECT_EQ(PeekMem(TView::Read, 0x9013), 0xFF);
  EXPECT_EQ(Beeps, 1);
  D->Hexadecimal->setChecked(false);
  edit(1, 5, "200");
  EXPECT_EQ(PeekMem(TView::Read, 0x9014), 200);
  edit(1, 6, "FF");  // not a decimal number
  EXPECT_EQ(Beeps, 2);
}

TEST_F(DebugTest, LoadWritesUpToTheEndOfMemoryAndAFailureChangesNothing) {
  Show();
  // Each of the 40 KiB bytes is i*7+1, so a byte that comes from the wrong position would stand
  // out.
  const std::string file = ProgramDir + "forty.bin";
  std::vector<uint8_t> data(40 * 1024);
  for (std::size_t i = 0; i < data.size(); i++) data[i] = static_cast<uint8_t>(i * 7 + 1);
  WriteFileAtomic(file, data.data(), data.size());
  const uint8_t before = PeekMem(TView::Read, 0xBFFF), first = PeekMem(TView::Read, 0x0000);
  // From 0xC000, only 16 KiB fit below the end of memory. The rest of the file is dropped instead
  // of wrapping around to 0x0000.
  Answers = {{"C000"}};
  Files = std::deque<QString>{QString::fromStdString(file)};
  D->ALoad->trigger();
  EXPECT_EQ(Prompts.last(), "Address");
  for (uint32_t a = 0xC000; a <= 0xFFFF; a++) ASSERT_EQ(PeekMem(TView::Read, static_cast<uint16_t>(a)), data[a - 0xC000]);
  EXPECT_EQ(PeekMem(TView::Read, 0xBFFF), before);
  EXPECT_EQ(PeekMem(TView::Read, 0x0000), first);  // nothing wrapped
  EXPECT_TRUE(Errors.isEmpty());

  const uint8_t kept = PeekMem(TView::Read, 0x4000);
  Answers = {{"4000"}};
  // A file that cannot be read gives an error naming it and leaves memory untouched.
  Files = std::deque<QString>{QString::fromStdString(ProgramDir + "missing.bin")};
  D->ALoad->trigger();
  ASSERT_EQ(Errors.size(), 1);
  EXPECT_TRUE(Errors[0].contains("missing.bin"));
  EXPECT_EQ(PeekMem(TView::Read, 0x4000), kept);

  // Cancel at the address box ends the load without an error.
  Answers = {};  // Cancel
  D->ALoad->trigger();
  EXPECT_EQ(Errors.size(), 1);
}

TEST_F(DebugTest, SaveWritesTheLengthUpToTheEndOfMemory) {
  Show();
  struct {
    const char *address, *length;
    std::uintmax_t size;
  } cases[] = {{"0", "10000", 65536}, {"8000", "10000", 32768}, {"FFF0", "4", 4}};
  // In hex, 10000 is 65536. From 0 that is all of memory; from 0x8000 the length is cut to the
  // 32768 bytes left before the end.
  for (auto& c : cases) {
    const std::string file = ProgramDir + "dump.bin";
    Answers = {{c.address}, {c.length}};
    Files = std::deque<QString>{QString::fromStdString(file)};
    D->ASave->trigger();
    EXPECT_EQ(std::filesystem::file_size(file), c.size) << c.address;
  }
  // The last case saved from 0xFFF0, so the file's first byte is memory at 0xFFF0.
  EXPECT_EQ(ReadFileTo(ProgramDir + "dump.bin")[0], PeekMem(TView::Read, 0xFFF0));
  // length 0 does nothing; a folder that does not exist is an error naming the file
  Answers = {{"0"}, {"0"}};
  Files = std::deque<QString>{QString::fromStdString(ProgramDir + "nothing.bin")};
  D->ASave->trigger();
  EXPECT_FALSE(FileExists(ProgramDir + "nothing.bin"));
  Answers = {{"0"}, {"10"}};
  Files = std::deque<QString>{QString::fromStdString(ProgramDir + "no/such/dump.bin")};
  D->ASave->trigger();
  ASSERT_EQ(Errors.size(), 1);
  EXPECT_TRUE(Errors[0].contains("dump.bin"));
  // a length above 0x10000 beeps and asks again; Cancel then abandons the save
  Answers = {{"0"}, {"10001"}};
  Files = std::deque<QString>{QString::fromStdString(ProgramDir + "cancelled.bin")};
  D->ASave->trigger();
  EXPECT_EQ(Beeps, 1);
  EXPECT_FALSE(FileExists(ProgramDir + "cancelled.bin"));
  EXPECT_EQ(Errors.size(), 1);
}

// ---------------------------------------------------------------- search

TEST_F(DebugTest, SearchFindsBytesAndTextFromTheSelectedByteOn) {
  Poke(0x9000, {0x01, 0x02, 0x03, 0x00, 'H', 'E', 'L', 'L', 'O', 0x00, 'H', 'e', 'l', 'l', 'o', 0x00, 'h',
                'e', 'l', 'l', 'o', 0x01, 0x02, 0x03});
  Show();
  // The search starts after the selected byte, so the data has to lie beyond it.
  D->ShowMemoryAt(0x8F00);
  D->MemSearch();
  ASSERT_TRUE(Busca->isVisible());
  // An empty pattern cannot be searched.
  EXPECT_FALSE(Busca->Next->isEnabled());
  QLineEdit* text = Busca->LabeledEdit1->Edit;

  // bytes, separated by any run of blanks
  Busca->Binary->setChecked(true);
  // Case means nothing for bytes, so the box is disabled.
  EXPECT_FALSE(Busca->MatchCase->isEnabled());
  text->setText("  01   02 03 ");
  ASSERT_TRUE(Busca->Next->isEnabled());
  QTest::mouseClick(Busca->Next, Qt::LeftButton);
  EXPECT_EQ(D->SelectedAddress(), 0x9000);
  // The next search starts after the current match, so 0x9015 follows 0x9000.
  QTest::mouseClick(Busca->Next, Qt::LeftButton);  // never the same match again
  EXPECT_EQ(D->SelectedAddress(), 0x9015);
  QTest::mouseClick(Busca->Next, Qt::LeftButton);
  // When no match is left, a warning is shown and the selection stays where it was.
  ASSERT_EQ(Warnings.size(), 1);
  EXPECT_EQ(Warnings[0], "No matches");
  EXPECT_EQ(D->SelectedAddress(), 0x9015);
  // G is not a hex digit.
  text->setText("01 0G");
  EXPECT_FALSE(Busca->Next->isEnabled());
  // In decimal, the bytes 1, 2 and 3 are the same pattern as before.
  D->Hexadecimal->setChecked(false);
  text->setText("1 2  3");
  D->ShowMemoryAt(0x8F00);
  QTest::mouseClick(Busca->Next, Qt::LeftButton);
  EXPECT_EQ(D->SelectedAddress(), 0x9000);
  D->Hexadecimal->setChecked(true);

  // text, with and without case
  Busca->Binary->setChecked(false);
  EXPECT_TRUE(Busca->MatchCase->isEnabled());
  text->setText("hello");
  D->ShowMemoryAt(0x8F00);
  // Without Match case, HELLO, Hello and hello all match.
  for (uint16_t expected : {0x9004, 0x900A, 0x9010}) {
    QTest::mouseClick(Busca->Next, Qt::LeftButton);
    EXPECT_EQ(D->SelectedAddress(), expected);
  }
  Busca->MatchCase->setChecked(true);
  D->ShowMemoryAt(0x8F00);
  // With Match case on, only the lowercase hello at 0x9010 matches.
  QTest::mouseClick(Busca->Next, Qt::LeftButton);
  EXPECT_EQ(D->SelectedAddress(), 0x9010);

  // a pattern longer than the search takes is refused
  text->setText(QString(MaxSearchPattern + 1, 'a'));
  EXPECT_FALSE(Busca->Next->isEnabled());
  text->setText(QString(MaxSearchPattern, 'a'));
  EXPECT_TRUE(Busca->Next->isEnabled());
  QTest::mouseClick(Busca->Cancel, Qt::LeftButton);
  EXPECT_FALSE(Busca->isVisible());
}

TEST_F(DebugTest, TextIsSearchedAsTheMachinesWindows1252Bytes) {
  // "été €" in capitals first, then in small letters
  Poke(0x9000, {0xC9, 'T', 0xC9, ' ', 0x80, 0x00, 0xE9, 't', 0xE9, ' ', 0x80});
  Show();
  D->MemSearch();
  QLineEdit* text = Busca->LabeledEdit1->Edit;
  // one byte a character: the euro sign is 0x80, é 0xE9
  text->setText(QString::fromUtf8("€"));
  D->ShowMemoryAt(0x8F00);
  QTest::mouseClick(Busca->Next, Qt::LeftButton);
  EXPECT_EQ(D->SelectedAddress(), 0x9004);
  // without "Match case" only a to z fold: é never finds É
  text->setText(QString::fromUtf8("été €"));
  D->ShowMemoryAt(0x8F00);
  QTest::mouseClick(Busca->Next, Qt::LeftButton);
  // 0xC9 and 0xE9 are not folded into each other, so the first match is the lowercase copy at
  // 0x9006.
  EXPECT_EQ(D->SelectedAddress(), 0x9006);
  // a character the machine has no byte for cannot be searched
  text->setText(QString::fromUtf8("Ω"));
  // A character with no byte disables Next quietly, without a warning.
  EXPECT_FALSE(Busca->Next->isEnabled());
  EXPECT_TRUE(Warnings.isEmpty());
}

// Without the fixture, the test builds its own machine and maps RAM pages 16 to 19 in the four
// slots.
TEST(DebugSearch, NothingMatchesPastTheEndOfMemory) {
  App();
  PrepareMachine();
  PowerOn();
  for (int i = 0; i < 4; i++) GA.Reg[i] = static_cast<uint8_t>(0x80 | (16 + i));
  RebuildMemoryMap();
  PokeMem(TView::Read, 0xFFFE, 0xAA);
  PokeMem(TView::Read, 0xFFFF, 0xBB);
  PokeMem(TView::Read, 0x0000, 0xCC);
  EXPECT_EQ(FindPattern(TView::Read, 0xFF00, {0xAA, 0xBB}, false), 0xFFFE);
  // BB CC would have to cross from 0xFFFF to 0x0000, so nothing is found (-1).
  EXPECT_EQ(FindPattern(TView::Read, 0xFF00, {0xBB, 0xCC}, false), -1);  // no wrap-around
  PokeMem(TView::Read, 0xFFFE, 'x');
  // With the last argument true, 'x' in memory matches 'X'; with false it does not.
  EXPECT_TRUE(PatternAt(TView::Read, 0xFFFE, {'X'}, true));
  EXPECT_FALSE(PatternAt(TView::Read, 0xFFFE, {'X'}, false));
}

// ---------------------------------------------------------------- helpers

TEST(DebugHelpers, NumbersTextAndPages) {
  SetNumberBase(true);
  uint32_t n;
  // Hex numbers may have surrounding blanks and may take up to 32 bits.
  EXPECT_TRUE(ReadNumber(" ffff ", n));
  EXPECT_EQ(n, 0xFFFFu);
  EXPECT_TRUE(ReadNumber("FFFFFFFF", n));
  // Refused: empty text, a sign, the $ and 0x prefixes, an inner blank, nine digits, and a letter
  // that is not a hex digit.
  for (const char* bad : {"", "-1", "$10", "0x10", "1 2", "100000000", "G"}) EXPECT_FALSE(ReadNumber(bad, n)) << bad;
  SetNumberBase(false);
  EXPECT_TRUE(ReadNumber("65536", n));
  EXPECT_EQ(n, 65536u);
  // In decimal, hex letters are refused.
  EXPECT_FALSE(ReadNumber("1A", n));

  struct {
    const char* text;
    bool hex, ok;
    TPageKind kind;
    int number;
  } pages[] = {{"nil", true, true, TPageKind::None, 0},   {"r10", true, true, TPageKind::Ram, 16},
               {"r10", false, true, TPageKind::Ram, 10},  {"F$1F", false, true, TPageKind::Flash, 31},
               {"12", false, true, TPageKind::Ram, 12},   {"x3", true, false, TPageKind::None, 0},
               {"r", true, false, TPageKind::None, 0},    {"f$", true, false, TPageKind::None, 0},
               {"rZ", true, false, TPageKind::None, 0},   {"r10000", true, false, TPageKind::None, 0}};
  for (auto& p : pages) {
    SetNumberBase(p.hex);
    // The page starts out as Ram with number -1, so a success has to set both fields.
    TPageRef page{TPageKind::Ram, -1};
    EXPECT_EQ(ReadPage(p.text, page), p.ok) << p.text;
    if (p.ok) {
      EXPECT_EQ(page.Kind, p.kind) << p.text;
      EXPECT_EQ(page.Number, p.number) << p.text;
    }
  }
  SetNumberBase(true);

  const uint8_t bytes[] = {'A', 0x80, 0x81, 0x9F, 0xE9, 0xFF};
  const QString text = AnsiText(bytes, sizeof bytes);
  // Windows-1252: 0x80 is the euro sign and 0x9F is U+0178. 0x81, for which that table has no
  // character, maps to U+0081.
  EXPECT_EQ(text, QString("A") + QChar(0x20AC) + QChar(0x81) + QChar(0x178) + QChar(0xE9) + QChar(0xFF));
  std::string back;
  // The conversion back gives exactly the original bytes.
  ASSERT_TRUE(AnsiBytes(text, back));
  EXPECT_EQ(back, std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
  EXPECT_FALSE(AnsiBytes(QString(QChar(0x3A9)), back));  // omega has no byte
}

}  // namespace
