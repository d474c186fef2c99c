// Test fixtures made in code: PNG pictures, ZIP archives, streams, files, and the Pellicar DLL.
#pragma once

#include <windows.h>
#include <objidl.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using TBytes = std::vector<uint8_t>;

// An 8-bit PNG of Width x Height; Pixel(x, y) gives 0xAARRGGBB. With Alpha false the picture is RGB.
TBytes MakePng(uint32_t Width, uint32_t Height, const std::function<uint32_t(int, int)>& Pixel, bool Alpha = true);
// An 8-bit grey PNG of Width x Height, every pixel black: a large picture in a small file (its rows
// are deflated as they are made).
TBytes MakeBlankGreyPng(uint32_t Width, uint32_t Height);
// A PNG made of four quadrants: red top left, green top right, blue bottom left, yellow bottom right.
TBytes MakeQuadrantPng(uint32_t Width, uint32_t Height);
inline constexpr uint32_t QuadTopLeft = 0xFFFF0000, QuadTopRight = 0xFF00FF00, QuadBottomLeft = 0xFF0000FF,
                          QuadBottomRight = 0xFFFFFF00;

struct TZipEntryData {
  std::string Name;
  TBytes Data;
  bool Deflate = true;
};
// A ZIP archive of the entries, as an editor writes one. With Zip64 the central directory keeps
// sizes and offsets in ZIP64 extra fields and ends with the ZIP64 end record and its locator.
TBytes MakeZip(const std::vector<TZipEntryData>& Entries, bool Zip64 = false);
// A design file: "CDOC" and, when given, "PREVIEW".
TBytes MakeKvr(const TBytes& Preview, bool WithPreview = true);

uint32_t Crc32Of(const TBytes& Data);
void Put16(TBytes& B, size_t Pos, uint16_t V);
void Put32(TBytes& B, size_t Pos, uint32_t V);
uint32_t Get32(const TBytes& B, size_t Pos);
// Offset of the last occurrence of a 4-byte little-endian signature, or SIZE_MAX.
size_t FindSignature(const TBytes& B, uint32_t Sig, bool Last = true);

// A memory IStream holding a copy of the bytes (one reference, for the caller).
IStream* MemStream(const TBytes& Data);
// A folder for this program's files beside the test programs, made on first use.
std::wstring TestDir();
std::wstring WriteTestFile(const std::wstring& Name, const TBytes& Data);
IStream* FileStream(const std::wstring& Path);

// The Pellicar DLL beside the test programs, loaded once.
struct TPellicarDll {
  HMODULE Module = nullptr;
  HRESULT(WINAPI* GetClassObject)(REFCLSID, REFIID, void**) = nullptr;
  HRESULT(WINAPI* CanUnloadNow)() = nullptr;
  HRESULT(WINAPI* RegisterServer)() = nullptr;
  HRESULT(WINAPI* UnregisterServer)() = nullptr;
  HRESULT(WINAPI* Install)(BOOL, LPCWSTR) = nullptr;
};
// Loads a DLL (by full path, or Pellicar.dll beside the program) and looks up its exports.
TPellicarDll LoadPellicar(const std::wstring& Path = L"");
std::wstring ProgramDir();
// A new object of the class from the DLL's factory, asked for Iid.
HRESULT CreateFromDll(const TPellicarDll& Dll, REFCLSID Clsid, REFIID Iid, void** Obj);

// Pixel (0xAARRGGBB) of a 32-bit DIB section, or 0 when out of range.
uint32_t DibPixel(HBITMAP Bitmap, int X, int Y);
// True when every channel differs by at most Tol.
bool NearColor(uint32_t A, uint32_t B, int Tol);
std::string Hex(uint32_t V);
