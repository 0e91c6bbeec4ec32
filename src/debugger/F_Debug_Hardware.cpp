// The debugger window's "Hardware registers" box: the machine's hardware
// values and the last instruction's, the changed ones marked, headed by the
// stopwatch ("Contador", restarted by a double-click or by a trap).
#include <QFontDatabase>
#include <QGroupBox>
#include <QHash>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/U_PCW.h"
#include "core/U_Utilidades.h"
#include "debugger/F_Debug.h"
#include "debugger/U_Controles.h"
#include "ui/U_Dark.h"

// The names column is sized for "Contador", the stopwatch row that always heads the list.
void TDebug::CreateHardware() {
  HardwareRegisters = new QGroupBox("Hardware registers", Contenido);
  HardwareRegisters->setObjectName("HardwareRegisters");
  ListaHw = new TListView("ListaHw", {"Name", "Value"}, HardwareRegisters);
  ListaHw->setHeaderHidden(true);
  ListaHw->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  ListaHw->setColumnWidth(0, QFontMetrics(ListaHw->font()).horizontalAdvance("Contador") + 16);
  auto* h = new QVBoxLayout(HardwareRegisters);
  h->addWidget(ListaHw);
}

void TDebug::RefreshHardware() {
  // The stopwatch row goes first, then the last instruction's values, then the machine's, so row
  // positions follow the order of these calls.
  TInfoList info;
  info.emplace_back("Contador", Format32(static_cast<uint32_t>(StopwatchElapsed())));
  LastInstructionInfo(info);
  MachineInfo(info);
  // The scroll position is read before the rows are rewritten and set back afterwards, so a
  // refresh keeps the part of the list being viewed.
  const int scroll = ListaHw->verticalScrollBar()->value();
  ListaHw->SetRowCount(static_cast<int>(info.size()));
  QHash<QString, QString> now;
  for (int i = 0; i < static_cast<int>(info.size()); i++) {
    const QString name = QString::fromUtf8(info[i].first), value = QString::fromUtf8(info[i].second);
    QTreeWidgetItem* row = ListaHw->Row(i);
    row->setText(0, name);
    row->setText(1, value);
    const auto before = PreviousHw.constFind(name);
    // A value is marked only when the same name existed in the previous refresh with a different
    // value. Names seen for the first time are not marked.
    const bool changed = before != PreviousHw.constEnd() && *before != value;
    for (int c = 0; c < 2; c++) row->setForeground(c, changed ? ThemeHighlight : ThemeText);
    now.insert(name, value);
  }
  // PreviousHw is replaced as a whole, so names missing this time are forgotten. If a name
  // repeats, the later value is the one kept.
  PreviousHw = now;
  ListaHw->verticalScrollBar()->setValue(scroll);
}

// Saves the current frame and T-state. StopwatchElapsed measures from this point.
void TDebug::StartStopwatch() {
  StopwatchFrame = static_cast<int32_t>(FrameCount);
  StopwatchTStates = TStates;
}

int32_t TDebug::StopwatchElapsed() const {
  // The subtraction is done in unsigned 32 bits, so a FrameCount that wrapped since the start
  // still gives the small frame difference.
  const int64_t frames = static_cast<int32_t>(FrameCount - static_cast<uint32_t>(StopwatchFrame));
  // Elapsed T-states are the whole frames times FrameTStates, plus the T-state change within the
  // frame. For example, with FrameTStates 1000, two frames later at TStates 50 from a start at
  // 900, the result is 2000 + 50 - 900 = 1150.
  return static_cast<int32_t>(static_cast<uint32_t>(frames * FrameTStates + TStates - StopwatchTStates));
}
