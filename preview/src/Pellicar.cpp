// Exported entry points of the in-process COM server.
#include <windows.h>
#include <objbase.h>

#include "ComServer.h"

extern "C" {

// These entry points only forward, so the behaviour of each is found behind ComServer.h.
STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return ComServerGetClassObject(rclsid, riid, ppv);
}

STDAPI DllCanUnloadNow() { return ComServerCanUnloadNow(); }

STDAPI DllRegisterServer() { return ComServerRegister(); }

STDAPI DllUnregisterServer() { return ComServerUnregister(); }

STDAPI DllInstall(BOOL bInstall, LPCWSTR pszCmdLine) { return ComServerInstall(bInstall, pszCmdLine); }

}  // extern "C"

BOOL WINAPI DllMain(HINSTANCE Instance, DWORD Reason, LPVOID) {
  // Thread attach and detach notifications are not used here, so Windows is told to stop sending
  // them.
  if (Reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(Instance);
  return TRUE;
}
