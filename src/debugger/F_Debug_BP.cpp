// The debugger window's "Breakpoints" box: the list of breakpoints (the hit
// ones marked, rows dragged to reorder), its tool bar (add, delete, edit,
// through the breakpoint dialog F_BP) and the "All" check box.
#include <QCheckBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/U_Mensajes.h"
#include "core/U_Utilidades.h"
#include "debugger/F_BP.h"
#include "debugger/F_Debug.h"
#include "debugger/F_Debug_Interno.h"
#include "debugger/U_Controles.h"
#include "debugger/U_Z80_Debug.h"
#include "ui/U_Dark.h"

// Delete and Edit start disabled. The selection handler below turns them on only while a
// breakpoint row is selected.
void TDebug::CreateBreakpoints() {
  Breakpoints = new QGroupBox("Breakpoints", Contenido);
  Breakpoints->setObjectName("Breakpoints");
  BarraBP = NewToolBar(Breakpoints, "BarraBP");
  AAddBP = NewAction(BarraBP, "AAddBP", "Add", Picture(9));
  ADelBP = NewAction(BarraBP, "ADelBP", "Delete", Picture(10));
  AEditBP = NewAction(BarraBP, "AEditBP", "Edit", Own("edit"));
  ADelBP->setEnabled(false);
  AEditBP->setEnabled(false);
  All = new QCheckBox("All", Breakpoints);
  All->setObjectName("All");
  auto* bar = new QHBoxLayout;
  bar->addWidget(BarraBP);
  bar->addStretch(1);
  bar->addWidget(All);

  // The five columns match the five texts that RefreshBreakpoints writes into each row, in the
  // same order.
  Lista_B = new TListView("Lista_B", {"Type", "Expression", "Active", "Counter", "Count"}, Breakpoints);
  Lista_B->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  Lista_B->setDragDropMode(QAbstractItemView::InternalMove);
  // A drag only reports the rows moved. MoveBreakpoint reorders ListaBPs itself and rebuilds the
  // rows, so the shown order is always taken back from ListaBPs.
  Lista_B->OnMove = [this](int from, int to) { MoveBreakpoint(from, to); };
  const QFontMetrics fm(Lista_B->font());
  // Each width is a sample text measured in the fixed font, plus padding. This way the columns
  // follow the system font size.
  Lista_B->setColumnWidth(0, fm.horizontalAdvance("XRWIO") + 12);
  Lista_B->setColumnWidth(1, fm.horizontalAdvance("0000-0000") + 12);
  for (int c = 2; c <= 4; c++) Lista_B->setColumnWidth(c, fm.horizontalAdvance("00000") + 12);
  auto* l = new QVBoxLayout(Breakpoints);
  l->addLayout(bar);
  l->addWidget(Lista_B, 1);

  connect(AAddBP, &QAction::triggered, this, &TDebug::AddBreakpoint);
  connect(ADelBP, &QAction::triggered, this, &TDebug::DeleteBreakpoint);
  connect(AEditBP, &QAction::triggered, this, &TDebug::EditBreakpoint);
  // The check box has no other effect here than setting AllMode.
  connect(All, &QCheckBox::toggled, this, [](bool on) { AllMode = on; });
  connect(Lista_B, &QTreeWidget::itemSelectionChanged, this, [this] {
    const bool selected = Lista_B->SelectedRow() >= 0;
    ADelBP->setEnabled(selected);
    AEditBP->setEnabled(selected);
  });
}

// Rows are rewritten from ListaBPs by index, so row i is always breakpoint i. A row whose
// breakpoint has Hit set is coloured ThemeHighlight in every column.
void TDebug::RefreshBreakpoints() {
  const int n = ListaBPs.Count();
  Lista_B->SetRowCount(n);
  const QString yes = Q(Mensaje(MsgYes)), no = Q(Mensaje(MsgNo));
  for (int i = 0; i < n; i++) {
    const TBP& bp = ListaBPs[i];
    QTreeWidgetItem* row = Lista_B->Row(i);
    row->setText(0, Q(KindsText(bp.Kinds)));
    row->setText(1, Q(bp.Expression));
    row->setText(2, bp.Active ? yes : no);
    row->setText(3, bp.Counter ? yes : no);
    row->setText(4, Q(Format16(static_cast<uint32_t>(bp.Count))));
    for (int c = 0; c < 5; c++) row->setForeground(c, bp.Hit ? ThemeHighlight : ThemeText);
  }
  // This comes after the loop, so the rows are coloured from the Hit values before
  // ListaBPs.ClearHits is called.
  ListaBPs.ClearHits();
}

void TDebug::AddBreakpoint() {
  // A new breakpoint starts from the selected disassembly line. Its address, kept in the row's
  // UserRole, becomes four uppercase hex digits, e.g. 0x1A3 gives "01A3". With no row selected,
  // the expression is empty. Index -1 asks the dialog for a new breakpoint, and the lists are
  // refreshed only when the dialog returns true.
  if (!Stopped() || !Diag_BP) return;
  const int row = Disasm->SelectedRow();
  const QString expression =
      row >= 0 ? QString::asprintf("%.4X", Disasm->topLevelItem(row)->data(0, Qt::UserRole).toUInt()) : QString();
  if (Diag_BP->EditBreakpoint(-1, expression)) RefreshLists();
}

void TDebug::DeleteBreakpoint() {
  const int row = Lista_B->SelectedRow();
  // The row is checked against ListaBPs.Count() as well as against -1, so a row outside the list
  // never reaches Delete.
  if (!Stopped() || row < 0 || row >= ListaBPs.Count()) return;
  ListaBPs.Delete(row);
  RefreshLists();
}

void TDebug::EditBreakpoint() {
  const int row = Lista_B->SelectedRow();
  if (!Stopped() || !Diag_BP || row < 0 || row >= ListaBPs.Count()) return;
  if (Diag_BP->EditBreakpoint(row, QString())) RefreshLists();
}

void TDebug::MoveBreakpoint(int from, int to) {
  // Both indices must lie inside ListaBPs. After RefreshLists rebuilds the rows, the row at `to`
  // is made current so the dragged breakpoint stays selected.
  if (!Stopped() || from < 0 || to < 0 || from >= ListaBPs.Count() || to >= ListaBPs.Count()) return;
  ListaBPs.Move(from, to);
  RefreshLists();
  Lista_B->setCurrentItem(Lista_B->topLevelItem(to));
}
