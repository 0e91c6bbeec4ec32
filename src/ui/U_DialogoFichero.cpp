// The file dialog of every window and the way it is shown (U_DialogoFichero.h).
#include "ui/U_DialogoFichero.h"

#include <QAbstractItemView>
#include <QCompleter>

QStringList FilterToNameFilters(const QString& filter) {
  QStringList parts = filter.split('|');
  QStringList result;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns = parts[i + 1].split(';', Qt::SkipEmptyParts);
    result << QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(' '));
  }
  return result;
}

TDialogoFichero::TDialogoFichero(const QString& name, bool save, const QString& filter,
                                 const QString& extension, QWidget* parent)
    : QFileDialog(parent) {
  setObjectName(name);
  setAcceptMode(save ? AcceptSave : AcceptOpen);
  // Open dialogs want an existing file; save dialogs ask before replacing
  // one (Qt's default) and need an existing folder.
  setFileMode(save ? AnyFile : ExistingFile);
  setDefaultSuffix(extension);
  SetFilter(filter);
}

void TDialogoFichero::SetFilter(const QString& filter) {
  FilterText = filter;
  setNameFilters(FilterToNameFilters(filter));
}

QString RunFileDialog(TDialogoFichero& dialog) {
  const bool accepted = dialog.exec() == QDialog::Accepted;
  // Accepting a typed path with Enter leaves the name completion's popup
  // open over the window: it goes with the dialog.
  for (QCompleter* c : dialog.findChildren<QCompleter*>())
    if (c->popup()) c->popup()->hide();
  if (!accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().first();
}
