/*
 * Checks a PNG's header, decodes the picture through the Windows Imaging Component into a
 * premultiplied 32-bit bitmap kept in FBitmap, and renders that bitmap at a requested size.
 * LoadFromBytes runs PngHeaderOk before it creates an imaging object and replaces FBitmap only
 * after every step has succeeded. Draw has CreateStretchedDib make a premultiplied DIB and blends
 * it onto the device context. A failed imaging call becomes an EInvalidGraphic, and the TComPtr
 * locals release their interfaces while it unwinds.
 */
#include "PngPicture.h"

#include <wincodec.h>

#include <cstring>

#include "Exceptions.h"

namespace {

// Owns one COM reference and releases it at scope end, also when Check throws.
template <class T>
struct TComPtr {
  T* P = nullptr;
  ~TComPtr() {
    if (P) P->Release();
  }
  // Lets a creating call write straight into P. Use it only while P is null, because a reference
  // already held would be overwritten without a Release.
  T** operator&() { return &P; }
  T* operator->() const { return P; }
  operator T*() const { return P; }
};

void Check(HRESULT Hr, const char* What) {
  if (FAILED(Hr)) throw EInvalidGraphic(What);
}

uint32_t BigEndian32(const uint8_t* P) {
  return (uint32_t(P[0]) << 24) | (uint32_t(P[1]) << 16) | (uint32_t(P[2]) << 8) | uint32_t(P[3]);
}

}  // namespace

bool PngHeaderOk(const uint8_t* Data, size_t Size, uint32_t& Width, uint32_t& Height) {
  static const uint8_t Signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Width = Height = 0;
  // The 33 bytes are the signature (8), the chunk's length and type (8), the IHDR data (13) and
  // its CRC (4). The CRC is not compared here.
  if (!Data || Size < 8 + 8 + 13 + 4) return false;
  if (std::memcmp(Data, Signature, 8) != 0) return false;
  if (BigEndian32(Data + 8) != 13 || std::memcmp(Data + 12, "IHDR", 4) != 0) return false;
  Width = BigEndian32(Data + 16);
  Height = BigEndian32(Data + 20);
  // Both limits apply: 8192 x 512 is exactly MaxPixels and passes, 8192 x 513 is refused. After a
  // refusal for size, Width and Height still hold the header's values.
  return Width >= 1 && Height >= 1 && Width <= TPngPicture::MaxDimension && Height <= TPngPicture::MaxDimension &&
         uint64_t(Width) * Height <= TPngPicture::MaxPixels;
}

TPngPicture::~TPngPicture() {
  if (FBitmap) FBitmap->Release();
}

void TPngPicture::Clear() {
  if (FBitmap) FBitmap->Release();
  FBitmap = nullptr;
  FWidth = FHeight = 0;
}

void TPngPicture::LoadFromBytes(const uint8_t* Data, size_t Size) {
  uint32_t W = 0, H = 0;
  if (!PngHeaderOk(Data, Size, W, H)) throw EInvalidGraphic("Invalid PNG picture");
  // The memory stream takes its length as a DWORD, so a larger size would be cut off by the cast
  // below.
  if (Size > 0xFFFFFFFFu) throw EInvalidGraphic("PNG picture too large");

  TComPtr<IWICImagingFactory> Factory;
  Check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                         reinterpret_cast<void**>(&Factory)),
        "Imaging component not available");
  TComPtr<IWICStream> Stream;
  Check(Factory->CreateStream(&Stream), "Imaging stream failed");
  // The stream reads Data in place without copying it, so the buffer must stay valid until the
  // bitmap has been made.
  Check(Stream->InitializeFromMemory(const_cast<BYTE*>(Data), DWORD(Size)), "Imaging stream failed");
  TComPtr<IWICBitmapDecoder> Decoder;
  Check(Factory->CreateDecoder(GUID_ContainerFormatPng, nullptr, &Decoder), "PNG decoder not available");
  Check(Decoder->Initialize(Stream, WICDecodeMetadataCacheOnDemand), "Invalid PNG picture");
  TComPtr<IWICBitmapFrameDecode> Frame;
  Check(Decoder->GetFrame(0, &Frame), "Invalid PNG picture");
  UINT FW = 0, FH = 0;
  Check(Frame->GetSize(&FW, &FH), "Invalid PNG picture");
  // The limits were checked on the header's size, so a decoder reporting another size is not
  // accepted.
  if (FW != W || FH != H) throw EInvalidGraphic("Invalid PNG picture");
  TComPtr<IWICFormatConverter> Converter;
  Check(Factory->CreateFormatConverter(&Converter), "Imaging converter failed");
  Check(Converter->Initialize(Frame, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                              WICBitmapPaletteTypeCustom),
        "Invalid PNG picture");
  // Decoding everything now makes a truncated or damaged picture fail here, not when drawn.
  IWICBitmap* Bitmap = nullptr;
  Check(Factory->CreateBitmapFromSource(Converter, WICBitmapCacheOnLoad, &Bitmap), "Invalid PNG picture");
  // The old bitmap goes only now, so a load that throws earlier leaves the previous picture and
  // its size intact.
  if (FBitmap) FBitmap->Release();
  FBitmap = Bitmap;
  FWidth = W;
  FHeight = H;
}

HBITMAP TPngPicture::CreateStretchedDib(int AWidth, int AHeight, bool Premultiplied) const {
  if (!FBitmap) throw EInvalidGraphic("No picture");
  if (AWidth <= 0 || AHeight <= 0 || AWidth > 32768 || AHeight > 32768) throw EInvalidGraphic("Invalid bitmap size");

  TComPtr<IWICImagingFactory> Factory;
  Check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                         reinterpret_cast<void**>(&Factory)),
        "Imaging component not available");
  TComPtr<IWICBitmapScaler> Scaler;
  Check(Factory->CreateBitmapScaler(&Scaler), "Imaging scaler failed");
  Check(Scaler->Initialize(FBitmap, UINT(AWidth), UINT(AHeight), WICBitmapInterpolationModeFant),
        "Imaging scaler failed");

  BITMAPINFO Info{};
  Info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  Info.bmiHeader.biWidth = AWidth;
  Info.bmiHeader.biHeight = -AHeight;  // top-down
  Info.bmiHeader.biPlanes = 1;
  Info.bmiHeader.biBitCount = 32;
  Info.bmiHeader.biCompression = BI_RGB;
  void* Bits = nullptr;
  HBITMAP Dib = CreateDIBSection(nullptr, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
  if (!Dib || !Bits) throw EInvalidGraphic("Out of system resources");
  // Four bytes per pixel keep each row DWORD-aligned, as a DIB requires, so rows need no padding.
  const UINT Stride = UINT(AWidth) * 4;
  const UINT BufSize = Stride * UINT(AHeight);
  const HRESULT Hr = Scaler->CopyPixels(nullptr, Stride, BufSize, static_cast<BYTE*>(Bits));
  if (FAILED(Hr)) {
    DeleteObject(Dib);
    throw EInvalidGraphic("Picture could not be drawn");
  }
  if (!Premultiplied) {
    auto* P = static_cast<uint8_t*>(Bits);
    for (UINT I = 0; I < BufSize; I += 4) {
      const unsigned A = P[I + 3];
      // Alpha 0 would divide by zero, and at alpha 255 straight and premultiplied values are
      // equal.
      if (A != 0 && A != 255) {
        for (int C = 0; C < 3; ++C) {
          // Divides the alpha out, with A / 2 rounding to nearest: a stored 64 at alpha 128 gives
          // (16320 + 64) / 128 = 128. A colour above its alpha would exceed 255, hence the clamp.
          const unsigned V = (P[I + C] * 255u + A / 2) / A;
          P[I + C] = uint8_t(V > 255 ? 255 : V);
        }
      }
    }
  }
  GdiFlush();
  return Dib;
}

void TPngPicture::Draw(HDC DC, const RECT& Dest) const {
  const int W = Dest.right - Dest.left;
  const int H = Dest.bottom - Dest.top;
  if (!FBitmap || W <= 0 || H <= 0) return;
  HBITMAP Dib = CreateStretchedDib(W, H, true);
  HDC Mem = CreateCompatibleDC(DC);
  HGDIOBJ Old = SelectObject(Mem, Dib);
  // AC_SRC_ALPHA expects premultiplied colours, which is why Draw passes true above. The constant
  // alpha of 255 adds no further transparency.
  BLENDFUNCTION Blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  AlphaBlend(DC, Dest.left, Dest.top, W, H, Mem, 0, 0, W, H, Blend);
  // A bitmap cannot be deleted while it is selected into a device context, so the old object goes
  // back first.
  SelectObject(Mem, Old);
  DeleteDC(Mem);
  DeleteObject(Dib);
}
