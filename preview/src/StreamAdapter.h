// TStream over a shell IStream, read only.
#pragma once

#include <objidl.h>

#include "Stream.h"

class TIStreamAdapter : public TStream {
public:
  explicit TIStreamAdapter(IStream* Stream);
  ~TIStreamAdapter() override;
  TIStreamAdapter(const TIStreamAdapter&) = delete;
  TIStreamAdapter& operator=(const TIStreamAdapter&) = delete;

  IStream* BaseStream() const { return FBaseStream; }

  int32_t Read(void* Buffer, int32_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t GetSize() override;
  // Always raises EStreamError("TIStreamAdapter.SetSize not implemented").
  void SetSize(int64_t NewSize) override;
  const char* ClassName() const override { return "TIStreamAdapter"; }

private:
  IStream* FBaseStream;  // referenced for the adapter's lifetime
};
