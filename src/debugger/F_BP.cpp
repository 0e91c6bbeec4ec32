/*
 * Builds the modal breakpoint dialog and moves one breakpoint between its fields and the
 * debugger's list ListaBPs. EditBreakpoint fills the fields from an existing entry, or from
 * defaults for a new one, and runs the dialog. When the user accepts, it writes the expression and
 * kinds through the list's Edit or Add, then copies Active, Counter and Count onto that entry.
 * Validate runs on every toggle of a kind box and every edit of the expression. Kinds builds a bit
 * set from the five boxes through KindBoxes, whose order matches the Kind array.
 */
#include "debugger/F_BP.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <limits>

#include "debugger/U_Controles.h"
#include "debugger/U_Z80_Debug.h"

// The constructor sets this, and the debugger window's destructor clears it when the dialog is
// that window's child.
TDiag_BP* Diag_BP = nullptr;

namespace {
// The check boxes in the order of the dialog, with their kinds.
const struct {
  const char* Name;
  const char* Caption;
  // The bit this box stands for: Kinds ORs together the bits of the checked boxes, and
  // EditBreakpoint tests each bit to check its box.
  uint8_t Kind;
} KindBoxes[5] = {{"KindX", "X (Fetch)", BP_X},
                  {"KindR", "R (Read)", BP_R},
                  {"KindW", "W (Write)", BP_W},
                  {"KindI", "I (Input)", BP_I},
                  {"KindO", "O (Output)", BP_O}};
}  // namespace

TDiag_BP::TDiag_BP(QWidget* parent) : QDialog(parent) {
  Diag_BP = this;
  setObjectName("Diag_BP");
  setWindowTitle("Breakpoint");
  setModal(true);

  Expression = new TLabeledEdit("Expression", "Expression", this, true);
  Type = new QGroupBox("Type", this);
  Type->setObjectName("Type");
  auto* types = new QGridLayout(Type);
  for (int i = 0; i < 5; i++) {
    Kind[i] = new QCheckBox(KindBoxes[i].Caption, Type);
    Kind[i]->setObjectName(KindBoxes[i].Name);
    types->addWidget(Kind[i], i % 3, i / 3);
    connect(Kind[i], &QCheckBox::toggled, this, &TDiag_BP::Validate);
  }
  Active = new QCheckBox("Active", this);
  Active->setObjectName("Active");
  Counter = new QCheckBox("Counter", this);
  Counter->setObjectName("Counter");
  Count = new QSpinBox(this);
  Count->setObjectName("Count");
  // The range stops at the largest int32_t, so any count the spin box holds fits the breakpoint's
  // count.
  Count->setRange(0, std::numeric_limits<int32_t>::max());
  // typed counts are refused; the arrows still change it
  if (auto* e = Count->findChild<QLineEdit*>()) e->setReadOnly(true);
  Accept = new QPushButton("Accept", this);
  Accept->setObjectName("Accept");
  Accept->setDefault(true);
  Cancel = new QPushButton("Cancel", this);
  Cancel->setObjectName("Cancel");
  connect(Accept, &QPushButton::clicked, this, &QDialog::accept);
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(Expression->Edit, &QLineEdit::textChanged, this, &TDiag_BP::Validate);

  auto* flags = new QHBoxLayout;
  flags->addWidget(Active);
  flags->addWidget(Counter);
  flags->addWidget(Count, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Accept);
  buttons->addWidget(Cancel);
  auto* l = new QVBoxLayout(this);
  l->addWidget(Expression);
  l->addWidget(Type);
  l->addLayout(flags);
  l->addLayout(buttons);
}

uint8_t TDiag_BP::Kinds() const {
  uint8_t k = 0;
  for (int i = 0; i < 5; i++)
    if (Kind[i]->isChecked()) k |= KindBoxes[i].Kind;
  return k;
}

void TDiag_BP::Validate() {
  Accept->setEnabled(Kinds() != 0 && ValidExpression(Expression->Edit->text().toStdString()));
}

bool TDiag_BP::EditBreakpoint(int index, const QString& newExpression) {
  // Any index outside the list, such as -1, means a new breakpoint that is appended on acceptance.
  const bool existing = index >= 0 && index < ListaBPs.Count();
  // A new breakpoint starts as fetch only, active, without a counter and with a count of 0.
  const uint8_t kinds = existing ? ListaBPs[index].Kinds : BP_X;
  for (int i = 0; i < 5; i++) Kind[i]->setChecked(kinds & KindBoxes[i].Kind);
  Active->setChecked(existing ? ListaBPs[index].Active : true);
  Counter->setChecked(existing && ListaBPs[index].Counter);
  Count->setValue(existing ? ListaBPs[index].Count : 0);
  Expression->Edit->setText(existing ? QString::fromStdString(ListaBPs[index].Expression) : newExpression);
  // Setting a box or the text to the value it already has emits no signal, so Validate is called
  // here to make Accept match the loaded fields.
  Validate();
  Expression->Edit->selectAll();
  Expression->Edit->setFocus();
  if (QWidget* p = parentWidget()) {
    // adjustSize runs first so that rect() already has the final size used for centring on the
    // parent.
    adjustSize();
    move(p->geometry().center() - rect().center());
  }
  // Returns false when the dialog is cancelled, or when Accept is disabled at the moment it
  // closes.
  if (DebugHost.Exec(*this) != QDialog::Accepted || !Accept->isEnabled()) return false;

  const std::string text = Expression->Edit->text().toStdString();
  try {
    if (existing) {
      ListaBPs.Edit(index, Kinds(), text);
    } else {
      ListaBPs.Add(Kinds(), text);
      // Add appends, so the new entry is the last one in the list.
      index = ListaBPs.Count() - 1;
    }
  } catch (const std::exception&) {
    return false;  // cannot happen: "Accept" is enabled only for a valid expression
  }
  TBP& bp = ListaBPs[index];
  // Edit and Add receive only the kinds and the text, so the flags and the count are set here on
  // the entry at index.
  bp.Active = Active->isChecked();
  bp.Counter = Counter->isChecked();
  bp.Count = Count->value();
  return true;
}
