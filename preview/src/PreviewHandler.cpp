/*
 * Implements the COM object a preview host talks to and registers its class factory while the
 * library loads. The host supplies a stream through Initialize and a parent through SetWindow;
 * DoPreview then creates the child window if needed and has it load the picture from the stream.
 * Unload gives the stream back but keeps the window for the next preview. TComPreviewHandler holds
 * the window, site and bounds, while TComStreamPreviewHandler adds the stream and fills in
 * ShowContent and ReleaseContent.
 */
#include "PreviewHandler.h"

#include "PreviewHandlerFactory.h"
#include "StreamAdapter.h"
#include "ThumbnailConsts.h"

// --- Registering classes

TPreviewHandler::TPreviewHandler(TPreviewWindow*) {}

void TPreviewHandler::Unload() {}

void TPreviewHandler::RegisterPreview(TPreviewHandlerClass AClass, REFCLSID ClassID, const wchar_t* Name,
                                      const wchar_t* Description) {
  // Lives as long as the library.
  new TPreviewHandlerFactory(ComServer(), AClass, ClassID, Name, Description);
}

// The object starts with one reference and without a class reference;
// TPreviewHandlerFactory::CreateComObject sets that afterwards.
TComObject* TStreamPreviewHandler::GetComClass() { return new TComStreamPreviewHandler(); }

TKvrPreviewHandler::TKvrPreviewHandler(TPreviewWindow* AParent) : TStreamPreviewHandler(AParent) {}

// Keep this above the Registered constant at the end of the file. Its initializer constructs the
// factory, which reads GetComClass from here at once, and dynamic initialization within a file
// follows the order of definition.
const TPreviewHandlerClassRef TKvrPreviewHandler::ClassRef = {
    L"TKvrPreviewHandler", &TKvrPreviewHandler::GetComClass,
    [](TPreviewWindow* AParent) -> std::unique_ptr<TPreviewHandler> {
      return std::make_unique<TKvrPreviewHandler>(AParent);
    }};

void TKvrPreviewHandler::RegisterPreview(REFCLSID ClassID, const wchar_t* Name, const wchar_t* Description) {
  TPreviewHandler::RegisterPreview(&ClassRef, ClassID, Name, Description);
}

// --- TComPreviewHandler

TComPreviewHandler::TComPreviewHandler() = default;

TComPreviewHandler::~TComPreviewHandler() {
  // The handler was created with a pointer to the container, so it is destroyed before the
  // container.
  FPreviewHandler.reset();
  FContainer.reset();
  if (FPreviewHandlerFrame) FPreviewHandlerFrame->Release();
  if (FSite) FSite->Release();
}

// Each cast picks the base subobject whose vtable matches the requested interface. IUnknown is
// answered with the IPreviewHandler pointer every time, because COM compares IUnknown pointers to
// tell whether two interfaces belong to one object.
HRESULT TComPreviewHandler::ObjQueryInterface(REFIID IID, void** Obj) {
  if (!Obj) return E_POINTER;
  if (IsEqualIID(IID, IID_IUnknown) || IsEqualIID(IID, IID_IPreviewHandler))
    *Obj = static_cast<IPreviewHandler*>(this);
  else if (IsEqualIID(IID, IID_IPreviewHandlerVisuals))
    *Obj = static_cast<IPreviewHandlerVisuals*>(this);
  else if (IsEqualIID(IID, IID_IObjectWithSite))
    *Obj = static_cast<IObjectWithSite*>(this);
  else if (IsEqualIID(IID, IID_IOleWindow))
    *Obj = static_cast<IOleWindow*>(this);
  else {
    *Obj = nullptr;
    return E_NOINTERFACE;
  }
  ObjAddRef();
  return S_OK;
}

// Gives the parent's size with its origin moved to 0,0: a window at 100,50 to 500,350 yields
// 0,0,400,300. Without a usable parent the result is empty, which ApplyBounds ignores.
RECT TComPreviewHandler::ParentBounds() const {
  RECT R{0, 0, 0, 0};
  if (FParentWindow && GetWindowRect(FParentWindow, &R)) return RECT{0, 0, R.right - R.left, R.bottom - R.top};
  return RECT{0, 0, 0, 0};
}

int TComPreviewHandler::ParentPPI() const {
  return MonitorPPI(MonitorFromWindow(FParentWindow, MONITOR_DEFAULTTONEAREST));
}

void TComPreviewHandler::ApplyBounds(const RECT& ARect) {
  // FBounds is stored with its origin at 0,0, as ParentBounds delivers it, so an unchanged size
  // compares equal and the window is left alone.
  if (EqualRect(&ARect, &FBounds)) return;
  const int W = ARect.right - ARect.left;
  const int H = ARect.bottom - ARect.top;
  // A parent without width or height keeps the last bounds in use.
  if (W == 0 || H == 0) return;
  FBounds = RECT{0, 0, W, H};
  UpdateContainerBounds();
}

void TComPreviewHandler::UpdateContainerBounds() {
  if (FContainer) FContainer->SetBoundsRectAndPPI(FBounds, FCurrentPPI, ParentPPI());
}

// Returns true when a container exists afterwards. Calling it again is cheap, and both DoPreview
// and ShowContent do so.
bool TComPreviewHandler::EnsureContainer() {
  if (FContainer && !FContainer->Handle()) {
    // Its window went with the parent it was made in: made again in the current parent.
    FPreviewHandler.reset();
    FContainer.reset();
  }
  if (!FContainer && IsWindow(FParentWindow)) {
    auto Form = std::make_unique<TPreviewWindow>();
    // The form becomes FContainer only once its window exists; otherwise it is destroyed here and
    // a later call can try again.
    if (Form->CreateParented(FParentWindow)) {
      FContainer = std::move(Form);
      FContainer->SetPreviewHandler(this);
      UpdateContainerBounds();
    }
  }
  return FContainer != nullptr;
}

void TComPreviewHandler::EnsurePreviewHandler() {
  if (FContainer && !FPreviewHandler && FPreviewHandlerClass)
    FPreviewHandler = FPreviewHandlerClass->Create(FContainer.get());
}

STDMETHODIMP TComPreviewHandler::SetWindow(HWND hwnd, const RECT*) {
  FParentWindow = hwnd;
  // An existing form moves into the new parent.
  if (FContainer && FContainer->Handle() && IsWindow(hwnd) && GetParent(FContainer->Handle()) != hwnd)
    SetParent(FContainer->Handle(), hwnd);
  // Set before ApplyBounds, so a new parent's resolution is passed as both the old and the new
  // one.
  FCurrentPPI = ParentPPI();
  ApplyBounds(ParentBounds());
  return S_OK;
}

STDMETHODIMP TComPreviewHandler::SetRect(const RECT*) {
  const int NewPPI = ParentPPI();
  ApplyBounds(ParentBounds());
  // Updated after ApplyBounds, because UpdateContainerBounds passes FCurrentPPI as the old
  // resolution beside the parent's new one.
  FCurrentPPI = NewPPI;
  return S_OK;
}

// Exceptions from the archive or picture code must not cross the COM boundary, so they end here
// and the host receives S_OK.
STDMETHODIMP TComPreviewHandler::DoPreview() {
  try {
    if (EnsureContainer()) EnsurePreviewHandler();
    ShowContent();
  } catch (...) {
    // A missing or damaged picture leaves the form empty.
  }
  return S_OK;
}

STDMETHODIMP TComPreviewHandler::Unload() {
  try {
    if (FPreviewHandler) FPreviewHandler->Unload();
    ReleaseContent();
  } catch (...) {}
  return S_OK;
}

STDMETHODIMP TComPreviewHandler::SetFocus() {
  if (FContainer) {
    // A negative key state means Shift is held, that is, the user is tabbing backwards and enters
    // at the end.
    if (GetKeyState(VK_SHIFT) < 0)
      FContainer->SetFocusTabLast();
    else
      FContainer->SetFocusTabFirst();
  }
  return S_OK;
}

STDMETHODIMP TComPreviewHandler::QueryFocus(HWND* phwnd) {
  if (!phwnd) return E_POINTER;
  *phwnd = GetFocus();
  return S_OK;
}

STDMETHODIMP TComPreviewHandler::TranslateAccelerator(MSG* pmsg) {
  if (FPreviewHandlerFrame) return FPreviewHandlerFrame->TranslateAccelerator(pmsg);
  return S_FALSE;
}

STDMETHODIMP TComPreviewHandler::SetBackgroundColor(COLORREF color) {
  FBackgroundColor = color;
  if (FContainer) FContainer->SetBackgroundColor(color);
  return S_OK;
}

STDMETHODIMP TComPreviewHandler::SetFont(const LOGFONTW* plf) {
  if (!plf) return E_POINTER;
  // The structure is copied, so the caller's pointer is not needed after the call.
  FLogFont = *plf;
  if (FContainer) FContainer->SetTextFont(FLogFont);
  return S_OK;
}

STDMETHODIMP TComPreviewHandler::SetTextColor(COLORREF color) {
  FTextColor = color;
  if (FContainer) FContainer->SetTextColor(color);
  return S_OK;
}

STDMETHODIMP TComPreviewHandler::SetSite(IUnknown* pUnkSite) {
  // The frame pointer came from the old site's QueryInterface and holds a reference of its own,
  // released separately from FSite.
  if (FPreviewHandlerFrame) FPreviewHandlerFrame->Release();
  FPreviewHandlerFrame = nullptr;
  // The new site is referenced before the old one is released, so setting the same site again
  // cannot drop its last reference.
  if (pUnkSite) pUnkSite->AddRef();
  if (FSite) FSite->Release();
  FSite = pUnkSite;
  // A site without a frame leaves accelerators to the handler (none are used).
  if (FSite) FSite->QueryInterface(IID_IPreviewHandlerFrame, reinterpret_cast<void**>(&FPreviewHandlerFrame));
  // Empty bounds differ from a real size, so the next SetWindow or SetRect applies its bounds even
  // if the size has not changed.
  FBounds = RECT{0, 0, 0, 0};
  return S_OK;
}

STDMETHODIMP TComPreviewHandler::GetSite(REFIID riid, void** ppvSite) {
  if (!ppvSite) return E_POINTER;
  *ppvSite = nullptr;
  if (!FSite) return E_FAIL;
  // A successful query adds the reference that the caller must release.
  const HRESULT Hr = FSite->QueryInterface(riid, ppvSite);
  if (FAILED(Hr)) {
    *ppvSite = nullptr;
    return E_NOINTERFACE;
  }
  return S_OK;
}

// Fails until DoPreview has created the window, and again once that window has been destroyed with
// its parent.
STDMETHODIMP TComPreviewHandler::GetWindow(HWND* phwnd) {
  if (!phwnd) return E_POINTER;
  if (FContainer && FContainer->Handle()) {
    *phwnd = FContainer->Handle();
    return S_OK;
  }
  *phwnd = nullptr;
  return E_FAIL;
}

STDMETHODIMP TComPreviewHandler::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

// --- TComStreamPreviewHandler

TComStreamPreviewHandler::~TComStreamPreviewHandler() {
  if (FIStream) FIStream->Release();
}

HRESULT TComStreamPreviewHandler::ObjQueryInterface(REFIID IID, void** Obj) {
  if (!Obj) return E_POINTER;
  if (IsEqualIID(IID, IID_IInitializeWithStream)) {
    *Obj = static_cast<IInitializeWithStream*>(this);
    ObjAddRef();
    return S_OK;
  }
  return TComPreviewHandler::ObjQueryInterface(IID, Obj);
}

STDMETHODIMP TComStreamPreviewHandler::Initialize(IStream* pstream, DWORD grfMode) {
  // Referencing the new stream before releasing the old one allows the same stream to be passed
  // twice. Nothing is read until DoPreview.
  if (pstream) pstream->AddRef();
  if (FIStream) FIStream->Release();
  FIStream = pstream;
  FMode = grfMode;
  return S_OK;
}

void TComStreamPreviewHandler::ReleaseContent() {
  if (FIStream) FIStream->Release();
  // Cleared so that a second Unload or the destructor does not release the stream again.
  FIStream = nullptr;
}

void TComStreamPreviewHandler::ShowContent() {
  TIStreamAdapter Adapter(FIStream);
  // Exceptions from loading pass through to DoPreview. Without a valid parent window there is no
  // container, and nothing is loaded.
  if (EnsureContainer()) Container()->LoadFromStream(Adapter);
}

namespace {
// Registers the class factory when the library is loaded.
const bool Registered =
    (TKvrPreviewHandler::RegisterPreview(CLSID_NWPreviewHandler, PreviewClassName, PreviewDescription), true);
}  // namespace
