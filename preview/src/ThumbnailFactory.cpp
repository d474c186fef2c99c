/*
 * Makes the thumbnail provider objects for COM and writes or removes the registry entries through
 * which the shell finds them. Object creation and the basic entries come from TComObjectFactory;
 * this factory then hands its handler class to the new object and ties the file extension and the
 * ProgID to the class id.
 */
#include "ThumbnailFactory.h"

#include <shlobj.h>

#include "ThumbnailConsts.h"

TThumbnailHandlerFactory::TThumbnailHandlerFactory(TComServer& Server, TThumbnailHandlerClass HandlerClass,
                                                   REFCLSID ClassID, const std::wstring& ClassName,
                                                   const std::wstring& Description)
    : TComObjectFactory(Server, HandlerClass->GetComClass, ClassID, ClassName, Description, L"Both"),
      FHandlerClass(HandlerClass) {}

TComObject* TThumbnailHandlerFactory::CreateComObject() {
  TComObject* Obj = TComObjectFactory::CreateComObject();
  // The downcast relies on the constructor having passed HandlerClass->GetComClass as the creator,
  // so that function must make a TComThumbnailProvider.
  static_cast<TComThumbnailProvider*>(Obj)->SetThumbnailHandlerClass(FHandlerClass);
  return Obj;
}

void TThumbnailHandlerFactory::UpdateRegistry(bool Register) {
  const bool PerUser = FServer.PerUserRegistration();
  const std::wstring ClassID = GUIDToString(this->ClassID());
  const std::wstring ClassKey = L"CLSID\\" + ClassID;
  const std::wstring Prog = ProgID();
  if (Register) {
    TComObjectFactory::UpdateRegistry(true);
    if (!Prog.empty()) {
      CreateRegKey(ClassKey, L"AppID", ThumbnailShellKey, PerUser);
      CreateRegKey(ClassKey, L"DisplayName", ThumbnailDescription, PerUser);
      CreateRegKey(ClassKey + L"\\InprocServer32", L"ProgID", Prog, PerUser);
      CreateRegKey(std::wstring(FileExtension) + L"\\shellex\\" + ThumbnailShellKey, L"", ClassID, PerUser);
      CreateRegKey(ClassKey + L"\\InprocServer32", L"VersionIndependentProgID", Prog, PerUser);
      CreateRegKey(Prog + L"\\shellex\\" + ThumbnailShellKey, L"", ClassID, PerUser);
      // Tells the shell that associations have changed, so that it picks up the new handler.
      SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    }
  } else {
    if (!Prog.empty()) {
      DeleteListValue(PreviewHandlersKey, ClassID, PerUser);
      DeleteRegTree(Prog + L"\\shellex", PerUser);
      DeleteRegTree(std::wstring(FileExtension) + L"\\shellex\\" + ThumbnailShellKey, PerUser);
    }
    // Reverse of registering: the added keys go first, the base entries last.
    TComObjectFactory::UpdateRegistry(false);
  }
}
