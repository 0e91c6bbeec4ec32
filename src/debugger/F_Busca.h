// The search window "Search": finds a text or a byte sequence in the memory
// the debugger's memory panel shows, from the panel's selected byte onwards.
#pragma once

#include <QDialog>
#include <cstdint>
#include <vector>

#include "machine/U_MemIO.h"

class QCheckBox;
class QPushButton;
class TLabeledEdit;

// The longest pattern the search takes, in bytes.
constexpr int MaxSearchPattern = 1024;

// True when pattern is at address through view (addresses past 0xFFFF are
// never looked at). With ignoreCase every memory byte a to z is taken as its
// capital, so the pattern holds capitals there.
bool PatternAt(TView view, uint32_t address, const std::vector<uint8_t>& pattern, bool ignoreCase);
// The first address from start up to 0x10000 minus the pattern's length
// where the pattern is, or -1. There is no wrap-around.
int32_t FindPattern(TView view, uint32_t start, const std::vector<uint8_t>& pattern, bool ignoreCase);

class TBusca : public QDialog {
  Q_OBJECT
 public:
  explicit TBusca(QWidget* parent);

  TLabeledEdit* LabeledEdit1;  // "Search for"
  QCheckBox *MatchCase, *Binary;
  QPushButton *Next, *Cancel;

  // The pattern the fields describe: in binary mode the numbers (in the
  // debugger's base) separated by blanks, each taken modulo 256; in text mode
  // the text's bytes, in capitals (a to z) unless "Match case" is checked.
  // False when they describe none, or one longer than MaxSearchPattern.
  bool Pattern(std::vector<uint8_t>& pattern) const;
  // "Next" only for a pattern; "Match case" only in text mode.
  void Validate();
  // From the memory panel's selected byte (the byte after it when the
  // pattern is there already) to the end of memory: the panel shows the
  // first match, or a warning says "No matches".
  void FindNext();

 protected:
  void showEvent(QShowEvent* event) override;
};

// The one search window (nullptr before the debugger window exists).
extern TBusca* Busca;
