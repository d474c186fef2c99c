// The small stream base the ZIP reader and picture loader read from.
#pragma once

#include <cstdint>
#include <string>

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
  virtual ~TStream() = default;

  // Bytes read, possibly fewer than Count; 0 at the end or on failure.
  virtual int32_t Read(void* Buffer, int32_t Count) = 0;
  // New position, or -1 when the seek failed.
  virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;
  // Byte size, or -1 when unknown.
  virtual int64_t GetSize();
  virtual void SetSize(int64_t NewSize) = 0;
  void SetSize32(int32_t NewSize) { SetSize(static_cast<int64_t>(NewSize)); }

  int64_t Size() { return GetSize(); }
  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  // Reads exactly Count bytes at the current position or raises EStreamError.
  void ReadBuffer(void* Buffer, int64_t Count);
  // Seeks to an absolute position or raises EStreamError.
  void SeekTo(int64_t Pos);

  // Class name used in error messages.
  virtual const char* ClassName() const { return "TStream"; }
};
