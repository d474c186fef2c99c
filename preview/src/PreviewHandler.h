// Preview handler: shows a design file's "PREVIEW" picture in the file manager's preview pane.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <oleidl.h>
#include <shobjidl.h>

#include <memory>

#include "ComServer.h"
#include "PreviewWindow.h"

// Declared early because the class reference below names it in the return type of Create.
class TPreviewHandler;

// Class reference of a registering class: its name, the COM class it makes and its constructor.
struct TPreviewHandlerClassRef {
  const wchar_t* ClassName;
  // Passed by TPreviewHandlerFactory to its base class as the function that makes the COM object.
  TComClassCreator GetComClass;
  // Called by EnsurePreviewHandler once a container exists; the caller owns the result.
  std::unique_ptr<TPreviewHandler> (*Create)(TPreviewWindow* AParent);
};
using TPreviewHandlerClass = const TPreviewHandlerClassRef*;

// Registering class; one object is made on each preview form.
class TPreviewHandler {
public:
  explicit TPreviewHandler(TPreviewWindow* AParent);
  // Virtual because the COM object deletes handlers through a TPreviewHandler pointer.
  virtual ~TPreviewHandler() = default;
  // Called from TComPreviewHandler::Unload before the content is released.
  virtual void Unload();
  // Creates the preview class factory, which adds itself to the server.
  static void RegisterPreview(TPreviewHandlerClass AClass, REFCLSID ClassID, const wchar_t* Name,
                              const wchar_t* Description);
};

class TStreamPreviewHandler : public TPreviewHandler {
public:
  using TPreviewHandler::TPreviewHandler;
  // Matches TComClassCreator, so its address can stand in a class reference.
  static TComObject* GetComClass();
};

class TKvrPreviewHandler : public TStreamPreviewHandler {
public:
  explicit TKvrPreviewHandler(TPreviewWindow* AParent);
  // Factories and COM objects keep a pointer to this, so it must have static lifetime.
  static const TPreviewHandlerClassRef ClassRef;
  static void RegisterPreview(REFCLSID ClassID, const wchar_t* Name, const wchar_t* Description);
};

// Host-facing half of the preview: it answers the COM interfaces and manages the child window,
// leaving the source of the content to a derived class through ReleaseContent and ShowContent. The
// window is created late, in DoPreview, so the other methods must cope with a null FContainer.
class TComPreviewHandler : public TComObject,
                           public IPreviewHandler,
                           public IPreviewHandlerVisuals,
                           public IObjectWithSite,
                           public IOleWindow {
public:
  TComPreviewHandler();
  ~TComPreviewHandler() override;

  // Each interface base brings its own IUnknown methods; these overrides send them all to the one
  // count in TComObject.
  PELLICAR_IUNKNOWN
  HRESULT ObjQueryInterface(REFIID IID, void** Obj) override;

  // IPreviewHandler
  STDMETHODIMP SetWindow(HWND hwnd, const RECT* prc) override;
  STDMETHODIMP SetRect(const RECT* prc) override;
  STDMETHODIMP DoPreview() override;
  STDMETHODIMP Unload() override;
  STDMETHODIMP SetFocus() override;
  STDMETHODIMP QueryFocus(HWND* phwnd) override;
  STDMETHODIMP TranslateAccelerator(MSG* pmsg) override;
  // IPreviewHandlerVisuals
  STDMETHODIMP SetBackgroundColor(COLORREF color) override;
  STDMETHODIMP SetFont(const LOGFONTW* plf) override;
  STDMETHODIMP SetTextColor(COLORREF color) override;
  // IObjectWithSite
  STDMETHODIMP SetSite(IUnknown* pUnkSite) override;
  STDMETHODIMP GetSite(REFIID riid, void** ppvSite) override;
  // IOleWindow
  STDMETHODIMP GetWindow(HWND* phwnd) override;
  STDMETHODIMP ContextSensitiveHelp(BOOL fEnterMode) override;

  TPreviewWindow* Container() const { return FContainer.get(); }
  TPreviewHandler* PreviewHandler() const { return FPreviewHandler.get(); }
  TPreviewHandlerClass PreviewHandlerClass() const { return FPreviewHandlerClass; }
  // Must be set before DoPreview; with a null class reference EnsurePreviewHandler makes no
  // handler.
  void SetPreviewHandlerClass(TPreviewHandlerClass Value) { FPreviewHandlerClass = Value; }
  const RECT& Bounds() const { return FBounds; }
  int CurrentPPI() const { return FCurrentPPI; }

protected:
  // Called by Unload; must tolerate repeated calls.
  virtual void ReleaseContent() = 0;
  // Called by DoPreview, which catches whatever it throws.
  virtual void ShowContent() = 0;
  bool EnsureContainer();
  void EnsurePreviewHandler();

private:
  void ApplyBounds(const RECT& ARect);
  void UpdateContainerBounds();
  RECT ParentBounds() const;
  int ParentPPI() const;

  int FCurrentPPI = 96;
  COLORREF FBackgroundColor = 0;
  // Size last applied, with its origin at 0,0; empty until a parent with a real size is known and
  // after SetSite.
  RECT FBounds{0, 0, 0, 0};
  std::unique_ptr<TPreviewWindow> FContainer;
  LOGFONTW FLogFont{};
  // Belongs to the host and may be destroyed at any time, hence the IsWindow checks before it is
  // used as a parent.
  HWND FParentWindow = nullptr;
  std::unique_ptr<TPreviewHandler> FPreviewHandler;
  TPreviewHandlerClass FPreviewHandlerClass = nullptr;
  // Owned reference, null when the site offers no frame; TranslateAccelerator then returns
  // S_FALSE.
  IPreviewHandlerFrame* FPreviewHandlerFrame = nullptr;
  IUnknown* FSite = nullptr;
  COLORREF FTextColor = 0;
};

// Supplies the content from an IStream.
class TComStreamPreviewHandler : public TComPreviewHandler, public IInitializeWithStream {
public:
  ~TComStreamPreviewHandler() override;

  // Repeated because IInitializeWithStream adds another IUnknown base, whose methods the macro in
  // the base class does not override.
  PELLICAR_IUNKNOWN
  HRESULT ObjQueryInterface(REFIID IID, void** Obj) override;

  // IInitializeWithStream
  STDMETHODIMP Initialize(IStream* pstream, DWORD grfMode) override;

protected:
  void ReleaseContent() override;
  void ShowContent() override;

private:
  // Owned reference, held from Initialize until Unload, replacement or destruction.
  IStream* FIStream = nullptr;
  DWORD FMode = 0;
};
