// Registration of the DLL per machine (DllRegisterServer) and per user (DllInstall "user"),
// checked by reading the keys back. Wine does not merge per-user classes into HKEY_CLASSES_ROOT,
// so per-user keys are read under HKEY_CURRENT_USER\Software\Classes.
#include <windows.h>
#include <shobjidl.h>
#include <thumbcache.h>

#include "Fixtures.h"
#include "TestHarness.h"
#include "Exceptions.h"
#include "ComServer.h"
#include "ThumbnailConsts.h"

namespace {

// The library is loaded on the first call and stays loaded for the rest of the run, so the cases
// share one module and whatever state it keeps. Cases REQUIRE Module before calling through the
// entry points.
const TPellicarDll& Dll() {
  static const TPellicarDll D = LoadPellicar();
  return D;
}

// For failure messages only: each UTF-16 unit from 128 up becomes one '?'.
std::string Narrow(const std::wstring& S) {
  std::string R;
  for (wchar_t C : S) R += C < 128 ? char(C) : '?';
  return R;
}

// StringFromGUID2 writes braces and upper-case hex digits, 38 characters plus the terminator, so
// 64 is ample. The upper case matters where the text is compared as a value; registry key names
// ignore case.
std::wstring Guid(REFGUID G) {
  wchar_t Buf[64];
  StringFromGUID2(G, Buf, 64);
  return Buf;
}

// A string value, or "<missing>".
std::wstring Value(HKEY Root, const std::wstring& Key, const std::wstring& Name) {
  wchar_t Buf[1024];
  DWORD Size = sizeof(Buf);
  // Size is in bytes. An empty Name becomes null, which reads the key's default value. An absent
  // key, an absent value, another type and a text too long for Buf all give "<missing>".
  const LONG Rc =
      RegGetValueW(Root, Key.c_str(), Name.empty() ? nullptr : Name.c_str(), RRF_RT_REG_SZ, nullptr, Buf, &Size);
  return Rc == ERROR_SUCCESS ? std::wstring(Buf) : L"<missing>";
}

// Any failure to open counts as absent, not only a key that does not exist.
bool KeyExists(HKEY Root, const std::wstring& Key) {
  HKEY H = nullptr;
  if (RegOpenKeyExW(Root, Key.c_str(), 0, KEY_READ, &H) != ERROR_SUCCESS) return false;
  RegCloseKey(H);
  return true;
}

// Where one kind of registration lives. Class keys are read as Classes plus Prefix plus the key,
// so for PerUser ".kvr" becomes "Software\Classes\.kvr" under HKEY_CURRENT_USER.
struct TRoots {
  HKEY Classes;
  std::wstring Prefix;  // before class keys
  // Root of the PreviewHandlers list, whose path is the same for both kinds and takes no Prefix.
  HKEY List;
};
const TRoots PerMachine{HKEY_CLASSES_ROOT, L"", HKEY_LOCAL_MACHINE};
const TRoots PerUser{HKEY_CURRENT_USER, L"Software\\Classes\\", HKEY_CURRENT_USER};

// A macro, so that __FILE__ and __LINE__ name the failing check and not a helper. On a mismatch
// Key, Name and Expected are evaluated a second time for the message, so pass expressions without
// side effects.
#define CHECK_VALUE(Root, Key, Name, Expected)                                                                        \
  do {                                                                                                                \
    const std::wstring Got_ = Value(Root, Key, Name);                                                                 \
    if (Got_ != (Expected))                                                                                           \
      testing_harness::Fail(__FILE__, __LINE__,                                                                       \
                            Narrow(std::wstring(Key) + L" [" + std::wstring(Name) + L"] = " + Got_ + L", expected " + \
                                   std::wstring(Expected)));                                                          \
  } while (0)

// Every key and value of both classes, as registered from DllFile with server name Server.
void CheckRegistered(const TRoots& R, const std::wstring& DllFile, const std::wstring& Server) {
  // The class ids as the shell and installers know them, written out.
  const std::wstring Tc = L"{CB61205D-3E24-4630-8F44-D2B1342FB51B}", Pc = L"{BA3DC22C-EB13-4842-B38A-DB0DE1011639}";
  // Ties the written ids to the constants the code uses: changing a constant alone fails here,
  // even if the registration is consistent with itself.
  CHECK(Tc == Guid(CLSID_NWThumbnailProvider) && Pc == Guid(CLSID_NWPreviewHandler));
  // Only the ProgIDs depend on the server name: "Pellicar" gives
  // "Pellicar.NW.ThumbnailProvider.kvr". They are checked both as keys and as values.
  const std::wstring TProg = Server + L".NW.ThumbnailProvider.kvr", PProg = Server + L".NW.PreviewHandler.kvr";
  const std::wstring TKey = R.Prefix + L"CLSID\\" + Tc, PKey = R.Prefix + L"CLSID\\" + Pc;
  const HKEY C = R.Classes;

  CHECK_VALUE(C, TKey, L"", L"Corvane - Thumbnail Provider");
  CHECK_VALUE(C, TKey, L"AppID", L"{E357FCCD-A995-4576-B01F-234630154E96}");
  CHECK_VALUE(C, TKey, L"DisplayName", L"Corvane - Thumbnail Provider");
  CHECK_VALUE(C, TKey + L"\\InprocServer32", L"", DllFile);
  CHECK_VALUE(C, TKey + L"\\InprocServer32", L"ThreadingModel", L"Both");
  CHECK_VALUE(C, TKey + L"\\InprocServer32", L"ProgID", TProg);
  CHECK_VALUE(C, TKey + L"\\InprocServer32", L"VersionIndependentProgID", TProg);
  CHECK_VALUE(C, TKey + L"\\ProgID", L"", TProg);
  CHECK_VALUE(C, R.Prefix + TProg, L"", L"Corvane - Thumbnail Provider");
  CHECK_VALUE(C, R.Prefix + TProg + L"\\Clsid", L"", Tc);
  CHECK_VALUE(C, R.Prefix + TProg + L"\\shellex\\{E357FCCD-A995-4576-B01F-234630154E96}", L"", Tc);
  // The link from the file extension to the class; without it the class is registered but not
  // found for a .kvr file.
  CHECK_VALUE(C, R.Prefix + L".kvr\\shellex\\{E357FCCD-A995-4576-B01F-234630154E96}", L"", Tc);

  CHECK_VALUE(C, PKey, L"", L"Corvane - Preview Handler");
  CHECK_VALUE(C, PKey, L"AppID", L"{6d2b5079-2f0b-48dd-ab7f-97cec514d30b}");  // a 64-bit process
  CHECK_VALUE(C, PKey, L"DisplayName", L"Corvane - Preview Handler");
  // Expected with the variable unexpanded. RegGetValueW expands REG_EXPAND_SZ data, so this
  // matches only text stored as a plain REG_SZ.
  CHECK_VALUE(C, PKey, L"DllSurrogate", L"%SystemRoot%\\system32\\prevhost.exe");
  CHECK_VALUE(C, PKey + L"\\InprocServer32", L"", DllFile);
  // Unlike the provider's "Both", which lets COM create the object in the caller's own apartment,
  // "Apartment" keeps this window-owning object on a single-threaded one.
  CHECK_VALUE(C, PKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment");
  CHECK_VALUE(C, PKey + L"\\InprocServer32", L"ProgID", PProg);
  CHECK_VALUE(C, PKey + L"\\InprocServer32", L"VersionIndependentProgID", PProg);
  CHECK_VALUE(C, PKey + L"\\ProgID", L"", PProg);
  CHECK_VALUE(C, R.Prefix + PProg, L"", L"Corvane - Preview Handler");
  CHECK_VALUE(C, R.Prefix + PProg + L"\\Clsid", L"", Pc);
  CHECK_VALUE(C, R.Prefix + PProg + L"\\shellex\\{8895B1C6-B41F-4C1C-A562-0D564250836F}", L"", Pc);
  CHECK_VALUE(C, R.Prefix + L".kvr\\shellex\\{8895B1C6-B41F-4C1C-A562-0D564250836F}", L"", Pc);

  // The list has one value per handler: the name is the class id, the data its description.
  CHECK_VALUE(R.List, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\PreviewHandlers", Pc,
              L"Corvane - Preview Handler");
}

// Class and ProgID keys must be gone entirely, which covers their subkeys. Under .kvr only the two
// handler keys are checked, and in the PreviewHandlers list only this handler's value, since other
// programs may use those places too.
void CheckUnregistered(const TRoots& R, const std::wstring& Server) {
  for (const CLSID& Id : {CLSID_NWThumbnailProvider, CLSID_NWPreviewHandler})
    CHECK(!KeyExists(R.Classes, R.Prefix + L"CLSID\\" + Guid(Id)));
  for (const wchar_t* Cls : {L".NW.ThumbnailProvider.kvr", L".NW.PreviewHandler.kvr"})
    CHECK(!KeyExists(R.Classes, R.Prefix + Server + Cls));
  CHECK(!KeyExists(R.Classes, R.Prefix + L".kvr\\shellex\\{E357FCCD-A995-4576-B01F-234630154E96}"));
  CHECK(!KeyExists(R.Classes, R.Prefix + L".kvr\\shellex\\{8895B1C6-B41F-4C1C-A562-0D564250836F}"));
  CHECK_VALUE(R.List, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\PreviewHandlers", Guid(CLSID_NWPreviewHandler),
              L"<missing>");
}

std::wstring DllPath() { return ProgramDir() + L"\\Pellicar.dll"; }

}  // namespace

TEST_CASE(register_and_unregister_per_machine) {
  REQUIRE(Dll().Module);
  CHECK_EQ(Dll().RegisterServer(), S_OK);
  CheckRegistered(PerMachine, DllPath(), L"Pellicar");
  // Read under HKEY_CURRENT_USER directly, to show that a per-machine registration leaves the
  // user's classes alone.
  CHECK(!KeyExists(HKEY_CURRENT_USER, L"Software\\Classes\\Pellicar.NW.ThumbnailProvider.kvr"));
  // A second registration changes nothing.
  CHECK_EQ(Dll().RegisterServer(), S_OK);
  CheckRegistered(PerMachine, DllPath(), L"Pellicar");
  CHECK_EQ(Dll().UnregisterServer(), S_OK);
  CheckUnregistered(PerMachine, L"Pellicar");
  // Unregistering what is not there passes over it.
  CHECK_EQ(Dll().UnregisterServer(), S_OK);
}

TEST_CASE(install_for_the_user_only) {
  REQUIRE(Dll().Module);
  // Upper case here and lower case for the removal below: the command line is matched without
  // regard to case.
  CHECK_EQ(Dll().Install(TRUE, L"USER"), S_OK);
  CheckRegistered(PerUser, DllPath(), L"Pellicar");
  // Read under HKEY_LOCAL_MACHINE, because Windows, unlike Wine, would also show per-user classes
  // in HKEY_CLASSES_ROOT.
  CHECK(!KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Classes\\CLSID\\" + Guid(CLSID_NWThumbnailProvider)));
  CHECK(!KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Classes\\Pellicar.NW.PreviewHandler.kvr"));
  // Back to per machine afterwards.
  CHECK_EQ(Dll().RegisterServer(), S_OK);
  CheckRegistered(PerMachine, DllPath(), L"Pellicar");
  CHECK_EQ(Dll().UnregisterServer(), S_OK);
  // The per-machine pair of calls must leave the user's keys standing, so "user" may hold only for
  // the Install call that names it.
  CheckRegistered(PerUser, DllPath(), L"Pellicar");

  CHECK_EQ(Dll().Install(FALSE, L"user"), S_OK);
  CheckUnregistered(PerUser, L"Pellicar");
  // Another command line means per machine.
  CHECK_EQ(Dll().Install(TRUE, L""), S_OK);
  CheckRegistered(PerMachine, DllPath(), L"Pellicar");
  // A null command line counts as an empty one.
  CHECK_EQ(Dll().Install(FALSE, nullptr), S_OK);
  CheckUnregistered(PerMachine, L"Pellicar");
}

TEST_CASE(renamed_library_in_a_folder_with_a_blank) {
  // The ProgIDs follow the file name; the class ids stay; the path is written in its short form.
  const std::wstring Dir = TestDir() + L"\\with blank";
  // The result is ignored because the folder may exist from an earlier run; a real failure shows
  // in the copy below, which overwrites an old file.
  CreateDirectoryW(Dir.c_str(), nullptr);
  const std::wstring Copy = Dir + L"\\Renamed Shell.dll";
  REQUIRE(CopyFileW(DllPath().c_str(), Copy.c_str(), FALSE));
  wchar_t Short[MAX_PATH] = {};
  REQUIRE(GetShortPathNameW(Copy.c_str(), Short, MAX_PATH) > 0);
  // A volume without short names returns the long path, blank included, and fails here.
  CHECK(std::wstring(Short).find(L' ') == std::wstring::npos);
  const TPellicarDll Renamed = LoadPellicar(Copy);
  REQUIRE(Renamed.Module && Renamed.Install);
  CHECK_EQ(Renamed.Install(TRUE, L"user"), S_OK);
  CheckRegistered(PerUser, Short, L"Renamed Shell");
  CHECK(!KeyExists(HKEY_CURRENT_USER, L"Software\\Classes\\Pellicar.NW.ThumbnailProvider.kvr"));
  CHECK_EQ(Renamed.Install(FALSE, L"user"), S_OK);
  CheckUnregistered(PerUser, L"Renamed Shell");
  // Freed only after the last call through its function pointers.
  FreeLibrary(Renamed.Module);
}

TEST_CASE(the_file_manager_finds_and_runs_both_handlers_through_the_registry) {
  // As the file manager does: the class id from ".kvr\shellex\<handler key>", the object made by
  // COM from the registered library. After unregistering, COM knows neither class.
  REQUIRE(Dll().Module);
  CHECK_EQ(Dll().RegisterServer(), S_OK);
  auto ClassOf = [](const wchar_t* HandlerKey) {
    CLSID Id{};
    // If the key is absent, the text is "<missing>", which is no class id, and the comparison
    // below fails.
    CLSIDFromString(Value(HKEY_CLASSES_ROOT, std::wstring(L".kvr\\shellex\\") + HandlerKey, L"").c_str(), &Id);
    return Id;
  };
  const CLSID Tc = ClassOf(ThumbnailShellKey), Pc = ClassOf(PreviewShellKey);
  CHECK(IsEqualCLSID(Tc, CLSID_NWThumbnailProvider) && IsEqualCLSID(Pc, CLSID_NWPreviewHandler));
  const TBytes File = MakeKvr(MakeQuadrantPng(120, 80));

  IThumbnailProvider* T = nullptr;
  CHECK_EQ(
      CoCreateInstance(Tc, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IThumbnailProvider), reinterpret_cast<void**>(&T)),
      S_OK);
  if (T) {
    IInitializeWithStream* Init = nullptr;
    IStream* S = MemStream(File);
    REQUIRE(T->QueryInterface(IID_IInitializeWithStream, reinterpret_cast<void**>(&Init)) == S_OK);
    CHECK_EQ(Init->Initialize(S, STGM_READ), S_OK);
    Init->Release();
    // The test gives up its own reference before GetThumbnail, so the provider must hold one.
    S->Release();
    HBITMAP B = nullptr;
    WTS_ALPHATYPE Alpha = WTSAT_UNKNOWN;
    CHECK_EQ(T->GetThumbnail(48, &B, &Alpha), S_OK);
    // Zeroed, so that a null bitmap fails the size checks instead of reading leftovers.
    BITMAP Bm{};
    GetObjectW(B, sizeof(Bm), &Bm);
    CHECK_EQ(int(Bm.bmWidth), 48);
    CHECK_EQ(int(Bm.bmHeight), 48);
    // Both probes lie 6 pixels in from their corner (47 - 6 = 41), well away from the blended seam
    // at 24.
    CHECK(NearColor(DibPixel(B, 6, 6), QuadTopLeft, 2));
    CHECK(NearColor(DibPixel(B, 41, 41), QuadBottomRight, 2));
    DeleteObject(B);
    T->Release();
  }

  IPreviewHandler* P = nullptr;
  CHECK_EQ(CoCreateInstance(Pc, nullptr, CLSCTX_INPROC_SERVER, IID_IPreviewHandler, reinterpret_cast<void**>(&P)),
           S_OK);
  if (P) {
    // The host must be visible itself: IsWindowVisible on the form below also requires every
    // parent to be visible. A popup without a border has a client area of the full 120 x 80,
    // matching Rc.
    const HWND Host = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 120, 80, nullptr, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
    IInitializeWithStream* Init = nullptr;
    IStream* S = MemStream(File);
    REQUIRE(P->QueryInterface(IID_IInitializeWithStream, reinterpret_cast<void**>(&Init)) == S_OK);
    Init->Initialize(S, STGM_READ);
    Init->Release();
    S->Release();
    RECT Rc{0, 0, 120, 80};
    CHECK_EQ(P->SetWindow(Host, &Rc), S_OK);
    CHECK_EQ(P->DoPreview(), S_OK);
    IOleWindow* W = nullptr;
    HWND Form = nullptr;
    REQUIRE(P->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&W)) == S_OK);
    CHECK_EQ(W->GetWindow(&Form), S_OK);
    W->Release();
    CHECK(Form && GetParent(Form) == Host && IsWindowVisible(Form));
    // Unloaded and released while the host still exists, because destroying the host first would
    // destroy its child windows under the handler.
    P->Unload();
    P->Release();
    DestroyWindow(Host);
  }

  CHECK_EQ(Dll().UnregisterServer(), S_OK);
  // A non-null marker, never dereferenced, so that the null check proves the failed call cleared
  // it.
  void* Obj = reinterpret_cast<void*>(intptr_t(1));
  CHECK_EQ(CoCreateInstance(Tc, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &Obj), REGDB_E_CLASSNOTREG);
  CHECK(Obj == nullptr);
  CHECK_EQ(CoCreateInstance(Pc, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &Obj), REGDB_E_CLASSNOTREG);
}

namespace {

// A factory whose registration fails after the others have written their keys.
class TFailingFactory : public TComObjectFactory {
public:
  // Constructing it adds it to the server's factories. The override below never calls the base, so
  // this class id writes no keys.
  TFailingFactory() : TComObjectFactory(ComServer(), nullptr, IID_IPersist, L"Failing", L"Failing", L"Both") {}
  int Unregistered = 0;
  // Throws on registering but counts on unregistering, which lets the test see that the undo
  // reaches the factory that failed.
  void UpdateRegistry(bool Register) override {
    if (Register) throw EOleRegistrationError("Error creating system registry entry");
    ++Unregistered;
  }
};

}  // namespace

TEST_CASE(failed_install_is_undone) {
  // The server linked into this program (named after it): its two factories write their keys,
  // then a third one fails; DllInstall reports E_FAIL and unregisters again.
  const std::wstring Server = ComServer().ServerName();
  // From here on every registration through this program's own ComServer() fails; the DLL has its
  // own server and is not affected.
  auto* Failing = new TFailingFactory();  // stays with the server, like every factory
  CHECK_EQ(ComServerInstall(TRUE, L"user"), E_FAIL);
  CHECK_EQ(Failing->Unregistered, 1);
  CheckUnregistered(PerUser, Server);
  CHECK(!ComServer().PerUserRegistration());  // the previous setting is back
  // The per-machine path fails in the same way; the explicit unregister that follows must still
  // succeed and leave nothing behind.
  CHECK_EQ(ComServerRegister(), E_FAIL);
  CHECK_EQ(ComServerUnregister(), S_OK);
  CheckUnregistered(PerMachine, Server);
}
