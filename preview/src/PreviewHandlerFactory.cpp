/*
 * Creates preview handler objects and writes or removes the registry entries that connect them to
 * the file extension and the preview host. Each new object receives the factory's class reference
 * before a client sees it. Registration adds these entries on top of those of TComObjectFactory,
 * and unregistration takes them away first.
 */
#include "PreviewHandlerFactory.h"

#include "Exceptions.h"
#include "ThumbnailConsts.h"

std::wstring PreviewHostAppIDForProcess() {
  using TIsWow64Process = BOOL(WINAPI*)(HANDLE, PBOOL);
  const HMODULE Kernel = GetModuleHandleW(L"kernel32.dll");
  const auto IsWow64 =
      Kernel ? reinterpret_cast<TIsWow64Process>(reinterpret_cast<void*>(GetProcAddress(Kernel, "IsWow64Process")))
             : nullptr;
  // Stays FALSE when IsWow64Process cannot be found, which selects the ordinary host id.
  BOOL Wow64 = FALSE;
  if (IsWow64 && !IsWow64(GetCurrentProcess(), &Wow64)) throw Exception("Invalid handle");
  return Wow64 ? PreviewHostAppIDWow64 : PreviewHostAppID;
}

// HandlerClass is dereferenced here and kept as a pointer, so it must not be null and must outlive
// the factory.
TPreviewHandlerFactory::TPreviewHandlerFactory(TComServer& Server, TPreviewHandlerClass HandlerClass, REFCLSID ClassID,
                                               const std::wstring& ClassName, const std::wstring& Description)
    : TComObjectFactory(Server, HandlerClass->GetComClass, ClassID, ClassName, Description, L"Apartment"),
      FPreviewHandlerClass(HandlerClass) {}

TComObject* TPreviewHandlerFactory::CreateComObject() {
  TComObject* Obj = TComObjectFactory::CreateComObject();
  // The cast is unchecked: GetComClass must return an object derived from TComPreviewHandler.
  static_cast<TComPreviewHandler*>(Obj)->SetPreviewHandlerClass(FPreviewHandlerClass);
  return Obj;
}

void TPreviewHandlerFactory::UpdateRegistry(bool Register) {
  const bool PerUser = FServer.PerUserRegistration();
  const std::wstring ClassID = GUIDToString(this->ClassID());
  const std::wstring ClassKey = L"CLSID\\" + ClassID;
  const std::wstring Prog = ProgID();
  if (Register) {
    TComObjectFactory::UpdateRegistry(true);
    // ProgID is empty without a class name; then only the base class's entries are handled.
    if (!Prog.empty()) {
      CreateRegKey(ClassKey, L"AppID", PreviewHostAppIDForProcess(), PerUser);
      CreateRegKey(ClassKey, L"DisplayName", PreviewDescription, PerUser);
      CreateRegKey(ClassKey, L"DllSurrogate", PreviewSurrogate, PerUser);
      CreateRegKey(ClassKey + L"\\InprocServer32", L"ProgID", Prog, PerUser);
      CreateRegKey(std::wstring(FileExtension) + L"\\shellex\\" + PreviewShellKey, L"", ClassID, PerUser);
      CreateRegKey(ClassKey + L"\\InprocServer32", L"VersionIndependentProgID", Prog, PerUser);
      CreateRegKey(Prog + L"\\shellex\\" + PreviewShellKey, L"", ClassID, PerUser);
      CreateListValue(PreviewHandlersKey, ClassID, Description(), PerUser);
    }
  } else {
    if (!Prog.empty()) {
      DeleteListValue(PreviewHandlersKey, ClassID, PerUser);
      DeleteRegTree(Prog + L"\\shellex", PerUser);
      DeleteRegValue(ClassKey, L"DllSurrogate", PerUser);
      DeleteRegValue(ClassKey, L"DisableLowILProcessIsolation", PerUser);
      // Only this preview key goes under the extension, as other handlers may have keys beside it.
      DeleteRegTree(std::wstring(FileExtension) + L"\\shellex\\" + PreviewShellKey, PerUser);
    }
    TComObjectFactory::UpdateRegistry(false);
  }
}
