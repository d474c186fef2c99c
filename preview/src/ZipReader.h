// Read-only ZIP archive reader for design files. Every offset, count and size read from the
// archive is checked against the stream before it is used; entries are capped in size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Stream.h"

class TZipReader {
public:
  // Largest central directory accepted (a design file has two entries).
  static constexpr int64_t MaxCentralDirSize = 4 * 1024 * 1024;

  struct TEntry {
    std::string FileName;
    uint16_t Flags = 0;
    uint16_t Method = 0;
    uint32_t Crc32 = 0;
    uint64_t CompressedSize = 0;
    uint64_t UncompressedSize = 0;
    uint64_t LocalHeaderOffset = 0;
  };

  // Opens the archive for reading: finds and checks the central directory. Raises EZipException.
  explicit TZipReader(TStream& Stream);

  const std::vector<TEntry>& Entries() const { return FEntries; }
  // Index of the entry with exactly this name, or -1.
  int IndexOf(const std::string& FileName) const;
  // The whole entry, inflated and CRC-checked; raises EZipException when it is missing, damaged
  // or larger than MaxSize bytes.
  std::vector<uint8_t> Read(const std::string& FileName, uint64_t MaxSize);

private:
  void ReadCentralDirectory();
  std::vector<uint8_t> ReadAt(int64_t Pos, int64_t Count);

  TStream& FStream;
  int64_t FSize = 0;
  int64_t FCentralDirEnd = 0;  // entry data must lie before the central directory
  std::vector<TEntry> FEntries;
};
