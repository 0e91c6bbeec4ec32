// The debugger window's "Disassembly" box: the instructions from DisasmTop
// (PC and execution breakpoints marked), its tool bar (go to, the run
// commands, trace, scroll) and its options (base, syntax, grid, exact video).
#include <QCheckBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

#include "core/U_Emulacion.h"
#include "core/U_Mensajes.h"
#include "core/U_Utilidades.h"
#include "cpu/U_Z80.h"
#include "debugger/F_Debug.h"
#include "debugger/F_Debug_Interno.h"
#include "debugger/U_Controles.h"
#include "debugger/U_Z80_Debug.h"
#include "ui/U_Dark.h"
#include "ui/U_Principal.h"

namespace {

constexpr int DumpBytesShown = 32;  // a longer run of prefixes ends in "..."

}  // namespace

void TDebug::CreateDisassembly() {
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  Disassembly = new QGroupBox("Disassembly", Contenido);
  Disassembly->setObjectName("Disassembly");
  BarraDis = NewToolBar(Disassembly, "BarraDis");
  AGoTo = NewAction(BarraDis, "AGoTo", "Go to address", Own("goto"));
  BarraDis->addSeparator();
  AStep = NewAction(BarraDis, "AStep", "Step", Picture(5));
  AStepOver = NewAction(BarraDis, "AStepOver", "Step over", Picture(6));
  AStepOut = NewAction(BarraDis, "AStepOut", "Step out", Picture(32));
  ARun = NewAction(BarraDis, "ARun", "Run", Picture(0));
  ARunTo = NewAction(BarraDis, "ARunTo", "Run to", Picture(7));
  ATrace = NewAction(BarraDis, "ATrace", "Trace", Own("trace"));
  BarraDis->addSeparator();
  AUp = NewAction(BarraDis, "AUp", "Scroll up", Own("up"));
  ADown = NewAction(BarraDis, "ADown", "Scroll down", Own("down"));
  AStep->setShortcut(Qt::Key_F7);
  AStepOver->setShortcut(Qt::Key_F8);
  ARunTo->setShortcut(Qt::Key_F4);
  ATrace->setCheckable(true);
  // Run to needs a target line. It is enabled only while a disassembly row is selected, by the
  // selection handler further down.
  ARunTo->setEnabled(false);
  // the shortcuts work wherever the focus is in this window
  addActions({AStep, AStepOver, ARunTo});
  for (QAction* a : {AStep, AStepOver, ARunTo}) a->setShortcutContext(Qt::WindowShortcut);

  Disasm = new TListView("Disasm", {"Address", "Dump", "Instruction"}, Disassembly);
  Disasm->setFont(fixed);
  // The view never scrolls by itself. DisasmTop and the Scroll and Page methods choose the first
  // line, and VisibleRows decides how many lines are disassembled.
  Disasm->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Disasm->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  const QFontMetrics fm(fixed), header(Disasm->header()->font());
  // Takes the wider of five digits and the "Address" caption, so neither is cut off.
  Disasm->setColumnWidth(0, std::max(fm.horizontalAdvance("00000"), header.horizontalAdvance("Address")) + 16);
  Disasm->setColumnWidth(1, fm.horizontalAdvance("00 00 00 00") + 12);

  Hexadecimal = new QCheckBox("Hexadecimal", Disassembly);
  Hexadecimal->setObjectName("Hexadecimal");
  Hexadecimal->setChecked(NumberBaseHex());
  ExtSyntaxBox = new QCheckBox("Ext. Syntax", Disassembly);
  ExtSyntaxBox->setObjectName("ExtSyntax");
  GridBox = new QCheckBox("Grid", Disassembly);
  GridBox->setObjectName("Grid");
  ExactVideo = new QCheckBox("Exact video", Disassembly);
  ExactVideo->setObjectName("ExactVideo");
  ExactVideo->setChecked(true);
  auto* options = new QGridLayout;
  options->addWidget(Hexadecimal, 0, 0);
  options->addWidget(ExtSyntaxBox, 0, 1);
  options->addWidget(GridBox, 1, 0);
  options->addWidget(ExactVideo, 1, 1);

  auto* l = new QVBoxLayout(Disassembly);
  l->addWidget(BarraDis);
  l->addWidget(Disasm, 1);
  l->addLayout(options);

  connect(AGoTo, &QAction::triggered, this, &TDebug::GoToAddress);
  connect(AStep, &QAction::triggered, this, &TDebug::Step);
  connect(AStepOver, &QAction::triggered, this, &TDebug::StepOver);
  connect(AStepOut, &QAction::triggered, this, &TDebug::StepOut);
  connect(ARun, &QAction::triggered, this, &TDebug::Run);
  connect(ARunTo, &QAction::triggered, this, &TDebug::RunToCursor);
  // Checking Trace only starts or stops TraceTimer. The stepping is done by TraceTick.
  connect(ATrace, &QAction::toggled, this, [this](bool on) {
    if (on)
      TraceTimer->start();
    else
      TraceTimer->stop();
  });
  connect(AUp, &QAction::triggered, this, &TDebug::ScrollUp);
  connect(ADown, &QAction::triggered, this, &TDebug::ScrollDown);
  connect(Disasm, &QTreeWidget::itemSelectionChanged, this,
          [this] { ARunTo->setEnabled(Disasm->SelectedRow() >= 0); });
  // A resize changes VisibleRows. The rows are rebuilt only while the window is shown and the
  // machine is stopped, so a resize during emulation does not disassemble memory that is changing.
  connect(Disasm, &TListView::Resized, this, [this] {
    if (isVisible() && Stopped()) RefreshDisassembly();
  });

  // Changing the base relabels the memory grid. It also redraws the registers with compare false,
  // so reformatting the same values does not mark them as changed and the marks from the last stop
  // stay.
  connect(Hexadecimal, &QCheckBox::toggled, this, [this](bool hex) {
    SetNumberBase(hex);
    LabelGrid();
    ShowRegisters(false);
    RefreshLists();
  });
  connect(ExtSyntaxBox, &QCheckBox::toggled, this, [this](bool on) {
    ExtSyntax = on;
    RefreshDisassembly();
  });
  connect(GridBox, &QCheckBox::toggled, this, [](bool on) { SetMainOverlayGrid(on); });
}

// Walks forward from DisasmTop by each instruction's length, wrapping at 16 bits, to give the
// addresses of the first n lines. For example, from 0x8000 with a 1-byte then a 3-byte instruction
// the result is 0x8000, 0x8001, 0x8004. The caller's array must hold n entries.
void TDebug::LineAddresses(uint16_t* addresses, int n) const {
  uint16_t a = DisasmTop;
  for (int i = 0; i < n; i++) {
    addresses[i] = a;
    a = static_cast<uint16_t>(a + Length(a));
  }
}

// keepSelected is the row to select again after the rebuild, clamped to the last row. When it is
// negative, row 0 becomes current with NoUpdate and, after clearSelection, nothing is selected.
void TDebug::RefreshDisassembly(int keepSelected) {
  const int n = Disasm->VisibleRows();
  Disasm->SetRowCount(n);
  Disasm->clearSelection();
  uint16_t a = DisasmTop;
  std::string text;
  for (int i = 0; i < n; i++) {
    const int len = Disassemble(a, text);
    QString dump;
    // An instruction longer than DumpBytesShown bytes, such as a long run of prefixes, shows only
    // its first bytes followed by " ...".
    for (int k = 0; k < std::min(len, DumpBytesShown); k++) {
      if (k) dump += ' ';
      dump += Q(Format8(FetchOpcode(static_cast<uint16_t>(a + k))));
    }
    if (len > DumpBytesShown) dump += " ...";
    QTreeWidgetItem* row = Disasm->Row(i);
    row->setText(0, Q(Format16(a)));
    row->setText(1, dump);
    row->setText(2, Q(text));
    // The address kept here is what AddBreakpoint and RunToCursor read back. The text in column 0
    // follows the number base and is not parsed.
    row->setData(0, Qt::UserRole, a);
    // Lines whose address carries an execution breakpoint kind (BP_X) are drawn in the highlight
    // colour. The line at PC gets the line background.
    const QBrush fore = (ListaBPs.KindsAt[a] & BP_X) ? ThemeHighlight : ThemeText;
    const QBrush back = a == Z80.PC ? QBrush(ThemeLineBack) : QBrush();
    for (int c = 0; c < 3; c++) {
      row->setForeground(c, fore);
      row->setBackground(c, back);
    }
    // The 16-bit cast lets the listing wrap from 0xFFFF to 0x0000.
    a = static_cast<uint16_t>(a + len);
  }
  const int focus = keepSelected >= 0 ? std::min(keepSelected, n - 1) : 0;
  Disasm->setCurrentItem(Disasm->topLevelItem(focus), 0,
                         keepSelected >= 0 ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                                           : QItemSelectionModel::NoUpdate);
}

// Every run command goes through here, so SkipOnce is always false when emulation starts from the
// debugger.
void TDebug::StartFromDebugger() {
  SkipOnce = false;
  StartEmulation();
}

// A tick that comes while the previous step is still running is dropped rather than queued.
void TDebug::TraceTick() {
  if (!Running.load()) Step();
}

// Register edits that were typed but not yet confirmed are applied first, so the run starts from
// the values the user sees. The same order holds in each run command below.
void TDebug::Step() {
  if (!Stopped()) return;
  ApplyPendingEdits();
  StepCount = 2;
  StartFromDebugger();
}

void TDebug::StepOver() {
  if (!Stopped()) return;
  ApplyPendingEdits();
  // The target is the address right after the current instruction. For example, PC 0x4000 with a
  // 3-byte instruction gives RunTo 0x4003.
  RunTo = static_cast<uint16_t>(Z80.PC + Length(Z80.PC));
  StartFromDebugger();
}

void TDebug::StepOut() {
  if (!Stopped()) return;
  ApplyPendingEdits();
  // With no stack row selected, row 0 is used. That row holds the word at SP, read by RefreshStack
  // into the row's UserRole.
  const int row = std::max(Stack->SelectedRow(), 0);
  RunTo = static_cast<int32_t>(Stack->Row(row)->data(0, Qt::UserRole).toUInt());
  StartFromDebugger();
}

void TDebug::RunToCursor() {
  const int row = Disasm->SelectedRow();
  if (!Stopped() || row < 0) return;
  ApplyPendingEdits();
  RunTo = static_cast<int32_t>(Disasm->topLevelItem(row)->data(0, Qt::UserRole).toUInt());
  StartFromDebugger();
}

void TDebug::Run() {
  if (!Stopped()) return;
  ApplyPendingEdits();
  StartFromDebugger();
}

void TDebug::GoToAddress() {
  if (!Stopped()) return;
  // AskNumber gives no value on cancel, and nothing changes. The value is cut to 16 bits.
  if (auto n = AskNumber(this, Q(Mensaje(MsgValue)), DisasmTop)) {
    DisasmTop = static_cast<uint16_t>(*n);
    RefreshLists();
  }
}

void TDebug::ScrollDown() {
  // Moves down exactly one instruction.
  DisasmTop = static_cast<uint16_t>(DisasmTop + Length(DisasmTop));
  RefreshLists();
}

// Moving back one instruction cannot be decoded backwards. Instead it tries starting 1 to 5 bytes
// earlier and decodes up to five instructions from each start, taking the first start whose chain
// lands on one of the first three shown lines. For example, at DisasmTop 0x8010, a 1-byte
// instruction at 0x800F reaches 0x8010 and gives back 1. When no start matches, back stays 6.
void TDebug::ScrollUp() {
  uint16_t lines[3];
  LineAddresses(lines, 3);
  int back = 6;
  for (int b = 1; b <= 5 && back == 6; b++) {
    uint16_t a = static_cast<uint16_t>(DisasmTop - b);
    for (int i = 0; i < 5; i++) {
      a = static_cast<uint16_t>(a + Length(a));
      if (std::find(lines, lines + 3, a) != lines + 3) {
        back = b;
        break;
      }
    }
  }
  DisasmTop = static_cast<uint16_t>(DisasmTop - back);
  RefreshLists();
}

void TDebug::PageDown() {
  // The new top is the address that would follow the last visible line.
  const int n = Disasm->VisibleRows();
  uint16_t a = DisasmTop;
  for (int i = 0; i < n; i++) a = static_cast<uint16_t>(a + Length(a));
  DisasmTop = a;
  RefreshLists();
}

// Each line is at least one byte, so the search starts n bytes back. For each candidate start it
// decodes n instructions and accepts the first start whose end lands on one of the first three
// shown lines.
void TDebug::PageUp() {
  const int n = Disasm->VisibleRows();
  uint16_t lines[3];
  LineAddresses(lines, 3);
  // Ordinary code ends the search long before the limit; it only stops
  // memory made of long prefix runs from searching on and on.
  const int limit = 10 * n + 8;
  int b = n;
  for (; b < limit; b++) {
    uint16_t a = static_cast<uint16_t>(DisasmTop - b);
    for (int i = 0; i < n; i++) a = static_cast<uint16_t>(a + Length(a));
    if (std::find(lines, lines + 3, a) != lines + 3) break;
    // The int16 cast measures the distance across the 0xFFFF wrap. For example, with n = 20 the
    // search gives up once a chain ends more than 100 bytes from DisasmTop, and never goes past
    // 208 bytes back.
    if (std::abs(static_cast<int16_t>(a - DisasmTop)) > 5 * n) break;
  }
  DisasmTop = static_cast<uint16_t>(DisasmTop - b);
  RefreshLists();
}
