/*
 * Implements the memory search window and two free functions that scan the 64 KiB address space
 * through a memory view. Pattern turns the edit's text into bytes: either blank-separated numbers,
 * or the text's own bytes folded to capitals. Validate uses Pattern to enable Next. FindNext
 * builds the pattern again, takes the view and selected address from the debugger window, runs
 * FindPattern from there and passes any match to the memory panel. PatternAt compares byte by byte
 * through PeekMem, and FindPattern calls it at each address in turn.
 */
#include "debugger/F_Busca.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "core/U_Mensajes.h"
#include "debugger/F_Debug.h"
#include "debugger/U_Controles.h"

TBusca* Busca = nullptr;

bool PatternAt(TView view, uint32_t address, const std::vector<uint8_t>& pattern, bool ignoreCase) {
  // The bound uses 32-bit sums: a 3-byte pattern at 0xFFFE gives 0x10001, past the end, so it
  // fails rather than wrapping to address 0.
  if (pattern.empty() || address + pattern.size() > 0x10000) return false;
  for (std::size_t i = 0; i < pattern.size(); i++) {
    uint8_t b = PeekMem(view, static_cast<uint16_t>(address + i));
    // Memory bytes are folded the same way Pattern folds the text, so both sides are compared in
    // capitals.
    if (ignoreCase && b >= 0x61 && b <= 0x7A) b = static_cast<uint8_t>(b - 0x20);
    if (b != pattern[i]) return false;
  }
  return true;
}

int32_t FindPattern(TView view, uint32_t start, const std::vector<uint8_t>& pattern, bool ignoreCase) {
  if (pattern.empty()) return -1;
  // A linear scan: a start beyond 0x10000 minus the pattern's length finds nothing.
  for (uint32_t a = start; a + pattern.size() <= 0x10000; a++)
    if (PatternAt(view, a, pattern, ignoreCase)) return static_cast<int32_t>(a);
  return -1;
}

// A modeless tool window that stays on top, so the memory panel remains usable while it is open.
TBusca::TBusca(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  Busca = this;
  setObjectName("Busca");
  setWindowTitle("Search");
  setModal(false);

  LabeledEdit1 = new TLabeledEdit("LabeledEdit1", "Search for", this, true);
  MatchCase = new QCheckBox("Match case", this);
  MatchCase->setObjectName("MatchCase");
  Binary = new QCheckBox("Binary", this);
  Binary->setObjectName("Binary");
  Next = new QPushButton("Next", this);
  Next->setObjectName("Next");
  Next->setDefault(true);
  Next->setEnabled(false);
  Cancel = new QPushButton("Cancel", this);
  Cancel->setObjectName("Cancel");

  connect(LabeledEdit1->Edit, &QLineEdit::textChanged, this, &TBusca::Validate);
  connect(Binary, &QCheckBox::toggled, this, &TBusca::Validate);
  connect(Next, &QPushButton::clicked, this, &TBusca::FindNext);
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);  // hides it

  auto* boxes = new QHBoxLayout;
  boxes->addWidget(MatchCase);
  boxes->addWidget(Binary);
  boxes->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Next);
  buttons->addWidget(Cancel);
  auto* l = new QVBoxLayout(this);
  l->addWidget(LabeledEdit1);
  l->addLayout(boxes);
  l->addLayout(buttons);
  // Sets Next and Match case from the initial, empty fields.
  Validate();
}

bool TBusca::Pattern(std::vector<uint8_t>& pattern) const {
  pattern.clear();
  const QString text = LabeledEdit1->Edit->text();
  if (Binary->isChecked()) {
    // Runs of blanks count as one separator, and a single piece that ReadNumber rejects voids the
    // whole pattern.
    const QStringList pieces = text.trimmed().split(' ', Qt::SkipEmptyParts);
    if (pieces.isEmpty() || pieces.size() > MaxSearchPattern) return false;
    for (const QString& piece : pieces) {
      uint32_t n;
      if (!ReadNumber(piece, n)) return false;
      // Only the low 8 bits are kept: 0x1FF becomes 0xFF.
      pattern.push_back(static_cast<uint8_t>(n));
    }
    return true;
  }
  std::string bytes;
  // The length check counts the text's characters before conversion, and a text that AnsiBytes
  // cannot convert gives no pattern.
  if (text.isEmpty() || text.size() > MaxSearchPattern || !AnsiBytes(text, bytes)) return false;
  for (char c : bytes) {
    uint8_t b = static_cast<uint8_t>(c);
    if (!MatchCase->isChecked() && b >= 'a' && b <= 'z') b = static_cast<uint8_t>(b - 0x20);
    pattern.push_back(b);
  }
  return true;
}

void TBusca::Validate() {
  std::vector<uint8_t> pattern;
  Next->setEnabled(Pattern(pattern));
  // Case has no meaning for numbers, so the box is off in binary mode.
  MatchCase->setEnabled(!Binary->isChecked());
}

void TBusca::FindNext() {
  std::vector<uint8_t> pattern;
  // Nothing happens without the debugger window or a pattern, or while the machine runs.
  if (!Debug || !Pattern(pattern) || !Debug->Stopped()) return;
  // This must agree with the folding in Pattern: memory is folded only when the pattern was, that
  // is in text mode without Match case.
  const bool ignoreCase = !Binary->isChecked() && !MatchCase->isChecked();
  const TView view = Debug->MemoryView();
  uint32_t start = Debug->SelectedAddress();
  // A match already at the selection is stepped over so repeated Next moves on: with a match
  // selected at 0x4000, the scan starts at 0x4001.
  if (PatternAt(view, start, pattern, ignoreCase)) start++;
  const int32_t found = FindPattern(view, start, pattern, ignoreCase);
  if (found >= 0)
    Debug->ShowMemoryAt(static_cast<uint16_t>(found));
  else
    DebugHost.Warning(this, QString::fromStdString(Mensaje(MsgNoMatches)));
}

void TBusca::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous shows, such as a restore by the window system, keep the position; only a show the
  // program asks for re-centres the window on its parent.
  if (event->spontaneous()) return;
  if (QWidget* p = parentWidget()) move(p->geometry().center() - rect().center());
}
