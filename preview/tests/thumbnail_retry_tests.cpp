// The provider's retries for a file that is not readable yet. SLOW: each case waits through the
// provider's 4 s retries for up to about 20 s; the cases run side by side on their own threads.
#include <windows.h>
#include <thumbcache.h>

#include <atomic>

#include "Fixtures.h"
#include "TestHarness.h"
#include "ThumbnailConsts.h"

namespace {

// The mingw runtime here has no std::thread or std::mutex: Win32 ones.
struct TLock {
  SRWLOCK& L;
  explicit TLock(SRWLOCK& A) : L(A) { AcquireSRWLockExclusive(&L); }
  ~TLock() { ReleaseSRWLockExclusive(&L); }
};

const TPellicarDll& Dll() {
  static const TPellicarDll D = LoadPellicar();
  return D;
}

// A file being written: it holds Partial until Complete() and then the whole archive. Counts the
// provider's attempts (each one asks for the size first).
class TGrowingStream final : public IStream {
public:
  TGrowingStream(TBytes Partial, TBytes Full) : FData(std::move(Partial)), FFull(std::move(Full)) {}
  void Complete() {
    TLock L(FLock);
    FData = FFull;
  }
  int Attempts() const { return FStats; }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IStream)) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++FRef; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG R = --FRef;
    if (!R) delete this;
    return R;
  }
  STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcb) override {
    TLock L(FLock);
    const uint64_t Left = FPos < FData.size() ? FData.size() - FPos : 0;
    const ULONG N = ULONG(cb < Left ? cb : Left);
    if (N) memcpy(pv, FData.data() + FPos, N);
    FPos += N;
    if (pcb) *pcb = N;
    return N < cb ? S_FALSE : S_OK;
  }
  STDMETHODIMP Write(const void*, ULONG, ULONG*) override { return STG_E_ACCESSDENIED; }
  STDMETHODIMP Seek(LARGE_INTEGER d, DWORD o, ULARGE_INTEGER* p) override {
    TLock L(FLock);
    int64_t Base = o == STREAM_SEEK_SET ? 0 : o == STREAM_SEEK_CUR ? int64_t(FPos) : int64_t(FData.size());
    if (Base + d.QuadPart < 0) return STG_E_INVALIDFUNCTION;
    FPos = uint64_t(Base + d.QuadPart);
    if (p) p->QuadPart = FPos;
    return S_OK;
  }
  STDMETHODIMP SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  STDMETHODIMP Commit(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Revert() override { return E_NOTIMPL; }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Stat(STATSTG* s, DWORD) override {
    TLock L(FLock);
    ++FStats;
    *s = STATSTG{};
    s->type = STGTY_STREAM;
    s->cbSize.QuadPart = FData.size();
    return S_OK;
  }
  STDMETHODIMP Clone(IStream**) override { return E_NOTIMPL; }

private:
  SRWLOCK FLock = SRWLOCK_INIT;
  TBytes FData, FFull;
  uint64_t FPos = 0;
  std::atomic<int> FStats{0};
  std::atomic<ULONG> FRef{1};
};

struct TOutcome {
  HRESULT Result = S_OK;
  bool HasBitmap = false;
  int Width = 0;
  ULONGLONG Elapsed = 0;
  int Attempts = 0;
};

struct TRequest {
  TGrowingStream* Stream;
  UINT Cx;
  TOutcome* Out;
};

DWORD WINAPI AskThread(void* Param) {
  const TRequest& R = *static_cast<TRequest*>(Param);
  TOutcome& Out = *R.Out;
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  IThumbnailProvider* P = nullptr;
  if (SUCCEEDED(CreateFromDll(Dll(), CLSID_NWThumbnailProvider, __uuidof(IThumbnailProvider),
                              reinterpret_cast<void**>(&P)))) {
    IInitializeWithStream* Init = nullptr;
    P->QueryInterface(IID_IInitializeWithStream, reinterpret_cast<void**>(&Init));
    Init->Initialize(R.Stream, STGM_READ);
    Init->Release();
    HBITMAP Bmp = nullptr;
    WTS_ALPHATYPE Alpha;
    const ULONGLONG T0 = GetTickCount64();
    Out.Result = P->GetThumbnail(R.Cx, &Bmp, &Alpha);
    Out.Elapsed = GetTickCount64() - T0;
    Out.HasBitmap = Bmp != nullptr;
    if (Bmp) {
      BITMAP Bm{};
      GetObjectW(Bmp, sizeof(Bm), &Bm);
      Out.Width = Bm.bmWidth;
      DeleteObject(Bmp);
    }
    P->Release();
  } else {
    Out.Result = E_UNEXPECTED;
  }
  Out.Attempts = R.Stream->Attempts();
  CoUninitialize();
  return 0;
}

// Asks for a thumbnail on a thread of its own (the provider takes any threading model).
HANDLE Ask(TRequest& R) { return CreateThread(nullptr, 0, &AskThread, &R, 0, nullptr); }

}  // namespace

TEST_CASE(retries_every_4_s_for_about_20_s_then_fails_or_succeeds) {
  REQUIRE(Dll().Module);
  const TBytes Full = MakeKvr(MakeQuadrantPng(600, 400));
  // A file still being written: half of it now, the rest during the first wait.
  auto* Growing = new TGrowingStream(TBytes(Full.begin(), Full.begin() + Full.size() / 2), Full);
  // An archive that never gets a "PREVIEW" entry, and one that stays damaged.
  auto* NoPreview = new TGrowingStream(MakeKvr({}, false), MakeKvr({}, false));
  TBytes Damaged = Full;
  Damaged[Damaged.size() - 30] ^= 0xFF;  // inside the central directory
  Damaged[Damaged.size() / 2] ^= 0xFF;   // inside the picture
  auto* Broken = new TGrowingStream(Damaged, Damaged);

  TOutcome OGrowing, ONoPreview, OBroken;
  TRequest Requests[] = {{Growing, 128, &OGrowing}, {NoPreview, 128, &ONoPreview}, {Broken, 128, &OBroken}};
  HANDLE Threads[3];
  for (int I = 0; I < 3; ++I) Threads[I] = Ask(Requests[I]);
  // Completed after the first attempt has seen half a file, well before the second one.
  for (int I = 0; I < 1000 && Growing->Attempts() == 0; ++I) Sleep(10);
  Sleep(1000);
  Growing->Complete();
  WaitForMultipleObjects(3, Threads, TRUE, INFINITE);
  for (HANDLE T : Threads) CloseHandle(T);

  // Completed during the first wait: the second attempt, one interval later, succeeds.
  CHECK_EQ(OGrowing.Result, S_OK);
  CHECK(OGrowing.HasBitmap);
  CHECK_EQ(OGrowing.Width, 128);
  CHECK_EQ(OGrowing.Attempts, 2);
  CHECK(OGrowing.Elapsed >= RetryIntervalMs - 100 && OGrowing.Elapsed < 2 * RetryIntervalMs);

  // Never readable: attempts 4 s apart until 20 s have passed, then E_FAIL without a bitmap.
  for (const TOutcome* O : {&ONoPreview, &OBroken}) {
    CHECK_EQ(O->Result, E_FAIL);
    CHECK(!O->HasBitmap);
    CHECK(O->Elapsed >= 20000 && O->Elapsed < 26000);
    CHECK(O->Attempts == 5 || O->Attempts == 6);
    std::printf("  failed after %llu ms and %d attempts\n", O->Elapsed, O->Attempts);
  }
  Growing->Release();
  NoPreview->Release();
  Broken->Release();
}
