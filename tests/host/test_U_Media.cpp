// The video recorder with encoders of the test's own: the stream's timing for
// the speeds, what each frame hands over, the bounded queue at real-time
// speed and in fast mode, the border going on or off, the file's name and
// permissions, and failures at the start and during a recording.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "core/U_Emulacion.h"
#include "core/U_GUI.h"
#include "core/U_Utilidades.h"
#include "host/U_Audio.h"
#include "host/U_Media.h"
#include "host/U_Render.h"
#include "core/U_Cfg.h"
#include "support/TestMachine.h"

namespace {

// What the encoders were given.
struct TReceived {
  std::mutex M;
  std::condition_variable Changed;
  TVideoFormat Format;
  std::vector<std::vector<uint32_t>> Pictures;  // empty: the picture before again
  std::vector<int16_t> Sound;
  bool Finished = false;
  int FailAt = -1;       // Frame raises at this frame
  int HoldUntil = 0;             // Frame waits while Handed < HoldUntil
  size_t Allowed = SIZE_MAX;     // and while it has taken Allowed frames
  int Handed = 0;                // frames the test has handed to the recorder
  int Entered = 0;               // calls of Frame so far
};
TReceived* Got = nullptr;

class TFakeEncoder : public TVideoEncoder {
 public:
  explicit TFakeEncoder(const TVideoFormat& f) : F(f) {}
  void Frame(const uint32_t* picture, const int16_t* sound) override {
    std::unique_lock<std::mutex> lk(Got->M);
    Got->Entered++;
    Got->Changed.notify_all();
    Got->Changed.wait(lk, [] { return Got->Handed >= Got->HoldUntil && Got->Pictures.size() < Got->Allowed; });
    if (static_cast<int>(Got->Pictures.size()) == Got->FailAt)
      throw std::runtime_error("Cannot write \"test\": No space left on device");
    Got->Pictures.emplace_back(picture ? std::vector<uint32_t>(picture, picture + F.Width * F.Height)
                                       : std::vector<uint32_t>());
    Got->Sound.insert(Got->Sound.end(), sound, sound + 2 * F.PairsPerFrame);
  }
  void Finish() override {
    std::lock_guard<std::mutex> lk(Got->M);
    Got->Finished = true;
  }

 private:
  TVideoFormat F;
};

// The window's part: errors and menu updates, from any thread.
class TRecorderGUI : public TGUI {
 public:
  std::mutex M;
  std::condition_variable Changed;
  std::vector<std::string> Errors;
  int StateChanges = 0;
  void PostError(const std::string& text) override {
    std::lock_guard<std::mutex> lk(M);
    Errors.push_back(text);
  }
  void VideoStateChanged() override {
    std::lock_guard<std::mutex> lk(M);
    StateChanges++;
    Changed.notify_all();
  }
};

class MediaTest : public ::testing::Test {
 protected:
  TReceived Received;
  TRecorderGUI Bridge;
  std::string Dir;

  void SetUp() override {
    PrepareMachine();
    Dir = ProgramDir;
    Got = &Received;
    SetGUI(&Bridge);
    RenderLayout();
    Speed(1, 1);
    for (TVideoContainer& c : VideoContainers) c.Available = true;
    MediaAvailable = true;
    SetVideoEncoderMaker([](const TVideoFormat& f, int, const std::string&) {
      std::lock_guard<std::mutex> lk(Got->M);
      Got->Format = f;
      return std::make_unique<TFakeEncoder>(f);
    });
  }
  void TearDown() override {
    Allow();
    VideoStop();
    FastMode = false;
    SetVideoEncoderMaker(nullptr);
    SetGUI(nullptr);
    CfgEMU = TCfgEMU{};
    RenderLayout();
    Speed(1, 1);
    Got = nullptr;
  }

  static void Speed(int n, int d) {
    SpeedNumerator = n;
    SpeedDenominator = d;
    AudioPrepare();
  }
  // A frame whose every picture pixel and sound sample tells its number.
  void Frame(int k) {
    for (int y = 0; y < PictureHeight; y++)
      for (int x = 0; x < PictureWidth; x++)
        FrameBuffer[SourceStart + y * FrameBufferWidth + x] = static_cast<uint32_t>(k << 16 | y << 8 | (x & 0xFF));
    for (int i = 0; i < 2 * SamplesPerFrame; i++) AudioBuffer[i] = static_cast<int16_t>(k * 1000 + i);
    Hand();
  }
  // The frame end's call.
  void Hand() {
    {
      std::lock_guard<std::mutex> lk(Received.M);
      Received.Handed++;
    }
    Received.Changed.notify_all();
    VideoFrame();
  }
  std::vector<int16_t> SoundOf(int k) {
    std::vector<int16_t> s(2 * static_cast<size_t>(SamplesPerFrame));
    for (size_t i = 0; i < s.size(); i++) s[i] = static_cast<int16_t>(k * 1000 + static_cast<int>(i));
    return s;
  }
  // Lets the encoder take frames up to allowed in all.
  void Allow(size_t allowed = SIZE_MAX) {
    std::lock_guard<std::mutex> lk(Received.M);
    Received.HoldUntil = 0;
    Received.Allowed = allowed;
    Received.Changed.notify_all();
  }
  // Waits until the recording has ended by itself.
  void WaitForTheEnd() {
    std::unique_lock<std::mutex> lk(Bridge.M);
    Bridge.Changed.wait(lk, [] { return !VideoRecording(); });
  }
  std::vector<std::string> FilesInDir() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// The machine makes 400 / 7 frames a second at 100 %: the stream runs at
// that rate times the speed, kept as the unreduced pair.
TEST_F(MediaTest, TheStreamRunsAtTheMachinesRateAsThePairWithTheFramesSound) {
  struct TCase {
    int N, D;
    int64_t Duration;
    int Pairs;
  } cases[] = {
      {1, 1, 175000, 771},
      {2, 1, 87500, 385},
      {1, 10, 1750000, 7717},
      {2, 3, 262500, 1157},
  };
  for (const TCase& c : cases) {
    Speed(c.N, c.D);
    VideoStart(Dir + "t.mkv");
    EXPECT_EQ(Received.Format.RateNumerator, 400 * c.N);
    EXPECT_EQ(Received.Format.RateDenominator, 7 * c.D);
    EXPECT_EQ(VideoRecorder.Duration, c.Duration);
    EXPECT_EQ(Received.Format.PairsPerFrame, c.Pairs);
    for (int k = 0; k < 3; k++) Frame(k);
    EXPECT_EQ(VideoRecorder.Time, 3 * int64_t{10000000} * 7 * c.D / (400 * c.N));
    VideoStop();
  }
}

TEST_F(MediaTest, EachFrameHandsOverItsPictureAndSoundAndTheFileKeepsItsName) {
  CfgEMU.Border = 1;
  RenderLayout();
  VideoStart(Dir + "clip.MKV");
  EXPECT_TRUE(VideoRecording());
  EXPECT_EQ(Received.Format.Width, 656);
  EXPECT_EQ(Received.Format.Height, 496);
  EXPECT_EQ(VideoRecorder.VideoBytes, 1301504);
  EXPECT_THROW(VideoStart(Dir + "other.mkv"), std::runtime_error);
  std::vector<std::vector<uint32_t>> pictures;
  for (int k = 0; k < 4; k++) {
    Frame(k);
    pictures.emplace_back(656 * 496);
    CopyPictureTo(pictures.back().data());
  }
  VideoStop();
  EXPECT_FALSE(VideoRecording());
  EXPECT_TRUE(Received.Finished);
  ASSERT_EQ(Received.Pictures.size(), 4u);
  std::vector<int16_t> sound;
  for (int k = 0; k < 4; k++) {
    EXPECT_EQ(Received.Pictures[k], pictures[k]) << k;
    std::vector<int16_t> s = SoundOf(k);
    sound.insert(sound.end(), s.begin(), s.end());
  }
  EXPECT_EQ(Received.Sound, sound);
  // written beside it, renamed at the end, with the usual permissions
  EXPECT_EQ(FilesInDir(), std::vector<std::string>{"clip.MKV"});
  struct stat st;
  ASSERT_EQ(::stat((Dir + "clip.MKV").c_str(), &st), 0);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  // started, stopped; stopping again does nothing
  EXPECT_EQ(Bridge.StateChanges, 2);
  VideoStop();
  EXPECT_EQ(Bridge.StateChanges, 2);
}

TEST_F(MediaTest, TheBorderGoingOnOrOffKeepsTheStreamsSizeWithThePictureInTheMiddle) {
  for (int startWith : {1, 0}) {
    Received.Pictures.clear();
    CfgEMU.Border = static_cast<uint8_t>(startWith);
    RenderLayout();
    VideoStart(Dir + "b.mkv");
    const int w = PictureWidth, h = PictureHeight;
    CfgEMU.Border = static_cast<uint8_t>(!startWith);
    RenderLayout();
    Frame(7);
    std::vector<uint32_t> picture(static_cast<size_t>(PictureWidth) * PictureHeight);
    CopyPictureTo(picture.data());
    VideoStop();
    ASSERT_EQ(Received.Pictures.size(), 1u);
    const std::vector<uint32_t>& got = Received.Pictures[0];
    ASSERT_EQ(got.size(), static_cast<size_t>(w) * h);
    if (startWith) {
      // 640 x 480 in the middle of 656 x 496, black around it
      EXPECT_EQ(got[0], 0u);
      EXPECT_EQ(got[7 * 656 + 100], 0u);
      EXPECT_EQ(got[8 * 656 + 8], picture[0]);
      EXPECT_EQ(got[487 * 656 + 647], picture[479 * 640 + 639]);
      EXPECT_EQ(got[487 * 656 + 648], 0u);
    } else {
      // the middle 640 x 480 of 656 x 496: the border is cut off
      EXPECT_EQ(got[0], picture[8 * 656 + 8]);
      EXPECT_EQ(got[479 * 640 + 639], picture[487 * 656 + 647]);
    }
  }
}

TEST_F(MediaTest, AtRealTimeAFullQueueLeavesPicturesOutButKeepsEveryFrameAndItsSound) {
  Received.Allowed = 0;  // the encoder is stuck in the first frame
  VideoStart(Dir + "q.mkv");
  for (int k = 0; k < 20; k++) Frame(k);  // 16 fit, 4 are left out
  EXPECT_EQ(VideoRepeatedFrames(), 4u);
  {
    // one frame done: one free place
    std::unique_lock<std::mutex> lk(Received.M);
    Received.Allowed = 1;
    Received.Changed.notify_all();
    Received.Changed.wait(lk, [this] { return Received.Entered == 2; });
  }
  Frame(20);  // goes in after the four left out
  Frame(21);  // left out, and written at the stop
  Allow();
  VideoStop();
  ASSERT_EQ(Received.Pictures.size(), 22u);
  for (int k = 0; k < 22; k++) EXPECT_EQ(Received.Pictures[k].empty(), (k >= 16 && k < 20) || k == 21) << k;
  EXPECT_EQ(Received.Pictures[20][0] >> 16, 20u);
  std::vector<int16_t> sound;
  for (int k = 0; k < 22; k++) {
    std::vector<int16_t> s = SoundOf(k);
    sound.insert(sound.end(), s.begin(), s.end());
  }
  EXPECT_EQ(Received.Sound, sound);
  EXPECT_EQ(VideoRepeatedFrames(), 5u);
}

TEST_F(MediaTest, InFastModeTheMachineWaitsForTheEncoderAndNoFrameIsLeftOut) {
  FastMode = true;
  // the encoder waits until the test is handing over a frame the full queue
  // has no room for
  Received.HoldUntil = 17;
  VideoStart(Dir + "f.mkv");
  std::thread machine([this] {
    for (int k = 0; k < 24; k++) Frame(k);
  });
  machine.join();
  VideoStop();
  EXPECT_EQ(VideoRepeatedFrames(), 0u);
  ASSERT_EQ(Received.Pictures.size(), 24u);
  for (int k = 0; k < 24; k++) EXPECT_EQ(Received.Pictures[k][0] >> 16, static_cast<uint32_t>(k));
}

TEST_F(MediaTest, AFrameAtAnotherSpeedIsSpreadOverTheStreamsFrameLength) {
  VideoStart(Dir + "s.mkv");
  Frame(1);
  Speed(2, 1);  // 385 pairs a frame from now on
  Frame(2);
  VideoStop();
  ASSERT_EQ(Received.Sound.size(), 2u * 2 * 771);
  EXPECT_EQ(Received.Sound[2 * 771], 2000);      // the first pair of frame 2 stays first
  EXPECT_EQ(Received.Sound[2 * 771 + 1], 2001);
  EXPECT_NEAR(Received.Sound[4 * 771 - 2], 2000 + 2 * 384, 2);  // and its last pair comes last
}

TEST_F(MediaTest, PersistenceBlendsTheRecordedPicturesLikeTheWindow) {
  CfgEMU.Persistence = 1;
  VideoStart(Dir + "p.mkv");
  std::fill(std::begin(FrameBuffer), std::end(FrameBuffer), 0x00204060u);
  Hand();
  std::fill(std::begin(FrameBuffer), std::end(FrameBuffer), 0u);
  Hand();
  VideoStop();
  ASSERT_EQ(Received.Pictures.size(), 2u);
  EXPECT_EQ(Received.Pictures[0][100], 0xFF204060u);  // the first picture starts the history
  EXPECT_EQ(Received.Pictures[1][100], 0xFF102030u);  // the mean of the two
}

TEST_F(MediaTest, AFailedWriteFinishesTheFileUnderItsNameAndTellsTheUserOnce) {
  Received.FailAt = 3;
  VideoStart(Dir + "full.webm");
  for (int k = 0; k < 6; k++) Frame(k);
  WaitForTheEnd();
  Frame(6);  // nothing more is taken
  EXPECT_TRUE(Received.Finished);
  EXPECT_EQ(Received.Pictures.size(), 3u);
  {
    std::lock_guard<std::mutex> lk(Bridge.M);
    ASSERT_EQ(Bridge.Errors.size(), 1u);
    EXPECT_EQ(Bridge.Errors[0], "Cannot write \"test\": No space left on device");
  }
  EXPECT_EQ(FilesInDir(), std::vector<std::string>{"full.webm"});
  EXPECT_NO_THROW(VideoStop());
  EXPECT_EQ(Bridge.Errors.size(), 1u);
  // recording is still offered
  EXPECT_TRUE(MediaAvailable);
  EXPECT_TRUE(VideoContainers[2].Available);
  Received.FailAt = -1;
  VideoStart(Dir + "again.webm");
  EXPECT_TRUE(VideoRecording());
}

TEST_F(MediaTest, AStartThatFailsLeavesTheOldFileAndOnlyMissingEncodersHideTheSubmenu) {
  const std::string file = Dir + "old.mp4";
  WriteFileAtomic(file, "old", 3);
  // the file cannot be made: recording stays available
  SetVideoEncoderMaker([](const TVideoFormat&, int, const std::string& f) -> std::unique_ptr<TVideoEncoder> {
    throw FileError("Cannot write", f, ENOSPC);
  });
  EXPECT_THROW(VideoStart(file), std::runtime_error);
  EXPECT_THROW(VideoStart(Dir + "no/such/folder/x.mp4"), std::runtime_error);
  EXPECT_THROW(VideoStart(Dir + "."), std::runtime_error);  // no extension
  std::filesystem::create_directory(Dir + "folder.mp4");
  EXPECT_THROW(VideoStart(Dir + "folder.mp4"), std::runtime_error);  // not a regular file
  EXPECT_FALSE(VideoRecording());
  EXPECT_TRUE(MediaAvailable);
  EXPECT_TRUE(VideoContainers[1].Available);
  // names of other kinds, and containers not offered
  try {
    VideoStart(Dir + "x.avi");
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(".wmv, .mp4, .webm, .mkv"), std::string::npos) << e.what();
  }
  // a missing encoder takes its container off; the last one the submenu
  SetVideoEncoderMaker([](const TVideoFormat&, int, const std::string&) -> std::unique_ptr<TVideoEncoder> {
    throw TEncoderMissing("Cannot create video stream");
  });
  for (int c : {0, 2, 3}) VideoContainers[c].Available = false;
  EXPECT_EQ(VideoFilter(), "MPEG-4 video|*.mp4");
  EXPECT_EQ(VideoDefaultExtension(), "mp4");
  const int changes = Bridge.StateChanges;
  EXPECT_THROW(VideoStart(file), TEncoderMissing);
  EXPECT_FALSE(VideoContainers[1].Available);
  EXPECT_FALSE(MediaAvailable);
  EXPECT_EQ(Bridge.StateChanges, changes + 1);
  EXPECT_EQ(ReadFileTo(file), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(FilesInDir(), (std::vector<std::string>{"folder.mp4", "old.mp4"}));
}

TEST(MediaContainers, TheFilterListsTheAvailableOnesInOrder) {
  for (TVideoContainer& c : VideoContainers) c.Available = true;
  EXPECT_EQ(VideoFilter(),
            "Windows Media Video|*.wmv|MPEG-4 video|*.mp4|WebM video|*.webm|Matroska video, lossless|*.mkv");
  EXPECT_EQ(VideoDefaultExtension(), "wmv");
  EXPECT_EQ(VideoContainerOf("/a.b/clip.WebM"), 2);
  EXPECT_EQ(VideoContainerOf("/a.mkv/clip"), -1);
  EXPECT_EQ(VideoContainerOf("clip.mkv.txt"), -1);
}

}  // namespace
