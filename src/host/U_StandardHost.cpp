// The standard host: the host bridge answered by the host input, the
// presentation, the video recorder and the audio output.
#include "host/U_StandardHost.h"

#include "core/U_Emulacion.h"
#include "core/U_Host.h"
#include "host/U_Audio.h"
#include "host/U_Entradas.h"
#include "host/U_Media.h"
#include "host/U_Render.h"

namespace {

class TStandardHost : public THost {
 public:
  void PollInput() override { InputPoll(); }
  bool PictureDueSoon() override { return ::PictureDueSoon(); }
  bool PictureDue() override { return ::PictureDue(); }
  void PresentFrame() override { DeliverFrame(); }
  void PresentAgain() override { CopyFrame(); }
  // the video keeps the sound as it is played
  void RecordFrame() override {
    AudioFilterFrame();
    VideoFrame();
  }
  void FrameSound() override { AudioFrameEnd(); }
  void SpeedChanged() override { AudioReset(); }
};

TStandardHost StandardHost;

}  // namespace

void UseStandardHost() { SetHost(&StandardHost); }
