/*
 * Shows the preview picture in a child window of the host's pane, centred and in proportion.
 * LoadFromStream takes the picture entry out of a ZIP archive, decodes it into FPicture and
 * invalidates the window; WndProc then routes painting to Paint. The window and its C++ object are
 * linked through the window's user data and FHandle, and whichever goes first clears the link to
 * itself. The free functions compute the picture's rectangle and scale the bounds by monitor
 * resolution.
 */
#include "PreviewWindow.h"

#include <cmath>

#include "Exceptions.h"
#include "ThumbnailConsts.h"
#include "ZipReader.h"

namespace {

constexpr const wchar_t* WindowClassName = L"TPreviewWindow";

// Finds the module by this function's own address, which yields the library and not the host's
// executable. The reference count is left alone, so nothing has to be freed.
HINSTANCE ModuleInstance() {
  HMODULE H = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ModuleInstance), &H);
  return H;
}

// In the default rounding mode ties go to the even number: 2.5 becomes 2 and 3.5 becomes 4.
int RoundHalfEven(double V) { return int(std::nearbyint(V)); }

}  // namespace

// Fits the longer side first and falls back to the other side if the result overflows. A picture
// of 800 x 400 in a client area of 300 x 100 would need 300 x 150, so it becomes 200 x 100 at
// 50,0. With a size of zero or less the whole client area is returned.
RECT ProportionalRect(int Width, int Height, int ClientWidth, int ClientHeight) {
  int W = ClientWidth;
  int H = ClientHeight;
  if (Width > 0 && Height > 0) {
    const double Aspect = double(Width) / double(Height);
    if (Width > Height) {
      W = ClientWidth;
      H = int(ClientWidth / Aspect);
      if (H > ClientHeight) {
        H = ClientHeight;
        W = int(ClientHeight * Aspect);
      }
    } else {
      H = ClientHeight;
      W = int(ClientHeight * Aspect);
      if (W > ClientWidth) {
        W = ClientWidth;
        H = int(ClientWidth / Aspect);
      }
    }
  }
  RECT R{0, 0, W, H};
  OffsetRect(&R, (ClientWidth - W) / 2, (ClientHeight - H) / 2);
  return R;
}

int MonitorPPI(HMONITOR Monitor) {
  if (!Monitor) Monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  using TGetDpiForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  // Looked up once, at run time, because older Windows versions lack the function. The library
  // stays loaded since the pointer is kept; without it the screen's own resolution is used, and 96
  // as a last resort.
  static const TGetDpiForMonitor GetDpi = [] {
    HMODULE Shcore = LoadLibraryW(L"shcore.dll");
    return Shcore ? reinterpret_cast<TGetDpiForMonitor>(
                        reinterpret_cast<void*>(GetProcAddress(Shcore, "GetDpiForMonitor")))
                  : nullptr;
  }();
  UINT X = 0, Y = 0;
  if (GetDpi && Monitor && SUCCEEDED(GetDpi(Monitor, 0 /* MDT_EFFECTIVE_DPI */, &X, &Y)) && Y > 0) return int(Y);
  HDC DC = GetDC(nullptr);
  const int Ppi = DC ? GetDeviceCaps(DC, LOGPIXELSY) : 96;
  if (DC) ReleaseDC(nullptr, DC);
  return Ppi > 0 ? Ppi : 96;
}

RECT ScaleRectForMonitor(const RECT& ARect, bool OnPrimary, int MonitorPpi, int PrimaryPpi) {
  if (OnPrimary || PrimaryPpi <= 0) return ARect;
  // The top left corner stays and only the size is scaled: 400 x 300 on a 144 PPI monitor with a
  // 96 PPI primary becomes 600 x 450.
  const double Factor = double(MonitorPpi) / double(PrimaryPpi);
  RECT R = ARect;
  R.right = R.left + RoundHalfEven((ARect.right - ARect.left) * Factor);
  R.bottom = R.top + RoundHalfEven((ARect.bottom - ARect.top) * Factor);
  return R;
}

TPreviewWindow::TPreviewWindow() = default;

TPreviewWindow::~TPreviewWindow() {
  if (FHandle) {
    // Unlinks the object first, so messages sent during DestroyWindow find no Self and do not
    // touch an object being destroyed.
    SetWindowLongPtrW(FHandle, GWLP_USERDATA, 0);
    DestroyWindow(FHandle);
  }
}

bool TPreviewWindow::CreateParented(HWND Parent) {
  if (FHandle) return true;
  if (!IsWindow(Parent)) return false;
  const HINSTANCE Inst = ModuleInstance();
  WNDCLASSEXW Wc{};
  if (!GetClassInfoExW(Inst, WindowClassName, &Wc)) {
    Wc = WNDCLASSEXW{};
    Wc.cbSize = sizeof(Wc);
    Wc.lpfnWndProc = &TPreviewWindow::WndProc;
    Wc.hInstance = Inst;
    Wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    Wc.hbrBackground = nullptr;
    Wc.lpszClassName = WindowClassName;
    // Another thread may have registered the class since the check above, which is no failure.
    if (!RegisterClassExW(&Wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
  }
  // The last argument reaches WndProc in WM_NCCREATE, where it links the window to this object.
  FHandle = CreateWindowExW(WS_EX_CONTROLPARENT, WindowClassName, L"", WS_CHILD | WS_CLIPCHILDREN | WS_TABSTOP, 0, 0,
                            DefaultClientWidth, DefaultClientHeight, Parent, nullptr, Inst, this);
  if (!FHandle) return false;
  ShowWindow(FHandle, SW_SHOWNA);
  return true;
}

LRESULT CALLBACK TPreviewWindow::WndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (Msg == WM_NCCREATE) {
    auto* Cs = reinterpret_cast<CREATESTRUCTW*>(LParam);
    SetWindowLongPtrW(Wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Cs->lpCreateParams));
  }
  // Null for messages that arrive before WM_NCCREATE and after the destructor has unlinked the
  // object, so each use is checked.
  auto* Self = reinterpret_cast<TPreviewWindow*>(GetWindowLongPtrW(Wnd, GWLP_USERDATA));
  switch (Msg) {
    case WM_ERASEBKGND:
      // Claims the background as erased; Paint fills the whole client area itself, which avoids
      // flicker.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT Ps;
      HDC DC = BeginPaint(Wnd, &Ps);
      if (Self) Self->Paint(DC);
      EndPaint(Wnd, &Ps);
      return 0;
    }
    case WM_PRINTCLIENT:
      if (Self) Self->Paint(reinterpret_cast<HDC>(WParam));
      return 0;
    case WM_SIZE:
      // The picture scales with the window, so a new size requires repainting everything, not just
      // the newly exposed strip.
      InvalidateRect(Wnd, nullptr, FALSE);
      break;
    case WM_NCDESTROY:
      // Also reached when the parent's destruction takes this window along. The null handle keeps
      // the destructor from destroying it again and tells EnsureContainer to make a new one.
      if (Self) Self->FHandle = nullptr;
      break;
    default:
      break;
  }
  return DefWindowProcW(Wnd, Msg, WParam, LParam);
}

void TPreviewWindow::Paint(HDC DC) {
  RECT Client{};
  if (FHandle) GetClientRect(FHandle, &Client);
  FillRect(DC, &Client, GetSysColorBrush(COLOR_BTNFACE));
  if (FPicture.Empty()) return;
  const RECT Dest = ProportionalRect(int(FPicture.Width()), int(FPicture.Height()), Client.right, Client.bottom);
  // An exception must not leave through the window procedure into Windows.
  try {
    FPicture.Draw(DC, Dest);
  } catch (...) {
    // A picture that cannot be drawn leaves the background.
  }
}

void TPreviewWindow::LoadFromStream(TStream& aStream) {
  FStatusText = L"Size: " + std::to_wstring(aStream.Size());
  // Cleared before reading, so a failed load shows an empty pane and not the preceding file's
  // picture.
  FPicture.Clear();
  if (FHandle) InvalidateRect(FHandle, nullptr, FALSE);
  TZipReader Zip(aStream);
  const std::vector<uint8_t> Bytes = Zip.Read(PreviewEntryName, MaxPreviewEntrySize);
  // Decoding finishes inside this call, so Bytes may be freed on return.
  FPicture.LoadFromBytes(Bytes.data(), Bytes.size());
  if (FHandle) InvalidateRect(FHandle, nullptr, FALSE);
}

void TPreviewWindow::SetBoundsRectAndPPI(const RECT& ARect, int /*AOldPPI*/, int ANewPPI) {
  RECT R = ARect;
  if (FHandle) {
    const HMONITOR Mon = MonitorFromWindow(FHandle, MONITOR_DEFAULTTONEAREST);
    const HMONITOR Primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    // Without a window the rectangle is stored unscaled, as no monitor can be determined for it.
    R = ScaleRectForMonitor(ARect, Mon == Primary, MonitorPPI(Mon), MonitorPPI(Primary));
    SetWindowPos(FHandle, nullptr, R.left, R.top, R.right - R.left, R.bottom - R.top, SWP_NOACTIVATE | SWP_NOZORDER);
  }
  FActualRect = R;
  FCurrentPPI = ANewPPI;
}

void TPreviewWindow::SetFocusTabFirst() {
  // The form has no controls that take the focus: it takes it itself.
  if (FHandle) ::SetFocus(FHandle);
}

void TPreviewWindow::SetFocusTabLast() {
  // With no inner controls, entering from either end gives the focus to the window itself.
  if (FHandle) ::SetFocus(FHandle);
}
