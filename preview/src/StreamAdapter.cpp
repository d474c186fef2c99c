/*
 * Presents a shell IStream as a TStream, turning its failure codes into the 0 or -1 that the base
 * class expects. The adapter holds its own reference until destruction; a null stream is accepted
 * and then reads nothing and reports -1 for seeks and size.
 */
#include "StreamAdapter.h"

#include "Exceptions.h"

TIStreamAdapter::TIStreamAdapter(IStream* Stream) : FBaseStream(Stream) {
  if (FBaseStream) FBaseStream->AddRef();
}

TIStreamAdapter::~TIStreamAdapter() {
  if (FBaseStream) FBaseStream->Release();
}

int32_t TIStreamAdapter::Read(void* Buffer, int32_t Count) {
  if (!FBaseStream || Count <= 0) return 0;
  ULONG Got = 0;
  // Got stays 0 when the call delivers nothing, and ReadBuffer turns that into an error.
  FBaseStream->Read(Buffer, static_cast<ULONG>(Count), &Got);
  // A misbehaving stream must not report more than it was asked for.
  return Got > static_cast<ULONG>(Count) ? 0 : static_cast<int32_t>(Got);
}

int64_t TIStreamAdapter::Seek(int64_t Offset, TSeekOrigin Origin) {
  if (!FBaseStream) return -1;
  DWORD Move = STREAM_SEEK_SET;
  if (Origin == TSeekOrigin::soCurrent) Move = STREAM_SEEK_CUR;
  if (Origin == TSeekOrigin::soEnd) Move = STREAM_SEEK_END;
  LARGE_INTEGER Dist;
  Dist.QuadPart = Offset;
  ULARGE_INTEGER NewPos;
  NewPos.QuadPart = 0;
  if (FAILED(FBaseStream->Seek(Dist, Move, &NewPos))) return -1;
  return static_cast<int64_t>(NewPos.QuadPart);
}

int64_t TIStreamAdapter::GetSize() {
  if (!FBaseStream) return -1;
  STATSTG Stat{};
  // STATFLAG_NONAME leaves out the name, which would otherwise have to be freed here.
  if (FAILED(FBaseStream->Stat(&Stat, STATFLAG_NONAME))) return -1;
  return static_cast<int64_t>(Stat.cbSize.QuadPart);
}

void TIStreamAdapter::SetSize(int64_t) { throw EStreamError(std::string(ClassName()) + ".SetSize not implemented"); }
