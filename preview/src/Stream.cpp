/*
 * Builds the size query, exact reads and checked seeks on the virtual Read and Seek, turning short
 * reads and failed seeks into EStreamError.
 */
#include "Stream.h"

#include "Exceptions.h"

int64_t TStream::GetSize() {
  const int64_t Pos = Seek(0, TSeekOrigin::soCurrent);
  if (Pos < 0) return -1;
  const int64_t End = Seek(0, TSeekOrigin::soEnd);
  Seek(Pos, TSeekOrigin::soBeginning);
  return End;
}

void TStream::ReadBuffer(void* Buffer, int64_t Count) {
  auto* P = static_cast<uint8_t*>(Buffer);
  while (Count > 0) {
    // Read takes a 32-bit count, so a larger request goes in pieces of at most 1 GiB.
    const int32_t Chunk = Count > 0x40000000 ? 0x40000000 : static_cast<int32_t>(Count);
    const int32_t Got = Read(P, Chunk);
    if (Got <= 0) throw EStreamError("Stream read error");
    P += Got;
    Count -= Got;
  }
}

void TStream::SeekTo(int64_t Pos) {
  if (Seek(Pos, TSeekOrigin::soBeginning) != Pos) throw EStreamError("Stream seek error");
}
