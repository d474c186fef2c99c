// Class factory of the preview handler and its registry entries.
#pragma once

#include "ComServer.h"
#include "PreviewHandler.h"

class TPreviewHandlerFactory : public TComObjectFactory {
public:
  TPreviewHandlerFactory(TComServer& Server, TPreviewHandlerClass HandlerClass, REFCLSID ClassID,
                         const std::wstring& ClassName, const std::wstring& Description);

  TComObject* CreateComObject() override;
  void UpdateRegistry(bool Register) override;

  TPreviewHandlerClass PreviewHandlerClass() const { return FPreviewHandlerClass; }

private:
  TPreviewHandlerClass FPreviewHandlerClass;
};

// The preview host's application id for this process: the 32-bit host's when the process is a
// 32-bit process on 64-bit Windows. Raises Exception("Invalid handle") when IsWow64Process fails.
std::wstring PreviewHostAppIDForProcess();
