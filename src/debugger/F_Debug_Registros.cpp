// The debugger window's left column: the "Registers" box (the register
// edits, the interrupt mode and flip-flops, the flags, each changed by a
// double-click) and the "Others" box (the stack and the memory map).
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "core/U_Utilidades.h"
#include "cpu/U_Z80.h"
#include "debugger/F_Debug.h"
#include "debugger/F_Debug_Interno.h"
#include "debugger/U_Controles.h"
#include "machine/U_MemIO.h"
#include "ui/U_Dark.h"

namespace {

// The index order here matches the cases of RegisterValue and SetRegister: 0 to 11 are the
// register pairs, PC and SP, and 12 is IR.
const char* const RegisterNames[TDebug::RegisterCount] = {"AF", "AF_", "BC", "BC_", "DE", "DE_", "HL",
                                                          "HL_", "IX", "IY", "PC", "SP", "IR"};
const char* const RegisterCaptions[TDebug::RegisterCount] = {"AF ", "AF' ", "BC ", "BC' ", "DE ", "DE' ", "HL ",
                                                             "HL' ", "IX ", "IY ", "PC ", "SP ", "IR "};
// Index i stands for bit 0x80 >> i of F, so S is bit 7 and C is bit 0.
const char* const FlagCaptions[8] = {"S", "Z", "5", "H", "3", "P/V", "N", "C"};
const char* const FlagNames[8] = {"FlagS", "FlagZ", "Flag5", "FlagH", "Flag3", "FlagPV", "FlagN", "FlagC"};

// Seven 16-bit words are shown, starting at SP.
constexpr int StackEntries = 7;

// The text of a page for the memory map, and its reading back: "r" and a
// RAM page, "f" and a flash page, or "NIL".
QString PageText(TPageRef p) {
  // TPageKind::None breaks out of the switch and gives "NIL".
  switch (p.Kind) {
    case TPageKind::Ram:
      return "r" + Q(Format8(static_cast<uint32_t>(p.Number)));
    case TPageKind::Flash:
      return "f" + Q(Format8(static_cast<uint32_t>(p.Number)));
    case TPageKind::None:
      break;
  }
  return "NIL";
}

}  // namespace

// Accepts "NIL" in any case, or R or F followed by a number. Text that starts with a digit counts
// as RAM, so "5" reads as "R5". A number starting with '$' is hex, e.g. "f$1A" is flash page 26.
// Other numbers go to ReadNumber. On failure page is left unchanged.
bool ReadPage(const QString& text, TPageRef& page) {
  QString t = text.trimmed();
  if (!t.isEmpty() && t[0].isDigit()) t.prepend('R');
  t = t.toUpper();
  if (t == "NIL") {
    page = {TPageKind::None, 0};
    return true;
  }
  if (t.size() < 2 || (t[0] != 'R' && t[0] != 'F')) return false;
  const QString number = t.mid(1);
  uint32_t n = 0;
  bool ok;
  if (number.startsWith('$')) {
    ok = number.size() > 1;
    for (QChar c : number.mid(1)) {
      const int d = QStringLiteral("0123456789ABCDEF").indexOf(c);
      // The check comes before the next multiply, so once n passes 0xFFFF the text is rejected.
      ok = ok && d >= 0 && n <= 0xFFFF;
      n = n * 16 + static_cast<uint32_t>(std::max(d, 0));
    }
  } else {
    ok = ReadNumber(number, n);
  }
  if (!ok || n > 0xFFFF) return false;
  page = {t[0] == 'R' ? TPageKind::Ram : TPageKind::Flash, static_cast<int>(n)};
  return true;
}

void TDebug::CreateRegisters() {
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  Registers = new QGroupBox("Registers", Contenido);
  Registers->setObjectName("Registers");
  auto* grid = new QGridLayout(Registers);
  grid->setHorizontalSpacing(4);
  grid->setVerticalSpacing(2);
  const int editWidth = QFontMetrics(fixed).horizontalAdvance("00000") + 12;
  // Registers are laid out two per grid row, even indices on the left and odd ones on the right.
  // IR, index 12, ends up alone on row 6, beside the IM label.
  for (int i = 0; i < RegisterCount; i++) {
    auto* label = new QLabel(RegisterCaptions[i], Registers);
    Reg[i] = new TRegisterEdit(RegisterNames[i], Registers);
    Reg[i]->setFont(fixed);
    Reg[i]->setFixedWidth(editWidth);
    label->setBuddy(Reg[i]);
    grid->addWidget(label, i / 2, (i % 2) * 2, Qt::AlignRight);
    grid->addWidget(Reg[i], i / 2, (i % 2) * 2 + 1);
    connect(Reg[i], &QLineEdit::editingFinished, this, [this, i] { ApplyRegister(i); });
    connect(Reg[i], &TRegisterEdit::DoubleClicked, this,
            [this, i](Qt::KeyboardModifiers m) { RegisterDoubleClick(RegisterValue(i), m); });
  }
  LabelIM = new TClickLabel("LabelIM", "Im 0", Registers);
  grid->addWidget(LabelIM, 6, 2, 1, 2, Qt::AlignCenter);
  LabelIff1 = new TClickLabel("LabelIff1", "Iff 1", Registers);
  LabelIff2 = new TClickLabel("LabelIff2", "Iff 2", Registers);
  auto* iff = new QHBoxLayout;
  iff->addStretch(1);
  iff->addWidget(LabelIff1);
  iff->addSpacing(12);
  iff->addWidget(LabelIff2);
  iff->addStretch(1);
  grid->addLayout(iff, 7, 0, 1, 4);
  auto* flags = new QHBoxLayout;
  flags->setSpacing(6);
  flags->addStretch(1);
  for (int i = 0; i < 8; i++) {
    Flag[i] = new TClickLabel(FlagNames[i], FlagCaptions[i], Registers);
    flags->addWidget(Flag[i]);
    const uint8_t bit = static_cast<uint8_t>(0x80 >> i);
    connect(Flag[i], &TClickLabel::DoubleClicked, this, [this, bit] {
      if (!Stopped()) return;
      // Only the flag's bit in F, the low byte of AF, is flipped.
      Z80.AF.b.l ^= bit;
      RefreshRegisters();
    });
  }
  flags->addStretch(1);
  grid->addLayout(flags, 8, 0, 1, 4);
  connect(LabelIM, &TClickLabel::DoubleClicked, this, [this] {
    if (!Stopped()) return;
    // The mode cycles 0, 1, 2, 0.
    Z80.IM = static_cast<uint8_t>((Z80.IM + 1) % 3);
    RefreshRegisters();
  });
  connect(LabelIff1, &TClickLabel::DoubleClicked, this, [this] {
    if (!Stopped()) return;
    Z80.IFF1 = !Z80.IFF1;
    RefreshRegisters();
  });
  connect(LabelIff2, &TClickLabel::DoubleClicked, this, [this] {
    if (!Stopped()) return;
    Z80.IFF2 = !Z80.IFF2;
    RefreshRegisters();
  });
}

void TDebug::CreateOthers() {
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  Others = new QGroupBox("Others", Contenido);
  Others->setObjectName("Others");
  Stack = new TListView("Stack", {"Stack"}, Others);
  Stack->setFont(fixed);
  Stack->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Stack->setFixedWidth(std::max(QFontMetrics(fixed).horizontalAdvance("00000"),
                                QFontMetrics(font()).horizontalAdvance("Stack")) +
                       24);
  MemoryMap = new TListView("MemoryMap", {"Page", "Read", "Write"}, Others);
  MemoryMap->setFont(fixed);
  // The rows are slots 0 to 3, the same slot numbers RefreshMemoryMap and EditMemoryMap use.
  for (int s = 0; s < 4; s++) MemoryMap->Row(s)->setText(0, QString::number(s));
  const int column = QFontMetrics(fixed).horizontalAdvance("f0000") + 8;
  MemoryMap->setColumnWidth(0, QFontMetrics(font()).horizontalAdvance("Page") + 12);
  MemoryMap->setColumnWidth(1, std::max(column, QFontMetrics(font()).horizontalAdvance("Write") + 12));
  auto* mapLabel = new QLabel("Memory map", Others);
  mapLabel->setObjectName("LabelMemoryMap");
  auto* map = new QVBoxLayout;
  map->addWidget(mapLabel);
  map->addWidget(MemoryMap, 1);
  auto* l = new QHBoxLayout(Others);
  l->addWidget(Stack);
  l->addLayout(map, 1);

}

uint16_t TDebug::RegisterValue(int i) {
  switch (i) {
    case 0: return Z80.AF.w;
    case 1: return Z80.AFp.w;
    case 2: return Z80.BC.w;
    case 3: return Z80.BCp.w;
    case 4: return Z80.DE.w;
    case 5: return Z80.DEp.w;
    case 6: return Z80.HL.w;
    case 7: return Z80.HLp.w;
    case 8: return Z80.IX.w;
    case 9: return Z80.IY.w;
    case 10: return Z80.PC;
    case 11: return Z80.SP;
    default: return static_cast<uint16_t>(Z80.I << 8 | Z80.GetR());
  }
}

void TDebug::SetRegister(int i, uint16_t v) {
  switch (i) {
    case 0: Z80.AF.w = v; break;
    case 1: Z80.AFp.w = v; break;
    case 2: Z80.BC.w = v; break;
    case 3: Z80.BCp.w = v; break;
    case 4: Z80.DE.w = v; break;
    case 5: Z80.DEp.w = v; break;
    case 6: Z80.HL.w = v; break;
    case 7: Z80.HLp.w = v; break;
    case 8: Z80.IX.w = v; break;
    case 9: Z80.IY.w = v; break;
    case 10: Z80.PC = v; break;
    case 11: Z80.SP = v; break;
    default:
      Z80.I = static_cast<uint8_t>(v >> 8);
      Z80.SetR(static_cast<uint8_t>(v));
      break;
  }
}

void TDebug::RefreshRegisters() { ShowRegisters(true); }

// With compare true, each register is marked when it differs from the value saved at the last
// compare, and that value is replaced. With compare false, only the text is redrawn, for example
// in a new base, and the marks stay as they were.
void TDebug::ShowRegisters(bool compare) {
  for (int i = 0; i < RegisterCount; i++) {
    const uint16_t v = RegisterValue(i);
    if (compare) {
      Highlighted[i] = v != Previous[i];
      Previous[i] = v;
    }
    Reg[i]->setText(Q(Format16(v)));
    // The text written here is the register's own value. Clearing Changed keeps ApplyRegister from
    // taking it as a user edit.
    Reg[i]->Changed = false;
    QPalette p = Reg[i]->palette();
    p.setColor(QPalette::Text, Highlighted[i] ? ThemeHighlight : ThemeText);
    Reg[i]->setPalette(p);
    // The tooltip gives the high and low bytes in decimal.
    Reg[i]->setToolTip(QString::asprintf("H=%.3d\nL =%.3d", v >> 8, v & 0xFF));
  }
  LabelIM->setText(QStringLiteral("Im %1").arg(Z80.IM));
  LabelIff1->SetLit(Z80.IFF1);
  LabelIff2->SetLit(Z80.IFF2);
  for (int i = 0; i < 8; i++) Flag[i]->SetLit(Z80.AF.b.l & (0x80 >> i));
}

void TDebug::RefreshStack() {
  for (int i = 0; i < StackEntries; i++) {
    // The stack is read as little-endian words through the read view. The address wraps at 0xFFFF.
    // The word kept in UserRole is what StepOut runs to.
    const uint16_t a = static_cast<uint16_t>(Z80.SP + 2 * i);
    const uint16_t w = static_cast<uint16_t>(PeekMem(TView::Read, a) | PeekMem(TView::Read, a + 1) << 8);
    QTreeWidgetItem* row = Stack->Row(i);
    row->setText(0, Q(Format16(w)));
    row->setData(0, Qt::UserRole, w);
  }
}

void TDebug::RefreshMemoryMap() {
  for (int s = 0; s < 4; s++) {
    QTreeWidgetItem* row = MemoryMap->Row(s);
    row->setText(1, PageText(SlotViewPage(s, TView::Read)));
    row->setText(2, PageText(SlotViewPage(s, TView::Write)));
  }
}

// Acts only on an edit flagged Changed, and clears the flag first. A repeated editingFinished, or
// the call from ApplyPendingEdits, then does nothing.
void TDebug::ApplyRegister(int i) {
  if (!Reg[i]->Changed) return;
  Reg[i]->Changed = false;
  uint32_t v;
  // Rejected input beeps and the edit shows the register's value again, with the register
  // untouched.
  if (!Stopped() || !ReadNumber(Reg[i]->text(), v) || v > 0xFFFF) {
    DebugHost.Beep();
    Reg[i]->setText(Q(Format16(RegisterValue(i))));
    return;
  }
  SetRegister(i, static_cast<uint16_t>(v));
  RefreshRegisters();
  // A new PC moves the disassembly to start at it. A new SP changes the stack shown, so the lists
  // are refreshed.
  if (i == 10) {
    DisasmTop = Z80.PC;
    RefreshLists();
  } else if (i == 11) {
    RefreshLists();
  }
}

// Run commands call this first, so every register edit still pending takes effect before emulation
// starts.
void TDebug::ApplyPendingEdits() {
  for (int i = 0; i < RegisterCount; i++) ApplyRegister(i);
}

void TDebug::RegisterDoubleClick(uint16_t value, Qt::KeyboardModifiers modifiers) {
  if (!Stopped()) return;
  // With Shift the memory grid goes to the value. Otherwise the disassembly starts there.
  if (modifiers & Qt::ShiftModifier) {
    ShowMemoryAt(value);
  } else {
    DisasmTop = value;
    RefreshLists();
  }
}

void TDebug::EditMemoryMap(int slot) {
  if (!Stopped() || slot < 0 || slot > 3) return;
  QStringList values{MemoryMap->Row(slot)->text(1), MemoryMap->Row(slot)->text(2)};
  TPageRef read, write;
  // The dialog is asked again, keeping the typed texts, until both pages parse or the user
  // cancels. Neither view is mapped unless both are valid.
  for (;;) {
    if (!DebugHost.InputQuery(this, QString(), {"Read", "Write"}, values)) return;
    if (ReadPage(values.value(0), read) && ReadPage(values.value(1), write)) break;
    DebugHost.Beep();
  }
  MapSlotView(slot, TView::Read, read);
  MapSlotView(slot, TView::Write, write);
  RefreshRegisters();
  RefreshLists();
}
