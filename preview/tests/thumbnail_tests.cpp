// Thumbnail provider through the DLL's class factory, and the picture loading behind it.
#include <windows.h>
#include <thumbcache.h>

#include <vector>

#include "Exceptions.h"
#include "Fixtures.h"
#include "TestHarness.h"
#include "PngPicture.h"
#include "ThumbnailConsts.h"
#include "ThumbnailProvider.h"

namespace {

const TPellicarDll& Dll() {
  static const TPellicarDll D = LoadPellicar();
  return D;
}

IThumbnailProvider* NewProvider(IStream* Stream) {
  IThumbnailProvider* P = nullptr;
  if (FAILED(
          CreateFromDll(Dll(), CLSID_NWThumbnailProvider, __uuidof(IThumbnailProvider), reinterpret_cast<void**>(&P))))
    return nullptr;
  IInitializeWithStream* Init = nullptr;
  if (SUCCEEDED(P->QueryInterface(IID_IInitializeWithStream, reinterpret_cast<void**>(&Init)))) {
    Init->Initialize(Stream, STGM_READ);
    Init->Release();
  }
  return P;
}

struct TBitmapInfo {
  int Width = 0, Height = 0, Bits = 0;
};

TBitmapInfo Info(HBITMAP B) {
  BITMAP Bm{};
  GetObjectW(B, sizeof(Bm), &Bm);
  return {Bm.bmWidth, Bm.bmHeight, Bm.bmBitsPixel};
}

}  // namespace

TEST_CASE(dll_loads_and_exports_the_entry_points) {
  REQUIRE(Dll().Module != nullptr);
  CHECK(Dll().GetClassObject && Dll().CanUnloadNow && Dll().RegisterServer && Dll().UnregisterServer && Dll().Install);
}

TEST_CASE(zero_size_fails_at_once_without_a_bitmap) {
  IStream* S = MemStream(MakeKvr(MakeQuadrantPng(600, 400)));
  IThumbnailProvider* P = NewProvider(S);
  REQUIRE(P);
  HBITMAP Bmp = reinterpret_cast<HBITMAP>(intptr_t(1));
  WTS_ALPHATYPE Alpha = WTSAT_UNKNOWN;
  const ULONGLONG T0 = GetTickCount64();
  CHECK_EQ(P->GetThumbnail(0, &Bmp, &Alpha), E_FAIL);
  CHECK(GetTickCount64() - T0 < 1000);
  CHECK(Bmp == nullptr);
  CHECK_EQ(int(Alpha), int(WTSAT_ARGB));
  P->Release();
  S->Release();
}

TEST_CASE(preview_is_stretched_to_the_requested_square) {
  // 600 x 400 at 256: a 256 x 256 32-bit bitmap filled edge to edge (no bands kept for proportions).
  const std::wstring Path = WriteTestFile(L"quadrants.kvr", MakeKvr(MakeQuadrantPng(600, 400)));
  IStream* S = FileStream(Path);
  REQUIRE(S);
  IThumbnailProvider* P = NewProvider(S);
  REQUIRE(P);
  HBITMAP Bmp = nullptr;
  WTS_ALPHATYPE Alpha = WTSAT_UNKNOWN;
  CHECK_EQ(P->GetThumbnail(256, &Bmp, &Alpha), S_OK);
  P->Release();
  S->Release();
  REQUIRE(Bmp);
  CHECK_EQ(int(Alpha), 2);
  const TBitmapInfo I = Info(Bmp);
  CHECK_EQ(I.Width, 256);
  CHECK_EQ(I.Height, 256);
  CHECK_EQ(I.Bits, 32);
  // Corners and quadrant centres; a tolerance of 2 allows for the scaler's rounding.
  struct {
    int X, Y;
    uint32_t Color;
  } Probes[] = {{1, 1, QuadTopLeft},         {254, 1, QuadTopRight},      {1, 254, QuadBottomLeft},
                {254, 254, QuadBottomRight}, {64, 64, QuadTopLeft},       {192, 64, QuadTopRight},
                {64, 192, QuadBottomLeft},   {192, 192, QuadBottomRight}, {120, 120, QuadTopLeft},
                {136, 136, QuadBottomRight}};
  for (const auto& Pr : Probes) {
    const uint32_t Got = DibPixel(Bmp, Pr.X, Pr.Y);
    if (!NearColor(Got, Pr.Color, 2))
      testing_harness::Fail(__FILE__, __LINE__,
                            "pixel " + std::to_string(Pr.X) + "," + std::to_string(Pr.Y) + " is " + Hex(Got) +
                                ", expected " + Hex(Pr.Color));
  }
  DeleteObject(Bmp);
}

TEST_CASE(thumbnail_sizes_and_straight_alpha) {
  // Half-transparent teal on the left, opaque white on the right: alpha is kept and colours are
  // not premultiplied (tolerance 3 for the premultiply round trip).
  const TBytes Png = MakePng(64, 64, [](int X, int) { return X < 32 ? 0x80008080u : 0xFFFFFFFFu; });
  for (UINT Cx : {1u, 16u, 96u, 256u, 1024u}) {
    IStream* S = MemStream(MakeKvr(Png));
    IThumbnailProvider* P = NewProvider(S);
    REQUIRE(P);
    HBITMAP Bmp = nullptr;
    WTS_ALPHATYPE Alpha = WTSAT_UNKNOWN;
    CHECK_EQ(P->GetThumbnail(Cx, &Bmp, &Alpha), S_OK);
    P->Release();
    S->Release();
    REQUIRE(Bmp);
    const TBitmapInfo I = Info(Bmp);
    CHECK_EQ(I.Width, int(Cx));
    CHECK_EQ(I.Height, int(Cx));
    if (Cx >= 16) {
      CHECK(NearColor(DibPixel(Bmp, 1, int(Cx) / 2), 0x80008080u, 3));
      CHECK(NearColor(DibPixel(Bmp, int(Cx) - 2, int(Cx) / 2), 0xFFFFFFFFu, 0));
    }
    DeleteObject(Bmp);
  }
}

TEST_CASE(opaque_rgb_preview_gets_full_alpha) {
  const TBytes Png = MakePng(
      40, 30, [](int, int) { return 0xFF336699u; }, false);
  IStream* S = MemStream(MakeKvr(Png));
  HBITMAP B = LoadPreviewThumbnail(S, 48);
  S->Release();
  CHECK(NearColor(DibPixel(B, 24, 24), 0xFF336699u, 1));
  DeleteObject(B);
}

TEST_CASE(damaged_or_oversized_pictures_are_refused) {
  // One attempt of the provider, without its retries: each case must raise, not crash or hang.
  const TBytes Good = MakeQuadrantPng(64, 48);
  TBytes Truncated(Good.begin(), Good.begin() + Good.size() / 2);
  TBytes BadSignature = Good;
  BadSignature[1] = 'X';
  TBytes Huge = Good;  // header claims 9000 x 48
  Huge[16] = 0;
  Huge[17] = 0;
  Huge[18] = 0x23;
  Huge[19] = 0x28;
  TBytes ZeroWide = Good;
  ZeroWide[16] = ZeroWide[17] = ZeroWide[18] = ZeroWide[19] = 0;
  TBytes NoImageData = Good;
  NoImageData.resize(33);
  const TBytes Jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0};
  struct {
    const char* Name;
    TBytes Archive;
  } Cases[] = {
      {"truncated picture", MakeKvr(Truncated)},
      {"bad signature", MakeKvr(BadSignature)},
      {"wider than the cap", MakeKvr(Huge)},
      {"zero width", MakeKvr(ZeroWide)},
      {"header only", MakeKvr(NoImageData)},
      {"not a PNG", MakeKvr(Jpeg)},
      {"empty entry", MakeKvr({})},
      {"no PREVIEW entry", MakeKvr(Good, false)},
      {"not an archive", Good},
  };
  for (const auto& C : Cases) {
    IStream* S = MemStream(C.Archive);
    bool Raised = false;
    try {
      DeleteObject(LoadPreviewThumbnail(S, 32));
    } catch (const Exception&) {
      Raised = true;
    }
    S->Release();
    if (!Raised) testing_harness::Fail(__FILE__, __LINE__, std::string("not refused: ") + C.Name);
  }
  uint32_t W = 0, H = 0;
  CHECK(PngHeaderOk(Good.data(), Good.size(), W, H));
  CHECK_EQ(W, 64u);
  CHECK(!PngHeaderOk(Huge.data(), Huge.size(), W, H));
}

TEST_CASE(picture_at_the_size_cap_is_accepted) {
  // 8192 x 1 and 1 x 8192 are within the cap.
  for (auto [W, H] : {std::pair{8192u, 1u}, std::pair{1u, 8192u}}) {
    IStream* S = MemStream(MakeKvr(MakePng(W, H, [](int, int) { return 0xFF102030u; })));
    HBITMAP B = nullptr;
    try {
      B = LoadPreviewThumbnail(S, 16);
    } catch (const Exception& E) {
      testing_harness::Fail(__FILE__, __LINE__, E.what());
    }
    S->Release();
    CHECK(B != nullptr);
    if (B) CHECK(NearColor(DibPixel(B, 8, 8), 0xFF102030u, 1));
    DeleteObject(B);
  }
}

TEST_CASE(pictures_of_too_many_pixels_are_refused_before_decoding) {
  // A small file whose picture would decode to hundreds of megabytes inside the file manager is
  // refused from its header; the pixel cap itself is accepted.
  struct {
    uint32_t W, H;
    bool Accepted;
  } Cases[] = {{8192, 8192, false}, {2049, 2048, false}, {2048, 2049, false}, {2048, 2048, true}};
  for (const auto& C : Cases) {
    const TBytes Png = MakeBlankGreyPng(C.W, C.H);
    CHECK(Png.size() < 1024 * 1024);
    uint32_t W = 0, H = 0;
    CHECK_EQ(PngHeaderOk(Png.data(), Png.size(), W, H), C.Accepted);
    IStream* S = MemStream(MakeKvr(Png));
    HBITMAP B = nullptr;
    std::string Error;
    try {
      B = LoadPreviewThumbnail(S, 16);
    } catch (const Exception& E) {
      Error = E.what();
    }
    S->Release();
    const std::string Size = std::to_string(C.W) + " x " + std::to_string(C.H);
    if (C.Accepted && !B) testing_harness::Fail(__FILE__, __LINE__, Size + " refused: " + Error);
    if (!C.Accepted && B) testing_harness::Fail(__FILE__, __LINE__, Size + " decoded");
    if (!C.Accepted && !B) CHECK_EQ(Error, std::string("Invalid PNG picture"));
    if (B) DeleteObject(B);
  }
}

namespace {

// One thread's share of requests: a new provider for each, as the file manager makes them.
struct TThumbnailJob {
  const TBytes* File;
  UINT Cx;
  int Requests;
  int Right = 0;  // thumbnails of the right size with the right corners
};

DWORD WINAPI ThumbnailWorker(void* Arg) {
  auto* J = static_cast<TThumbnailJob*>(Arg);
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  for (int I = 0; I < J->Requests; ++I) {
    IStream* S = MemStream(*J->File);
    IThumbnailProvider* P = NewProvider(S);
    S->Release();
    if (!P) continue;
    HBITMAP B = nullptr;
    WTS_ALPHATYPE Alpha = WTSAT_UNKNOWN;
    if (P->GetThumbnail(J->Cx, &B, &Alpha) == S_OK && B) {
      const TBitmapInfo Bi = Info(B);
      const int Last = int(J->Cx) - 2;
      if (Bi.Width == int(J->Cx) && Bi.Height == int(J->Cx) && NearColor(DibPixel(B, 1, 1), QuadTopLeft, 2) &&
          NearColor(DibPixel(B, Last, Last), QuadBottomRight, 2))
        ++J->Right;
      DeleteObject(B);
    }
    P->Release();
  }
  CoUninitialize();
  return 0;
}

}  // namespace

TEST_CASE(many_threads_ask_at_once) {
  // The provider is registered for any threading model: requests from several threads at once
  // each get their own file's picture at their own size.
  const TBytes Files[2] = {MakeKvr(MakeQuadrantPng(600, 400)), MakeKvr(MakeQuadrantPng(40, 60))};
  std::vector<TThumbnailJob> Jobs;
  for (int T = 0; T < 8; ++T) Jobs.push_back({&Files[T % 2], UINT(16 + 37 * T), 20});
  std::vector<HANDLE> Threads;
  for (TThumbnailJob& J : Jobs) Threads.push_back(CreateThread(nullptr, 0, ThumbnailWorker, &J, 0, nullptr));
  for (HANDLE H : Threads) REQUIRE(H);
  CHECK_EQ(WaitForMultipleObjects(DWORD(Threads.size()), Threads.data(), TRUE, INFINITE), WAIT_OBJECT_0);
  for (HANDLE H : Threads) CloseHandle(H);
  for (const TThumbnailJob& J : Jobs) CHECK_EQ(J.Right, J.Requests);
  CHECK_EQ(Dll().CanUnloadNow(), S_OK);
}

TEST_CASE(class_factory_and_unloading) {
  // The library stays loaded while a COM object, a server lock or a reference to a class factory
  // is held: a client may keep the factory and create objects later.
  IClassFactory* F = nullptr;
  void* Obj = reinterpret_cast<void*>(intptr_t(1));
  CHECK_EQ(Dll().GetClassObject(IID_IPersist, IID_IClassFactory, &Obj), CLASS_E_CLASSNOTAVAILABLE);
  CHECK(Obj == nullptr);
  CHECK_EQ(Dll().GetClassObject(CLSID_NWThumbnailProvider, IID_IPersist, &Obj), E_NOINTERFACE);
  REQUIRE(Dll().GetClassObject(CLSID_NWThumbnailProvider, IID_IClassFactory, reinterpret_cast<void**>(&F)) == S_OK);
  IUnknown* Outer = F;
  CHECK_EQ(F->CreateInstance(Outer, IID_IUnknown, &Obj), CLASS_E_NOAGGREGATION);
  CHECK_EQ(F->CreateInstance(nullptr, IID_IPersist, &Obj), E_NOINTERFACE);
  CHECK_EQ(Dll().CanUnloadNow(), S_FALSE);  // the factory is held
  IUnknown* FUnk = nullptr;
  REQUIRE(F->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&FUnk)) == S_OK);
  F->Release();
  CHECK_EQ(Dll().CanUnloadNow(), S_FALSE);  // QueryInterface added a reference
  FUnk->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&F));
  FUnk->Release();
  CHECK_EQ(Dll().CanUnloadNow(), S_FALSE);
  IUnknown* P = nullptr;
  REQUIRE(F->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&P)) == S_OK);
  F->Release();
  CHECK_EQ(Dll().CanUnloadNow(), S_FALSE);  // the object is alive
  IInitializeWithStream* Init = nullptr;
  CHECK_EQ(P->QueryInterface(IID_IInitializeWithStream, reinterpret_cast<void**>(&Init)), S_OK);
  if (Init) Init->Release();
  P->Release();
  CHECK_EQ(Dll().CanUnloadNow(), S_OK);
  // A server lock outlives the client's reference to the factory.
  REQUIRE(Dll().GetClassObject(CLSID_NWPreviewHandler, IID_IClassFactory, reinterpret_cast<void**>(&F)) == S_OK);
  CHECK_EQ(F->LockServer(TRUE), S_OK);
  F->Release();
  CHECK_EQ(Dll().CanUnloadNow(), S_FALSE);
  REQUIRE(Dll().GetClassObject(CLSID_NWPreviewHandler, IID_IClassFactory, reinterpret_cast<void**>(&F)) == S_OK);
  F->LockServer(FALSE);
  F->Release();
  CHECK_EQ(Dll().CanUnloadNow(), S_OK);
}
