// The in-process COM server: object and lock counts, class factories, registry helpers and the
// exported entry points' implementations.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <string>
#include <vector>

class TComObjectFactory;

// Base of every COM object of the server: reference count and the server's object count.
class TComObject {
public:
  TComObject();
  virtual ~TComObject();
  TComObject(const TComObject&) = delete;
  TComObject& operator=(const TComObject&) = delete;

  ULONG ObjAddRef();
  ULONG ObjRelease();
  virtual HRESULT ObjQueryInterface(REFIID IID, void** Obj) = 0;

private:
  std::atomic<LONG> FRefCount{1};
};

// IUnknown of a class deriving from TComObject and its interfaces.
#define PELLICAR_IUNKNOWN                                                                                \
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return ObjQueryInterface(riid, ppv); } \
  STDMETHODIMP_(ULONG) AddRef() override { return ObjAddRef(); }                                         \
  STDMETHODIMP_(ULONG) Release() override { return ObjRelease(); }

using TComClassCreator = TComObject* (*)();

class TComServer {
public:
  HMODULE HInstance() const;
  // Full path of the library.
  std::wstring ServerFileName() const;
  // The library's file name without its extension; every ProgID begins with it.
  std::wstring ServerName() const;

  bool PerUserRegistration() const { return FPerUserRegistration; }
  void SetPerUserRegistration(bool Value) { FPerUserRegistration = Value; }

  LONG ObjectCount() const { return FObjectCount; }
  void CountObject(bool Created);
  void CountLock(bool Lock);
  // References held to the class factories; returns the new count.
  LONG CountFactory(bool Created);
  bool CanUnloadNow() const { return FObjectCount == 0 && FLockCount == 0 && FFactoryCount == 0; }

  void AddFactory(TComObjectFactory* Factory);
  TComObjectFactory* FindFactory(REFCLSID ClassID) const;
  // Every factory registers or unregisters; raises on failure.
  void UpdateRegistry(bool Register);

private:
  std::atomic<LONG> FObjectCount{0};
  std::atomic<LONG> FLockCount{0};
  std::atomic<LONG> FFactoryCount{0};
  bool FPerUserRegistration = false;
  std::vector<TComObjectFactory*> FFactories;
};

TComServer& ComServer();

// Multi-instance class factory; lives as long as the library. References held by clients count
// towards the server's factory count, so the library is not unloaded under them.
class TComObjectFactory : public IClassFactory {
public:
  TComObjectFactory(TComServer& Server, TComClassCreator ComClass, REFCLSID ClassID, const std::wstring& ClassName,
                    const std::wstring& Description, const std::wstring& ThreadingModel);
  virtual ~TComObjectFactory() = default;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(FServer.CountFactory(true)); }
  STDMETHODIMP_(ULONG) Release() override { return ULONG(FServer.CountFactory(false)); }
  STDMETHODIMP CreateInstance(IUnknown* Outer, REFIID riid, void** ppv) override;
  STDMETHODIMP LockServer(BOOL Lock) override;

  // A new COM object with one reference.
  virtual TComObject* CreateComObject();
  virtual void UpdateRegistry(bool Register);

  const CLSID& ClassID() const { return FClassID; }
  const std::wstring& ClassName() const { return FClassName; }
  const std::wstring& Description() const { return FDescription; }
  const std::wstring& ThreadingModel() const { return FThreadingModel; }
  // Server name, "." and class name; empty without a class name.
  std::wstring ProgID() const;

protected:
  TComServer& FServer;

private:
  TComClassCreator FComClass;
  CLSID FClassID;
  std::wstring FClassName;
  std::wstring FDescription;
  std::wstring FThreadingModel;
};

// Registry helpers. Class keys go under HKEY_CLASSES_ROOT per machine and under
// HKEY_CURRENT_USER\Software\Classes per user; "list" keys under HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER.
std::wstring GUIDToString(REFGUID Guid);
void CreateRegKey(const std::wstring& Key, const std::wstring& ValueName, const std::wstring& Data, bool PerUser);
void DeleteRegKey(const std::wstring& Key, bool PerUser);   // only when it has no subkeys
void DeleteRegTree(const std::wstring& Key, bool PerUser);  // the key and everything below it
void DeleteRegValue(const std::wstring& Key, const std::wstring& ValueName, bool PerUser);
void CreateListValue(const std::wstring& Key, const std::wstring& ValueName, const std::wstring& Data, bool PerUser);
void DeleteListValue(const std::wstring& Key, const std::wstring& ValueName, bool PerUser);

// The exported entry points.
HRESULT ComServerGetClassObject(REFCLSID ClassID, REFIID IID, void** Obj);
HRESULT ComServerCanUnloadNow();
HRESULT ComServerRegister();
HRESULT ComServerUnregister();
HRESULT ComServerInstall(BOOL Install, const wchar_t* CmdLine);
