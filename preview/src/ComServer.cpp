/*
 * Runs an in-process COM server: it finds class factories by class ID, lets them create objects,
 * and writes or removes their registry keys. A factory adds itself to the one server object when
 * constructed, so it must exist before a class is requested or registration runs. Objects, locks
 * and factories are counted on that server. The entry points at the end turn registration
 * exceptions into result codes, and a per-user switch on the server decides which registry root
 * the class keys go to.
 */
#include "ComServer.h"

#include <cwctype>

#include "Exceptions.h"

namespace {

// Exception texts are narrow, so each character outside ASCII becomes a question mark.
std::string Narrow(const std::wstring& S) {
  std::string R;
  for (wchar_t C : S) R += C < 128 ? char(C) : '?';
  return R;
}

HKEY ClassesRoot(bool PerUser) { return PerUser ? HKEY_CURRENT_USER : HKEY_CLASSES_ROOT; }

// Per user, "CLSID\\X" becomes "Software\\Classes\\CLSID\\X" under HKEY_CURRENT_USER; otherwise it
// stays as given under HKEY_CLASSES_ROOT. Root and path must therefore be chosen with the same
// flag.
std::wstring ClassesKey(const std::wstring& Key, bool PerUser) { return PerUser ? L"Software\\Classes\\" + Key : Key; }

// Opens the key or creates it if absent. A failure of either step throws, but only after an opened
// key has been closed.
void SetStringValue(HKEY Root, const std::wstring& Key, const std::wstring& ValueName, const std::wstring& Data) {
  HKEY H = nullptr;
  DWORD Disp = 0;
  LONG Rc = RegCreateKeyExW(Root, Key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, nullptr, &H, &Disp);
  if (Rc == ERROR_SUCCESS) {
    // An empty name writes the key's default value. The byte count includes the terminating null:
    // "Both" takes (4 + 1) * 2 = 10 bytes.
    Rc = RegSetValueExW(H, ValueName.empty() ? nullptr : ValueName.c_str(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(Data.c_str()), DWORD((Data.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(H);
  }
  if (Rc != ERROR_SUCCESS) throw EOleRegistrationError("Error creating system registry entry: " + Narrow(Key));
}

void DeleteValue(HKEY Root, const std::wstring& Key, const std::wstring& ValueName) {
  HKEY H = nullptr;
  if (RegOpenKeyExW(Root, Key.c_str(), 0, KEY_SET_VALUE, &H) != ERROR_SUCCESS) return;
  RegDeleteValueW(H, ValueName.c_str());
  RegCloseKey(H);
}

}  // namespace

// --- TComObject

TComObject::TComObject() { ComServer().CountObject(true); }

TComObject::~TComObject() { ComServer().CountObject(false); }

ULONG TComObject::ObjAddRef() { return ULONG(++FRefCount); }

ULONG TComObject::ObjRelease() {
  // The new count is kept in a local because the member is gone once the object has deleted
  // itself.
  const LONG R = --FRefCount;
  if (R == 0) delete this;
  return ULONG(R);
}

// --- TComServer

TComServer& ComServer() {
  // Built on the first call, so a factory constructed during another file's static initialisation
  // can already use it.
  static TComServer Server;
  return Server;
}

HMODULE TComServer::HInstance() const {
  HMODULE H = nullptr;
  // The address of a function in this module finds the DLL itself, not the host program. The
  // reference count is left unchanged, so the handle must not be freed.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ComServer), &H);
  return H;
}

std::wstring TComServer::ServerFileName() const {
  std::wstring Buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD N = GetModuleFileNameW(HInstance(), Buf.data(), DWORD(Buf.size()));
    if (N == 0) return {};
    // A truncated path returns the full buffer size, so only a smaller count means that the whole
    // path fitted. The buffer doubles from 260 up to 33280 characters before an empty name is
    // returned.
    if (N < Buf.size()) {
      Buf.resize(N);
      return Buf;
    }
    if (Buf.size() >= 32768) return {};
    Buf.resize(Buf.size() * 2);
  }
}

std::wstring TComServer::ServerName() const {
  std::wstring Name = ServerFileName();
  // The folder goes first, so that a dot in a folder name is not taken for the extension:
  // "C:\\My.Apps\\View.dll" gives "View".
  const size_t Slash = Name.find_last_of(L"\\/");
  if (Slash != std::wstring::npos) Name.erase(0, Slash + 1);
  const size_t Dot = Name.find_last_of(L'.');
  if (Dot != std::wstring::npos) Name.erase(Dot);
  return Name;
}

void TComServer::CountObject(bool Created) {
  if (Created)
    ++FObjectCount;
  else
    --FObjectCount;
}

void TComServer::CountLock(bool Lock) {
  if (Lock)
    ++FLockCount;
  else
    --FLockCount;
}

LONG TComServer::CountFactory(bool Created) { return Created ? ++FFactoryCount : --FFactoryCount; }

// The list holds plain pointers, so a factory must stay alive for as long as the server may search
// the list.
void TComServer::AddFactory(TComObjectFactory* Factory) { FFactories.push_back(Factory); }

TComObjectFactory* TComServer::FindFactory(REFCLSID ClassID) const {
  for (TComObjectFactory* F : FFactories)
    if (IsEqualCLSID(F->ClassID(), ClassID)) return F;
  return nullptr;
}

void TComServer::UpdateRegistry(bool Register) {
  // An exception from one factory ends the loop and leaves the later ones untouched.
  for (TComObjectFactory* F : FFactories) F->UpdateRegistry(Register);
}

// --- TComObjectFactory

TComObjectFactory::TComObjectFactory(TComServer& Server, TComClassCreator ComClass, REFCLSID ClassID,
                                     const std::wstring& ClassName, const std::wstring& Description,
                                     const std::wstring& ThreadingModel)
    : FServer(Server), FComClass(ComClass), FClassID(ClassID), FClassName(ClassName), FDescription(Description),
      FThreadingModel(ThreadingModel) {
  FServer.AddFactory(this);
}

STDMETHODIMP TComObjectFactory::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP TComObjectFactory::CreateInstance(IUnknown* Outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (Outer) return CLASS_E_NOAGGREGATION;
  TComObject* Obj = nullptr;
  // Exceptions must not cross the COM boundary, so whatever the creator throws is reported as out
  // of memory, as is a null object.
  try {
    Obj = CreateComObject();
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  if (!Obj) return E_OUTOFMEMORY;
  const HRESULT Hr = Obj->ObjQueryInterface(riid, ppv);
  // Gives up this function's own reference. After a successful query the caller's interface keeps
  // the object alive; after a failed one the object is deleted here.
  Obj->ObjRelease();
  return Hr;
}

STDMETHODIMP TComObjectFactory::LockServer(BOOL Lock) {
  FServer.CountLock(Lock != FALSE);
  return S_OK;
}

TComObject* TComObjectFactory::CreateComObject() { return FComClass(); }

std::wstring TComObjectFactory::ProgID() const {
  if (FClassName.empty()) return {};
  // Server "View" and class "Handler" give "View.Handler". As the name comes from the DLL's file
  // name, the DLL must keep that name between registering and unregistering.
  return FServer.ServerName() + L"." + FClassName;
}

void TComObjectFactory::UpdateRegistry(bool Register) {
  const bool PerUser = FServer.PerUserRegistration();
  const std::wstring ClassKey = L"CLSID\\" + GUIDToString(FClassID);
  const std::wstring Prog = ProgID();
  if (Register) {
    std::wstring FileName = FServer.ServerFileName();
    if (FileName.find(L' ') != std::wstring::npos) {
      std::wstring Short(MAX_PATH, L'\0');
      const DWORD N = GetShortPathNameW(FileName.c_str(), Short.data(), DWORD(Short.size()));
      // Zero means failure and a count of at least the buffer size means it was too small; in both
      // cases the long path is kept.
      if (N > 0 && N < Short.size()) {
        Short.resize(N);
        FileName = Short;
      }
    }
    CreateRegKey(ClassKey, L"", FDescription, PerUser);
    CreateRegKey(ClassKey + L"\\InprocServer32", L"", FileName, PerUser);
    CreateRegKey(ClassKey + L"\\InprocServer32", L"ThreadingModel", FThreadingModel, PerUser);
    if (!Prog.empty()) {
      CreateRegKey(Prog, L"", FDescription, PerUser);
      CreateRegKey(Prog + L"\\Clsid", L"", GUIDToString(FClassID), PerUser);
      CreateRegKey(ClassKey + L"\\ProgID", L"", Prog, PerUser);
    }
  } else {
    // Subkeys go before their parents, because DeleteRegKey leaves a key that still has subkeys.
    if (!Prog.empty()) {
      DeleteRegKey(ClassKey + L"\\ProgID", PerUser);
      DeleteRegKey(Prog + L"\\Clsid", PerUser);
      DeleteRegKey(Prog, PerUser);
    }
    DeleteRegKey(ClassKey + L"\\InprocServer32", PerUser);
    DeleteRegKey(ClassKey, PerUser);
  }
}

// --- Registry helpers

std::wstring GUIDToString(REFGUID Guid) {
  wchar_t Buf[64] = {};
  StringFromGUID2(Guid, Buf, 64);
  return Buf;
}

void CreateRegKey(const std::wstring& Key, const std::wstring& ValueName, const std::wstring& Data, bool PerUser) {
  SetStringValue(ClassesRoot(PerUser), ClassesKey(Key, PerUser), ValueName, Data);
}

void DeleteRegKey(const std::wstring& Key, bool PerUser) {
  const HKEY Root = ClassesRoot(PerUser);
  const std::wstring Full = ClassesKey(Key, PerUser);
  HKEY H = nullptr;
  if (RegOpenKeyExW(Root, Full.c_str(), 0, KEY_READ, &H) != ERROR_SUCCESS) return;
  DWORD SubKeys = 0;
  const LONG Rc = RegQueryInfoKeyW(H, nullptr, nullptr, nullptr, &SubKeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr);
  RegCloseKey(H);
  // Only subkeys hold the deletion back; values left in the key are removed with it.
  if (Rc == ERROR_SUCCESS && SubKeys == 0) RegDeleteKeyW(Root, Full.c_str());
}

// Unlike DeleteRegKey, this removes the key together with everything below it.
void DeleteRegTree(const std::wstring& Key, bool PerUser) {
  const HKEY Root = ClassesRoot(PerUser);
  const std::wstring Full = ClassesKey(Key, PerUser);
  HKEY H = nullptr;
  if (RegOpenKeyExW(Root, Full.c_str(), 0, KEY_READ, &H) != ERROR_SUCCESS) return;
  RegCloseKey(H);
  RegDeleteTreeW(Root, Full.c_str());
  RegDeleteKeyW(Root, Full.c_str());
}

void DeleteRegValue(const std::wstring& Key, const std::wstring& ValueName, bool PerUser) {
  DeleteValue(ClassesRoot(PerUser), ClassesKey(Key, PerUser), ValueName);
}

// The key is used exactly as given, without the classes prefix, so the caller passes the full path
// below the user or machine root.
void CreateListValue(const std::wstring& Key, const std::wstring& ValueName, const std::wstring& Data, bool PerUser) {
  SetStringValue(PerUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, Key, ValueName, Data);
}

void DeleteListValue(const std::wstring& Key, const std::wstring& ValueName, bool PerUser) {
  DeleteValue(PerUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, Key, ValueName);
}

// --- Entry points

HRESULT ComServerGetClassObject(REFCLSID ClassID, REFIID IID, void** Obj) {
  if (!Obj) return E_POINTER;
  *Obj = nullptr;
  TComObjectFactory* F = ComServer().FindFactory(ClassID);
  if (!F) return CLASS_E_CLASSNOTAVAILABLE;
  return F->QueryInterface(IID, Obj);
}

HRESULT ComServerCanUnloadNow() { return ComServer().CanUnloadNow() ? S_OK : S_FALSE; }

HRESULT ComServerRegister() {
  try {
    ComServer().UpdateRegistry(true);
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT ComServerUnregister() {
  try {
    ComServer().UpdateRegistry(false);
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT ComServerInstall(BOOL Install, const wchar_t* CmdLine) {
  TComServer& Server = ComServer();
  const bool Saved = Server.PerUserRegistration();
  Server.SetPerUserRegistration(CmdLine && _wcsicmp(CmdLine, L"user") == 0);
  HRESULT Result;
  if (Install) {
    Result = ComServerRegister();
    // Registration may have stopped halfway, so the keys already written are removed; the caller
    // still gets the registration's failure.
    if (Result == E_FAIL) ComServerUnregister();
  } else {
    Result = ComServerUnregister();
  }
  // Both calls above catch their exceptions, so the saved setting is put back on failure too.
  Server.SetPerUserRegistration(Saved);
  return Result;
}
