// The videos FFmpeg makes, read back with libavformat: streams, codecs, frame
// size, frame rate, frame count and duration for every container and the
// speeds; the lossless file frame for frame and sample for sample; and the
// headless runner's --record against its screenshots and its --sound.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/U_Emulacion.h"
#include "core/U_Utilidades.h"
#include "host/U_Audio.h"
#include "host/U_Media.h"
#include "host/U_Render.h"
#include "core/U_Cfg.h"
#include "support/TestMachine.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {

// ---------------------------------------------------------------- reading a video back

struct TVideoFile {
  bool Opened = false;
  AVCodecID VideoCodec = AV_CODEC_ID_NONE, AudioCodec = AV_CODEC_ID_NONE;
  int Width = 0, Height = 0;
  AVRational Rate{0, 1};
  int SampleRate = 0, Channels = 0;
  int VideoPackets = 0;
  double Duration = 0;                         // seconds
  std::vector<std::vector<uint32_t>> Frames;   // decoded, 0x00RRGGBB, when asked for
  std::vector<int16_t> Sound;                  // decoded 16-bit sound, when asked for
};

// One decoder for a stream.
struct TDecoder {
  AVCodecContext* C = nullptr;
  explicit TDecoder(const AVStream* st) {
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    C = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(C, st->codecpar);
    C->pkt_timebase = st->time_base;
    if (avcodec_open2(C, codec, nullptr) < 0) avcodec_free_context(&C);
  }
  ~TDecoder() { avcodec_free_context(&C); }
};

void TakePicture(const AVFrame* f, TVideoFile& v) {
  SwsContext* sws = sws_getContext(f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width, f->height,
                                   AV_PIX_FMT_BGR0, SWS_BICUBIC, nullptr, nullptr, nullptr);
  std::vector<uint32_t> out(static_cast<size_t>(f->width) * f->height);
  uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(out.data())};
  const int stride[1] = {f->width * 4};
  sws_scale(sws, f->data, f->linesize, 0, f->height, dst, stride);
  sws_freeContext(sws);
  for (uint32_t& p : out) p &= 0xFFFFFF;
  v.Frames.push_back(std::move(out));
}

void TakeSound(const AVFrame* f, TVideoFile& v) {
  if (f->format == AV_SAMPLE_FMT_S16) {
    const int16_t* s = reinterpret_cast<const int16_t*>(f->data[0]);
    v.Sound.insert(v.Sound.end(), s, s + 2 * f->nb_samples);
  } else if (f->format == AV_SAMPLE_FMT_S16P) {
    for (int i = 0; i < f->nb_samples; i++)
      for (int ch = 0; ch < 2; ch++) v.Sound.push_back(reinterpret_cast<const int16_t*>(f->data[ch])[i]);
  } else if (f->format == AV_SAMPLE_FMT_FLTP) {
    for (int i = 0; i < f->nb_samples; i++)
      for (int ch = 0; ch < 2; ch++)
        v.Sound.push_back(static_cast<int16_t>(
            std::clamp(reinterpret_cast<const float*>(f->data[ch])[i] * 32767.0f, -32768.0f, 32767.0f)));
  }
}

void Drain(AVCodecContext* c, AVFrame* frame, TVideoFile& v, bool video) {
  while (avcodec_receive_frame(c, frame) == 0) {
    if (video)
      TakePicture(frame, v);
    else
      TakeSound(frame, v);
    av_frame_unref(frame);
  }
}

TVideoFile ReadVideo(const std::string& file, bool decode) {
  TVideoFile v;
  AVFormatContext* in = nullptr;
  if (avformat_open_input(&in, file.c_str(), nullptr, nullptr) < 0) return v;
  avformat_find_stream_info(in, nullptr);
  v.Opened = true;
  v.Duration = in->duration > 0 ? in->duration / double(AV_TIME_BASE) : 0;
  int vs = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  int as = av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (vs >= 0) {
    const AVCodecParameters* p = in->streams[vs]->codecpar;
    v.VideoCodec = p->codec_id;
    v.Width = p->width;
    v.Height = p->height;
    v.Rate = in->streams[vs]->avg_frame_rate;
  }
  if (as >= 0) {
    const AVCodecParameters* p = in->streams[as]->codecpar;
    v.AudioCodec = p->codec_id;
    v.SampleRate = p->sample_rate;
    v.Channels = p->ch_layout.nb_channels;
  }
  std::unique_ptr<TDecoder> vd, ad;
  if (decode && vs >= 0) vd = std::make_unique<TDecoder>(in->streams[vs]);
  if (decode && as >= 0) ad = std::make_unique<TDecoder>(in->streams[as]);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  while (av_read_frame(in, pkt) >= 0) {
    if (pkt->stream_index == vs) v.VideoPackets++;
    TDecoder* d = pkt->stream_index == vs ? vd.get() : pkt->stream_index == as ? ad.get() : nullptr;
    if (d && d->C) {
      avcodec_send_packet(d->C, pkt);
      Drain(d->C, frame, v, d == vd.get());
    }
    av_packet_unref(pkt);
  }
  for (TDecoder* d : {vd.get(), ad.get()})
    if (d && d->C) {
      avcodec_send_packet(d->C, nullptr);
      Drain(d->C, frame, v, d == vd.get());
    }
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avformat_close_input(&in);
  return v;
}

// ---------------------------------------------------------------- recording in the test

class FFmpegTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PrepareMachine();
    MediaInit();
    RenderLayout();
    FastMode = true;  // every frame waits for room: nothing is left out
  }
  void TearDown() override {
    VideoStop();
    FastMode = false;
    CfgEMU = TCfgEMU{};
    RenderLayout();
    Speed(1, 1);
  }
  static void Speed(int n, int d) {
    SpeedNumerator = n;
    SpeedDenominator = d;
    AudioPrepare();
  }
  // A frame with a moving block on a pattern, and a tone: frame k.
  static void Frame(int k) {
    for (int y = 0; y < PictureHeight; y++)
      for (int x = 0; x < PictureWidth; x++) {
        uint32_t p = ((x / 16 + y / 16) & 1) ? 0x0000AA : 0xAAAAAA;
        if (x >= 8 * k && x < 8 * k + 64 && y >= 100 && y < 164) p = 0xFF5555;
        FrameBuffer[SourceStart + y * FrameBufferWidth + x] = p;
      }
    for (int i = 0; i < SamplesPerFrame; i++) {
      const int16_t s = static_cast<int16_t>((i / 20) & 1 ? 3000 + k : -3000 - k);
      AudioBuffer[2 * i] = s;
      AudioBuffer[2 * i + 1] = static_cast<int16_t>(-s);
    }
    VideoFrame();
  }
};

TEST_F(FFmpegTest, TheLosslessContainerIsAlwaysThere) {
  EXPECT_TRUE(MediaAvailable);
  EXPECT_TRUE(VideoContainers[3].Available);
  for (const TVideoContainer& c : VideoContainers)
    if (!c.Available) std::printf("no encoders for .%s on this computer\n", c.Extension);
}

TEST_F(FFmpegTest, EveryContainerHoldsItsStreamsAtTheSpeedsRate) {
  struct TKind {
    const char* Extension;
    AVCodecID Video, Audio;
    int SampleRate;
  } kinds[] = {
      {"wmv", AV_CODEC_ID_WMV2, AV_CODEC_ID_WMAV2, 44100},
      {"mp4", AV_CODEC_ID_H264, AV_CODEC_ID_AAC, 44100},
      {"webm", AV_CODEC_ID_VP9, AV_CODEC_ID_OPUS, 48000},
      {"mkv", AV_CODEC_ID_FFV1, AV_CODEC_ID_FLAC, 44100},
  };
  struct TSpeedPair {
    int N, D;
  } speeds[] = {{1, 1}, {2, 1}, {1, 10}, {2, 3}};
  const int frames = 12;
  for (const TKind& k : kinds) {
    if (!VideoContainers[VideoContainerOf(std::string("x.") + k.Extension)].Available) continue;
    for (const TSpeedPair& s : speeds) {
      Speed(s.N, s.D);
      const std::string file = ProgramDir + "v" + std::to_string(s.N) + "_" + std::to_string(s.D) + "." + k.Extension;
      VideoStart(file);
      for (int f = 0; f < frames; f++) Frame(f);
      VideoStop();
      const std::string what = file;
      TVideoFile v = ReadVideo(file, false);
      ASSERT_TRUE(v.Opened) << what;
      EXPECT_EQ(v.VideoCodec, k.Video) << what;
      EXPECT_EQ(v.AudioCodec, k.Audio) << what;
      EXPECT_EQ(v.Width, 656) << what;
      EXPECT_EQ(v.Height, 496) << what;
      // the machine's rate, 400 / 7 frames a second times the speed; ASF
      // counts milliseconds and keeps no rate (the duration below tells)
      const AVRational rate{400 * s.N, 7 * s.D};
      if (k.Video != AV_CODEC_ID_WMV2) {
        EXPECT_EQ(av_cmp_q(v.Rate, rate), 0) << what << " " << v.Rate.num << "/" << v.Rate.den;
      }
      EXPECT_EQ(v.VideoPackets, frames) << what;
      EXPECT_EQ(v.SampleRate, k.SampleRate) << what;
      EXPECT_EQ(v.Channels, 2) << what;
      // the frames' time; the sound may run on to the end of its last block
      const double seconds = double(frames) / av_q2d(rate);
      EXPECT_GE(v.Duration, seconds - 0.001) << what;
      EXPECT_LE(v.Duration, seconds + 0.1) << what;
    }
  }
}

// Every pixel; the sound at 44,100 Hz, as long as the frames and at its
// pitch (the test's tone changes sign as often).
TEST_F(FFmpegTest, TheLosslessFileHoldsEveryPixelAndTheSoundAtItsPitch) {
  VideoStart(ProgramDir + "exact.mkv");
  std::vector<std::vector<uint32_t>> pictures;
  std::vector<int16_t> sound;
  for (int k = 0; k < 12; k++) {
    Frame(k);
    pictures.emplace_back(static_cast<size_t>(PictureWidth) * PictureHeight);
    CopyPictureTo(pictures.back().data());
    sound.insert(sound.end(), AudioBuffer, AudioBuffer + 2 * SamplesPerFrame);
  }
  VideoStop();
  TVideoFile v = ReadVideo(ProgramDir + "exact.mkv", true);
  ASSERT_EQ(v.Frames.size(), pictures.size());
  for (size_t k = 0; k < pictures.size(); k++) EXPECT_TRUE(v.Frames[k] == pictures[k]) << "frame " << k;
  EXPECT_EQ(v.SampleRate, 44100);
  const double pairs = 12 * 771 * 44100.0 / (771 * 400.0 / 7);
  EXPECT_NEAR(static_cast<double>(v.Sound.size()) / 2, pairs, 64.0);
  auto signChanges = [](const std::vector<int16_t>& s) {
    int n = 0;
    for (size_t i = 2; i < s.size(); i += 2) n += (s[i] > 0) != (s[i - 2] > 0);
    return n;
  };
  EXPECT_NEAR(signChanges(v.Sound), signChanges(sound), 3);
}

// Sound and picture stay together over ten minutes of the machine's frames
// (34,286 at 400 / 7 a second; one minute for Opus at 48,000 Hz, whose
// encoders are slower): a click in the sound of the frame whose picture
// turns white, near the start and near the end, is heard within a frame of
// the time that picture is shown. The pictures are tiny, so the encoders are
// quick.
TEST(FFmpegSync, SoundAndPictureStayWithinAFrameOverTenMinutes) {
  MediaInit();
  const int pairs = 771;  // 100 %: 771 pairs a frame
  const struct {
    int Container, Frames;
  } runs[] = {{3, 34286}, {2, 3429}};  // .mkv (FLAC, 44,100 Hz), .webm (Opus, 48,000 Hz)
  for (const auto& run : runs) {
    const int container = run.Container, frames = run.Frames;
    const int marks[] = {100, frames - 100};
    if (!VideoContainers[container].Available) continue;
    const std::string file = MakeTempDir() + "sync." + VideoContainers[container].Extension;
    {
      TFileReplacement out(file);
      std::unique_ptr<TVideoEncoder> e = MakeFFmpegEncoder(TVideoFormat{container, 16, 16, 400, 7, pairs}, out.Fd(), file);
      std::vector<uint32_t> black(256, 0), white(256, 0xFFFFFF);
      std::vector<int16_t> quiet(2 * pairs, 0), click(2 * pairs, 0);
      for (int i = 0; i < 2 * 40; i++) click[i] = 20000;
      for (int k = 0; k < frames; k++) {
        const bool mark = k == marks[0] || k == marks[1];
        e->Frame(mark ? white.data() : black.data(), mark ? click.data() : quiet.data());
      }
      e->Finish();
      out.Commit();
    }
    // where the clicks are heard, in seconds from the start of the sound
    AVFormatContext* in = nullptr;
    ASSERT_GE(avformat_open_input(&in, file.c_str(), nullptr, nullptr), 0);
    avformat_find_stream_info(in, nullptr);
    const int vs = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int as = av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    ASSERT_GE(vs, 0);
    ASSERT_GE(as, 0);
    TDecoder audio(in->streams[as]);
    TVideoFile v;
    std::vector<double> shown;  // when each picture is shown, in seconds
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    double soundStart = -1;
    while (av_read_frame(in, pkt) >= 0) {
      const AVStream* st = in->streams[pkt->stream_index];
      if (pkt->stream_index == vs) shown.push_back(pkt->pts * av_q2d(st->time_base));
      if (pkt->stream_index == as) {
        if (soundStart < 0) soundStart = pkt->pts * av_q2d(st->time_base);
        avcodec_send_packet(audio.C, pkt);
        Drain(audio.C, frame, v, false);
      }
      av_packet_unref(pkt);
    }
    avcodec_send_packet(audio.C, nullptr);
    Drain(audio.C, frame, v, false);
    const int rate = in->streams[as]->codecpar->sample_rate;
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avformat_close_input(&in);
    ASSERT_EQ(static_cast<int>(shown.size()), frames);
    std::sort(shown.begin(), shown.end());
    std::vector<double> heard;
    for (size_t i = 0; i < v.Sound.size(); i += 2)
      if (v.Sound[i] > 8000 && (heard.empty() || double(i / 2) / rate > heard.back() + 1)) heard.push_back(double(i / 2) / rate);
    ASSERT_EQ(heard.size(), 2u) << file;
    const double frameTime = 7.0 / 400;
    for (int m = 0; m < 2; m++) {
      const double when = std::max(soundStart, 0.0) + heard[m];
      EXPECT_NEAR(when, shown[marks[m]], frameTime) << file << " click " << m;
      EXPECT_NEAR(shown[marks[m]] - shown[0], marks[m] * frameTime, 0.001) << file;
    }
  }
}

// ---------------------------------------------------------------- the headless runner

std::string Slurp(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct TRun {
  int Status = -1;
  std::string Err;
};

// p16-headless with a private program directory (Config.ini without the
// sound filter, so --sound has the machine's own samples) and the arguments;
// prefix goes before it in the shell.
TRun Headless(const std::string& home, const std::string& args, const std::string& prefix = "") {
  const char* exe = std::getenv("P16_HEADLESS");
  if (!exe || !*exe) ADD_FAILURE() << "P16_HEADLESS is not set";
  WriteFileAtomic(home + "Config.ini", "Filter=0\n", 9);
  const std::string cmd = prefix + std::string(exe ? exe : "false") + " --home " + home +
                          " --clock '2024-05-17 12:34:56' " + args + " >" + home + "out 2>" + home + "err";
  const int raw = std::system(cmd.c_str());
  return TRun{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(home + "err")};
}

std::vector<uint32_t> Screenshot(const std::string& file) {
  QImage image(QString::fromStdString(file));
  image = image.convertToFormat(QImage::Format_RGB32);
  std::vector<uint32_t> pixels;
  for (int y = 0; y < image.height(); y++) {
    const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); x++) pixels.push_back(row[x] & 0xFFFFFF);
  }
  return pixels;
}

// The sound of a 44-byte-header WAV file written by --sound.
std::vector<int16_t> WavSound(const std::string& file) {
  const std::string s = Slurp(file);
  std::vector<int16_t> out(s.size() > 44 ? (s.size() - 44) / 2 : 0);
  if (!out.empty()) std::memcpy(out.data(), s.data() + 44, out.size() * 2);
  return out;
}

TEST(HeadlessRecord, TheRecordingMatchesTheScreenshotsAndTheSoundOfTheSameRun) {
  // fast mode: every frame, exactly as at real-time speed
  const std::string a = MakeTempDir(), b = MakeTempDir(), c = MakeTempDir();
  TRun ra = Headless(a, "--fast --start --frames 120 --record " + a + "a.mkv --screenshot " + a + "a.png");
  ASSERT_EQ(ra.Status, 0) << ra.Err;
  TRun rb = Headless(b, "--fast --start --frames 60 --screenshot " + b + "b.png");
  ASSERT_EQ(rb.Status, 0) << rb.Err;
  TVideoFile va = ReadVideo(a + "a.mkv", true);
  ASSERT_EQ(va.Frames.size(), 120u);
  EXPECT_TRUE(va.Frames[119] == Screenshot(a + "a.png"));
  EXPECT_TRUE(va.Frames[59] == Screenshot(b + "b.png"));

  // real time, with the sound: the same file, every picture and every sample
  TRun rc = Headless(c, "--start --frames 120 --record " + c + "c.mkv --sound " + c + "c.wav");
  ASSERT_EQ(rc.Status, 0) << rc.Err;
  EXPECT_TRUE(Slurp(c + "c.mkv") == Slurp(a + "a.mkv"));
  TVideoFile vc = ReadVideo(c + "c.mkv", true);
  ASSERT_EQ(vc.Frames.size(), 120u);
  const std::vector<int16_t> wav = WavSound(c + "c.wav");
  ASSERT_EQ(wav.size(), 120u * 771 * 2);
  EXPECT_NE(std::count(wav.begin(), wav.end(), int16_t{0}), static_cast<long>(wav.size()));  // the start-up beep
  EXPECT_EQ(vc.SampleRate, 44100);
  EXPECT_NEAR(static_cast<double>(vc.Sound.size()) / 2, 120 * 7 / 400.0 * 44100, 64.0);
}

TEST(HeadlessRecord, AnMp4FrameIsCloseToTheScreenshot) {
  const std::string h = MakeTempDir();
  TRun r = Headless(h, "--fast --start --frames 120 --record " + h + "c.mp4 --screenshot " + h + "c.png");
  ASSERT_EQ(r.Status, 0) << r.Err;
  TVideoFile v = ReadVideo(h + "c.mp4", true);
  ASSERT_EQ(v.Frames.size(), 120u);
  const std::vector<uint32_t> shot = Screenshot(h + "c.png");
  ASSERT_EQ(v.Frames[119].size(), shot.size());
  double error = 0;
  for (size_t i = 0; i < shot.size(); i++)
    for (int b = 0; b < 24; b += 8)
      error += std::abs(int((v.Frames[119][i] >> b) & 0xFF) - int((shot[i] >> b) & 0xFF));
  error /= 3.0 * static_cast<double>(shot.size());
  EXPECT_LT(error, 3.0) << "mean error per colour byte";
}

TEST(HeadlessRecord, AFullDiscEndsTheRecordingWithAPlayableFileAndOneMessage) {
  // files may grow to 1.2 MB (dash counts 512-byte blocks): the flash file
  // fits, the video does not
  const std::string h = MakeTempDir();
  TRun r = Headless(h, "--fast --start --frames 300 --record " + h + "full.mkv", "trap '' XFSZ; ulimit -f 2400; exec ");
  EXPECT_EQ(r.Status, 1) << r.Err;
  EXPECT_NE(r.Err.find("Cannot write \"" + h + "full.mkv\": File too large"), std::string::npos) << r.Err;
  EXPECT_EQ(r.Err.find("full.mkv"), r.Err.rfind("full.mkv")) << "told once: " << r.Err;
  TVideoFile v = ReadVideo(h + "full.mkv", true);
  ASSERT_TRUE(v.Opened);
  EXPECT_GT(v.Frames.size(), 10u);
  EXPECT_LT(v.Frames.size(), 300u);
}

// The run's end by EXIT or by SIGTERM finishes the file: it plays, with
// every frame recorded up to the end, and no temporary file is left.
TEST(HeadlessRecord, ExitAndASignalFinishTheFile) {
  // the frames the run reports on standard output
  auto framesRun = [](const std::string& out) {
    const size_t at = out.find("frames ");
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 7);
  };
  const std::string h = MakeTempDir();
  TRun r = Headless(h, "--fast --start --record " + h + "exit.mp4 -- WAIT 500 EXIT");
  ASSERT_EQ(r.Status, 0) << r.Err;
  TVideoFile v = ReadVideo(h + "exit.mp4", false);
  ASSERT_TRUE(v.Opened);
  EXPECT_GE(v.VideoPackets, 1);
  EXPECT_EQ(v.VideoPackets, framesRun(Slurp(h + "out")));

  // SIGTERM once the machine has started, at real time in a long WAIT
  const char* exe = std::getenv("P16_HEADLESS");
  ASSERT_TRUE(exe && *exe);
  const std::string cmd = "cd " + h + " && { " + exe + " --home " + h +
                          " --start --record signal.mp4 -- BINSAVE 0 1 started.bin WAIT 600000 >out 2>err & pid=$!; "
                          "while [ ! -s started.bin ] && kill -0 $pid 2>/dev/null; do sleep 0.05; done; "
                          "kill -TERM $pid; wait $pid; }";
  const int raw = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 128 + SIGTERM) << Slurp(h + "err");
  TVideoFile s = ReadVideo(h + "signal.mp4", false);
  ASSERT_TRUE(s.Opened);
  EXPECT_GE(s.VideoPackets, 1);
  // the runner leaves no picture out, at real time either
  EXPECT_EQ(s.VideoPackets, framesRun(Slurp(h + "out"))) << Slurp(h + "err");
  EXPECT_NE(std::system(("ls " + h + " | grep -q p16tmp").c_str()), 0) << "a temporary file is left";
}

TEST(HeadlessRecord, ANameOfAnotherKindIsABadOption) {
  const std::string h = MakeTempDir();
  TRun r = Headless(h, "--record " + h + "x.avi");
  EXPECT_EQ(r.Status, 2);
  EXPECT_NE(r.Err.find("--record"), std::string::npos) << r.Err;
}

}  // namespace
