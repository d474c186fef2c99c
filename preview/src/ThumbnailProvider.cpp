/*
 * Turns a design file's stream into a thumbnail bitmap for the shell. A static initialiser creates
 * the class factory at library load; an object made by it gets its stream through Initialize and
 * is then asked for the bitmap by GetThumbnail. That calls LoadPreviewThumbnail, which unpacks and
 * decodes the picture entry, and tries again after a pause while the attempt raises and time is
 * left.
 */
#include "ThumbnailProvider.h"

#include "PngPicture.h"
#include "StreamAdapter.h"
#include "ThumbnailConsts.h"
#include "ThumbnailFactory.h"
#include "ZipReader.h"

HBITMAP LoadPreviewThumbnail(IStream* Stream, UINT cx) {
  std::vector<uint8_t> Bytes;
  {
    // Adapter and reader live only in this block, so the adapter's stream reference is released
    // before decoding starts.
    TIStreamAdapter Adapter(Stream);
    TZipReader Zip(Adapter);
    Bytes = Zip.Read(PreviewEntryName, MaxPreviewEntrySize);
  }
  TPngPicture Picture;
  Picture.LoadFromBytes(Bytes.data(), Bytes.size());
  return Picture.CreateStretchedDib(int(cx), int(cx), false);
}

// --- TKvrThumbnailProvider

TComObject* TKvrThumbnailProvider::GetComClass() { return new TComThumbnailProvider(); }

const TThumbnailHandlerClassRef TKvrThumbnailProvider::ClassRef = {L"TKvrThumbnailProvider",
                                                                  &TKvrThumbnailProvider::GetComClass};

void TKvrThumbnailProvider::RegisterThumbnailProvider(REFCLSID ClassID, const wchar_t* Name,
                                                     const wchar_t* Description) {
  // Lives as long as the library.
  new TThumbnailHandlerFactory(ComServer(), &ClassRef, ClassID, Name, Description);
}

// --- TComThumbnailProvider

TComThumbnailProvider::~TComThumbnailProvider() {
  if (FIStream) FIStream->Release();
}

HRESULT TComThumbnailProvider::ObjQueryInterface(REFIID IID, void** Obj) {
  if (!Obj) return E_POINTER;
  if (IsEqualIID(IID, IID_IUnknown) || IsEqualIID(IID, __uuidof(IThumbnailProvider)))
    *Obj = static_cast<IThumbnailProvider*>(this);
  else if (IsEqualIID(IID, IID_IInitializeWithStream))
    *Obj = static_cast<IInitializeWithStream*>(this);
  else {
    *Obj = nullptr;
    return E_NOINTERFACE;
  }
  ObjAddRef();
  return S_OK;
}

STDMETHODIMP TComThumbnailProvider::Initialize(IStream* pstream, DWORD grfMode) {
  // AddRef comes before Release, so that passing the stream already held cannot destroy it in
  // between.
  if (pstream) pstream->AddRef();
  if (FIStream) FIStream->Release();
  FIStream = pstream;
  FMode = grfMode;
  return S_OK;
}

STDMETHODIMP TComThumbnailProvider::GetThumbnail(UINT cx, HBITMAP* phbmp, WTS_ALPHATYPE* pdwAlpha) {
  if (pdwAlpha) *pdwAlpha = WTSAT_ARGB;
  if (!phbmp) return E_POINTER;
  *phbmp = nullptr;
  if (cx == 0) return E_FAIL;
  const ULONGLONG Start = GetTickCount64();
  for (;;) {
    // No exception may cross the COM boundary. A call without Initialize also ends up here, as the
    // null stream reports size -1 and the ZIP reader raises.
    try {
      *phbmp = LoadPreviewThumbnail(FIStream, cx);
      return S_OK;
    } catch (...) {
      // Not readable (yet): a file that is still being written gets time to be completed.
    }
    Sleep(RetryIntervalMs);
    // The time is checked after the wait. After four waits about 16000 ms have passed and a fifth
    // attempt follows; the fifth wait ends near 20000 ms, so the time spent in the attempts
    // decides whether a sixth one runs.
    if (GetTickCount64() - Start >= RetryLimitMs) break;
  }
  return E_FAIL;
}

namespace {
// Registers the class factory when the library is loaded.
const bool Registered = (TKvrThumbnailProvider::RegisterThumbnailProvider(CLSID_NWThumbnailProvider, ThumbnailClassName,
                                                                         ThumbnailDescription),
                         true);
}  // namespace
