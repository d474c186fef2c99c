// Thumbnail provider: a square bitmap of a design file's "PREVIEW" picture.
#pragma once

#include <windows.h>
#include <shobjidl.h>
#include <thumbcache.h>

#include "ComServer.h"

class TComThumbnailProvider;

// Class reference of a registering class: its name and the COM class it makes.
struct TThumbnailHandlerClassRef {
  const wchar_t* ClassName;
  TComClassCreator GetComClass;
};
using TThumbnailHandlerClass = const TThumbnailHandlerClassRef*;

// The registering class of the thumbnail provider.
class TKvrThumbnailProvider {
public:
  static TComObject* GetComClass();
  static const TThumbnailHandlerClassRef ClassRef;
  // Creates the thumbnail class factory, which adds itself to the server.
  static void RegisterThumbnailProvider(REFCLSID ClassID, const wchar_t* Name, const wchar_t* Description);
};

class TComThumbnailProvider : public TComObject, public IThumbnailProvider, public IInitializeWithStream {
public:
  TComThumbnailProvider() = default;
  ~TComThumbnailProvider() override;

  PELLICAR_IUNKNOWN
  HRESULT ObjQueryInterface(REFIID IID, void** Obj) override;

  // IInitializeWithStream
  STDMETHODIMP Initialize(IStream* pstream, DWORD grfMode) override;
  // IThumbnailProvider
  STDMETHODIMP GetThumbnail(UINT cx, HBITMAP* phbmp, WTS_ALPHATYPE* pdwAlpha) override;

  TThumbnailHandlerClass ThumbnailHandlerClass() const { return FThumbnailHandlerClass; }
  void SetThumbnailHandlerClass(TThumbnailHandlerClass Value) { FThumbnailHandlerClass = Value; }

private:
  TThumbnailHandlerClass FThumbnailHandlerClass = nullptr;
  IStream* FIStream = nullptr;
  DWORD FMode = 0;
};

// One attempt: reads the "PREVIEW" entry of the archive in Stream and returns a new cx x cx 32-bit
// bitmap (top-down, straight alpha) with the picture stretched onto it. Raises on any failure.
HBITMAP LoadPreviewThumbnail(IStream* Stream, UINT cx);
