/*
 * Supplies the debugger windows with number parsing in the current base, Windows-1252 conversion
 * of the machine's text bytes, the desktop functions held in DebugHost, and the list, edit and
 * label widgets. AskNumber shows DebugHost.InputQuery and checks the answer with ReadNumber,
 * beeping and asking again until the value is valid or the user cancels. TListView makes rows on
 * demand through Row, reports drops through OnMove without moving anything itself, and emits
 * Resized after each resize.
 */
#include "debugger/U_Controles.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "core/U_Utilidades.h"
#include "ui/U_Dark.h"
#include "ui/U_DialogoFichero.h"

// ---------------------------------------------------------------- numbers and text

bool ReadNumber(const QString& text, uint32_t& value) {
  const QString t = text.trimmed();
  // Blank or whitespace-only text is rejected, and value is left untouched.
  if (t.isEmpty()) return false;
  const uint64_t base = NumberBaseHex() ? 16 : 10;
  uint64_t v = 0;
  for (QChar c : t) {
    // Only ASCII 0-9 count as digits, because isDigit also accepts other Unicode digits. Hex
    // letters work in either case, and in decimal a letter gives -1.
    const int d = c.isDigit() && c.unicode() < 128 ? c.unicode() - '0'
                  : (base == 16 && c.toUpper() >= 'A' && c.toUpper() <= 'F') ? c.toUpper().unicode() - 'A' + 10
                                                                             : -1;
    if (d < 0) return false;
    v = v * base + static_cast<uint64_t>(d);
    // Checked after every digit, so v stays below 2^32 before each multiply and can never overflow
    // 64 bits; hex "100000000" fails on its ninth digit.
    if (v > 0xFFFFFFFFu) return false;
  }
  value = static_cast<uint32_t>(v);
  return true;
}

namespace {
// Windows-1252 at 0x80-0x9F; the five codes it leaves free keep their C1
// control character, as the system's own conversion does.
const char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
}  // namespace

QString AnsiText(const uint8_t* bytes, std::size_t count) {
  QString s;
  s.reserve(static_cast<qsizetype>(count));
  for (std::size_t i = 0; i < count; i++) {
    const uint8_t b = bytes[i];
    // Only 0x80-0x9F go through the table; every other byte becomes the character with the same
    // number.
    s += (b >= 0x80 && b < 0xA0) ? QChar(Cp1252High[b - 0x80]) : QChar(b);
  }
  return s;
}

bool AnsiBytes(const QString& text, std::string& bytes) {
  bytes.clear();
  for (QChar c : text) {
    const char16_t u = c.unicode();
    int b = -1;
    // These code points are their own byte. Anything else is looked up in the table, so a C1 code
    // the table keeps, such as U+0081, also round-trips.
    if (u < 0x80 || (u >= 0xA0 && u < 0x100)) {
      b = u;
    } else {
      for (int i = 0; i < 32; i++)
        if (Cp1252High[i] == u) b = 0x80 + i;
    }
    // On failure, bytes keeps the prefix converted so far.
    if (b < 0) return false;
    bytes += static_cast<char>(b);
  }
  return true;
}

// ---------------------------------------------------------------- the desktop

namespace {

bool DesktopInputQuery(QWidget* parent, const QString& caption, const QStringList& prompts,
                       QStringList& values) {
  // The layout, edits and buttons are children of this stack dialog and are destroyed with it.
  QDialog box(parent);
  box.setObjectName("_InputQuery");
  box.setWindowTitle(caption);
  auto* form = new QFormLayout(&box);
  QList<QLineEdit*> edits;
  for (int i = 0; i < prompts.size(); i++) {
    // values.value(i) gives an empty field when there are fewer values than prompts.
    auto* e = new QLineEdit(values.value(i), &box);
    form->addRow(prompts[i], e);
    edits << e;
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &box);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
  form->addRow(buttons);
  // Preselects the first field so typing replaces its text.
  if (!edits.isEmpty()) edits[0]->selectAll();
  if (box.exec() != QDialog::Accepted) return false;
  // values is replaced only on OK; Cancel leaves the caller's texts unchanged.
  values.clear();
  for (QLineEdit* e : edits) values << e->text();
  return true;
}

TDebugHost Desktop() {
  TDebugHost h;
  h.Beep = [] { QApplication::beep(); };
  h.InputQuery = DesktopInputQuery;
  h.Message = [](QWidget* parent, const QString& text) {
    QMessageBox::information(parent, QApplication::applicationName(), text);
  };
  h.Warning = [](QWidget* parent, const QString& text) {
    QMessageBox::warning(parent, QApplication::applicationName(), text);
  };
  h.Error = [](QWidget* parent, const QString& text) {
    QMessageBox::critical(parent, QApplication::applicationName(), text);
  };
  h.ChooseFile = [](TDialogoFichero& dialog) {
    // Returns an empty string both when cancelled and when nothing is selected.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().first();
  };
  h.Exec = [](QDialog& dialog) { return dialog.exec(); };
  return h;
}

}  // namespace

// Set at static initialisation; tests may assign their own functions and call ResetDebugHost
// afterwards.
TDebugHost DebugHost = Desktop();

void ResetDebugHost() { DebugHost = Desktop(); }

std::optional<uint32_t> AskNumber(QWidget* parent, const QString& prompt, uint32_t value, bool upTo10000) {
  QStringList values{QString::fromStdString(Format16(value))};
  // Example: in hex, "10000" reads as 0x10000 and is accepted only with upTo10000, otherwise it
  // beeps and asks again.
  const uint32_t limit = upTo10000 ? 0x10000 : 0xFFFF;
  for (;;) {
    if (!DebugHost.InputQuery(parent, QString(), {prompt}, values)) return std::nullopt;
    uint32_t n;
    if (ReadNumber(values.value(0), n) && n <= limit) return n;
    DebugHost.Beep();
  }
}

// ---------------------------------------------------------------- TListView

TListView::TListView(const char* name, const QStringList& columns, QWidget* parent) : QTreeWidget(parent) {
  setObjectName(name);
  setColumnCount(static_cast<int>(columns.size()));
  setHeaderLabels(columns);
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setItemsExpandable(false);
  setAllColumnsShowFocus(true);
  setSelectionMode(SingleSelection);
  setEditTriggers(NoEditTriggers);
  header()->setSectionsMovable(false);
  header()->setStretchLastSection(true);
}

QTreeWidgetItem* TListView::Row(int i) {
  while (topLevelItemCount() <= i) addTopLevelItem(new QTreeWidgetItem());
  return topLevelItem(i);
}

void TListView::SetRowCount(int count) {
  while (topLevelItemCount() > count) delete takeTopLevelItem(topLevelItemCount() - 1);
  // Row on the last index grows a shorter list up to count.
  if (count > 0) Row(count - 1);
}

int TListView::SelectedRow() const {
  const QList<QTreeWidgetItem*> s = selectedItems();
  // With SingleSelection at most one item is selected.
  return s.isEmpty() ? -1 : indexOfTopLevelItem(s.first());
}

int TListView::VisibleRows() const {
  int h = topLevelItemCount() > 0 ? rowHeight(indexFromItem(topLevelItem(0))) : 0;
  // An empty list or a zero row height falls back to the font height plus 2.
  if (h <= 0) h = fontMetrics().height() + 2;
  // Example: a 100-pixel viewport with 18-pixel rows gives 5; the result is never below 1.
  return std::max(1, viewport()->height() / h);
}

void TListView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The grid is drawn over the base row, and save/restore keeps the grid pen from reaching later
  // painting.
  QTreeWidget::drawRow(painter, option, index);
  painter->save();
  painter->setPen(ThemeGrid);
  const QRect r = option.rect;
  painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
  for (int c = 0; c < columnCount(); c++) {
    // Section positions are in viewport coordinates, so the lines follow horizontal scrolling.
    const int x = header()->sectionViewportPosition(c) + header()->sectionSize(c) - 1;
    painter->drawLine(x, r.top(), x, r.bottom());
  }
  painter->restore();
}

void TListView::dropEvent(QDropEvent* event) {
  // The list itself is rebuilt by whoever moves the entry; the view moves nothing.
  const int from = SelectedRow();
  QTreeWidgetItem* target = itemAt(event->position().toPoint());
  // IgnoreAction stops Qt from moving the item. A drop below the last row finds no target and
  // calls nothing.
  event->setDropAction(Qt::IgnoreAction);
  event->accept();
  if (OnMove && from >= 0 && target) OnMove(from, indexOfTopLevelItem(target));
}

void TListView::resizeEvent(QResizeEvent* event) {
  QTreeWidget::resizeEvent(event);
  // Emitted after the base resize, so handlers calling VisibleRows see the new height.
  emit Resized();
}

// ---------------------------------------------------------------- edits and labels

TLabeledEdit::TLabeledEdit(const char* name, const QString& caption, QWidget* parent, bool above)
    : QWidget(parent) {
  setObjectName(name);
  SubLabel = new QLabel(caption, this);
  SubLabel->setObjectName("SubLabel");
  Edit = new QLineEdit(this);
  Edit->setObjectName("Edit");
  SubLabel->setBuddy(Edit);
  QBoxLayout* l = above ? static_cast<QBoxLayout*>(new QVBoxLayout(this)) : new QHBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(above ? 2 : 4);
  l->addWidget(SubLabel);
  // Stretch 1 gives the edit all spare width.
  l->addWidget(Edit, 1);
  // Focus given to the composite widget passes to the edit.
  setFocusProxy(Edit);
}

TRegisterEdit::TRegisterEdit(const char* name, QWidget* parent) : QLineEdit(parent) {
  setObjectName(name);
  // textEdited fires only for user edits, not setText, so Changed marks typing only; nothing here
  // clears it.
  connect(this, &QLineEdit::textEdited, this, [this] { Changed = true; });
}

void TRegisterEdit::mouseDoubleClickEvent(QMouseEvent* event) {
  QLineEdit::mouseDoubleClickEvent(event);
  emit DoubleClicked(event->modifiers());
}

TClickLabel::TClickLabel(const char* name, const QString& caption, QWidget* parent) : QLabel(caption, parent) {
  setObjectName(name);
}

void TClickLabel::SetLit(bool on) {
  QFont f = font();
  f.setBold(on);
  setFont(f);
  QPalette p = palette();
  // The font and palette are copied, changed and set back, so other font and palette settings
  // stay.
  p.setColor(QPalette::WindowText, on ? ThemeText : ThemeShadow);
  setPalette(p);
}

void TClickLabel::mouseDoubleClickEvent(QMouseEvent* event) {
  QLabel::mouseDoubleClickEvent(event);
  emit DoubleClicked();
}
