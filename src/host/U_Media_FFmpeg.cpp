// The video recorder's encoders, with FFmpeg: libavcodec encodes, libavformat
// writes the container, libswscale turns the 32-bit RGB pictures into the
// encoder's pixels and libswresample the 16-bit stereo sound into the
// encoder's samples.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/U_Mensajes.h"
#include "core/U_Utilidades.h"
#include "host/U_Media.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

#if LIBAVFORMAT_VERSION_MAJOR >= 61
using TWriteBuffer = const uint8_t*;
#else
using TWriteBuffer = uint8_t*;
#endif

// What each container is made of, in the order of VideoContainers; the
// first encoder of a list that is present is used.
struct TCodecs {
  const char* Format;  // libavformat's name for the container
  std::vector<const char*> Video, Audio;
  int64_t VideoBitRate, AudioBitRate;  // bits a second; 0: the encoder's own choice
  bool Lossless;
};
const TCodecs Codecs[VideoContainerCount] = {
    {"asf", {"wmv2"}, {"wmav2"}, 1200000, 80000, false},
    {"mp4", {"libx264", "libopenh264"}, {"aac"}, 0, 128000, false},
    {"webm", {"libvpx-vp9"}, {"libopus", "opus"}, 1500000, 96000, false},
    {"matroska", {"ffv1"}, {"flac"}, 0, 0, true},
};

const AVCodec* FindEncoder(const std::vector<const char*>& names) {
  for (const char* n : names)
    if (const AVCodec* c = avcodec_find_encoder_by_name(n)) return c;
  return nullptr;
}

std::string AvError(int err) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, text, sizeof text);
  return text;
}

template <typename T>
bool Offers(const T* list, T value, T end) {
  if (!list) return false;
  for (; *list != end; list++)
    if (*list == value) return true;
  return false;
}

class TFFmpegEncoder : public TVideoEncoder {
 public:
  TFFmpegEncoder(const TVideoFormat& format, int fd, const std::string& file);
  ~TFFmpegEncoder() override;
  void Frame(const uint32_t* picture, const int16_t* sound) override;
  void Finish() override;

 private:
  TVideoFormat F;
  int Fd;
  std::string File;
  int IoError = 0;  // the system's error of the last failed write

  AVFormatContext* Out = nullptr;
  AVIOContext* Io = nullptr;
  AVCodecContext *VEnc = nullptr, *AEnc = nullptr;
  AVStream *VStream = nullptr, *AStream = nullptr;
  SwsContext* Sws = nullptr;
  SwrContext* Swr = nullptr;
  AVAudioFifo* Fifo = nullptr;
  AVFrame *VFrame = nullptr, *AFrame = nullptr;
  AVPacket *Packet = nullptr, *LastVideo = nullptr;
  uint8_t** Converted = nullptr;  // the resampler's output for one frame
  int ConvertedRoom = 0;
  int64_t VideoPts = 0, AudioPts = 0;
  int AudioFrameSize = 0;
  bool IntraOnly = false;
  bool HeaderWritten = false;

  void OpenVideo(const TCodecs& codecs);
  void OpenAudio(const TCodecs& codecs);
  void OpenFile();
  void Free();
  [[noreturn]] void WriteFailed(int err);
  void Send(AVCodecContext* enc, AVStream* stream, const AVFrame* frame);
  void Write(AVCodecContext* enc, AVStream* stream, AVPacket* packet);
  void EncodeAudio(bool last);

  static int WritePacket(void* opaque, TWriteBuffer buf, int size);
  static int64_t Seek(void* opaque, int64_t offset, int whence);
};

int TFFmpegEncoder::WritePacket(void* opaque, TWriteBuffer buf, int size) {
  auto* e = static_cast<TFFmpegEncoder*>(opaque);
  const uint8_t* p = buf;
  int left = size;
  while (left > 0) {
    const ssize_t n = ::write(e->Fd, p, static_cast<size_t>(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      e->IoError = errno;
      return AVERROR(errno);
    }
    p += n;
    left -= static_cast<int>(n);
  }
  return size;
}

int64_t TFFmpegEncoder::Seek(void* opaque, int64_t offset, int whence) {
  auto* e = static_cast<TFFmpegEncoder*>(opaque);
  if (whence == AVSEEK_SIZE) {
    struct stat st;
    return ::fstat(e->Fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : AVERROR(errno);
  }
  const off_t at = ::lseek(e->Fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
}

void TFFmpegEncoder::WriteFailed(int err) {
  if (IoError) throw FileError("Cannot write", File, IoError);
  throw std::runtime_error("Cannot write \"" + File + "\": " + AvError(err));
}

TFFmpegEncoder::TFFmpegEncoder(const TVideoFormat& format, int fd, const std::string& file)
    : F(format), Fd(fd), File(file) {
  try {
    const TCodecs& codecs = Codecs[F.Container];
    if (avformat_alloc_output_context2(&Out, nullptr, codecs.Format, nullptr) < 0 || !Out)
      throw TEncoderMissing(Mensaje(MsgCannotCreateSink));
    Packet = av_packet_alloc();
    LastVideo = av_packet_alloc();
    VFrame = av_frame_alloc();
    AFrame = av_frame_alloc();
    if (!Packet || !LastVideo || !VFrame || !AFrame) throw std::bad_alloc();
    OpenVideo(codecs);
    OpenAudio(codecs);
    OpenFile();
  } catch (...) {
    Free();
    throw;
  }
}

void TFFmpegEncoder::OpenVideo(const TCodecs& codecs) {
  auto refuse = [](const std::string& why) {
    throw TEncoderMissing(Mensaje(MsgCannotCreateVideo) + " (" + why + ")");
  };
  const AVCodec* codec = FindEncoder(codecs.Video);
  if (!codec) refuse(std::string("no encoder ") + codecs.Video[0]);
  VEnc = avcodec_alloc_context3(codec);
  if (!VEnc) throw std::bad_alloc();
  VEnc->width = F.Width;
  VEnc->height = F.Height;
  VEnc->time_base = AVRational{F.RateDenominator, F.RateNumerator};
  VEnc->framerate = AVRational{F.RateNumerator, F.RateDenominator};
  VEnc->sample_aspect_ratio = AVRational{1, 1};
  // a key frame every two seconds; every frame stands alone in the lossless
  // container (a damaged frame spoils no other)
  VEnc->gop_size = codecs.Lossless ? 1 : std::max(1, 2 * F.RateNumerator / F.RateDenominator);
  // as many threads as the computer has, over the slices of a picture (FFV1)
  // or its rows (VP9, row-mt below), so the output does not depend on them
  VEnc->thread_count = 0;
  VEnc->thread_type = FF_THREAD_SLICE;
  // the same frames give the same bytes: no version or random numbers
  VEnc->flags |= AV_CODEC_FLAG_BITEXACT;
  if (codecs.Lossless && Offers(codec->pix_fmts, AV_PIX_FMT_0RGB32, AV_PIX_FMT_NONE))
    VEnc->pix_fmt = AV_PIX_FMT_0RGB32;  // the picture's own bytes, on little-endian hosts
  else if (codecs.Lossless && Offers(codec->pix_fmts, AV_PIX_FMT_GBRP, AV_PIX_FMT_NONE))
    VEnc->pix_fmt = AV_PIX_FMT_GBRP;
  else if (Offers(codec->pix_fmts, AV_PIX_FMT_YUV420P, AV_PIX_FMT_NONE))
    VEnc->pix_fmt = AV_PIX_FMT_YUV420P;
  else if (codec->pix_fmts)
    VEnc->pix_fmt = codec->pix_fmts[0];
  else
    VEnc->pix_fmt = AV_PIX_FMT_YUV420P;
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(VEnc->pix_fmt);
  if (desc && !(desc->flags & AV_PIX_FMT_FLAG_RGB)) {
    // what libswscale makes by default
    VEnc->colorspace = AVCOL_SPC_SMPTE170M;
    VEnc->color_range = AVCOL_RANGE_MPEG;
  }
  if (codecs.VideoBitRate) VEnc->bit_rate = codecs.VideoBitRate;
  if (Out->oformat->flags & AVFMT_GLOBALHEADER) VEnc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* opts = nullptr;
  const std::string name = codec->name;
  if (name == "libx264") {
    // no reordered frames: the fragments of an MPEG-4 file then start at 0
    VEnc->max_b_frames = 0;
    av_dict_set(&opts, "preset", "veryfast", 0);
    av_dict_set(&opts, "crf", "18", 0);
  } else if (name == "libvpx-vp9") {
    av_dict_set(&opts, "deadline", "realtime", 0);
    av_dict_set(&opts, "cpu-used", "8", 0);
    av_dict_set(&opts, "row-mt", "1", 0);
    av_dict_set(&opts, "tune-content", "screen", 0);
  } else if (name == "ffv1") {
    av_dict_set(&opts, "level", "3", 0);
    av_dict_set(&opts, "slicecrc", "1", 0);
    av_dict_set(&opts, "slices", "4", 0);
  }
  const int err = avcodec_open2(VEnc, codec, &opts);
  av_dict_free(&opts);
  if (err < 0) refuse(name + ": " + AvError(err));
  const AVCodecDescriptor* described = avcodec_descriptor_get(codec->id);
  IntraOnly = VEnc->gop_size == 1 || (described && (described->props & AV_CODEC_PROP_INTRA_ONLY));

  VStream = avformat_new_stream(Out, nullptr);
  if (!VStream || avcodec_parameters_from_context(VStream->codecpar, VEnc) < 0)
    throw TEncoderMissing(Mensaje(MsgCannotCreateVideo));
  VStream->time_base = VEnc->time_base;
  VStream->avg_frame_rate = VEnc->framerate;
  VStream->r_frame_rate = VEnc->framerate;
  VStream->sample_aspect_ratio = VEnc->sample_aspect_ratio;

  Sws = sws_getContext(F.Width, F.Height, AV_PIX_FMT_BGR0, F.Width, F.Height, VEnc->pix_fmt, SWS_BICUBIC,
                       nullptr, nullptr, nullptr);
  if (!Sws) refuse("no conversion to " + std::string(av_get_pix_fmt_name(VEnc->pix_fmt)));
  VFrame->format = VEnc->pix_fmt;
  VFrame->width = F.Width;
  VFrame->height = F.Height;
  if (av_frame_get_buffer(VFrame, 0) < 0) throw std::bad_alloc();
}

void TFFmpegEncoder::OpenAudio(const TCodecs& codecs) {
  auto refuse = [](const std::string& why) {
    throw TEncoderMissing(Mensaje(MsgCannotCreateAudio) + " (" + why + ")");
  };
  const AVCodec* codec = FindEncoder(codecs.Audio);
  if (!codec) refuse(std::string("no encoder ") + codecs.Audio[0]);
  AEnc = avcodec_alloc_context3(codec);
  if (!AEnc) throw std::bad_alloc();
  // 44,100 Hz, or the encoder's own rate (Opus: 48,000).
  int rate = 44100;
  if (codec->supported_samplerates && !Offers(codec->supported_samplerates, rate, 0))
    rate = Offers(codec->supported_samplerates, 48000, 0) ? 48000 : codec->supported_samplerates[0];
  AEnc->sample_rate = rate;
  AEnc->time_base = AVRational{1, rate};
  const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  if (av_channel_layout_copy(&AEnc->ch_layout, &stereo) < 0) throw std::bad_alloc();
  AEnc->sample_fmt = Offers(codec->sample_fmts, AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_NONE)
                         ? AV_SAMPLE_FMT_S16
                         : (codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16);
  if (codecs.AudioBitRate) AEnc->bit_rate = codecs.AudioBitRate;
  AEnc->flags |= AV_CODEC_FLAG_BITEXACT;
  if (codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL) AEnc->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
  if (Out->oformat->flags & AVFMT_GLOBALHEADER) AEnc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  const int err = avcodec_open2(AEnc, codec, nullptr);
  if (err < 0) refuse(std::string(codec->name) + ": " + AvError(err));
  AudioFrameSize = (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || AEnc->frame_size <= 0
                       ? 1024
                       : AEnc->frame_size;

  AStream = avformat_new_stream(Out, nullptr);
  if (!AStream || avcodec_parameters_from_context(AStream->codecpar, AEnc) < 0)
    throw TEncoderMissing(Mensaje(MsgCannotCreateAudio));
  AStream->time_base = AEnc->time_base;

  // The frames' sound plays at PairsPerFrame x RateNumerator / RateDenominator
  // pairs a second, not a whole number (44,057.14 at 100 %): the resampler
  // is given the two rates multiplied by RateDenominator, so that its ratio
  // is exact and the sound keeps its pitch and stays with the pictures.
  int64_t in = int64_t{F.PairsPerFrame} * F.RateNumerator, out = int64_t{rate} * F.RateDenominator;
  const int64_t common = std::gcd(in, out);
  in /= common;
  out /= common;
  if (in > INT32_MAX || out > INT32_MAX) refuse("no conversion to " + std::to_string(rate) + " Hz");
  AVChannelLayout stereoIn = AV_CHANNEL_LAYOUT_STEREO;
  if (swr_alloc_set_opts2(&Swr, &AEnc->ch_layout, AEnc->sample_fmt, static_cast<int>(out), &stereoIn,
                          AV_SAMPLE_FMT_S16, static_cast<int>(in), 0, nullptr) < 0 ||
      swr_init(Swr) < 0)
    refuse("no conversion to " + std::to_string(rate) + " Hz");
  Fifo = av_audio_fifo_alloc(AEnc->sample_fmt, 2, AudioFrameSize * 4);
  ConvertedRoom = static_cast<int>(av_rescale_rnd(F.PairsPerFrame, out, in, AV_ROUND_UP)) + 256;
  if (!Fifo || av_samples_alloc_array_and_samples(&Converted, nullptr, 2, ConvertedRoom, AEnc->sample_fmt, 0) < 0)
    throw std::bad_alloc();
  AFrame->format = AEnc->sample_fmt;
  AFrame->sample_rate = rate;
  AFrame->nb_samples = AudioFrameSize;
  if (av_channel_layout_copy(&AFrame->ch_layout, &AEnc->ch_layout) < 0 || av_frame_get_buffer(AFrame, 0) < 0)
    throw std::bad_alloc();
}

void TFFmpegEncoder::OpenFile() {
  constexpr int BufferSize = 1 << 16;
  auto* buffer = static_cast<unsigned char*>(av_malloc(BufferSize));
  if (!buffer) throw std::bad_alloc();
  Io = avio_alloc_context(buffer, BufferSize, 1, this, nullptr, WritePacket, Seek);
  if (!Io) {
    av_free(buffer);
    throw std::bad_alloc();
  }
  Out->pb = Io;
  // the same run gives the same bytes: no random identifiers, no dates, no versions
  Out->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_BITEXACT;
  AVDictionary* opts = nullptr;
  // MPEG-4 in fragments: a file that could not be finished (a full disc)
  // still plays up to its last fragment.
  if (F.Container == 1) av_dict_set(&opts, "movflags", "frag_keyframe+delay_moov+default_base_moof", 0);
  const int err = avformat_write_header(Out, &opts);
  av_dict_free(&opts);
  if (err < 0) {
    if (IoError) WriteFailed(err);
    throw TEncoderMissing(Mensaje(MsgCannotCreateSink) + " (" + AvError(err) + ")");
  }
  HeaderWritten = true;
}

TFFmpegEncoder::~TFFmpegEncoder() { Free(); }

void TFFmpegEncoder::Free() {
  sws_freeContext(Sws);
  Sws = nullptr;
  swr_free(&Swr);
  if (Fifo) av_audio_fifo_free(Fifo);
  if (Converted) av_freep(&Converted[0]);
  av_freep(&Converted);
  av_frame_free(&VFrame);
  av_frame_free(&AFrame);
  av_packet_free(&Packet);
  av_packet_free(&LastVideo);
  avcodec_free_context(&VEnc);
  avcodec_free_context(&AEnc);
  if (Io) {
    av_freep(&Io->buffer);
    avio_context_free(&Io);
  }
  if (Out) avformat_free_context(Out);
  Out = nullptr;
}

void TFFmpegEncoder::Write(AVCodecContext* enc, AVStream* stream, AVPacket* packet) {
  if (enc == VEnc && packet->duration == 0) packet->duration = 1;  // every picture lasts one frame
  av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
  packet->stream_index = stream->index;
  if (enc == VEnc && IntraOnly) {
    // kept to stand for the frames whose picture was left out
    av_packet_unref(LastVideo);
    if ((packet->flags & AV_PKT_FLAG_KEY) && av_packet_ref(LastVideo, packet) < 0) throw std::bad_alloc();
  }
  const int err = av_interleaved_write_frame(Out, packet);
  if (err < 0) WriteFailed(err);
}

void TFFmpegEncoder::Send(AVCodecContext* enc, AVStream* stream, const AVFrame* frame) {
  int err = avcodec_send_frame(enc, frame);
  if (err < 0) throw std::runtime_error("Cannot encode \"" + File + "\": " + AvError(err));
  for (;;) {
    err = avcodec_receive_packet(enc, Packet);
    if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return;
    if (err < 0) throw std::runtime_error("Cannot encode \"" + File + "\": " + AvError(err));
    Write(enc, stream, Packet);
  }
}

// Whole frames of sound out of the queue; with last, the rest too.
void TFFmpegEncoder::EncodeAudio(bool last) {
  const bool shortLast =
      AEnc->codec->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
  while (av_audio_fifo_size(Fifo) >= AudioFrameSize || (last && av_audio_fifo_size(Fifo) > 0)) {
    if (av_frame_make_writable(AFrame) < 0) throw std::bad_alloc();
    const int n = std::min(av_audio_fifo_size(Fifo), AudioFrameSize);
    av_audio_fifo_read(Fifo, reinterpret_cast<void**>(AFrame->data), n);
    AFrame->nb_samples = n;
    if (n < AudioFrameSize && !shortLast) {
      // an encoder that takes whole frames only gets silence after the end
      av_samples_set_silence(AFrame->data, n, AudioFrameSize - n, 2, AEnc->sample_fmt);
      AFrame->nb_samples = AudioFrameSize;
    }
    AFrame->pts = AudioPts;
    AudioPts += AFrame->nb_samples;
    Send(AEnc, AStream, AFrame);
    AFrame->nb_samples = AudioFrameSize;
  }
}

void TFFmpegEncoder::Frame(const uint32_t* picture, const int16_t* sound) {
  if (picture) {
    if (av_frame_make_writable(VFrame) < 0) throw std::bad_alloc();
    const uint8_t* src[1] = {reinterpret_cast<const uint8_t*>(picture)};
    const int stride[1] = {F.Width * 4};
    sws_scale(Sws, src, stride, 0, F.Height, VFrame->data, VFrame->linesize);
    VFrame->pts = VideoPts++;
    Send(VEnc, VStream, VFrame);
  } else if (IntraOnly && LastVideo->data) {
    // the picture before again: the same key frame at the next time
    AVPacket* again = av_packet_clone(LastVideo);
    if (!again) throw std::bad_alloc();
    again->pts = again->dts = av_rescale_q(VideoPts++, VEnc->time_base, VStream->time_base);
    const int err = av_interleaved_write_frame(Out, again);
    av_packet_free(&again);
    if (err < 0) WriteFailed(err);
  } else {
    // a gap in the video's time, costing nothing: the picture before stays
    // on the screen until the next one
    VideoPts++;
  }

  const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(sound)};
  const int n = swr_convert(Swr, Converted, ConvertedRoom, in, F.PairsPerFrame);
  if (n < 0) throw std::runtime_error("Cannot encode \"" + File + "\": " + AvError(n));
  if (av_audio_fifo_write(Fifo, reinterpret_cast<void**>(Converted), n) < n) throw std::bad_alloc();
  EncodeAudio(false);
}

void TFFmpegEncoder::Finish() {
  if (!HeaderWritten) return;
  HeaderWritten = false;  // once, even when it fails
  for (;;) {
    const int n = swr_convert(Swr, Converted, ConvertedRoom, nullptr, 0);
    if (n <= 0) break;
    if (av_audio_fifo_write(Fifo, reinterpret_cast<void**>(Converted), n) < n) throw std::bad_alloc();
  }
  EncodeAudio(true);
  Send(VEnc, VStream, nullptr);
  Send(AEnc, AStream, nullptr);
  int err = av_write_trailer(Out);
  if (err < 0) WriteFailed(err);
  avio_flush(Io);
  if (Io->error < 0) WriteFailed(Io->error);
}

}  // namespace

std::unique_ptr<TVideoEncoder> MakeFFmpegEncoder(const TVideoFormat& format, int fd, const std::string& file) {
  return std::make_unique<TFFmpegEncoder>(format, fd, file);
}

void MediaInit() {
  av_log_set_level(AV_LOG_FATAL);
  MediaAvailable = false;
  for (int i = 0; i < VideoContainerCount; i++) {
    const TCodecs& c = Codecs[i];
    VideoContainers[i].Available =
        av_guess_format(c.Format, nullptr, nullptr) && FindEncoder(c.Video) && FindEncoder(c.Audio);
    MediaAvailable = MediaAvailable || VideoContainers[i].Available;
  }
  SetVideoEncoderMaker(MakeFFmpegEncoder);
}
