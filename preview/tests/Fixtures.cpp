/*
 * Builds PNG and ZIP bytes in memory and wraps the Win32 calls that tests need for streams, files,
 * DLL exports and bitmap pixels. A design file grows in steps: pixels become a PNG, MakeKvr puts
 * that PNG beside a filler entry in a ZIP, and the bytes reach a handler through MemStream, or
 * through WriteTestFile and FileStream. The PNG helpers write big-endian numbers and the ZIP
 * helpers little-endian ones, so the two families of Append functions must not be mixed.
 */
#include "Fixtures.h"

#include <shlwapi.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>

namespace {

// PNG stores integers most significant byte first: 0x01020304 is appended as 01 02 03 04, the
// reverse of Append32.
void Append32BE(TBytes& B, uint32_t V) {
  B.push_back(uint8_t(V >> 24));
  B.push_back(uint8_t(V >> 16));
  B.push_back(uint8_t(V >> 8));
  B.push_back(uint8_t(V));
}

// The checksum covers the type and the data but not the length, so both are joined in one buffer
// before crc32 runs. Type must hold at least four characters.
void AppendChunk(TBytes& Png, const char* Type, const TBytes& Data) {
  Append32BE(Png, uint32_t(Data.size()));
  TBytes TypeAndData(Type, Type + 4);
  TypeAndData.insert(TypeAndData.end(), Data.begin(), Data.end());
  Png.insert(Png.end(), TypeAndData.begin(), TypeAndData.end());
  Append32BE(Png, uint32_t(crc32(0, TypeAndData.data(), uInt(TypeAndData.size()))));
}

// Negative window bits give a bare deflate stream, the form a ZIP entry holds; positive ones add
// the zlib header and checksum that IDAT requires.
TBytes Deflate(const TBytes& Data, bool Raw) {
  z_stream Z{};
  deflateInit2(&Z, 6, Z_DEFLATED, Raw ? -MAX_WBITS : MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives the worst-case size for these settings, so one Z_FINISH call can take in
  // all the input. The buffer is cut to total_out afterwards.
  TBytes Out(deflateBound(&Z, uLong(Data.size())) + 16);
  Z.next_in = const_cast<Bytef*>(Data.data());
  Z.avail_in = uInt(Data.size());
  Z.next_out = Out.data();
  Z.avail_out = uInt(Out.size());
  deflate(&Z, Z_FINISH);
  Out.resize(Z.total_out);
  deflateEnd(&Z);
  return Out;
}

void Append16(TBytes& B, uint16_t V) {
  B.push_back(uint8_t(V));
  B.push_back(uint8_t(V >> 8));
}
void Append32(TBytes& B, uint32_t V) {
  Append16(B, uint16_t(V));
  Append16(B, uint16_t(V >> 16));
}

}  // namespace

TBytes MakePng(uint32_t Width, uint32_t Height, const std::function<uint32_t(int, int)>& Pixel, bool Alpha) {
  TBytes Png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  TBytes Ihdr;
  Append32BE(Ihdr, Width);
  Append32BE(Ihdr, Height);
  Ihdr.push_back(8);              // bit depth
  Ihdr.push_back(Alpha ? 6 : 2);  // RGBA or RGB
  // Compression, filter method and interlace: zero is deflate, the standard filter set and no
  // interlacing.
  Ihdr.push_back(0);
  Ihdr.push_back(0);
  Ihdr.push_back(0);
  AppendChunk(Png, "IHDR", Ihdr);
  TBytes Raw;
  // Room for the RGBA case: a filter byte and four bytes per pixel in every row. An RGB picture
  // fills less of it.
  Raw.reserve(size_t(Height) * (1 + Width * 4));
  for (uint32_t Y = 0; Y < Height; ++Y) {
    Raw.push_back(0);  // filter: none
    for (uint32_t X = 0; X < Width; ++X) {
      // The colour comes as 0xAARRGGBB but PNG wants R, G, B, A, so alpha goes last: 0xFF102030 is
      // written as 10 20 30 FF.
      const uint32_t C = Pixel(int(X), int(Y));
      Raw.push_back(uint8_t(C >> 16));
      Raw.push_back(uint8_t(C >> 8));
      Raw.push_back(uint8_t(C));
      if (Alpha) Raw.push_back(uint8_t(C >> 24));
    }
  }
  AppendChunk(Png, "IDAT", Deflate(Raw, false));
  AppendChunk(Png, "IEND", {});
  return Png;
}

TBytes MakeBlankGreyPng(uint32_t Width, uint32_t Height) {
  TBytes Png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  TBytes Ihdr;
  Append32BE(Ihdr, Width);
  Append32BE(Ihdr, Height);
  for (uint8_t B : {8, 0, 0, 0, 0}) Ihdr.push_back(B);  // 8-bit grey
  AppendChunk(Png, "IHDR", Ihdr);
  z_stream Z{};
  deflateInit(&Z, 6);
  // One row serves the whole picture: next_in is set back to its start for each line, so memory
  // use does not grow with Width x Height.
  TBytes Row(size_t(Width) + 1, 0);  // filter none, black
  TBytes Idat, Buf(1 << 16);
  for (uint32_t Y = 0; Y < Height; ++Y) {
    Z.next_in = Row.data();
    Z.avail_in = uInt(Row.size());
    // Z_FINISH goes with the last row alone; ending the stream sooner would leave the rows after
    // it out.
    const int Flush = Y + 1 == Height ? Z_FINISH : Z_NO_FLUSH;
    // A completely filled output buffer means that deflate may hold more, so it is called again
    // until space is left over.
    do {
      Z.next_out = Buf.data();
      Z.avail_out = uInt(Buf.size());
      deflate(&Z, Flush);
      Idat.insert(Idat.end(), Buf.data(), Buf.data() + (Buf.size() - Z.avail_out));
    } while (Z.avail_out == 0 || (Flush == Z_FINISH && Z.avail_in > 0));
  }
  deflateEnd(&Z);
  AppendChunk(Png, "IDAT", Idat);
  AppendChunk(Png, "IEND", {});
  return Png;
}

TBytes MakeQuadrantPng(uint32_t Width, uint32_t Height) {
  return MakePng(Width, Height, [=](int X, int Y) {
    // With an odd size the middle column and row fall to the right and bottom: for Width 5 the
    // left half is columns 0 and 1, the right half 2 to 4.
    const bool Right = uint32_t(X) >= Width / 2, Bottom = uint32_t(Y) >= Height / 2;
    return Bottom ? (Right ? QuadBottomRight : QuadBottomLeft) : (Right ? QuadTopRight : QuadTopLeft);
  });
}

// The zlib CRC-32, which ZIP also uses. Empty data gives 0.
uint32_t Crc32Of(const TBytes& Data) { return uint32_t(crc32(0, Data.data(), uInt(Data.size()))); }

// Two buffers grow side by side: Zip takes the local headers and data, Central the matching
// directory records, which are appended after the last entry. Sizes and offsets are held in 32
// bits even with Zip64, so the archive must stay below 4 GB.
TBytes MakeZip(const std::vector<TZipEntryData>& Entries, bool Zip64) {
  TBytes Zip, Central;
  for (const TZipEntryData& E : Entries) {
    const TBytes Stored = E.Deflate ? Deflate(E.Data, true) : E.Data;
    // Taken before the local header is appended, so it points at that header's signature; the
    // first entry gets 0.
    const uint32_t Offset = uint32_t(Zip.size());
    // ZIP keeps the checksum of the unpacked bytes, so it is taken from E.Data and not from
    // Stored.
    const uint32_t Crc = Crc32Of(E.Data);
    Append32(Zip, 0x04034b50);
    Append16(Zip, 20);
    Append16(Zip, 0);
    Append16(Zip, E.Deflate ? 8 : 0);
    Append16(Zip, 0);
    // A DOS date packs year since 1980, month and day as year << 9 | month << 5 | day; 0x21 is 1
    // << 5 | 1, the first of January 1980.
    Append16(Zip, 0x21);
    Append32(Zip, Crc);
    Append32(Zip, uint32_t(Stored.size()));
    Append32(Zip, uint32_t(E.Data.size()));
    Append16(Zip, uint16_t(E.Name.size()));
    Append16(Zip, 0);
    Zip.insert(Zip.end(), E.Name.begin(), E.Name.end());
    Zip.insert(Zip.end(), Stored.begin(), Stored.end());

    Append32(Central, 0x02014b50);
    Append16(Central, 20);
    Append16(Central, 20);
    Append16(Central, 0);
    Append16(Central, E.Deflate ? 8 : 0);
    Append16(Central, 0);
    Append16(Central, 0x21);
    Append32(Central, Crc);
    // All ones tells a reader to take the value from the ZIP64 extra field. The local header above
    // keeps the real sizes in both modes.
    Append32(Central, Zip64 ? 0xFFFFFFFF : uint32_t(Stored.size()));
    Append32(Central, Zip64 ? 0xFFFFFFFF : uint32_t(E.Data.size()));
    Append16(Central, uint16_t(E.Name.size()));
    // A 4-byte field header and three 64-bit values, 28 bytes in all; it must match what the Zip64
    // block below appends.
    Append16(Central, Zip64 ? 4 + 24 : 0);
    Append16(Central, 0);
    Append16(Central, 0);
    Append16(Central, 0);
    Append32(Central, 0);
    Append32(Central, Zip64 ? 0xFFFFFFFF : Offset);
    Central.insert(Central.end(), E.Name.begin(), E.Name.end());
    if (Zip64) {
      Append16(Central, 0x0001);
      Append16(Central, 24);
      // The unpacked size comes first here, though the fixed part of the record has the packed
      // size first. Each value is a low half followed by a zero high half.
      Append32(Central, uint32_t(E.Data.size()));
      Append32(Central, 0);
      Append32(Central, uint32_t(Stored.size()));
      Append32(Central, 0);
      Append32(Central, Offset);
      Append32(Central, 0);
    }
  }
  const uint32_t CdOffset = uint32_t(Zip.size());
  Zip.insert(Zip.end(), Central.begin(), Central.end());
  if (Zip64) {
    const uint32_t End64 = uint32_t(Zip.size());
    Append32(Zip, 0x06064b50);
    Append32(Zip, 44);  // record size after this field
    Append32(Zip, 0);
    Append16(Zip, 45);
    Append16(Zip, 45);
    Append32(Zip, 0);
    Append32(Zip, 0);
    // The same count twice: entries on this disk, then entries in total.
    for (int I = 0; I < 2; ++I) {
      Append32(Zip, uint32_t(Entries.size()));
      Append32(Zip, 0);
    }
    Append32(Zip, uint32_t(Central.size()));
    Append32(Zip, 0);
    Append32(Zip, CdOffset);
    Append32(Zip, 0);
    // The locator sits between the ZIP64 end record and the classic one and holds the offset of
    // the former, End64.
    Append32(Zip, 0x07064b50);
    Append32(Zip, 0);
    Append32(Zip, End64);
    Append32(Zip, 0);
    Append32(Zip, 1);
  }
  Append32(Zip, 0x06054b50);
  Append16(Zip, 0);
  Append16(Zip, 0);
  // The classic end record closes the archive in both modes; with Zip64 its counts, size and
  // offset are all ones, which sends a reader to the ZIP64 record.
  Append16(Zip, Zip64 ? 0xFFFF : uint16_t(Entries.size()));
  Append16(Zip, Zip64 ? 0xFFFF : uint16_t(Entries.size()));
  Append32(Zip, Zip64 ? 0xFFFFFFFF : uint32_t(Central.size()));
  Append32(Zip, Zip64 ? 0xFFFFFFFF : CdOffset);
  Append16(Zip, 0);
  return Zip;
}

TBytes MakeKvr(const TBytes& Preview, bool WithPreview) {
  TBytes Body(3000);
  // A fixed pattern: byte 10 is 70 ^ 1 = 71. With no randomness, two calls with the same preview
  // give identical archives, and a test compares sizes on that ground.
  for (size_t I = 0; I < Body.size(); ++I) Body[I] = uint8_t((I * 7) ^ (I >> 3));
  std::vector<TZipEntryData> Entries{{"CDOC", Body}};
  if (WithPreview) Entries.push_back({"PREVIEW", Preview});
  return MakeZip(Entries);
}

// Low byte first. B must already reach past Pos + 1, as at() throws std::out_of_range instead of
// growing the vector.
void Put16(TBytes& B, size_t Pos, uint16_t V) {
  B.at(Pos) = uint8_t(V);
  B.at(Pos + 1) = uint8_t(V >> 8);
}
void Put32(TBytes& B, size_t Pos, uint32_t V) {
  Put16(B, Pos, uint16_t(V));
  Put16(B, Pos + 2, uint16_t(V >> 16));
}
uint32_t Get32(const TBytes& B, size_t Pos) {
  return uint32_t(B.at(Pos)) | (uint32_t(B.at(Pos + 1)) << 8) | (uint32_t(B.at(Pos + 2)) << 16) |
         (uint32_t(B.at(Pos + 3)) << 24);
}

// Scans forward at every byte offset, so a match inside entry data counts as well. With Last the
// search goes on and later hits replace earlier ones; a buffer under four bytes gives SIZE_MAX.
size_t FindSignature(const TBytes& B, uint32_t Sig, bool Last) {
  size_t Found = SIZE_MAX;
  for (size_t I = 0; I + 4 <= B.size(); ++I)
    if (Get32(B, I) == Sig) {
      Found = I;
      if (!Last) break;
    }
  return Found;
}

IStream* MemStream(const TBytes& Data) { return SHCreateMemStream(Data.data(), UINT(Data.size())); }

std::wstring ProgramDir() {
  wchar_t Buf[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, Buf, MAX_PATH);
  std::wstring P = Buf;
  // The result has no trailing separator, so callers add their own.
  return P.substr(0, P.find_last_of(L"\\/"));
}

std::wstring TestDir() {
  wchar_t Name[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, Name, MAX_PATH);
  std::wstring Exe = Name;
  Exe = Exe.substr(Exe.find_last_of(L"\\/") + 1);
  // The folder carries the program's name: preview_tests.exe gets fixtures-preview_tests, which
  // keeps programs with different names out of each other's files.
  const std::wstring Dir = ProgramDir() + L"\\fixtures-" + Exe.substr(0, Exe.find_last_of(L'.'));
  CreateDirectoryW(Dir.c_str(), nullptr);
  return Dir;
}

std::wstring WriteTestFile(const std::wstring& Name, const TBytes& Data) {
  const std::wstring Path = TestDir() + L"\\" + Name;
  // CREATE_ALWAYS empties an existing file, so a rerun replaces the file of the same name.
  HANDLE F = CreateFileW(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (F != INVALID_HANDLE_VALUE) {
    DWORD Done = 0;
    WriteFile(F, Data.data(), DWORD(Data.size()), &Done, nullptr);
    CloseHandle(F);
  }
  return Path;
}

// Gives null when the file cannot be opened; otherwise the caller owns the one reference. Sharing
// is not denied, so the file can be opened elsewhere meanwhile.
IStream* FileStream(const std::wstring& Path) {
  IStream* S = nullptr;
  if (FAILED(SHCreateStreamOnFileEx(Path.c_str(), STGM_READ | STGM_SHARE_DENY_NONE, FILE_ATTRIBUTE_NORMAL, FALSE,
                                    nullptr, &S)))
    return nullptr;
  return S;
}

TPellicarDll LoadPellicar(const std::wstring& Path) {
  TPellicarDll D;
  D.Module = LoadLibraryW(Path.empty() ? (ProgramDir() + L"\\Pellicar.dll").c_str() : Path.c_str());
  // After a failed load all the function pointers stay null, and CreateFromDll turns that into
  // E_FAIL. An export that is not found also leaves its pointer null.
  if (!D.Module) return D;
  auto Get = [&](const char* Name) { return reinterpret_cast<void*>(GetProcAddress(D.Module, Name)); };
  D.GetClassObject = reinterpret_cast<decltype(D.GetClassObject)>(Get("DllGetClassObject"));
  D.CanUnloadNow = reinterpret_cast<decltype(D.CanUnloadNow)>(Get("DllCanUnloadNow"));
  D.RegisterServer = reinterpret_cast<decltype(D.RegisterServer)>(Get("DllRegisterServer"));
  D.UnregisterServer = reinterpret_cast<decltype(D.UnregisterServer)>(Get("DllUnregisterServer"));
  D.Install = reinterpret_cast<decltype(D.Install)>(Get("DllInstall"));
  return D;
}

HRESULT CreateFromDll(const TPellicarDll& Dll, REFCLSID Clsid, REFIID Iid, void** Obj) {
  *Obj = nullptr;
  if (!Dll.GetClassObject) return E_FAIL;
  IClassFactory* Factory = nullptr;
  HRESULT Hr = Dll.GetClassObject(Clsid, IID_IClassFactory, reinterpret_cast<void**>(&Factory));
  if (FAILED(Hr)) return Hr;
  Hr = Factory->CreateInstance(nullptr, Iid, Obj);
  // The factory is needed just for the one call; the caller owns the reference in Obj.
  Factory->Release();
  return Hr;
}

uint32_t DibPixel(HBITMAP Bitmap, int X, int Y) {
  // GetObject does not tell a top-down DIB from a bottom-up one: ask GDI for one top-down row.
  BITMAP Bm{};
  if (!GetObjectW(Bitmap, sizeof(Bm), &Bm) || X < 0 || Y < 0 || X >= Bm.bmWidth || Y >= Bm.bmHeight) return 0;
  BITMAPINFO Bi{};
  Bi.bmiHeader.biSize = sizeof(Bi.bmiHeader);
  Bi.bmiHeader.biWidth = Bm.bmWidth;
  // A negative height asks for the top row first, so pixel (X, Y) is at Y * width + X whichever
  // way the bitmap itself is stored.
  Bi.bmiHeader.biHeight = -Bm.bmHeight;
  Bi.bmiHeader.biPlanes = 1;
  Bi.bmiHeader.biBitCount = 32;
  Bi.bmiHeader.biCompression = BI_RGB;
  std::vector<uint32_t> Row(size_t(Bm.bmWidth) * size_t(Bm.bmHeight));
  HDC Dc = GetDC(nullptr);
  const int Lines = GetDIBits(Dc, Bitmap, 0, UINT(Bm.bmHeight), Row.data(), &Bi, DIB_RGB_COLORS);
  ReleaseDC(nullptr, Dc);
  if (Lines != Bm.bmHeight) return 0;
  return Row[size_t(Y) * size_t(Bm.bmWidth) + size_t(X)];
}

bool NearColor(uint32_t A, uint32_t B, int Tol) {
  for (int S = 0; S < 32; S += 8)
    if (std::abs(int((A >> S) & 0xFF) - int((B >> S) & 0xFF)) > Tol) return false;
  return true;
}

std::string Hex(uint32_t V) {
  char Buf[16];
  // Zero-padded to eight digits: 0xFF becomes 000000FF.
  std::snprintf(Buf, sizeof Buf, "%08X", V);
  return Buf;
}
