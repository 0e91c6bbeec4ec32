// The controls and helpers of the debugger's windows: numbers in the
// debugger's base, the machine's text bytes, the list view with grid lines,
// the edits and labels that answer a double-click, and what the windows ask
// of the desktop (a beep, an input box, a message box, a file dialog), which
// the tests replace.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QTreeWidget>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QDialog;
class TDialogoFichero;

// ---------------------------------------------------------------- numbers and text

// A number typed in the debugger's base: hexadecimal digits when the base is
// hexadecimal, decimal digits otherwise (blanks around it are ignored). False
// for anything else, and for a value above 0xFFFFFFFF.
bool ReadNumber(const QString& text, uint32_t& value);

// The machine's text bytes shown as text: Windows-1252, one character a byte.
QString AnsiText(const uint8_t* bytes, std::size_t count);
// Text as the machine's bytes (Windows-1252); false when a character has no
// byte there.
bool AnsiBytes(const QString& text, std::string& bytes);

// ---------------------------------------------------------------- the desktop

struct TDebugHost {
  std::function<void()> Beep;
  // An input box: caption, one prompt per field and the fields' texts
  // (changed in place). False when the user cancels.
  std::function<bool(QWidget* parent, const QString& caption, const QStringList& prompts,
                     QStringList& values)>
      InputQuery;
  std::function<void(QWidget* parent, const QString& text)> Message;  // information
  std::function<void(QWidget* parent, const QString& text)> Warning;  // a warning with OK
  std::function<void(QWidget* parent, const QString& text)> Error;    // the error box
  // Shows a file dialog: the chosen file, or empty when cancelled.
  std::function<QString(TDialogoFichero& dialog)> ChooseFile;
  // Runs a modal dialog: its result (QDialog::Accepted or Rejected).
  std::function<int(QDialog& dialog)> Exec;
};
// The desktop's own boxes and dialogs, until a test replaces them.
extern TDebugHost DebugHost;
// Puts the desktop's own functions back.
void ResetDebugHost();

// The number input box: an empty caption, the prompt, the value in the
// 16-bit format. The answer is read in the current base and accepted up to
// 0xFFFF (0x10000 with upTo10000); anything else beeps and asks again.
// Cancel gives nothing.
std::optional<uint32_t> AskNumber(QWidget* parent, const QString& prompt, uint32_t value,
                                  bool upTo10000 = false);

// ---------------------------------------------------------------- controls

// A list view of rows and columns, grid lines drawn in the theme's grid
// colour (a line at the right edge of every column, one between rows). With
// OnMove set, a row dragged onto another row asks to move there.
class TListView : public QTreeWidget {
  Q_OBJECT
 public:
  TListView(const char* name, const QStringList& columns, QWidget* parent);
  // The row i, made when the list is shorter; rows past count are removed.
  QTreeWidgetItem* Row(int i);
  void SetRowCount(int count);
  int SelectedRow() const;  // -1 when none is selected
  // How many rows fit in the visible area (at least 1).
  int VisibleRows() const;
  std::function<void(int from, int to)> OnMove;

 signals:
  void Resized();

 protected:
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void dropEvent(QDropEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
};

// A line edit with its caption beside it: the caption is the child label
// "SubLabel", the edit the child "Edit".
class TLabeledEdit : public QWidget {
  Q_OBJECT
 public:
  TLabeledEdit(const char* name, const QString& caption, QWidget* parent, bool above = false);
  QLabel* SubLabel;
  QLineEdit* Edit;
};

// A register edit: remembers that it was typed in, and tells of a
// double-click (with the keyboard modifiers).
class TRegisterEdit : public QLineEdit {
  Q_OBJECT
 public:
  TRegisterEdit(const char* name, QWidget* parent);
  bool Changed = false;
 signals:
  void DoubleClicked(Qt::KeyboardModifiers modifiers);

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// A label that tells of a double-click.
class TClickLabel : public QLabel {
  Q_OBJECT
 public:
  TClickLabel(const char* name, const QString& caption, QWidget* parent);
  // Bold in the text colour when on, plain in the inactive colour when off.
  void SetLit(bool on);
 signals:
  void DoubleClicked();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};
