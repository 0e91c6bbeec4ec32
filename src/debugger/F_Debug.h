// The debugger window "Debugger": the processor's registers and flags, the
// stack, the memory map, the disassembly around PC, the breakpoints, the
// machine's hardware values and the memory panel; step, step over, step out,
// run to, run and trace; and the services of the trap instructions ED FE and
// ED FF for programs running inside the machine.
//
// One window, made at program start and shown or hidden. While it is shown
// the processor asks the breakpoints before every instruction
// (DebuggerVisible). Its content is disabled, and the window half
// transparent, while the machine runs: everything it changes is changed
// while the emulation thread is stopped.
//
// The window's code is split by box, every file a part of TDebug:
//   F_Debug.cpp               creation, show and hide, keys, wheel and
//                             double-clicks, the refresh after a stop, traps
//   F_Debug_Registros.cpp     registers, flags, the stack and the memory map
//   F_Debug_Desensamblado.cpp the disassembly and the run commands
//   F_Debug_BP.cpp            the breakpoint list and its commands
//   F_Debug_Hardware.cpp      the hardware registers and the stopwatch
//   F_Debug_Memoria.cpp       the memory panel
// F_Debug_Interno.h holds what only these files share. Of the main window it
// knows only ui/U_Principal; its file dialogs are ui/U_DialogoFichero's.
#pragma once

#include <QHash>
#include <QString>
#include <QWidget>
#include <cstdint>

#include "machine/U_MemIO.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QRadioButton;
class QScrollBar;
class QSplitter;
class QTableWidget;
class QTimer;
class QToolBar;
class QTreeWidgetItem;
class TClickLabel;
class TDialogoFichero;
class TListView;
class TRegisterEdit;

class TDebug : public QWidget {
  Q_OBJECT
 public:
  explicit TDebug(QWidget* parent = nullptr);
  ~TDebug() override;

  static constexpr int RegisterCount = 13;  // AF, AF', BC, BC', DE, DE', HL, HL', IX, IY, PC, SP, IR

  // ------------------------------------------------------------ components
  QWidget* Contenido;  // everything inside the window: disabled while the machine runs
  QGroupBox *Registers, *Others, *Disassembly, *Breakpoints, *HardwareRegisters, *Memory;
  TRegisterEdit* Reg[RegisterCount];
  TClickLabel *LabelIM, *LabelIff1, *LabelIff2;
  TClickLabel* Flag[8];  // S, Z, 5, H, 3, P/V, N, C
  TListView *Stack, *MemoryMap, *Disasm, *Lista_B, *ListaHw;
  QToolBar *BarraDis, *BarraBP, *BarraMem;
  QAction *AGoTo, *AStep, *AStepOver, *AStepOut, *ARun, *ARunTo, *ATrace, *AUp, *ADown;
  QAction *AAddBP, *ADelBP, *AEditBP;
  QCheckBox *All, *Hexadecimal, *ExtSyntaxBox, *GridBox, *ExactVideo;
  QSplitter* Splitter1;
  QTimer* TraceTimer;
  // the memory panel
  QTableWidget* Grid;
  QScrollBar* MemScroll;
  QRadioButton *ViewRead, *ViewWrite;
  QAction *AMemGoTo, *ALoad, *ASave, *ASearch;
  TDialogoFichero *AbreBin, *GrabaBin;

  uint16_t DisasmTop = 0;  // address of the first disassembly line

  // ------------------------------------------------------------ the machine's calls
  // After every stop while the window is shown: the picture as far as it is
  // drawn, the disassembly from PC (the HALT when halted), every view.
  void RefreshAfterStop();
  // The machine started (running) or stopped.
  void RunStateChanged(bool running);
  // The trap instruction's message: ED FE stops; ED FF serves A.
  void TrapMessage(int wasRunning);

  // ------------------------------------------------------------ views
  void RefreshRegisters();
  void RefreshLists();
  void RefreshGrid();
  // The memory panel shows the address and selects its byte.
  void ShowMemoryAt(uint16_t address);
  uint16_t SelectedAddress() const;  // the memory panel's selected byte
  TView MemoryView() const;          // the view the memory panel reads and writes
  bool Stopped() const;              // the machine is stopped: the window may change it

  // ------------------------------------------------------------ commands
  void Step();
  void StepOver();
  void StepOut();
  void RunToCursor();
  void Run();
  void TraceTick();  // the trace timer: a step whenever the machine is stopped
  void GoToAddress();
  void ScrollUp();
  void ScrollDown();
  void PageUp();
  void PageDown();
  void AddBreakpoint();
  void DeleteBreakpoint();
  void EditBreakpoint();
  void MoveBreakpoint(int from, int to);
  void EditMemoryMap(int slot);
  void StartStopwatch();
  int32_t StopwatchElapsed() const;
  void MemGoTo();
  void MemLoad();
  void MemSave();
  void MemSearch();

  // The register's value (0-12 in the edits' order) and its change.
  static uint16_t RegisterValue(int i);
  static void SetRegister(int i, uint16_t value);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int Previous[RegisterCount];  // the values last shown; -1 = unknown
  bool Highlighted[RegisterCount] = {};
  bool FirstActivationDone = false;
  bool Refreshing = false;  // the grid is being filled: its changes are no edits
  int WheelDelta = 0;
  QHash<QString, QString> PreviousHw;
  int32_t StopwatchFrame = 0, StopwatchTStates = 0;

  void CreateRegisters();
  void CreateOthers();
  void CreateDisassembly();
  void CreateBreakpoints();
  void CreateHardware();
  void CreateMemory();
  QAction* NewAction(QToolBar* bar, const char* name, const QString& caption, const QIcon& icon);
  void ApplyRegister(int i);
  void ApplyPendingEdits();
  void RegisterDoubleClick(uint16_t value, Qt::KeyboardModifiers modifiers);
  void ListDoubleClick(TListView* list, QTreeWidgetItem* item, Qt::KeyboardModifiers modifiers);
  void ShowRegisters(bool compare);
  void RefreshStack();
  void RefreshBreakpoints();
  void RefreshDisassembly(int keepSelected = -1);
  void RefreshMemoryMap();
  void RefreshHardware();
  void LabelGrid();
  void GridEdited(int row, int column);
  // Sets the run control's flag and starts the emulation.
  void StartFromDebugger();
  // Addresses of the first n disassembly lines from DisasmTop.
  void LineAddresses(uint16_t* addresses, int n) const;
  void SideBySide();
};

// A page of the memory map as typed: "NIL", or R (RAM) or F (flash) and a
// number in the debugger's base or, after "$", in hexadecimal; a text that
// starts with a digit is a RAM page. Letters in either case. False for
// anything else.
bool ReadPage(const QString& text, TPageRef& page);

// The one debugger window (nullptr before it exists).
extern TDebug* Debug;
