// The main window's recordings: the screen capture as PNG, the "Actions"
// submenu following the recording or playback of input, and the "Video"
// submenu and its save dialog following the video recorder.
#include <QMenu>
#include <QStringList>

#include "core/U_Utilidades.h"
#include "host/U_Media.h"
#include "host/U_Render_Qt.h"
#include "machine/U_MemIO.h"
#include "ui/F_Fondo.h"

void TFondo::Capture(bool automatic) {
  Command(
      false,
      [this, automatic] {
        std::string name;
        if (automatic || F2Held) name = UniqueName("SCR", "png");
        // Every SCR_nnn.png exists, or F2 is not held: the user names the file.
        if (name.empty()) name = Choose(GuardaImg).toStdString();
        if (!name.empty() && !CloseWanted) SavePNG(CaptureImage(), name);
      },
      true);
}

void TFondo::RecordingStateChanged() {
  const bool active = ActionMode() != 0;
  AAcPa->setEnabled(active);
  AAcRe->setEnabled(!active);
  AAcGr->setEnabled(!active);
}

void TFondo::VideoStateChanged() {
  Video1->menuAction()->setVisible(MediaAvailable);
  AVidRec->setEnabled(!VideoRecording());
  AVidStp->setEnabled(VideoRecording());
  // The save dialog offers the containers still available (its texts may
  // have been translated: only the patterns are compared).
  auto patterns = [](const QStringList& filters) {
    QStringList p;
    for (const QString& f : filters) p << f.mid(f.lastIndexOf('('));
    return p;
  };
  const QString filter = QString::fromStdString(VideoFilter());
  if (!filter.isEmpty() && patterns(FilterToNameFilters(filter)) != patterns(GrabaVideo->nameFilters())) {
    GrabaVideo->SetFilter(filter);
    GrabaVideo->setDefaultSuffix(QString::fromStdString(VideoDefaultExtension()));
  }
}
