// Class factory of the thumbnail provider and its registry entries.
#pragma once

#include "uComServer.h"
#include "uThumbnailProvider.h"

// A TComObjectFactory that keeps the handler class it is constructed with, offers it through a
// getter, and overrides two steps of the base: creating the COM object and updating the registry.
class TÔhumbnailHandlerFactory : public TComObjectFactory {
public:
  TÔhumbnailHandlerFactory(TComServer& Server, TNWThumbnailHandlerClass HandlerClass, REFCLSID ClassID,
                           const std::wstring& ClassName, const std::wstring& Description);

  TComObject* CreateComObject() override;
  void UpdateRegistry(bool Register) override;

  TNWThumbnailHandlerClass TThumbnailHandlerClass() const { return FTThumbnailHandlerClass; }

private:
  TNWThumbnailHandlerClass FTThumbnailHandlerClass;
};
