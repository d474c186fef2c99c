/*
 * Reads single entries out of a ZIP archive. The constructor takes the stream size and loads the
 * central directory into FEntries; Read looks the entry up there, follows its offset to the local
 * header and copies or inflates the data behind it, then checks length and CRC. Offsets and sizes
 * from the archive are compared with a limit by subtraction, since adding huge values could wrap.
 * The stream position is shared state, so ReadAt and Read seek before they start reading.
 */
#include "ZipReader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "Exceptions.h"

namespace {

constexpr uint32_t SigLocal = 0x04034b50;
constexpr uint32_t SigCentral = 0x02014b50;
constexpr uint32_t SigEnd64 = 0x06064b50;
constexpr uint32_t SigEnd64Locator = 0x07064b50;
constexpr int64_t EndSize = 22;
constexpr int64_t CentralHeaderSize = 46;
constexpr int64_t LocalHeaderSize = 30;

// Little-endian reads from a byte buffer, checked against its end.
class TCursor {
public:
  TCursor(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {}
  void Need(size_t N) const {
    // FPos never passes FSize, so this subtraction cannot wrap, whereas FPos + N could.
    if (N > FSize - FPos) throw EZipException("Invalid zip file: truncated record");
  }
  uint16_t U16() {
    Need(2);
    const uint16_t V = uint16_t(FData[FPos] | (FData[FPos + 1] << 8));
    FPos += 2;
    return V;
  }
  uint32_t U32() {
    Need(4);
    const uint32_t V = uint32_t(FData[FPos]) | (uint32_t(FData[FPos + 1]) << 8) | (uint32_t(FData[FPos + 2]) << 16) |
                       (uint32_t(FData[FPos + 3]) << 24);
    FPos += 4;
    return V;
  }
  uint64_t U64() {
    // The low half is read in its own statement, because the order of two U32 calls within one
    // expression is not fixed.
    const uint64_t Lo = U32();
    return Lo | (uint64_t(U32()) << 32);
  }
  std::string Str(size_t N) {
    Need(N);
    std::string S(reinterpret_cast<const char*>(FData + FPos), N);
    FPos += N;
    return S;
  }
  void Skip(size_t N) {
    Need(N);
    FPos += N;
  }
  size_t Pos() const { return FPos; }

private:
  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
};

}  // namespace

TZipReader::TZipReader(TStream& Stream) : FStream(Stream) {
  FSize = FStream.Size();
  if (FSize < EndSize) throw EZipException("Invalid zip file: no end of central directory");
  ReadCentralDirectory();
}

std::vector<uint8_t> TZipReader::ReadAt(int64_t Pos, int64_t Count) {
  // Checked before the buffer is allocated, so a false count cannot ask for more memory than the
  // file has bytes.
  if (Pos < 0 || Count < 0 || Pos > FSize || Count > FSize - Pos)
    throw EZipException("Invalid zip file: record outside the file");
  std::vector<uint8_t> Buf(static_cast<size_t>(Count));
  FStream.SeekTo(Pos);
  if (Count > 0) FStream.ReadBuffer(Buf.data(), Count);
  return Buf;
}

void TZipReader::ReadCentralDirectory() {
  // The end record sits in the last 22 + 65535 bytes (its comment is at most 65535 bytes).
  const int64_t TailSize = std::min<int64_t>(FSize, EndSize + 0xFFFF);
  const int64_t TailPos = FSize - TailSize;
  const std::vector<uint8_t> Tail = ReadAt(TailPos, TailSize);
  int64_t EndPos = -1;
  // Searches backwards from the last place where the record fits, so the match nearest the end
  // wins. A signature inside other data is passed over when its comment length would run beyond
  // the file. In a 1000-byte archive without a comment the record is found on the first step, at
  // 978.
  for (int64_t I = TailSize - EndSize; I >= 0; --I) {
    const uint8_t* P = Tail.data() + I;
    if (P[0] == 0x50 && P[1] == 0x4b && P[2] == 0x05 && P[3] == 0x06) {
      const int64_t CommentLen = P[20] | (P[21] << 8);
      if (I + EndSize + CommentLen <= TailSize) {
        EndPos = TailPos + I;
        break;
      }
    }
  }
  if (EndPos < 0) throw EZipException("Invalid zip file: no end of central directory");

  TCursor End(Tail.data() + (EndPos - TailPos), EndSize);
  End.U32();
  const uint16_t DiskNo = End.U16();
  const uint16_t CdDisk = End.U16();
  End.U16();
  uint64_t Count = End.U16();
  uint64_t CdSize = End.U32();
  uint64_t CdOffset = End.U32();
  int64_t CdLimit = EndPos;

  // A field with all bits set says that the real value is in the ZIP64 record. Without a locator
  // the values stay as read and have to pass the bounds checks below.
  if (Count == 0xFFFF || CdSize == 0xFFFFFFFF || CdOffset == 0xFFFFFFFF) {
    // ZIP64: the locator lies right before the end record.
    if (EndPos >= 20) {
      const std::vector<uint8_t> Loc = ReadAt(EndPos - 20, 20);
      TCursor L(Loc.data(), Loc.size());
      if (L.U32() == SigEnd64Locator) {
        L.U32();
        const uint64_t End64Pos = L.U64();
        // The fixed part of the ZIP64 record, 56 bytes from signature to directory offset, must
        // end at or before the locator.
        if (End64Pos > uint64_t(EndPos - 20) || uint64_t(EndPos - 20) - End64Pos < 56)
          throw EZipException("Invalid zip file: bad ZIP64 end record");
        const std::vector<uint8_t> E64 = ReadAt(int64_t(End64Pos), 56);
        TCursor E(E64.data(), E64.size());
        if (E.U32() != SigEnd64) throw EZipException("Invalid zip file: bad ZIP64 end record");
        // Passes over record size, versions, disk numbers and the entry count of this disk, to the
        // total entry count at offset 32.
        E.Skip(8 + 2 + 2 + 4 + 4 + 8);
        Count = E.U64();
        CdSize = E.U64();
        CdOffset = E.U64();
        // The directory now has to end at or before the ZIP64 record, not just the classic end
        // record.
        CdLimit = int64_t(End64Pos);
      }
    }
  }
  if (DiskNo != 0 || CdDisk != 0) throw EZipException("Invalid zip file: multi-disk archive");
  if (CdOffset > uint64_t(CdLimit) || CdSize > uint64_t(CdLimit) - CdOffset)
    throw EZipException("Invalid zip file: central directory outside the file");
  if (int64_t(CdSize) > MaxCentralDirSize) throw EZipException("Invalid zip file: central directory too large");
  // A header takes at least 46 bytes, which bounds Count before the reserve below: a directory of
  // 460 bytes can hold at most 10 entries.
  if (Count > CdSize / CentralHeaderSize) throw EZipException("Invalid zip file: bad entry count");

  // Despite the field's name this is the start of the directory, the limit that Read keeps local
  // headers and entry data below.
  FCentralDirEnd = int64_t(CdOffset);
  const std::vector<uint8_t> Cd = ReadAt(int64_t(CdOffset), int64_t(CdSize));
  TCursor C(Cd.data(), Cd.size());
  FEntries.reserve(static_cast<size_t>(Count));
  for (uint64_t I = 0; I < Count; ++I) {
    if (C.U32() != SigCentral) throw EZipException("Invalid zip file: bad central directory");
    TEntry Ent;
    C.Skip(4);  // versions
    Ent.Flags = C.U16();
    Ent.Method = C.U16();
    C.Skip(4);  // time, date
    Ent.Crc32 = C.U32();
    Ent.CompressedSize = C.U32();
    Ent.UncompressedSize = C.U32();
    const uint16_t NameLen = C.U16();
    const uint16_t ExtraLen = C.U16();
    const uint16_t CommentLen = C.U16();
    C.Skip(2 + 2 + 4);  // disk, internal and external attributes
    Ent.LocalHeaderOffset = C.U32();
    Ent.FileName = C.Str(NameLen);
    C.Need(ExtraLen);
    {
      const std::string Extra = C.Str(ExtraLen);
      TCursor X(reinterpret_cast<const uint8_t*>(Extra.data()), Extra.size());
      while (X.Pos() + 4 <= Extra.size()) {
        const uint16_t Id = X.U16();
        const uint16_t Len = X.U16();
        X.Need(Len);
        // The ZIP64 field holds just the values whose 32-bit field is all ones, in this order, so
        // the three lines must not be swapped. If only the offset is marked, the first eight bytes
        // are the offset. Z ends with the field, so one that is too short raises.
        if (Id == 0x0001) {
          TCursor Z(reinterpret_cast<const uint8_t*>(Extra.data()) + X.Pos(), Len);
          if (Ent.UncompressedSize == 0xFFFFFFFF) Ent.UncompressedSize = Z.U64();
          if (Ent.CompressedSize == 0xFFFFFFFF) Ent.CompressedSize = Z.U64();
          if (Ent.LocalHeaderOffset == 0xFFFFFFFF) Ent.LocalHeaderOffset = Z.U64();
        }
        X.Skip(Len);
      }
    }
    C.Skip(CommentLen);
    FEntries.push_back(std::move(Ent));
  }
}

int TZipReader::IndexOf(const std::string& FileName) const {
  // With duplicate names the first one in directory order is found.
  for (size_t I = 0; I < FEntries.size(); ++I)
    if (FEntries[I].FileName == FileName) return static_cast<int>(I);
  return -1;
}

std::vector<uint8_t> TZipReader::Read(const std::string& FileName, uint64_t MaxSize) {
  const int Index = IndexOf(FileName);
  if (Index < 0) throw EZipException("File \"" + FileName + "\" not found in zip");
  const TEntry& Ent = FEntries[size_t(Index)];
  if (Ent.Flags & 1) throw EZipException("Encrypted zip entries are not supported");
  if (Ent.Method != 0 && Ent.Method != 8) throw EZipException("Unsupported zip compression method");
  if (Ent.UncompressedSize > MaxSize) throw EZipException("Zip entry too large");
  // A stored entry is copied by its uncompressed size while the bounds check below uses the
  // compressed size, so the two must agree.
  if (Ent.Method == 0 && Ent.CompressedSize != Ent.UncompressedSize)
    throw EZipException("Invalid zip file: bad stored entry");

  const int64_t Limit = FCentralDirEnd;
  if (Ent.LocalHeaderOffset > uint64_t(Limit) || uint64_t(Limit) - Ent.LocalHeaderOffset < LocalHeaderSize)
    throw EZipException("Invalid zip file: local header outside the file");
  const std::vector<uint8_t> Hdr = ReadAt(int64_t(Ent.LocalHeaderOffset), LocalHeaderSize);
  TCursor H(Hdr.data(), Hdr.size());
  if (H.U32() != SigLocal) throw EZipException("Invalid zip file: bad local header");
  H.Skip(22);
  // Skipping 22 bytes after the signature leads to the name and extra lengths at offset 26. The
  // local lengths count here, as the extra field may differ from the one in the directory. A
  // header at 100 with a 7-byte name and no extra field puts the data at 137.
  const uint64_t DataPos = Ent.LocalHeaderOffset + LocalHeaderSize + H.U16() + H.U16();
  if (DataPos > uint64_t(Limit) || Ent.CompressedSize > uint64_t(Limit) - DataPos)
    throw EZipException("Invalid zip file: entry data outside the file");

  std::vector<uint8_t> Out(static_cast<size_t>(Ent.UncompressedSize));
  FStream.SeekTo(int64_t(DataPos));
  if (Ent.Method == 0) {
    if (!Out.empty()) FStream.ReadBuffer(Out.data(), int64_t(Out.size()));
  } else {
    z_stream Z{};
    // Negative window bits select raw deflate, as ZIP entries carry no zlib header.
    if (inflateInit2(&Z, -MAX_WBITS) != Z_OK) throw EZipException("Inflate initialisation failed");
    struct TEnd {
      z_stream* S;
      ~TEnd() { inflateEnd(S); }
    } EndGuard{&Z};
    uint8_t In[65536];
    uint64_t InLeft = Ent.CompressedSize;
    uint8_t Spare = 0;  // catches output beyond the declared size
    // An empty entry starts with the spare byte as its output; a byte written there lifts
    // total_out above 0 and raises below.
    Z.next_out = Out.empty() ? &Spare : Out.data();
    Z.avail_out = Out.empty() ? 1 : uInt(Out.size());
    int Rc = Z_OK;
    while (Rc != Z_STREAM_END) {
      if (Z.avail_in == 0) {
        if (InLeft == 0) throw EZipException("Invalid zip file: truncated entry data");
        const int32_t Chunk = int32_t(std::min<uint64_t>(InLeft, sizeof(In)));
        FStream.ReadBuffer(In, Chunk);
        InLeft -= uint64_t(Chunk);
        Z.next_in = In;
        Z.avail_in = uInt(Chunk);
      }
      Rc = inflate(&Z, Z_NO_FLUSH);
      if (Rc == Z_NEED_DICT || Rc == Z_DATA_ERROR || Rc == Z_MEM_ERROR || Rc == Z_STREAM_ERROR)
        throw EZipException("Invalid zip file: damaged entry data");
      // total_out includes the spare byte, so an entry declared as 100 bytes is caught here when
      // it yields a 101st.
      if (Z.total_out > Out.size()) throw EZipException("Invalid zip file: entry larger than declared");
      if (Rc == Z_BUF_ERROR && Z.avail_out == 0) throw EZipException("Invalid zip file: entry larger than declared");
      if (Z.avail_out == 0 && Rc != Z_STREAM_END) {
        // Output full: the stream must end without producing more.
        Z.next_out = &Spare;
        Z.avail_out = 1;
      }
    }
    if (Z.total_out != Out.size()) throw EZipException("Invalid zip file: entry shorter than declared");
  }
  uLong Crc = crc32(0L, Z_NULL, 0);
  size_t Done = 0;
  while (Done < Out.size()) {
    const size_t Chunk = std::min<size_t>(Out.size() - Done, 1u << 30);
    Crc = crc32(Crc, Out.data() + Done, uInt(Chunk));
    Done += Chunk;
  }
  if (uint32_t(Crc) != Ent.Crc32) throw EZipException("Invalid zip file: CRC error");
  return Out;
}
