// Class factory of the thumbnail provider and its registry entries.
#pragma once

#include "ComServer.h"
#include "ThumbnailProvider.h"

// Class factory that gives each provider it creates the handler class reference, and adds the
// shell extension keys to the base registration. It keeps only a pointer to the reference, which
// must outlive the factory.
class TThumbnailHandlerFactory : public TComObjectFactory {
public:
  TThumbnailHandlerFactory(TComServer& Server, TThumbnailHandlerClass HandlerClass, REFCLSID ClassID,
                           const std::wstring& ClassName, const std::wstring& Description);

  TComObject* CreateComObject() override;
  void UpdateRegistry(bool Register) override;

  TThumbnailHandlerClass HandlerClass() const { return FHandlerClass; }

private:
  TThumbnailHandlerClass FHandlerClass;
};
