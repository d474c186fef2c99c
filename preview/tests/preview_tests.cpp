// Preview handler: its window in the host's window, the picture it draws, and its COM interfaces.
#include <windows.h>
#include <ocidl.h>
#include <shobjidl.h>

#include <memory>
#include <vector>

#include "Fixtures.h"
#include "TestHarness.h"
#include "PreviewHandler.h"
#include "ThumbnailConsts.h"
#include "PreviewWindow.h"

namespace {

// Loaded on the first call and kept until the program ends. A failed load is kept as well, so
// later calls see the same null Module.
const TPellicarDll& Dll() {
  static const TPellicarDll D = LoadPellicar();
  return D;
}

// A top-level window standing in for the preview host's pane.
struct THostWindow {
  HWND Handle = nullptr;
  THostWindow(int W, int H) {
    WNDCLASSW Wc{};
    Wc.lpfnWndProc = DefWindowProcW;
    Wc.hInstance = GetModuleHandleW(nullptr);
    Wc.lpszClassName = L"PellicarTestHost";
    // From the second host on, the class already exists and this call fails; the window is then
    // made from the first registration, so the result is not looked at.
    RegisterClassW(&Wc);
    // WS_POPUP has no border, so the client area is exactly W x H. The host must be visible,
    // because IsWindowVisible on the form also looks at its parents.
    Handle = CreateWindowExW(0, L"PellicarTestHost", L"host", WS_POPUP | WS_VISIBLE, 0, 0, W, H, nullptr, nullptr,
                             Wc.hInstance, nullptr);
  }
  // Destroying the host destroys its child windows too, a form inside it included.
  ~THostWindow() { DestroyWindow(Handle); }
  // Changes the host alone; a test must then call SetRect for the handler to take up the new size.
  void Resize(int W, int H) { SetWindowPos(Handle, nullptr, 0, 0, W, H, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE); }
};

// Returns null when the object cannot be made; otherwise the caller owns one reference. A null
// Stream leaves the handler without a file. Callers release their stream soon after, so the
// handler has to hold its own reference to it.
IPreviewHandler* NewHandler(IStream* Stream) {
  IPreviewHandler* P = nullptr;
  if (FAILED(CreateFromDll(Dll(), CLSID_NWPreviewHandler, IID_IPreviewHandler, reinterpret_cast<void**>(&P))))
    return nullptr;
  IInitializeWithStream* Init = nullptr;
  if (Stream && SUCCEEDED(P->QueryInterface(IID_IInitializeWithStream, reinterpret_cast<void**>(&Init)))) {
    Init->Initialize(Stream, STGM_READ);
    Init->Release();
  }
  return P;
}

// Null stands for both no IOleWindow and no window yet, so a test can ask before DoPreview.
HWND FormOf(IPreviewHandler* P) {
  IOleWindow* W = nullptr;
  HWND H = nullptr;
  if (SUCCEEDED(P->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&W)))) {
    if (FAILED(W->GetWindow(&H))) H = nullptr;
    W->Release();
  }
  return H;
}

// What the window paints, captured through WM_PRINTCLIENT into a 32-bit bitmap.
struct TCapture {
  HBITMAP Bitmap = nullptr;
  int Width = 0, Height = 0;
  explicit TCapture(HWND Wnd) {
    RECT R{};
    GetClientRect(Wnd, &R);
    Width = R.right;
    Height = R.bottom;
    BITMAPINFO Bi{};
    Bi.bmiHeader.biSize = sizeof(Bi.bmiHeader);
    Bi.bmiHeader.biWidth = Width;
    // Top row first, with 32 bits per pixel and so no padding between rows.
    Bi.bmiHeader.biHeight = -Height;
    Bi.bmiHeader.biPlanes = 1;
    Bi.bmiHeader.biBitCount = 32;
    void* Bits = nullptr;
    Bitmap = CreateDIBSection(nullptr, &Bi, DIB_RGB_COLORS, &Bits, nullptr, 0);
    HDC Dc = CreateCompatibleDC(nullptr);
    HGDIOBJ Old = SelectObject(Dc, Bitmap);
    // SendMessage returns after the window has painted, so the picture is complete without a
    // message loop.
    SendMessageW(Wnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(Dc), PRF_CLIENT);
    // GDI may batch drawing calls; the flush makes sure they have reached the bitmap before its
    // pixels are read.
    GdiFlush();
    // GetDIBits, which Rgb reaches through DibPixel, requires a bitmap that is not selected into a
    // device context, so the old one goes back first.
    SelectObject(Dc, Old);
    DeleteDC(Dc);
  }
  ~TCapture() { DeleteObject(Bitmap); }
  // RGB of a pixel (alpha ignored: GDI leaves it undefined).
  uint32_t Rgb(int X, int Y) const { return DibPixel(Bitmap, X, Y) & 0xFFFFFF; }
};

uint32_t ButtonFace() {
  const COLORREF C = GetSysColor(COLOR_BTNFACE);
  // A COLORREF has red in its lowest byte, the reverse of Rgb(), so the channels are put together
  // again: red 212, green 208, blue 200 becomes 0xD4D0C8.
  return (uint32_t(GetRValue(C)) << 16) | (uint32_t(GetGValue(C)) << 8) | GetBValue(C);
}

// A site with or without a frame; the frame answers accelerators with S_OK and counts them.
class TSite : public IPreviewHandlerFrame {
public:
  explicit TSite(bool WithFrame) : FWithFrame(WithFrame) {}
  int Accelerators = 0;
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    // Without a frame the site still answers IUnknown but refuses the frame id, which is how a
    // test gives the handler a site that has no frame.
    if (IsEqualIID(riid, IID_IUnknown) || (FWithFrame && IsEqualIID(riid, IID_IPreviewHandlerFrame))) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++FRef; }
  STDMETHODIMP_(ULONG) Release() override { return --FRef; }  // lives on the test's stack
  STDMETHODIMP GetWindowContext(PREVIEWHANDLERFRAMEINFO*) override { return E_NOTIMPL; }
  STDMETHODIMP TranslateAccelerator(MSG*) override {
    ++Accelerators;
    return S_OK;
  }
  ULONG Refs() const { return FRef; }

private:
  bool FWithFrame;
  // The one reference is the test's own, so Refs() equal to 1 means that the handler holds none.
  ULONG FRef = 1;
};

}  // namespace

TEST_CASE(preview_shows_the_picture_centred_and_proportional) {
  REQUIRE(Dll().Module);
  THostWindow Host(400, 300);
  REQUIRE(Host.Handle);
  // This test goes through a real file on disk, where the others use memory streams.
  IStream* S = FileStream(WriteTestFile(L"quadrants.kvr", MakeKvr(MakeQuadrantPng(600, 400))));
  IPreviewHandler* P = NewHandler(S);
  S->Release();
  REQUIRE(P);
  CHECK(FormOf(P) == nullptr);  // no window before DoPreview
  RECT Rc{0, 0, 400, 300};
  CHECK_EQ(P->SetWindow(Host.Handle, &Rc), S_OK);
  CHECK_EQ(P->DoPreview(), S_OK);
  const HWND Form = FormOf(P);
  REQUIRE(Form);
  CHECK(GetParent(Form) == Host.Handle);
  CHECK(IsWindowVisible(Form));
  const LONG_PTR Style = GetWindowLongPtrW(Form, GWL_STYLE);
  CHECK((Style & WS_CHILD) != 0);
  CHECK((Style & (WS_BORDER | WS_CAPTION | WS_THICKFRAME)) == 0);
  RECT Client{};
  GetClientRect(Form, &Client);
  CHECK_EQ(int(Client.right), 400);
  CHECK_EQ(int(Client.bottom), 300);

  // 600 x 400 in 400 x 300: 400 x 266 at y = 17, button face above and below.
  TCapture Cap(Form);
  const uint32_t Face = ButtonFace();
  // The picture covers y = 17 to 282, so rows 5 and 294 lie in the bands above and below it. These
  // must match the face colour exactly, while the picture's samples may differ by 2 in a channel.
  CHECK(NearColor(Cap.Rgb(200, 5), Face, 0));
  CHECK(NearColor(Cap.Rgb(200, 294), Face, 0));
  // The quadrants meet at x = 200 and y = 17 + 133 = 150, so these four points lie one in each,
  // well away from the seams.
  CHECK(NearColor(Cap.Rgb(100, 80), QuadTopLeft & 0xFFFFFF, 2));
  CHECK(NearColor(Cap.Rgb(300, 80), QuadTopRight & 0xFFFFFF, 2));
  CHECK(NearColor(Cap.Rgb(100, 220), QuadBottomLeft & 0xFFFFFF, 2));
  CHECK(NearColor(Cap.Rgb(300, 220), QuadBottomRight & 0xFFFFFF, 2));
  // Two pixels from the left edge and three below the picture's top: the picture fills the full
  // width and starts where expected.
  CHECK(NearColor(Cap.Rgb(2, 20), QuadTopLeft & 0xFFFFFF, 2));

  // The host's pane grows: SetRect follows the parent's size.
  Host.Resize(200, 400);
  // Rc still says 400 x 300 while the form must become 200 x 400, so the size has to come from the
  // parent and not from the argument.
  CHECK_EQ(P->SetRect(&Rc), S_OK);
  GetClientRect(Form, &Client);
  CHECK_EQ(int(Client.right), 200);
  CHECK_EQ(int(Client.bottom), 400);
  TCapture Tall(Form);
  // 600 x 400 in 200 x 400: 200 x 133 at y = 133.
  CHECK(NearColor(Tall.Rgb(100, 60), Face, 0));
  // The seams are now at x = 100 and about y = 199; one point from the top left and one from the
  // bottom right quadrant show that the picture was scaled anew.
  CHECK(NearColor(Tall.Rgb(50, 150), QuadTopLeft & 0xFFFFFF, 2));
  CHECK(NearColor(Tall.Rgb(150, 250), QuadBottomRight & 0xFFFFFF, 2));

  P->Release();
  CHECK(!IsWindow(Form));  // the form goes with the object
}

TEST_CASE(damaged_files_leave_the_form_empty) {
  THostWindow Host(120, 90);
  TBytes Cut = MakeKvr(MakeQuadrantPng(60, 40));
  // The end record takes 22 bytes, so cutting 40 removes it and the last 18 bytes of the directory
  // record for PREVIEW.
  Cut.resize(Cut.size() - 40);
  // In order: an archive without a PREVIEW entry, the cut archive, a PREVIEW of 100 bytes that are
  // no PNG, and ten bytes that are no ZIP.
  const TBytes Cases[] = {MakeKvr({}, false), Cut, MakeKvr(TBytes(100, 7)), TBytes(10, 0)};
  for (const TBytes& File : Cases) {
    IStream* S = MemStream(File);
    IPreviewHandler* P = NewHandler(S);
    S->Release();
    REQUIRE(P);
    P->SetWindow(Host.Handle, nullptr);
    // A file that cannot be shown is not reported as an error: the call gives S_OK and the form is
    // made all the same.
    CHECK_EQ(P->DoPreview(), S_OK);
    const HWND Form = FormOf(P);
    CHECK(Form != nullptr);
    if (Form) {
      TCapture Cap(Form);
      // The centre of the 120 x 90 form, which a drawn picture would cover, shows the plain face.
      CHECK(NearColor(Cap.Rgb(60, 45), ButtonFace(), 0));
    }
    P->Release();
  }
}

TEST_CASE(no_window_without_a_valid_parent) {
  IStream* S = MemStream(MakeKvr(MakeQuadrantPng(60, 40)));
  IPreviewHandler* P = NewHandler(S);
  S->Release();
  REQUIRE(P);
  // SetWindow has not been called yet, so there is no parent; the call succeeds and makes no form.
  CHECK_EQ(P->DoPreview(), S_OK);
  CHECK(FormOf(P) == nullptr);
  // A handle value that is meant to belong to no window. SetWindow accepts it, and the missing
  // form after DoPreview shows that it was turned down.
  CHECK_EQ(P->SetWindow(reinterpret_cast<HWND>(intptr_t(0x7FFF0)), nullptr), S_OK);
  CHECK_EQ(P->DoPreview(), S_OK);
  CHECK(FormOf(P) == nullptr);
  IOleWindow* W = nullptr;
  REQUIRE(P->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&W)) == S_OK);
  // Starts out non-null, so the check below proves that GetWindow clears it when it fails.
  HWND H = reinterpret_cast<HWND>(intptr_t(1));
  CHECK_EQ(W->GetWindow(&H), E_FAIL);
  CHECK(H == nullptr);
  CHECK_EQ(W->ContextSensitiveHelp(TRUE), E_NOTIMPL);
  W->Release();
  P->Release();
}

TEST_CASE(unload_keeps_the_form_and_drops_the_file) {
  THostWindow Host(120, 90);
  // Unlike in the tests above, S is kept until the end, because its reference count is read after
  // Unload.
  IStream* S = MemStream(MakeKvr(MakePng(30, 30, [](int, int) { return 0xFF00FF00u; })));
  IPreviewHandler* P = NewHandler(S);
  REQUIRE(P);
  P->SetWindow(Host.Handle, nullptr);
  P->DoPreview();
  const HWND Form = FormOf(P);
  REQUIRE(Form);
  // The 30 x 30 picture is enlarged to 90 x 90 at x = 15, so the centre of the form lies inside
  // it.
  CHECK(NearColor(TCapture(Form).Rgb(60, 45), 0x00FF00, 2));
  CHECK_EQ(P->Unload(), S_OK);
  CHECK(FormOf(P) == Form);
  // AddRef returns the new count: the test's own reference and this one make 2. A handler still
  // holding the stream would make it 3.
  const ULONG Refs = S->AddRef();
  CHECK_EQ(S->Release(), Refs - 1);
  CHECK_EQ(Refs, 2ul);  // the handler gave its reference back
  // Shown again with a new file, the same form shows that file.
  IStream* S2 = MemStream(MakeKvr(MakePng(30, 30, [](int, int) { return 0xFF0000FFu; })));
  IInitializeWithStream* Init = nullptr;
  P->QueryInterface(IID_IInitializeWithStream, reinterpret_cast<void**>(&Init));
  // The same object takes a second stream once Unload has let go of the first.
  Init->Initialize(S2, STGM_READ);
  Init->Release();
  S2->Release();
  P->DoPreview();
  CHECK(FormOf(P) == Form);
  CHECK(NearColor(TCapture(Form).Rgb(60, 45), 0x0000FF, 2));
  // After Unload a new DoPreview has nothing to show.
  P->Unload();
  P->DoPreview();
  // The face colour here means that the blue picture was dropped and not just left on the form.
  CHECK(NearColor(TCapture(Form).Rgb(60, 45), ButtonFace(), 0));
  S->Release();
  P->Release();
}

TEST_CASE(a_new_parent_window_takes_the_form) {
  // A host may give the handler another window: the form moves into it, and a form whose window
  // went with a destroyed parent is made again, so the picture shows in the new window either way.
  for (const bool DestroyFirst : {false, true}) {
    IStream* S = MemStream(MakeKvr(MakePng(30, 30, [](int, int) { return 0xFF00FF00u; })));
    IPreviewHandler* P = NewHandler(S);
    S->Release();
    REQUIRE(P);
    auto First = std::make_unique<THostWindow>(120, 90);
    P->SetWindow(First->Handle, nullptr);
    P->DoPreview();
    REQUIRE(FormOf(P));
    // The form is a child of First and is destroyed with it, so the handler is left with a handle
    // to a dead window. In the other round First lives on and the form has to move.
    if (DestroyFirst) First.reset();
    THostWindow Second(160, 100);
    RECT Rc{0, 0, 160, 100};
    CHECK_EQ(P->SetWindow(Second.Handle, &Rc), S_OK);
    CHECK_EQ(P->DoPreview(), S_OK);
    const HWND Form = FormOf(P);
    REQUIRE(Form);
    CHECK(GetParent(Form) == Second.Handle);
    CHECK(IsWindowVisible(Form));
    RECT Client{};
    GetClientRect(Form, &Client);
    CHECK_EQ(int(Client.right), 160);
    CHECK_EQ(int(Client.bottom), 100);
    // In 160 x 100 the picture is 100 x 100 at x = 30, and (80, 50) is its centre.
    CHECK(NearColor(TCapture(Form).Rgb(80, 50), 0x00FF00, 2));
    P->Release();
    // Second still exists here, so the form was destroyed by the handler's release and not along
    // with its parent.
    CHECK(!IsWindow(Form));
  }
}

TEST_CASE(site_frame_accelerators_and_visuals) {
  // No stream is given: the site, accelerator, visuals and focus calls have to work without a
  // file.
  IPreviewHandler* P = NewHandler(nullptr);
  REQUIRE(P);
  MSG Msg{};
  CHECK_EQ(P->TranslateAccelerator(&Msg), S_FALSE);
  IObjectWithSite* Ows = nullptr;
  REQUIRE(P->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&Ows)) == S_OK);
  // Set to a non-null value so that the null check after the failed GetSite means something.
  void* Got = reinterpret_cast<void*>(intptr_t(1));
  CHECK_EQ(Ows->GetSite(IID_IUnknown, &Got), E_FAIL);
  CHECK(Got == nullptr);

  TSite WithFrame(true), NoFrame(false);
  CHECK_EQ(Ows->SetSite(&WithFrame), S_OK);
  // The frame's own S_OK comes back through the handler, and the counter shows that it was called
  // once.
  CHECK_EQ(P->TranslateAccelerator(&Msg), S_OK);
  CHECK_EQ(WithFrame.Accelerators, 1);
  CHECK_EQ(Ows->GetSite(IID_IPreviewHandlerFrame, &Got), S_OK);
  CHECK(Got == static_cast<IPreviewHandlerFrame*>(&WithFrame));
  // GetSite hands out a new reference. It must be given back, or the count of 1 expected after the
  // site changes would be off.
  static_cast<IUnknown*>(Got)->Release();
  // A site that lacks the interface gives E_NOINTERFACE, which sets it apart from E_FAIL for no
  // site at all.
  CHECK_EQ(Ows->GetSite(IID_IStream, &Got), E_NOINTERFACE);
  CHECK(Got == nullptr);

  CHECK_EQ(Ows->SetSite(&NoFrame), S_OK);
  CHECK_EQ(WithFrame.Refs(), 1ul);  // the old site and its frame were let go
  CHECK_EQ(P->TranslateAccelerator(&Msg), S_FALSE);
  CHECK_EQ(Ows->GetSite(IID_IUnknown, &Got), S_OK);
  static_cast<IUnknown*>(Got)->Release();
  // Both sites live on this function's stack, so the handler must drop its last reference before
  // they go out of scope.
  CHECK_EQ(Ows->SetSite(nullptr), S_OK);
  CHECK_EQ(NoFrame.Refs(), 1ul);
  CHECK_EQ(Ows->GetSite(IID_IUnknown, &Got), E_FAIL);
  Ows->Release();

  IPreviewHandlerVisuals* V = nullptr;
  REQUIRE(P->QueryInterface(IID_IPreviewHandlerVisuals, reinterpret_cast<void**>(&V)) == S_OK);
  LOGFONTW Lf{};
  // The test looks at the return codes alone, not at an effect on the form.
  CHECK_EQ(V->SetBackgroundColor(RGB(1, 2, 3)), S_OK);
  CHECK_EQ(V->SetTextColor(RGB(4, 5, 6)), S_OK);
  CHECK_EQ(V->SetFont(&Lf), S_OK);
  V->Release();
  HWND Focus = reinterpret_cast<HWND>(intptr_t(1));
  // There is neither a window nor a file, and both focus calls still give S_OK. The handle that
  // comes back is not checked.
  CHECK_EQ(P->QueryFocus(&Focus), S_OK);
  CHECK_EQ(P->SetFocus(), S_OK);
  P->Release();
}

TEST_CASE(bounds_follow_the_parent_and_ignore_repeats_and_empty_sizes) {
  // Uses the COM class linked into this program to look at its bounds.
  THostWindow Host(300, 200);
  auto* Obj = static_cast<TComStreamPreviewHandler*>(TKvrPreviewHandler::ClassRef.GetComClass());
  Obj->SetPreviewHandlerClass(&TKvrPreviewHandler::ClassRef);
  IStream* S = MemStream(MakeKvr(MakeQuadrantPng(60, 40)));
  Obj->Initialize(S, STGM_READ);
  S->Release();
  Obj->SetWindow(Host.Handle, nullptr);
  // std::data of a braced list gives the address of a temporary RECT, which lives until the whole
  // expression ends, long enough for EqualRect. The bounds are the host's client area, as no
  // rectangle was passed.
  CHECK(EqualRect(&Obj->Bounds(), std::data({RECT{0, 0, 300, 200}})));
  Obj->DoPreview();
  REQUIRE(Obj->Container());
  CHECK(Obj->PreviewHandler() != nullptr);
  CHECK(Obj->Container()->PreviewHandler() == static_cast<TComPreviewHandler*>(Obj));
  // The size shown is that of the whole archive, not of the preview inside it. Building the
  // archive a second time works because MakeKvr gives the same bytes for the same picture.
  CHECK(Obj->Container()->StatusText() == L"Size: " + std::to_wstring(MakeKvr(MakeQuadrantPng(60, 40)).size()));
  // The picture keeps its own 60 pixels here; fitting it to the 300 pixel form does not change the
  // stored size.
  CHECK_EQ(Obj->Container()->Picture().Width(), 60u);
  // A copy, so it still holds the old size when the form's rectangle is compared with it after
  // later calls.
  const RECT Before = Obj->Container()->ActualRect();
  CHECK_EQ(int(Before.right), 300);

  Obj->SetRect(nullptr);  // same size: nothing changes
  CHECK(EqualRect(&Obj->Container()->ActualRect(), &Before));
  Host.Resize(0, 150);  // zero width: ignored
  Obj->SetRect(nullptr);
  CHECK(EqualRect(&Obj->Container()->ActualRect(), &Before));
  Host.Resize(250, 150);
  Obj->SetRect(nullptr);
  CHECK(EqualRect(&Obj->Bounds(), std::data({RECT{0, 0, 250, 150}})));
  CHECK_EQ(int(Obj->Container()->ActualRect().bottom), 150);
  // A new site resets the bounds, so the same size is applied again.
  Obj->SetSite(nullptr);
  CHECK(EqualRect(&Obj->Bounds(), std::data({RECT{0, 0, 0, 0}})));
  Obj->SetRect(nullptr);
  // The pane has kept its size since the last SetRect; 250 is back because the bounds had been
  // cleared.
  CHECK_EQ(int(Obj->Bounds().right), 250);
  Obj->Release();
}

TEST_CASE(form_size_on_a_secondary_monitor) {
  // On a 144 pixels-per-inch monitor beside a 96 one, a 400 x 300 pane makes a 600 x 450 form.
  struct {
    // With Primary set the rectangle comes back unchanged, even where the two densities differ, as
    // in the second case.
    bool Primary;
    int MonitorPpi, PrimaryPpi;
    RECT In, Out;
  } Cases[] = {
      {false, 144, 96, {0, 0, 400, 300}, {0, 0, 600, 450}},
      {true, 144, 96, {0, 0, 400, 300}, {0, 0, 400, 300}},
      {false, 120, 96, {10, 20, 410, 321}, {10, 20, 510, 396}},  // 301 x 1.25 = 376.25 rounds to 376
      {false, 96, 144, {0, 0, 300, 150}, {0, 0, 200, 100}},
  };
  for (const auto& C : Cases) {
    // Left and top stay as they are and the size is multiplied by MonitorPpi / PrimaryPpi. In the
    // third case 400 x 1.25 = 500 puts the right edge at 510, and 376 puts the bottom at 396. In
    // the last one 96 / 144 shrinks 300 x 150 to 200 x 100.
    const RECT R = ScaleRectForMonitor(C.In, C.Primary, C.MonitorPpi, C.PrimaryPpi);
    CHECK(EqualRect(&R, &C.Out));
  }
}

TEST_CASE(picture_rectangle_keeps_proportions) {
  struct {
    // The picture's size first, then that of the area it has to fit into.
    int W, H, Cw, Ch;
    RECT Out;
  } Cases[] = {
      {600, 400, 400, 300, {0, 17, 400, 283}}, {600, 400, 200, 400, {0, 133, 200, 266}},
      {400, 600, 300, 300, {50, 0, 250, 300}}, {10, 10, 300, 200, {50, 0, 250, 200}},  // small pictures are enlarged
      {100, 50, 0, 0, {0, 0, 0, 0}},
  };
  for (const auto& C : Cases) {
    // For 600 x 400 in 400 x 300 the width is the limit: the height 400 x 400 / 600 = 266.7 is cut
    // to 266, the top is (300 - 266) / 2 = 17 and the bottom 283. An empty area gives an empty
    // rectangle.
    const RECT R = ProportionalRect(C.W, C.H, C.Cw, C.Ch);
    // Fail is called directly so that the message shows the rectangle that came back; CHECK would
    // print just the text of the condition.
    if (!EqualRect(&R, &C.Out))
      testing_harness::Fail(__FILE__, __LINE__,
                            "rect " + std::to_string(R.left) + "," + std::to_string(R.top) + "," +
                                std::to_string(R.right) + "," + std::to_string(R.bottom));
  }
}

TEST_CASE(objects_answer_the_shell_interface_ids) {
  // The ids written out, as the shell asks for them; every interface leads to one identity.
  auto Iid = [](const wchar_t* Text) {
    IID Id{};
    // Id is zeroed first, so a text that does not parse cannot leave random bytes in it.
    IIDFromString(Text, &Id);
    return Id;
  };
  struct {
    const wchar_t* Clsid;
    std::vector<const wchar_t*> Iids;
  } Classes[] = {
      {L"{CB61205D-3E24-4630-8F44-D2B1342FB51B}",
       {L"{00000000-0000-0000-C000-000000000046}", L"{E357FCCD-A995-4576-B01F-234630154E96}",
        L"{B824B49D-22AC-4161-AC8A-9916E8FA3F7F}"}},
      {L"{BA3DC22C-EB13-4842-B38A-DB0DE1011639}",
       {L"{00000000-0000-0000-C000-000000000046}", L"{8895B1C6-B41F-4C1C-A562-0D564250836F}",
        L"{196BF9A5-B346-4EF0-AA1E-5DCDB76768B1}", L"{FC4801A3-2BA9-11CF-A229-00AA003D7352}",
        L"{00000114-0000-0000-C000-000000000046}", L"{B824B49D-22AC-4161-AC8A-9916E8FA3F7F}"}},
  };
  for (const auto& C : Classes) {
    IUnknown* Obj = nullptr;
    REQUIRE(CreateFromDll(Dll(), Iid(C.Clsid), IID_IUnknown, reinterpret_cast<void**>(&Obj)) == S_OK);
    for (const wchar_t* Text : C.Iids) {
      IUnknown* Itf = nullptr;
      const HRESULT Hr = Obj->QueryInterface(Iid(Text), reinterpret_cast<void**>(&Itf));
      if (Hr != S_OK || !Itf) {
        // The range constructor narrows the text one character at a time, which loses nothing here
        // because the ids are plain ASCII.
        testing_harness::Fail(__FILE__, __LINE__, "no interface " + std::string(Text, Text + wcslen(Text)));
        // Goes on with the next id, so one run reports every interface that is missing and a null
        // Itf is not used below.
        continue;
      }
      IUnknown* Back = nullptr;
      Itf->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&Back));
      // COM requires that a query for IUnknown gives the same pointer from any interface of an
      // object; this is how callers tell whether two pointers mean one object.
      CHECK(Back == Obj);
      Back->Release();
      Itf->Release();
    }
    void* None = reinterpret_cast<void*>(intptr_t(1));
    // An interface that neither class offers: the query must fail and also clear the preset
    // pointer.
    CHECK_EQ(Obj->QueryInterface(IID_IPersistFile, &None), E_NOINTERFACE);
    CHECK(None == nullptr);
    Obj->Release();
  }
  // S_OK means that the DLL counts no live objects. A reference leaked by an earlier test that
  // used the DLL in the same run would show up here as well.
  CHECK_EQ(Dll().CanUnloadNow(), S_OK);
}
