// The breakpoint dialog "Breakpoint": the expression, the kinds of access,
// Active, Counter and the count of one breakpoint of the debugger's list.
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QGroupBox;
class QPushButton;
class QSpinBox;
class TLabeledEdit;

class TDiag_BP : public QDialog {
  Q_OBJECT
 public:
  explicit TDiag_BP(QWidget* parent);

  // Edits breakpoint index of the list, or (index -1) makes a new one whose
  // expression starts as newExpression and appends it. True when accepted;
  // the list's kind table is then up to date.
  bool EditBreakpoint(int index, const QString& newExpression);

  TLabeledEdit* Expression;
  QGroupBox* Type;
  QCheckBox* Kind[5];  // X (Fetch), R (Read), W (Write), I (Input), O (Output)
  QCheckBox *Active, *Counter;
  QSpinBox* Count;
  QPushButton *Accept, *Cancel;

  // The kinds checked, as a kind set.
  uint8_t Kinds() const;
  // "Accept" only with at least one kind and a valid expression.
  void Validate();
};

// The one breakpoint dialog (nullptr before the debugger window exists).
extern TDiag_BP* Diag_BP;
