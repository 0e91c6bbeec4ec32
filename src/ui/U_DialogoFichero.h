// The file dialog of every window (the main window's, the settings dialogs',
// the debugger's): a Qt file dialog whose filter is given in the translatable
// form "Text|*.a;*.b|Text|*.c", and the way it is shown.
#pragma once

#include <QFileDialog>
#include <QString>
#include <QStringList>

class QWidget;

// Converts a filter of the form "Text|*.a;*.b|Text|*.c" into Qt's name
// filters ("Text (*.a *.b)", "Text (*.c)").
QStringList FilterToNameFilters(const QString& filter);

// A file dialog whose filter is given as "Text|*.a;*.b|Text|*.c" (the
// translatable form) with a default extension.
class TDialogoFichero : public QFileDialog {
  Q_OBJECT
  Q_PROPERTY(QString Filter READ Filter WRITE SetFilter)
 public:
  TDialogoFichero(const QString& name, bool save, const QString& filter, const QString& extension,
                  QWidget* parent);
  QString Filter() const { return FilterText; }
  void SetFilter(const QString& filter);

 private:
  QString FilterText;
};

// Shows a file dialog and returns the chosen file (empty when cancelled).
// Nothing of the dialog (its name completion popup) stays on the screen.
QString RunFileDialog(TDialogoFichero& dialog);
