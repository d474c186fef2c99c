// A PNG picture decoded with the Windows Imaging Component, drawn stretched onto 32-bit bitmaps.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

struct IWICBitmap;

class TPngPicture {
public:
  // Pictures wider or taller than MaxDimension, or of more than MaxPixels pixels, are refused
  // before they are decoded: a small file must not make the file manager decode hundreds of
  // megabytes (MaxPixels is 16 MiB at 32 bits; a design file's preview is 600 x 600).
  static constexpr uint32_t MaxDimension = 8192;
  static constexpr uint64_t MaxPixels = 2048ull * 2048ull;

  TPngPicture() = default;
  ~TPngPicture();
  TPngPicture(const TPngPicture&) = delete;
  TPngPicture& operator=(const TPngPicture&) = delete;

  // Decodes a complete PNG picture; raises EInvalidGraphic. The calling thread must have COM.
  void LoadFromBytes(const uint8_t* Data, size_t Size);
  void Clear();
  bool Empty() const { return FBitmap == nullptr; }
  uint32_t Width() const { return FWidth; }
  uint32_t Height() const { return FHeight; }

  // A new top-down 32-bit DIB section of AWidth x AHeight holding the whole picture stretched onto
  // it, with straight (Premultiplied = false) or premultiplied alpha. The caller owns the handle.
  HBITMAP CreateStretchedDib(int AWidth, int AHeight, bool Premultiplied) const;
  // Alpha-blends the picture stretched onto Dest of the device context.
  void Draw(HDC DC, const RECT& Dest) const;

private:
  IWICBitmap* FBitmap = nullptr;  // 32bppPBGRA, decoded at full size
  uint32_t FWidth = 0;
  uint32_t FHeight = 0;
};

// Checks the PNG signature and header chunk; returns false for anything else or a picture larger
// than the caps. Width and Height receive the header's size.
bool PngHeaderOk(const uint8_t* Data, size_t Size, uint32_t& Width, uint32_t& Height);
