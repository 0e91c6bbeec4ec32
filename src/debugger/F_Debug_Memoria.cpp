// The debugger window's memory panel "Memory": 128 bytes of the Z80's
// address space through the read or the write view of the slots, with
// editing, go to, load, save and search.
#include <QCheckBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "core/U_Emulacion.h"
#include "core/U_Mensajes.h"
#include "core/U_Utilidades.h"
#include "debugger/F_Busca.h"
#include "debugger/F_Debug.h"
#include "debugger/F_Debug_Interno.h"
#include "debugger/U_Controles.h"
#include "machine/U_Video.h"
#include "ui/U_DialogoFichero.h"

namespace {

// Eight rows of 16 bytes each show 128 bytes.
constexpr int GridRows = 8;
constexpr int GridColumns = 18;  // address, 16 bytes, characters
constexpr int ScrollMax = 4088;  // first row 4088 x 16 = 0xFF80: the last 128 bytes
// Addresses from here on are shown in the last position, below its first row.
constexpr uint16_t LastTopBelow = 0xFF90;

// Splitting on '\r' gives 18 captions, one per column: address, 16 byte offsets and dump.
const char* const HexHeader = "Addr.\r0\r1\r2\r3\r4\r5\r6\r7\r8\r9\rA\rB\rC\rD\rE\rF\rDump";
const char* const DecHeader = "Addr.\r0\r1\r2\r3\r4\r5\r6\r7\r8\r9\r10\r11\r12\r13\r14\r15\rDump";

}  // namespace

void TDebug::CreateMemory() {
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  Memory = new QGroupBox("Memory", Contenido);
  Memory->setObjectName("Memory");
  BarraMem = NewToolBar(Memory, "BarraMem");
  AMemGoTo = NewAction(BarraMem, "AMemGoTo", "Go to address", Own("goto"));
  ALoad = NewAction(BarraMem, "ALoad", "Load", Picture(36));
  ASave = NewAction(BarraMem, "ASave", "Save", Picture(35));
  ASearch = NewAction(BarraMem, "ASearch", "Search", Picture(15));
  ViewRead = new QRadioButton("Read", Memory);
  ViewRead->setObjectName("ViewRead");
  ViewRead->setChecked(true);
  ViewWrite = new QRadioButton("Write", Memory);
  ViewWrite->setObjectName("ViewWrite");
  auto* bar = new QHBoxLayout;
  bar->addWidget(BarraMem);
  bar->addSpacing(12);
  bar->addWidget(ViewRead);
  bar->addWidget(ViewWrite);
  bar->addStretch(1);

  Grid = new QTableWidget(GridRows, GridColumns, Memory);
  Grid->setObjectName("Grid");
  Grid->setFont(fixed);
  Grid->verticalHeader()->hide();
  Grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Grid->setSelectionMode(QAbstractItemView::SingleSelection);
  // Any key typed on a byte cell starts editing it. GridEdited then parses the text when the edit
  // ends.
  Grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::AnyKeyPressed);
  Grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  Grid->horizontalHeader()->setHighlightSections(false);
  const QFontMetrics fm(fixed);
  Grid->setColumnWidth(0, std::max(48, fm.horizontalAdvance("00000") + 10));
  for (int c = 1; c <= 16; c++) Grid->setColumnWidth(c, std::max(30, fm.horizontalAdvance("000") + 8));
  Grid->setColumnWidth(17, std::max(160, fm.horizontalAdvance(QString(16, '0')) + 12));
  const int rowHeight = fm.height() + 4;
  Grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  Grid->verticalHeader()->setDefaultSectionSize(rowHeight);
  for (int r = 0; r < GridRows; r++)
    for (int c = 0; c < GridColumns; c++) {
      auto* item = new QTableWidgetItem;
      item->setTextAlignment(c == 17 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
      // The address and dump cells lack ItemIsEditable, so only the 16 byte columns can be edited.
      if (c == 0 || c == 17) item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      Grid->setItem(r, c, item);
    }
  LabelGrid();
  int width = 2 * Grid->frameWidth();
  for (int c = 0; c < GridColumns; c++) width += Grid->columnWidth(c);
  // The size is fixed to the header plus exactly eight rows, since RefreshGrid always fills eight
  // rows and the grid never scrolls by itself.
  Grid->setFixedSize(width, Grid->horizontalHeader()->sizeHint().height() + GridRows * rowHeight +
                                2 * Grid->frameWidth());

  MemScroll = new QScrollBar(Qt::Vertical, Memory);
  MemScroll->setObjectName("MemScroll");
  // The scroll value is the number of the first 16-byte line shown. A page step of 16 moves 256
  // bytes, and a single step moves 16 bytes.
  MemScroll->setRange(0, ScrollMax);
  MemScroll->setPageStep(16);
  MemScroll->setSingleStep(1);
  MemScroll->setFixedHeight(Grid->height());
  auto* grid = new QHBoxLayout;
  grid->setSpacing(0);
  grid->addWidget(Grid);
  grid->addWidget(MemScroll);
  grid->addStretch(1);
  auto* l = new QVBoxLayout(Memory);
  l->addLayout(bar);
  l->addLayout(grid);

  AbreBin = new TDialogoFichero("AbreBin", false, "Binary files|*.bin", "bin", this);
  GrabaBin = new TDialogoFichero("GrabaBin", true, "Binary files|*.bin", "bin", this);

  connect(MemScroll, &QScrollBar::valueChanged, this, [this] { RefreshGrid(); });
  // The radio buttons are exclusive, so ViewRead toggles on every switch of view. One connection
  // covers both buttons.
  connect(ViewRead, &QRadioButton::toggled, this, [this] { RefreshGrid(); });
  connect(Grid, &QTableWidget::cellChanged, this, &TDebug::GridEdited);
  connect(AMemGoTo, &QAction::triggered, this, &TDebug::MemGoTo);
  connect(ALoad, &QAction::triggered, this, &TDebug::MemLoad);
  connect(ASave, &QAction::triggered, this, &TDebug::MemSave);
  connect(ASearch, &QAction::triggered, this, &TDebug::MemSearch);
}

void TDebug::LabelGrid() {
  // The digits follow the number base; the first and last captions are the
  // language's.
  QStringList labels = QString(NumberBaseHex() ? HexHeader : DecHeader).split('\r');
  // On the first call the header has no items, so the default captions are used. Later calls keep
  // whatever text the first and last headers already carry and replace only the digits.
  for (int c : {0, static_cast<int>(labels.size()) - 1})
    if (const QTableWidgetItem* item = Grid->horizontalHeaderItem(c); item && !item->text().isEmpty())
      labels[c] = item->text();
  Grid->setHorizontalHeaderLabels(labels);
}

TView TDebug::MemoryView() const { return ViewWrite->isChecked() ? TView::Write : TView::Read; }

// Refreshing stays true while cells are filled, so the cellChanged signals raised by setText are
// ignored by GridEdited.
void TDebug::RefreshGrid() {
  Refreshing = true;
  const TView view = MemoryView();
  // The address is kept in 32 bits and cast per byte. At the highest position it runs from 0xFF80
  // to 0xFFFF.
  uint32_t a = static_cast<uint32_t>(MemScroll->value()) * 16;
  for (int r = 0; r < GridRows; r++) {
    Grid->item(r, 0)->setText(Q(Format16(a)));
    QString chars;
    for (int c = 0; c < 16; c++, a++) {
      const uint8_t b = PeekMem(view, static_cast<uint16_t>(a));
      Grid->item(r, c + 1)->setText(Q(Format8(b)));
      // Bytes from 0x20 to 0x7F are shown as characters, and all others as '.'.
      chars += b >= 0x20 && b <= 0x7F ? QChar(b) : QChar('.');
    }
    Grid->item(r, 17)->setText(chars);
  }
  Refreshing = false;
}

void TDebug::ShowMemoryAt(uint16_t address) {
  int position, row;
  if (address < LastTopBelow) {
    position = address >> 4;
    row = 0;
  } else {
    position = ScrollMax;
    row = address / 16 - ScrollMax;
  }
  MemScroll->setValue(position);
  RefreshGrid();
  Grid->setCurrentCell(row, (address & 0xF) + 1);
}

uint16_t TDebug::SelectedAddress() const {
  // With no current cell the top row is used. The address and dump columns clamp to the first and
  // last byte column. For example, scroll 0x100, row 3, column 5 gives 0x1034.
  const int row = std::max(Grid->currentRow(), 0);
  const int column = std::clamp(Grid->currentColumn(), 1, 16);
  return static_cast<uint16_t>(MemScroll->value() * 16 + row * 16 + column - 1);
}

void TDebug::GridEdited(int row, int column) {
  // Edits that come from RefreshGrid itself, and edits in the address or dump columns, are
  // ignored.
  if (Refreshing || column < 1 || column > 16) return;
  uint32_t v;
  // While running, or for text that does not parse or is above 0xFF, the cell is not written: a
  // beep sounds and the grid is redrawn with the memory's value.
  if (!Stopped() || !ReadNumber(Grid->item(row, column)->text(), v) || v > 0xFF) {
    DebugHost.Beep();
    RefreshGrid();
    return;
  }
  PokeMem(MemoryView(), static_cast<uint16_t>(MemScroll->value() * 16 + row * 16 + column - 1),
          static_cast<uint8_t>(v));
  // With Exact video off, the frame is redrawn at once so a write to screen memory shows while
  // stopped.
  if (!ExactVideo->isChecked()) RedrawFrame();
  RefreshLists();
}

void TDebug::MemGoTo() {
  if (!Stopped()) return;
  // The value offered is the address of the top row.
  if (auto n = AskNumber(this, Q(Mensaje(MsgValue)), static_cast<uint32_t>(MemScroll->value()) * 16))
    ShowMemoryAt(static_cast<uint16_t>(*n));
}

void TDebug::MemLoad() {
  if (!Stopped()) return;
  const auto address = AskNumber(this, Q(Mensaje(MsgAddress)), 0);
  if (!address) return;
  const QString file = DebugHost.ChooseFile(*AbreBin);
  if (file.isEmpty()) return;
  std::vector<uint8_t> bytes;
  try {
    // nothing wraps past 0xFFFF: the rest of a longer file is left alone
    bytes = ReadFileTo(file.toStdString(), 0x10000 - static_cast<long long>(*address));
  } catch (const std::exception& e) {
    // On a read error nothing has been written to memory.
    DebugHost.Error(this, QString::fromUtf8(e.what()));
    return;
  }
  const TView view = MemoryView();
  // The bytes go through the view chosen in the grid, read or write.
  for (std::size_t i = 0; i < bytes.size(); i++) PokeMem(view, static_cast<uint16_t>(*address + i), bytes[i]);
  if (!ExactVideo->isChecked()) RedrawFrame();
  RefreshLists();
}

void TDebug::MemSave() {
  if (!Stopped()) return;
  const auto address = AskNumber(this, Q(Mensaje(MsgAddress)), 0);
  if (!address) return;
  const auto length = AskNumber(this, Q(Mensaje(MsgLength)), 0, true);
  // A cancelled or zero length saves nothing, and no file is asked for.
  if (!length || *length == 0) return;
  const QString file = DebugHost.ChooseFile(*GrabaBin);
  if (file.isEmpty()) return;
  // The length is cut at the end of the address space. For example, address 0xFFF0 with length
  // 0x100 saves 16 bytes.
  const uint32_t n = std::min(*length, 0x10000 - *address);
  std::vector<uint8_t> bytes(n);
  const TView view = MemoryView();
  for (uint32_t i = 0; i < n; i++) bytes[i] = PeekMem(view, static_cast<uint16_t>(*address + i));
  try {
    WriteFileAtomic(file.toStdString(), bytes.data(), bytes.size());
  } catch (const std::exception& e) {
    DebugHost.Error(this, QString::fromUtf8(e.what()));
  }
}

void TDebug::MemSearch() {
  // Busca is shown without blocking this window, and brought to the front when already open.
  if (!Busca) return;
  Busca->show();
  Busca->raise();
  Busca->activateWindow();
}
