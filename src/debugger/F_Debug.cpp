// The debugger window itself: creation and layout, show, hide and activation,
// the keys, wheel and double-clicks of its lists, the refresh after a stop,
// and the trap services. Each box is in a file of its own (F_Debug_*.cpp).
#include "debugger/F_Debug.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "core/U_Emulacion.h"
#include "core/U_GUI.h"
#include "core/U_Mensajes.h"
#include "core/U_Utilidades.h"
#include "cpu/U_Z80.h"
#include "debugger/F_BP.h"
#include "debugger/F_Busca.h"
#include "debugger/F_Debug_Interno.h"
#include "debugger/U_Controles.h"
#include "debugger/U_Z80_Debug.h"
#include "host/U_Render.h"
#include "machine/U_Video.h"
#include "ui/U_Dark.h"
#include "ui/U_Principal.h"

TDebug* Debug = nullptr;

namespace {

// The trace timer's interval, allowing up to four TraceTick calls each second.
constexpr int TracePeriodMs = 250;

}  // namespace

// ---------------------------------------------------------------- creation

// The debugger's own pictures live in the window library.
static void InitPictures() { Q_INIT_RESOURCE(debugger); }

TDebug::TDebug(QWidget* parent) : QWidget(parent, Qt::Tool) {
  // Loads the debugger's pictures before the Create functions build the toolbars that use them.
  InitPictures();
  Debug = this;
  setObjectName("Debug");
  setWindowTitle("Debugger");
  std::fill(std::begin(Previous), std::end(Previous), -1);
  ThemeColours();

  Contenido = new QWidget(this);
  Contenido->setObjectName("Contenido");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(4, 4, 4, 4);
  outer->addWidget(Contenido);

  // These must run before the layouts below, which place the group boxes they create.
  CreateRegisters();
  CreateOthers();
  CreateDisassembly();
  CreateBreakpoints();
  CreateHardware();
  CreateMemory();

  auto* left = new QVBoxLayout;
  left->addWidget(Registers);
  left->addWidget(Others, 1);
  Splitter1 = new QSplitter(Qt::Vertical, Contenido);
  Splitter1->setObjectName("Splitter1");
  Splitter1->addWidget(Breakpoints);
  Splitter1->addWidget(HardwareRegisters);
  auto* top = new QHBoxLayout;
  top->addLayout(left);
  top->addWidget(Disassembly, 3);
  top->addWidget(Splitter1, 2);
  auto* all = new QVBoxLayout(Contenido);
  all->setContentsMargins(0, 0, 0, 0);
  all->addLayout(top, 1);
  all->addWidget(Memory);

  TraceTimer = new QTimer(this);
  TraceTimer->setObjectName("TraceTimer");
  TraceTimer->setInterval(TracePeriodMs);
  connect(TraceTimer, &QTimer::timeout, this, &TDebug::TraceTick);

  // Both dialogs are children of this window, and the destructor clears their globals on that
  // basis.
  Diag_BP = new TDiag_BP(this);
  Busca = new TBusca(this);

  // The main window's "Debugger..." stops the machine and shows this
  // window; its start/stop command works from here too (F9).
  if (QAction* debugger = MainDebuggerAction()) {
    // Stopping the machine first means the window always opens with the emulation stopped;
    // showEvent then queues the refresh.
    connect(debugger, &QAction::triggered, this, [this] {
      StopEmulation();
      show();
      raise();
      activateWindow();
    });
    debugger->setEnabled(true);
    // An action added to this widget also fires its shortcut while this window has the focus.
    addAction(MainPlayAction());
  }
  // The keys and the wheel of the disassembly, the double-click on the
  // breakpoint list, the tool tips (see eventFilter).
  qApp->installEventFilter(this);

  setMinimumSize(761, 589);
  // Uses the larger of the minimum size and the size the layouts ask for.
  resize(minimumSize().expandedTo(sizeHint()));
}

TDebug::~TDebug() {
  // The components go after this part of the window: what they tell on
  // their way out (an edit losing the focus) no longer reaches it.
  for (QObject* o : findChildren<QObject*>()) disconnect(o, nullptr, this, nullptr);
  // The main window's command is switched off because nothing is left for it to show.
  if (QAction* debugger = MainDebuggerAction()) debugger->setEnabled(false);
  qApp->removeEventFilter(this);
  DebuggerVisible = false;
  if (Debug == this) Debug = nullptr;
  // The globals are cleared only when they still point to this window or its own children.
  if (Diag_BP && Diag_BP->parent() == this) Diag_BP = nullptr;
  if (Busca && Busca->parent() == this) Busca = nullptr;
}

QAction* TDebug::NewAction(QToolBar* bar, const char* name, const QString& caption, const QIcon& icon) {
  // The action belongs to this window and is placed on the given toolbar.
  auto* a = new QAction(icon, caption, this);
  a->setObjectName(name);
  bar->addAction(a);
  return a;
}

// ---------------------------------------------------------------- show, hide, activation

void TDebug::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous shows (restores) skip the reset below; a show from the program forgets the run
  // target and the register values last shown.
  if (event->spontaneous()) return;
  DebuggerVisible = true;  // the breakpoint list exists for the whole run
  All->setChecked(AllMode);
  RunTo = RunToNone;
  std::fill(std::begin(Previous), std::end(Previous), -1);
  LabelGrid();
  ExtSyntaxBox->setChecked(ExtSyntax);
  GridBox->setChecked(MainOverlayGrid());
  RunStateChanged(Running.load());
  if (QWidget* main = MainWindow(); !FirstActivationDone && main)
    move(main->geometry().center() - rect().center());
  // Queued so the refresh runs after the show has finished, and only if the window is still
  // visible by then.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (isVisible()) RefreshAfterStop();
      },
      Qt::QueuedConnection);
}

void TDebug::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (event->spontaneous()) return;
  if (Busca) Busca->hide();
  // Unchecking the action ends a running trace.
  ATrace->setChecked(false);
  // The processor stops consulting the breakpoints once the window is hidden.
  DebuggerVisible = false;
  RedrawMainPicture();  // without the overlay
}

void TDebug::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // a new language: the memory grid's digits follow the number base again
  if (event->type() == QEvent::LanguageChange) LabelGrid();
  if (event->type() != QEvent::ActivationChange || !isActiveWindow()) return;
  if (!FirstActivationDone) {
    FirstActivationDone = true;
    SideBySide();
  }
  // While the machine runs, activating this window hands the activation back to the main window.
  if (QWidget* main = MainWindow(); Running.load() && main) main->activateWindow();
}

// Places the main window and this one next to each other, centred as a pair. For example, with a
// 1920-pixel area, main 800 and this 761, left = (1920 - 1561) / 2 = 179, so the main window goes
// to 179 and this one to 979. It does nothing when the windows are on different screens or do not
// fit side by side; each keeps its own top.
void TDebug::SideBySide() {
  QWidget* window = MainWindow();
  if (!window || window->screen() != screen() || !screen()) return;
  const QRect area = screen()->availableGeometry();
  const QRect main = window->frameGeometry(), mine = frameGeometry();
  if (area.width() < main.width() + mine.width()) return;
  const int left = area.left() + (area.width() - main.width() - mine.width()) / 2;
  window->move(left, window->frameGeometry().top());
  move(left + main.width(), mine.top());
}

void TDebug::RunStateChanged(bool running) {
  if (!running) RunTo = RunToNone;  // a target the stop did not reach is forgotten
  Contenido->setEnabled(!running);
  if (Busca) Busca->setEnabled(!running);
  // About half opacity (128/255) while running.
  setWindowOpacity(running ? 128.0 / 255.0 : 1.0);
  if (!running && isVisible()) {
    raise();
    activateWindow();
  }
}

bool TDebug::Stopped() const { return !Running.load(); }

bool TDebug::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ToolTip: {
      // tool tips only in decimal mode
      auto* w = qobject_cast<QWidget*>(watched);
      // Returning true swallows the tool tip for widgets of this window or the search window when
      // the base is hexadecimal.
      if (w && NumberBaseHex() && (w->window() == this || w->window() == Busca)) return true;
      break;
    }
    case QEvent::KeyPress:
      if (watched == Disasm) {
        auto* k = static_cast<QKeyEvent*>(event);
        // The index of the current row, or -1 when there is none.
        const int row = Disasm->currentIndex().isValid() ? Disasm->indexOfTopLevelItem(Disasm->currentItem()) : -1;
        const int last = Disasm->topLevelItemCount() - 1;
        // Up on the first row and Down on the last row scroll the disassembly by one line instead
        // of leaving the list; the last >= 0 test keeps an empty list (row -1) out.
        if (k->key() == Qt::Key_Up && row == 0) {
          ScrollUp();
          return true;
        }
        if (k->key() == Qt::Key_Down && row == last && last >= 0) {
          ScrollDown();
          // After the scroll the selection is put back on the last row so the cursor stays at the
          // bottom.
          Disasm->setCurrentItem(Disasm->topLevelItem(Disasm->topLevelItemCount() - 1));
          return true;
        }
        if (k->key() == Qt::Key_PageUp) {
          PageUp();
          return true;
        }
        if (k->key() == Qt::Key_PageDown) {
          PageDown();
          return true;
        }
      }
      break;
    case QEvent::Wheel: {
      auto* w = static_cast<QWheelEvent*>(event);
      if (watched == Disasm->viewport()) {
        if (w->modifiers() == Qt::NoModifier && Contenido->isEnabled()) {
          // one instruction for each notch (120) of the wheel
          WheelDelta += w->angleDelta().y();
          while (WheelDelta >= 120) {
            WheelDelta -= 120;
            ScrollUp();
          }
          while (WheelDelta <= -120) {
            WheelDelta += 120;
            ScrollDown();
          }
        }
        return true;
      }
      if (watched == Grid->viewport()) {
        // The grid's wheel is passed to its scroll bar, so the panel scrolls through memory the
        // way the bar does.
        QApplication::sendEvent(MemScroll, event);
        return true;
      }
      break;
    }
    case QEvent::MouseButtonDblClick: {
      // a double-click on a row of a list (or, for the breakpoints, on nothing)
      auto* m = static_cast<QMouseEvent*>(event);
      for (TListView* list : {Disasm, Stack, MemoryMap, Lista_B, ListaHw}) {
        if (watched != list->viewport()) continue;
        QTreeWidgetItem* item = list->itemAt(m->position().toPoint());
        // The row under the mouse is selected even while the content is disabled; only the command
        // waits for the machine to stop.
        if (item) list->setCurrentItem(item);
        if (Contenido->isEnabled()) ListDoubleClick(list, item, m->modifiers());
        return true;
      }
      break;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void TDebug::ListDoubleClick(TListView* list, QTreeWidgetItem* item, Qt::KeyboardModifiers modifiers) {
  // On the breakpoint list, a row edits that breakpoint and empty space adds a new one.
  if (list == Lista_B) {
    if (item)
      EditBreakpoint();
    else
      AddBreakpoint();
  } else if (list == ListaHw) {
    // The hardware list restarts the stopwatch wherever it is clicked; the lists below need a row.
    StartStopwatch();
    RefreshHardware();
  } else if (!item) {
    return;
  } else if (list == Disasm) {
    AddBreakpoint();
  } else if (list == Stack) {
    // A stack row carries its value in Qt::UserRole.
    RegisterDoubleClick(static_cast<uint16_t>(item->data(0, Qt::UserRole).toUInt()), modifiers);
  } else if (list == MemoryMap) {
    EditMemoryMap(MemoryMap->indexOfTopLevelItem(item));
  }
}

// ---------------------------------------------------------------- refresh

void TDebug::RefreshAfterStop() {
  // Does nothing while the machine runs.
  if (!Stopped()) return;
  MainWindowDeactivated();
  // With exact video the picture is caught up to the current point before the frame is copied;
  // otherwise the frame is redrawn.
  if (ExactVideo->isChecked()) {
    VideoCatchUp();
    CopyFrame();
  } else {
    RedrawFrame();
  }
  // When halted, PC is already past the HALT: with the HALT at 0x8000 and PC at 0x8001, the list
  // starts at 0x8000.
  DisasmTop = Z80.Halt ? static_cast<uint16_t>(Z80.PC - 1) : Z80.PC;
  RefreshRegisters();
  RefreshLists();
}

void TDebug::RefreshLists() {
  RefreshStack();
  RefreshBreakpoints();
  RefreshDisassembly();
  RefreshMemoryMap();
  RefreshHardware();
  RefreshGrid();
}

// ---------------------------------------------------------------- traps

void TDebug::TrapMessage(int wasRunning) {
  // Running again means the stop that sent this message has already been overtaken.
  if (Running.load()) return;  // started again meanwhile: the moment has passed
  StopEmulation();             // the thread that met the trap ends first
  if (PeekMem(TView::Read, static_cast<uint16_t>(Z80.PC - 1)) == 0xFE) return;  // ED FE: a breakpoint
  // A selects the service, and registers BC and HL carry its data.
  switch (Z80.AF.b.h) {
    case 0:
      return;
    case 1: {
      uint8_t text[256];
      std::size_t n = 0;
      // Reads a zero-terminated text from BC, at most 256 bytes; the uint16_t cast makes addresses
      // wrap past 0xFFFF.
      while (n < sizeof text) {
        const uint8_t b = PeekMem(TView::Read, static_cast<uint16_t>(Z80.BC.w + n));
        if (b == 0) break;
        text[n++] = b;
      }
      DebugHost.Message(this, AnsiText(text, n));
      break;
    }
    case 2: {
      auto n = AskNumber(this, Q(Mensaje(MsgValue)), Z80.BC.w);
      // A cancelled prompt leaves BC as it was and returns before the restart below.
      if (!n) return;
      Z80.BC.w = static_cast<uint16_t>(*n);
      break;
    }
    case 3:
      // BC nonzero is passed as true.
      GUI_Rapido(Z80.BC.w != 0);
      break;
    case 4:
      StartStopwatch();
      break;
    case 5: {
      // The 32-bit result is split between two registers: 0x00012345 puts 0x2345 in BC and 0x0001
      // in HL.
      const uint32_t t = static_cast<uint32_t>(StopwatchElapsed()) - 16;
      Z80.BC.w = static_cast<uint16_t>(t);
      Z80.HL.w = static_cast<uint16_t>(t >> 16);
      break;
    }
    default:
      break;
  }
  // The machine resumes if it was running when it met the trap; otherwise a visible window shows
  // the registers the service may have changed.
  if (wasRunning) {
    StartEmulation();
  } else if (isVisible()) {
    RefreshRegisters();
    RefreshLists();
  }
}
