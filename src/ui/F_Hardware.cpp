/*
 * Builds the Hardware dialog, which edits a TCfgPCW machine configuration on a private working
 * copy, Work. Execute copies the record in and loads every control from it with Updating raised,
 * so the controls' change signals write nothing back. It then runs the dialog modally and copies
 * Work out only on Accept. While the dialog is open, each list, check box, the image chooser and
 * the Delete key in the path field write straight into Work. TEditRuta keeps the full path and
 * shows it elided in the middle to fit its width, and CreateHardwareDialog hands Execute to the
 * main window as a callback.
 */
#include "ui/F_Hardware.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/U_Utilidades.h"
#include "ui/F_Fondo.h"
#include "ui/M_Imagenes.h"

namespace {

// The smallest client area of the dialog.
constexpr int ClientWidth = 305, ClientHeight = 169;
// Pictures of the page tabs.
constexpr int PicChip = 8, PicSound = 29;
// Sizes are powers of two: item 0 is 1 MB (2^20), item 1 is 2 MB.
constexpr int SizeShift = 20;

QLabel* NewLabel(const char* name, const QString& text, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setBuddy(buddy);
  return label;
}

QComboBox* NewList(const char* name, const QStringList& items, QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setObjectName(name);
  box->addItems(items);
  return box;
}

// The item of a memory size: 0 for 1 MB, 1 for 2 MB, -1 (no selection) for
// anything else.
int SizeItem(int32_t bytes) {
  // Whatever TrailingZeros yields, the equality check below lets only exactly 1 MB or 2 MB
  // through. For 2097152 (2^21) item is 1 and 1 << 21 matches, giving item 1; a size such as
  // 1572864 is rejected and gives -1.
  const int item = TrailingZeros(static_cast<uint32_t>(bytes)) - SizeShift;
  return (item == 0 || item == 1) && bytes == (1 << (item + SizeShift)) ? item : -1;
}

}  // namespace

// ---------------------------------------------------------------- the path edit

TEditRuta::TEditRuta(const QString& name, QWidget* parent) : QLineEdit(parent) {
  setObjectName(name);
  setReadOnly(true);
}

void TEditRuta::SetPath(const QString& path) {
  // The unshortened path is kept apart from the displayed text, so later resizes elide again from
  // the full string and Path() returns it unchanged.
  FullPath = path;
  setToolTip(path);
  Shorten();
}

void TEditRuta::resizeEvent(QResizeEvent* event) {
  // The base handler runs first so the new size is in place before the room for the text is
  // measured.
  QLineEdit::resizeEvent(event);
  Shorten();
}

void TEditRuta::Shorten() {
  // The room for text: the contents rectangle less the edit's own margins
  // (two pixels each side) and any text margins.
  QStyleOptionFrame option;
  initStyleOption(&option);
  const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
  const QMargins margins = textMargins();
  // Example: a 200-pixel contents rectangle with no text margins leaves 196 pixels; a negative
  // result on a very narrow edit is clamped to zero below.
  const int room = contents.width() - 4 - margins.left() - margins.right();
  setText(fontMetrics().elidedText(FullPath, Qt::ElideMiddle, std::max(room, 0)));
  // setText leaves the cursor at the end; moving it back keeps the start of the shortened path in
  // view.
  setCursorPosition(0);
}

// ---------------------------------------------------------------- the dialog

THardware::THardware(QWidget* parent) : QDialog(parent) {
  setObjectName("Hardware");
  setWindowTitle("Hardware");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);

  // The default chooser runs the file dialog modally and returns its first selected file, or an
  // empty string when it is cancelled or nothing is selected; being a member, tests can replace it
  // and never open a window.
  ChooseFile = [](TDialogoFichero& dialog) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().first();
  };

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");

  // Page "PcW16": memory, drives and the hard disc.
  TabSheet1 = new QWidget(PageControl1);
  TabSheet1->setObjectName("TabSheet1");
  const QStringList sizes = {"1024", "2048"}, drives = {"None", "MF2HD"};
  CMem = NewList("CMem", sizes, TabSheet1);
  CFla = NewList("CFla", sizes, TabSheet1);
  C_A = NewList("C_A", drives, TabSheet1);
  C_B = NewList("C_B", drives, TabSheet1);
  // On the drive lists the Tag property picks the field a list writes: 0 for Drv_A, 1 for Drv_B.
  C_A->setProperty("Tag", 0);
  C_B->setProperty("Tag", 1);
  Edit1 = new TEditRuta("Edit1", TabSheet1);
  // The dialog filters the path field's keys so Delete and Backspace can clear the image (see
  // eventFilter).
  Edit1->installEventFilter(this);
  _SpeedButton1 = new QToolButton(TabSheet1);
  _SpeedButton1->setObjectName("_SpeedButton1");
  _SpeedButton1->setText("...");
  auto* grid = new QGridLayout(TabSheet1);
  grid->addWidget(NewLabel("Label1", "RAM", CMem, TabSheet1), 0, 0);
  grid->addWidget(CMem, 0, 1);
  grid->addWidget(NewLabel("Label2", "Flash", CFla, TabSheet1), 0, 2);
  grid->addWidget(CFla, 0, 3, 1, 2);
  grid->addWidget(NewLabel("Label3", "Drive A", C_A, TabSheet1), 1, 0);
  grid->addWidget(C_A, 1, 1);
  grid->addWidget(NewLabel("Label4", "Drive B", C_B, TabSheet1), 1, 2);
  grid->addWidget(C_B, 1, 3, 1, 2);
  grid->addWidget(NewLabel("Label5", "IDE HD", Edit1, TabSheet1), 2, 0);
  grid->addWidget(Edit1, 2, 1, 1, 3);
  grid->addWidget(_SpeedButton1, 2, 4);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
  grid->setRowStretch(3, 1);
  PageControl1->addTab(TabSheet1, DataModule1().Picture(PicChip), "PcW16");

  // Page "Extras": the expansions on the parallel port.
  TabSheet2 = new QWidget(PageControl1);
  TabSheet2->setObjectName("TabSheet2");
  C_DK = new QCheckBox("Sonabox (sound+joystick)", TabSheet2);
  C_DK->setObjectName("C_DK");
  // On the check boxes Tag is a bit number in Work.Extra: C_DK is bit 0 (value 1), C_LL bit 1
  // (value 2).
  C_DK->setProperty("Tag", 0);
  C_LL = new QCheckBox("LocoLink", TabSheet2);
  C_LL->setObjectName("C_LL");
  C_LL->setProperty("Tag", 1);
  C_LL->hide();  // not offered
  auto* extras = new QVBoxLayout(TabSheet2);
  extras->addWidget(C_DK);
  extras->addWidget(C_LL);
  extras->addStretch();
  PageControl1->addTab(TabSheet2, DataModule1().Picture(PicSound), "Extras");

  B_Ac = new QPushButton("Accept", this);
  B_Ac->setObjectName("B_Ac");
  B_Ac->setDefault(true);
  B_Ca = new QPushButton("Cancel", this);
  B_Ca->setObjectName("B_Ca");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(B_Ac);
  buttons->addWidget(B_Ca);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PageControl1);
  layout->addLayout(buttons);

  AbreImg = new TDialogoFichero(
      "AbreImg", false, "All images|*.hdf;*.raw;*.img|HDF images|*.hdf|Raw images|*.raw;*.img", "hdf", this);
  AbreImg->setWindowTitle("Choose the hard-disc image");

  // What the controls change in the working copy.
  for (QComboBox* box : {CMem, CFla}) {
    // Each list is bound by reference to its own field; the item is the power of two above 1 MB,
    // so item 1 writes 1 << 21 = 2097152.
    int32_t& field = box == CMem ? Work.Memory : Work.Flash;
    connect(box, &QComboBox::currentIndexChanged, this, [this, &field](int item) {
      // Updating blocks the writes that Execute causes itself, and item -1 (no selection, as for
      // an unknown size) leaves the field as it was.
      if (!Updating && item >= 0) field = 1 << (item + SizeShift);
    });
  }
  for (QComboBox* box : {C_A, C_B}) {
    connect(box, &QComboBox::currentIndexChanged, this, [this, box](int item) {
      // The item number is stored as the drive type, 0 for None and 1 for MF2HD; a cleared
      // selection writes nothing.
      if (Updating || item < 0) return;
      (box->property("Tag").toInt() == 0 ? Work.Drv_A : Work.Drv_B) = static_cast<uint8_t>(item);
    });
  }
  for (QCheckBox* box : {C_DK, C_LL}) {
    connect(box, &QCheckBox::toggled, this, [this, box](bool checked) {
      if (Updating) return;
      const int tag = box->property("Tag").toInt();
      // Only tags 0 to 7 fit the 8-bit Extra field; the handler changes one bit, so bits without a
      // box keep their values.
      if (tag >= 0 && tag <= 7) {
        const auto bit = static_cast<uint8_t>(1u << tag);
        Work.Extra = checked ? (Work.Extra | bit) : (Work.Extra & ~bit);
      }
      ApplyExclusion();
    });
  }
  connect(_SpeedButton1, &QToolButton::clicked, this, &THardware::ChooseImage);
  connect(B_Ac, &QPushButton::clicked, this, &QDialog::accept);
  connect(B_Ca, &QPushButton::clicked, this, &QDialog::reject);
}

bool THardware::Execute(TCfgPCW& record) {
  // Work is a copy; record is written only after Accept, so Cancel or closing the window leaves it
  // as it was.
  Work = record;
  // While Updating is set, the signals fired by the setters below are ignored. For example, an
  // out-of-range drive value keeps its number in Work even though its list shows no selection.
  Updating = true;
  for (QCheckBox* box : findChildren<QCheckBox*>()) {
    bool tagged = false;
    const int tag = box->property("Tag").toInt(&tagged);
    // Each tagged box shows its bit of Extra: with Extra 1, C_DK is checked and C_LL cleared.
    if (tagged && tag >= 0 && tag <= 7) box->setChecked((Work.Extra >> tag) & 1);
  }
  CMem->setCurrentIndex(SizeItem(Work.Memory));
  CFla->setCurrentIndex(SizeItem(Work.Flash));
  // A drive value the list has no item for, such as 5, leaves the list without a selection rather
  // than picking a wrong item.
  C_A->setCurrentIndex(Work.Drv_A < C_A->count() ? Work.Drv_A : -1);
  C_B->setCurrentIndex(Work.Drv_B < C_B->count() ? Work.Drv_B : -1);
  Edit1->SetPath(QString::fromStdString(Work.File_IDE));
  Updating = false;
  // Called only after Updating is cleared, since ApplyExclusion does nothing while it is set.
  ApplyExclusion();
  // A fixed dialog border, large enough for the texts of the current language.
  setFixedSize(sizeHint().expandedTo(QSize(ClientWidth, ClientHeight)));
  B_Ac->setFocus();
  if (exec() != QDialog::Accepted) return false;
  record = Work;
  return true;
}

void THardware::ApplyExclusion() {
  // With one expansion fitted, the other cannot be chosen.
  if (Updating) return;
  // All tagged boxes are enabled first, so an earlier exclusion is undone when the user clears the
  // checked box.
  for (QCheckBox* box : findChildren<QCheckBox*>()) {
    bool tagged = false;
    if (box->property("Tag").toInt(&tagged) >= 0 && tagged) box->setEnabled(true);
  }
  // With either box checked, only checked boxes stay enabled: checking C_DK disables C_LL, and
  // unchecking it re-enables both.
  const bool any = C_DK->isChecked() || C_LL->isChecked();
  for (QCheckBox* box : {C_DK, C_LL})
    if (any) box->setEnabled(box->isChecked());
}

void THardware::ChooseImage() {
  // The chooser starts on the current image (or in its folder when it is gone).
  const QString current = QString::fromStdString(Work.File_IDE);
  // For an empty path the chooser keeps whatever folder and file it last showed, since AbreImg
  // lives as long as the dialog.
  if (!current.isEmpty()) {
    AbreImg->setDirectory(QFileInfo(current).absolutePath());
    AbreImg->selectFile(current);
  }
  const QString file = ChooseFile(*AbreImg);
  // An empty result means the choice was cancelled, so the current image is kept.
  if (file.isEmpty()) return;
  Work.File_IDE = file.toStdString();
  Edit1->SetPath(file);
}

bool THardware::eventFilter(QObject* watched, QEvent* event) {
  // Delete or Backspace in the IDE field: no hard disc.
  if (watched == Edit1 && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
      // An empty File_IDE means no hard disc; the field is blanked to match.
      Work.File_IDE.clear();
      Edit1->SetPath(QString());
      // Returning true consumes the key, so the edit never sees it; any other key or object goes
      // to the base filter.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

THardware* CreateHardwareDialog(TFondo& fondo) {
  // The main window is the parent and owns the dialog, which is made once and reused by every call
  // of the callback below.
  auto* dialog = new THardware(&fondo);
  fondo.HardwareDialog = [dialog](TCfgPCW& record) { return dialog->Execute(record); };
  // The Hardware command is enabled only once its callback is in place.
  fondo.AHard->setEnabled(true);
  return dialog;
}
