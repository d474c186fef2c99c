// The borderless preview window put into the preview host's window: the picture centred and
// scaled to fit with its proportions kept, over the button-face colour.
#pragma once

#include <windows.h>

#include <string>

#include "PngPicture.h"
#include "Stream.h"

class TPreviewWindow {
public:
  static constexpr int DefaultClientWidth = 300;  // at 96 pixels per inch
  static constexpr int DefaultClientHeight = 274;

  TPreviewWindow();
  ~TPreviewWindow();
  TPreviewWindow(const TPreviewWindow&) = delete;
  TPreviewWindow& operator=(const TPreviewWindow&) = delete;

  // Creates the window as a borderless child of Parent; false when Parent is not a window.
  bool CreateParented(HWND Parent);
  HWND Handle() const { return FHandle; }

  // Reads the archive's "PREVIEW" picture from the stream; raises on failure (the picture is then empty).
  void LoadFromStream(TStream& aStream);
  void SetBoundsRectAndPPI(const RECT& ARect, int AOldPPI, int ANewPPI);
  void SetFocusTabFirst();
  void SetFocusTabLast();
  void SetBackgroundColor(COLORREF) {}
  void SetTextColor(COLORREF) {}
  void SetTextFont(const LOGFONTW&) {}

  // Paints the client area onto DC (also used for WM_PRINTCLIENT).
  void Paint(HDC DC);

  void* PreviewHandler() const { return FPreviewHandler; }
  void SetPreviewHandler(void* Value) { FPreviewHandler = Value; }
  const RECT& ActualRect() const { return FActualRect; }
  int CurrentPPI() const { return FCurrentPPI; }
  const TPngPicture& Picture() const { return FPicture; }
  // Text of the hidden status label.
  const std::wstring& StatusText() const { return FStatusText; }

private:
  static LRESULT CALLBACK WndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);

  HWND FHandle = nullptr;
  void* FPreviewHandler = nullptr;  // the COM object that owns the form
  RECT FActualRect{0, 0, 0, 0};
  int FCurrentPPI = 96;
  TPngPicture FPicture;
  std::wstring FStatusText;
};

// Where a Width x Height picture is drawn in a ClientWidth x ClientHeight area: scaled to fit with
// its proportions kept (also enlarged), centred.
RECT ProportionalRect(int Width, int Height, int ClientWidth, int ClientHeight);

// Pixels per inch of a monitor (of the primary monitor for nullptr).
int MonitorPPI(HMONITOR Monitor);
// The rectangle a form on a monitor of MonitorPPI gets when the primary monitor has PrimaryPPI:
// unchanged on the primary monitor, else its size is scaled by MonitorPPI / PrimaryPPI.
RECT ScaleRectForMonitor(const RECT& ARect, bool OnPrimary, int MonitorPPI, int PrimaryPPI);
