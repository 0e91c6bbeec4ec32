// A consistency check of a FAT12 disc image, written apart from the
// product's own FAT code so that the tests do not trust what they test:
// the FAT copies equal, every file's chain as long as its size asks, no
// cluster in two chains, none marked used and in no chain, no entry hidden
// behind a folder's end mark, no name a PC could not read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace FatCheck {

namespace detail {

struct TDisc {
  const std::vector<uint8_t>& Img;
  uint32_t Bps = 512, Spc = 1, Reserved = 1, Fats = 2, RootEntries = 224, Spf = 9, Total = 0;
  uint32_t RootStart = 0, DataStart = 0, Clusters = 0;
  std::vector<int> Owner;  // per cluster: how many chains hold it
  std::vector<std::string> Problems;

  explicit TDisc(const std::vector<uint8_t>& img) : Img(img) {}
  uint32_t U16(uint32_t at) const { return Img[at] | Img[at + 1] << 8; }
  uint32_t Fat(uint32_t c) const {
    const uint32_t at = Reserved * Bps + c * 3 / 2;
    const uint32_t v = U16(at);
    return c & 1 ? v >> 4 : v & 0xFFF;
  }
  uint32_t ClusterOffset(uint32_t c) const { return (DataStart + (c - 2) * Spc) * Bps; }

  // The chain from first, each cluster counted in Owner; stops at a bad link.
  std::vector<uint32_t> Chain(uint32_t first, const std::string& name) {
    std::vector<uint32_t> chain;
    for (uint32_t c = first; c < 0xFF8;) {
      if (c < 2 || c >= Clusters + 2) {
        Problems.push_back(name + ": chain leads to cluster " + std::to_string(c));
        break;
      }
      if (chain.size() > Clusters) {
        Problems.push_back(name + ": chain in a circle");
        break;
      }
      chain.push_back(c);
      ++Owner[c];
      c = Fat(c);
    }
    return chain;
  }

  static bool NameOk(const uint8_t* e) {
    if (e[0] == ' ') return false;
    for (int i = 0; i < 11; ++i) {
      const uint8_t ch = i == 0 && e[0] == 0x05 ? 0xE5 : e[i];
      if (ch < 0x20 || (ch >= 'a' && ch <= 'z') ||
          std::string("\"*+,./:;<=>?[\\]|").find(char(ch)) != std::string::npos)
        return false;
    }
    return true;
  }

  // The entries of a folder: at offsets, all 32 bytes each.
  void Folder(const std::vector<uint32_t>& offsets, const std::string& path, int depth) {
    bool ended = false;
    for (uint32_t at : offsets) {
      const uint8_t* e = &Img[at];
      if (e[0] == 0) {
        ended = true;
        continue;
      }
      std::string name;
      for (int i = 0; i < 11; ++i) name += char(e[i]);
      const std::string full = path + name;
      if (ended) {
        Problems.push_back(full + ": entry behind the end of its folder");
        continue;
      }
      if (e[0] == 0xE5 || e[11] == 0x0F || (e[11] & 0x08)) continue;
      if (e[0] == '.') continue;
      if (!NameOk(e)) Problems.push_back("\"" + full + "\": not a valid name");
      const uint32_t first = U16(at + 26);
      const uint32_t size =
          Img[at + 28] | Img[at + 29] << 8 | Img[at + 30] << 16 | uint32_t(Img[at + 31]) << 24;
      if (e[11] & 0x10) {
        if (depth > 8 || first == 0) {
          Problems.push_back(full + ": bad folder");
          continue;
        }
        std::vector<uint32_t> sub;
        for (uint32_t c : Chain(first, full))
          for (uint32_t i = 0; i < Spc * Bps / 32; ++i) sub.push_back(ClusterOffset(c) + i * 32);
        Folder(sub, full + "/", depth + 1);
        continue;
      }
      const uint32_t want = (size + Spc * Bps - 1) / (Spc * Bps);
      const std::size_t have = first ? Chain(first, full).size() : 0;
      if (have != want)
        Problems.push_back(full + ": " + std::to_string(size) + " bytes in " + std::to_string(have) +
                           " clusters");
    }
  }
};

}  // namespace detail

// Everything wrong with the disc; empty for a sound one.
inline std::vector<std::string> Problems(const std::vector<uint8_t>& img) {
  detail::TDisc d(img);
  if (img.size() < 512 || img[510] != 0x55 || img[511] != 0xAA) return {"no boot sector"};
  d.Bps = d.U16(11);
  d.Spc = img[13];
  d.Reserved = d.U16(14);
  d.Fats = img[16];
  d.RootEntries = d.U16(17);
  d.Total = d.U16(19);
  d.Spf = d.U16(22);
  if (d.Bps != 512 || d.Spc == 0 || d.Fats == 0 || d.Total * 512 > img.size()) return {"bad geometry"};
  d.RootStart = d.Reserved + d.Fats * d.Spf;
  d.DataStart = d.RootStart + (d.RootEntries * 32 + 511) / 512;
  d.Clusters = (d.Total - d.DataStart) / d.Spc;
  d.Owner.assign(d.Clusters + 2, 0);
  for (uint32_t f = 1; f < d.Fats; ++f)
    for (uint32_t i = 0; i < d.Spf * 512; ++i)
      if (img[(d.Reserved + f * d.Spf) * 512 + i] != img[d.Reserved * 512 + i]) {
        d.Problems.push_back("FAT copy " + std::to_string(f + 1) + " differs from the first");
        break;
      }
  std::vector<uint32_t> root;
  for (uint32_t i = 0; i < d.RootEntries; ++i) root.push_back(d.RootStart * 512 + i * 32);
  d.Folder(root, "", 0);
  uint32_t lost = 0;
  for (uint32_t c = 2; c < d.Clusters + 2; ++c) {
    const uint32_t v = d.Fat(c);
    if (d.Owner[c] > 1) d.Problems.push_back("cluster " + std::to_string(c) + " in two chains");
    if (d.Owner[c] == 0 && v != 0 && v != 0xFF7) ++lost;
  }
  if (lost) d.Problems.push_back(std::to_string(lost) + " clusters marked used in no chain");
  return d.Problems;
}

inline std::string Text(const std::vector<std::string>& problems) {
  std::string s;
  for (const std::string& p : problems) s += p + "\n";
  return s;
}

}  // namespace FatCheck
