/*
 * Encodes interleaved 16-bit PCM into an in-memory Ogg Vorbis file with libvorbisenc in VBR mode.
 * The three Vorbis header packets are flushed onto pages of their own first. The samples are then
 * fed to the analysis in chunks of up to 1024 frames, each finished block is turned into packets,
 * and every completed page is appended to the output. The library states are cleared in reverse
 * order of their setup.
 */
#include "sound/ogg_encoder.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>

namespace koru {

std::vector<uint8_t> EncodeOggVorbis(const std::vector<int16_t>& samples, int channels, int rate,
                                     float quality) {
  std::vector<uint8_t> out;
  // Only mono and stereo at a positive rate are accepted; anything else returns an empty vector
  // before any library state exists.
  if (channels < 1 || channels > 2 || rate <= 0) return out;
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
    vorbis_info_clear(&info);
    return out;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 0x4B4F5255);  // fixed, so the bytes repeat
  ogg_packet header, commentPacket, codebooks;
  vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codebooks);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &commentPacket);
  ogg_stream_packetin(&stream, &codebooks);
  ogg_page page;
  // Each page is appended as its header followed by its body, which is how an Ogg file is laid
  // out.
  auto emit = [&out, &page]() {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
  };
  while (ogg_stream_flush(&stream, &page) != 0) emit();
  const size_t frames = samples.size() / size_t(channels);
  size_t done = 0;
  bool finished = false;
  while (!finished) {
    const size_t n = std::min<size_t>(frames - done, 1024);
    // Once every frame has been fed, writing zero frames tells the encoder that the input has
    // ended, so it flushes its last blocks and marks the final page as end-of-stream.
    if (n == 0) {
      vorbis_analysis_wrote(&dsp, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&dsp, int(n));
      for (size_t i = 0; i < n; ++i) {
        for (int c = 0; c < channels; ++c) {
          // Samples are scaled to -1..1 as the encoder expects; for example 16384 becomes 0.5.
          buffer[c][i] = samples[(done + i) * channels + c] / 32768.0f;
        }
      }
      vorbis_analysis_wrote(&dsp, int(n));
      done += n;
    }
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) {
          emit();
          if (ogg_page_eos(&page)) finished = true;
        }
      }
    }
    // The pass that wrote the end of input always ends the loop, whether or not an end-of-stream
    // page came out of it.
    if (n == 0) finished = true;
  }
  while (ogg_stream_flush(&stream, &page) != 0) emit();
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

}  // namespace koru
