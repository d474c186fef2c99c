// The text fit dialog driven offscreen in DejaVu Sans: connecting objects and their frame scale,
// values shown as lengths, degrees and plain percentages, handle drags with and without snapping,
// the view, the family a text keeps, and who holds the object.
#include "DialogFixture.h"
#include "text/TextTestUtil.h"
#include "controls/kit/ValueEdit.h"
#include "curves/GeoCurveClass.h"
#include "foundation/geometry/PosVector.h"
#include "text/TBFontListGrid.h"
#include "text/TextComposeClass.h"
#include "text/ui/PaintBoxWidget.h"
#include "text/ui/TextArcPathDlg.h"
#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest/QTest>
#include <cmath>

namespace {
using texttest::Circle;
using texttest::Shot;
const QString kTextFitDialogFont = QStringLiteral("DejaVu Sans");
constexpr double kPi = 3.14159265358979323846;

TRefPtr<TTextComposeArc> NewArc(const TPosVector& frame = IdentityPosVector)
{
    TRefPtr<TTextComposeArc> a = MakeRef<TTextComposeArc>();
    a->SetFontName(kTextFitDialogFont);
    a->SetFontSize(10);
    a->SetText("Corvane Arc");
    a->SetJTM(frame);
    return a;
}

TRefPtr<TTextComposePath> NewPath(float offset = 0)
{
    TRefPtr<TTextComposePath> p = MakeRef<TTextComposePath>();
    p->SetFontName(kTextFitDialogFont);
    p->SetFontSize(6);
    p->SetText("Along the path");
    p->SetBaseGeo(Circle(30));
    p->SetOffset(offset);
    p->SetJTM(TPosVector{{100, 100}, {1, 0}, {0, 1}});
    return p;
}

// Typed text and leaving the edit, as a user commits a value.
void Type(TValueEdit* e, const QString& text)
{
    e->setText(text);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(e, &out);
}

// Hands the dialog a share of its own, as the editing frame does.
void Connect(TTextFitDlg& d, TTextComposeShape* obj)
{
    obj->AddRef();
    d.Connect(obj);
}

// The screen point at a fraction of the offset curve's length past its reference point.
TPointF PathPoint(TTextFitDlg& d, TTextComposePath* p, double fraction)
{
    TGeoContour* c = p->OffsetGeo()->GetContour(0);
    const double L = c->JobLength();
    double s = c->CalcLengthTo(c->GetAutoRefTVal(PosVecToMatrixObj(p->OffsetGeo()->JTM()))) + fraction * L;
    s = std::fmod(s, L);
    if (s < 0)
        s += L;
    TPointF pt, gr;
    c->JobEvaluate(c->CalcTValFromLen(float(s)), pt, gr);
    return d.JobToScreen(PosVecToPt(p->JTM(), pt));
}

class TextFitDialog : public texttest::DialogTest {
protected:
    // Shows and paints the form: mouse moves count only after the first paint.
    void ShowAndPaint(TTextFitDlg& d)
    {
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        d.DoZoomAll();
        (void)d.Preview->grab();
        ASSERT_TRUE(d.Painted());
        d.PreviewMouseEnter();
    }
    void Open(TTextFitDlg& d, TTextComposeShape* obj)
    {
        Connect(d, obj);
        ShowAndPaint(d);
    }
    // Hover over from, press, drag to to, release.
    void Drag(TTextFitDlg& d, const TPointF& from, const TPointF& to, bool shift, int expectHot)
    {
        d.PreviewMouseMove(from, false);
        ASSERT_EQ(d.HotNode(), expectHot);
        d.PreviewMouseDown(from);
        d.PreviewMouseMove(to, shift);
        d.PreviewMouseUp(to);
    }
};
} // namespace

TEST_F(TextFitDialog, ArcValuesShowThroughTheFrameScale)
{
    TTextFitDlg d;
    TRefPtr<TTextComposeArc> a = NewArc(TPosVector{{0, 0}, {2, 0}, {0, 2}});
    Connect(d, a.Get());
    EXPECT_FALSE(d.LayoutArc->isHidden());
    EXPECT_TRUE(d.LayoutPath->isHidden());
    EXPECT_EQ(d.JScale(), 2.0f);
    EXPECT_NEAR(d.csRadius->Value(), 120, 1e-4);
    EXPECT_EQ(d.csRadius->text(), "120.000 mm") << "a length in the user's unit";
    EXPECT_NEAR(d.csAngle->Value(), 0, 1e-4) << "0 degrees is the top";
    EXPECT_EQ(d.csAngle->text(), "0") << "degrees, not a length";
    EXPECT_NEAR(d.csArcBasePos->Value(), 0, 1e-6);
    EXPECT_EQ(d.csLineSpace->text(), "100");
    EXPECT_NEAR(d.csLineSpace->Value(), 100, 1e-4);
    EXPECT_NEAR(d.csEditFontSize->Value(), 20, 1e-4);
    EXPECT_EQ(d.MemoArcText->toPlainText(), "Corvane Arc");
    EXPECT_EQ(d.FontGrid()->ActiveFont(), kTextFitDialogFont);
    EXPECT_TRUE(a->PureTextPath()) << "built on connect";

    // Typing 100 mm stores 50 in shape units; the text path follows.
    // Compared by content: a rebuilt path may reuse the freed one's address.
    const QString before = a->PureTextPath()->ToSvg();
    Type(d.csRadius, "100");
    EXPECT_NEAR(a->Radius(), 50, 1e-4);
    ASSERT_TRUE(a->PureTextPath());
    EXPECT_NE(a->PureTextPath()->ToSvg(), before);
    Type(d.csAngle, "90");
    EXPECT_NEAR(a->StartAngle(), 0, 1e-6);
    Type(d.csArcBasePos, "-20");
    EXPECT_NEAR(a->BaseShift(), -0.2, 1e-6);
    d.cbArcStyle->setCurrentIndex(2);
    EXPECT_EQ(a->Style(), 2);
    d.MemoArcText->setPlainText("New\nlines");
    EXPECT_EQ(a->Text(), "New\nlines");
    QTest::mouseClick(d.dBold, Qt::LeftButton);
    EXPECT_TRUE(a->FontBold());
    EXPECT_TRUE(d.dBold->isChecked());
}

TEST_F(TextFitDialog, StartHandleSnapsToTheRightUnlessShiftIsHeld)
{
    TTextFitDlg d;
    TRefPtr<TTextComposeArc> a = NewArc();
    Open(d, a.Get());
    Shot(d, "text_on_arc");
    // The start handle sits at the top; drag it to half a degree below the right side.
    const TPointF top = d.JobToScreen({0, -60});
    const double tiny = 0.5 * kPi / 180;
    const TPointF right = d.JobToScreen({float(60 * std::cos(tiny)), float(60 * std::sin(tiny))});
    Drag(d, top, right, false, 3);
    EXPECT_EQ(a->StartAngle(), 0.0f);
    EXPECT_NEAR(d.csAngle->Value(), 90, 1e-4);
    Drag(d, right, right, true, 3);
    EXPECT_NEAR(d.csAngle->Value(), 90.5, 0.05) << "no snap with Shift (screen rounding 0.05 degrees)";
}

TEST_F(TextFitDialog, CentreAndRadiusHandlesMoveTheArc)
{
    TTextFitDlg d;
    TRefPtr<TTextComposeArc> a = NewArc();
    Open(d, a.Get());
    const TPointF centre = d.JobToScreen({0, 0});
    const TPointF moved{centre.X + 40, centre.Y + 20};
    Drag(d, centre, moved, false, 1);
    const TPointF o = a->JTM().OriginPt;
    // 40 and 20 pixels at the view scale.
    EXPECT_NEAR(o.X, 40 / d.ViewScale(), 1e-3);
    EXPECT_NEAR(o.Y, 20 / d.ViewScale(), 1e-3);
    const TPointF side = d.JobToScreen({o.X - 60, o.Y});
    const TPointF out = d.JobToScreen({o.X - 75, o.Y});
    Drag(d, side, out, false, 2);
    EXPECT_NEAR(a->Radius(), 75, 0.01);
    EXPECT_NEAR(d.csRadius->Value(), 75, 0.01);
    // Pan with no handle under the mouse.
    const TPointF empty{5, 5};
    const TPointF off = d.ViewOffset();
    Drag(d, empty, {15, 25}, false, 0);
    EXPECT_NEAR(d.ViewOffset().X - off.X, 10, 1e-3);
    EXPECT_NEAR(d.ViewOffset().Y - off.Y, 20, 1e-3);
}

// A mouse event on the preview as the window system sends it.
void SendMouse(QWidget* w, QEvent::Type type, const TPointF& at, Qt::MouseButtons held)
{
    const QPointF local(at.X, at.Y);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, local, w->mapToGlobal(local), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Closed (Escape) while a button is down on the preview, the dialog never sees that button come
// up: shown again for the next text, plain moves of the mouse neither drag a handle nor pan.
TEST_F(TextFitDialog, ClosedInTheMiddleOfADragItDoesNotDragNextTime)
{
    struct TCase {
        const char* name;
        bool onHandle; // pressed on the start handle, else on empty preview (a pan)
    };
    for (const TCase& c : {TCase{"start handle", true}, TCase{"pan", false}}) {
        SCOPED_TRACE(c.name);
        TTextFitDlg d;
        TRefPtr<TTextComposeArc> a = NewArc();
        Open(d, a.Get());
        const TPointF press = c.onHandle ? d.JobToScreen({0, -60}) : TPointF{5, 5};
        SendMouse(d.Preview, QEvent::MouseMove, press, Qt::NoButton);
        ASSERT_EQ(d.HotNode(), c.onHandle ? 3 : 0);
        SendMouse(d.Preview, QEvent::MouseButtonPress, press, Qt::LeftButton);
        QTest::keyClick(&d, Qt::Key_Escape);
        ASSERT_FALSE(d.isVisible());

        TRefPtr<TTextComposeArc> b = NewArc();
        const float angle = b->StartAngle();
        Open(d, b.Get());
        const TPointF view = d.ViewOffset();
        const TPointF right = d.JobToScreen({60, 0});
        SendMouse(d.Preview, QEvent::MouseMove, {right.X - 3, right.Y}, Qt::NoButton);
        SendMouse(d.Preview, QEvent::MouseMove, right, Qt::NoButton);
        EXPECT_EQ(b->StartAngle(), angle) << "no button is down: the start handle stays";
        EXPECT_NEAR(d.csAngle->Value(), 0, 1e-4);
        EXPECT_EQ(d.ViewOffset().X, view.X) << "nor does the view pan";
        EXPECT_EQ(d.ViewOffset().Y, view.Y);

        // A press and drag of its own still moves the handle.
        const TPointF top = d.JobToScreen({0, -60});
        SendMouse(d.Preview, QEvent::MouseMove, top, Qt::NoButton);
        ASSERT_EQ(d.HotNode(), 3);
        SendMouse(d.Preview, QEvent::MouseButtonPress, top, Qt::LeftButton);
        SendMouse(d.Preview, QEvent::MouseMove, right, Qt::LeftButton);
        SendMouse(d.Preview, QEvent::MouseButtonRelease, right, Qt::NoButton);
        EXPECT_EQ(b->StartAngle(), 0.0f);
        d.reject();
    }
}

TEST_F(TextFitDialog, MouseMovesBeforeTheFirstPaintDoNothing)
{
    TTextFitDlg d;
    TRefPtr<TTextComposeArc> a = NewArc();
    Connect(d, a.Get());
    d.PreviewMouseMove(d.JobToScreen({0, 0}), false);
    EXPECT_EQ(d.HotNode(), 0);
    EXPECT_FALSE(d.Painted());
}

TEST_F(TextFitDialog, PathStartJumpsAtTheMiddleAndSnapsWithShift)
{
    TTextFitDlg d;
    TRefPtr<TTextComposePath> p = NewPath();
    Connect(d, p.Get());
    EXPECT_FALSE(d.LayoutPath->isHidden());
    EXPECT_TRUE(d.LayoutArc->isHidden());
    ASSERT_TRUE(p->OffsetGeo());
    ShowAndPaint(d);
    Shot(d, "text_on_path");
    const TPointF start = PathPoint(d, p.Get(), 0);
    Drag(d, start, PathPoint(d, p.Get(), 0.45), false, 3);
    EXPECT_NEAR(d.csPathStartPos->Value(), 45, 0.6) << "pixel rounding of the drag (0.6 %)";
    Drag(d, PathPoint(d, p.Get(), 0.45), PathPoint(d, p.Get(), 0.55), false, 3);
    EXPECT_NEAR(d.csPathStartPos->Value(), -45, 0.6) << "past the middle the start counts backwards";
    EXPECT_NEAR(p->StartPos(), -0.45, 0.006);
    Drag(d, PathPoint(d, p.Get(), -0.45), PathPoint(d, p.Get(), 0.254), true, 3);
    EXPECT_EQ(d.csPathStartPos->Value(), 25.0) << "Shift snaps within 1 to 25";
    Drag(d, PathPoint(d, p.Get(), 0.25), PathPoint(d, p.Get(), 0.256), false, 3);
    EXPECT_NE(d.csPathStartPos->Value(), 25.0) << "no snap without Shift";
}

// On an open line the text runs on the line's outline out and back; a drag of the start handle along
// the line moves the start the way the line was drawn, and the text stays on the side it reads on.
TEST_F(TextFitDialog, PathStartDraggedAlongAnOpenLineStaysOnItsWayOut)
{
    TTextFitDlg d;
    TRefPtr<TTextComposePath> p = NewPath();
    TGeoCurve line;
    line.SetClosed(false);
    line.BeginUpdate(1e-4f);
    line.RawLineto({0, 0});
    line.RawLineto({100, -12}); // rising: the reference's crossing is also on the closing piece back
    line.EndUpdate();
    p->SetBaseGeo(BuildTextPathBaseGeo(&line, IdentityPosVector));
    Open(d, p.Get());
    const double len = std::hypot(100.0, 12.0);
    auto onLine = [&](double along) {
        const double u = along / len;
        return d.JobToScreen(PosVecToPt(p->JTM(), {float(100 * u), float(-12 * u)}));
    };
    // The start handle sits where the vertical centre line crosses the line.
    const double middle = len / 2;
    Drag(d, onLine(middle), onLine(middle + 10), false, 3);
    // 10 mm of the 2 x len the outline runs; 0.6 %: pixel rounding of the drag.
    EXPECT_NEAR(d.csPathStartPos->Value(), 100 * 10 / (2 * len), 0.6);
    Drag(d, onLine(middle + 10), onLine(middle - 10), false, 3);
    EXPECT_NEAR(d.csPathStartPos->Value(), -100 * 10 / (2 * len), 0.6);
}

TEST_F(TextFitDialog, OffsetHandleInsideTheClosedCurveGivesZero)
{
    TTextFitDlg d;
    TRefPtr<TTextComposePath> p = NewPath(5);
    Connect(d, p.Get());
    EXPECT_NEAR(d.csPathOS->Value(), 5, 1e-4);
    ShowAndPaint(d);
    const TPointF onCurve = PathPoint(d, p.Get(), 0.5);
    Drag(d, onCurve, d.JobToScreen({100, 100}), false, 2);
    EXPECT_EQ(p->Offset(), 0.0f);
    EXPECT_EQ(d.csPathOS->Value(), 0.0);
    // Outside: the distance to the base curve (radius 30 around (100, 100)).
    const TPointF onBase = PathPoint(d, p.Get(), 0.5);
    const TPointF job = d.ScreenToJob(onBase);
    const double dx = job.X - 100, dy = job.Y - 100, r = std::hypot(dx, dy);
    const TPointF away = d.JobToScreen({float(100 + dx / r * 42), float(100 + dy / r * 42)});
    Drag(d, onBase, away, false, 2);
    EXPECT_NEAR(p->Offset(), 12, 0.3) << "pixel rounding at the view scale";
    ASSERT_TRUE(p->OffsetGeo());
}

TEST_F(TextFitDialog, PathControlsReachTheObject)
{
    TTextFitDlg d;
    TRefPtr<TTextComposePath> p = NewPath();
    Connect(d, p.Get());
    d.EditPathText->setText("Hello");
    EXPECT_EQ(p->Text(), "Hello");
    d.cPathCentered->setChecked(false);
    EXPECT_EQ(p->Alignment(), -1);
    d.cFlipPath->setChecked(true);
    EXPECT_TRUE(p->Flipped());
    Type(d.csPathOS, "3");
    EXPECT_NEAR(p->Offset(), 3, 1e-5);
    EXPECT_TRUE(p->PureTextPath());
    EXPECT_EQ(d.csPathStartPos->text().contains("mm"), false);
}

TEST_F(TextFitDialog, HoldsTheCallersReferenceOnce)
{
    TRefPtr<TTextComposeArc> a = NewArc();
    TRefPtr<TTextComposeArc> b = NewArc();
    const int32_t base = a->RefCount();
    {
        TTextFitDlg d;
        Connect(d, a.Get());
        EXPECT_EQ(a->RefCount(), base + 1);
        d.Connect(a.Get()); // the same object again: kept, not released
        EXPECT_EQ(a->RefCount(), base + 1);
        Connect(d, b.Get());
        EXPECT_EQ(a->RefCount(), base) << "another object releases the first";
        EXPECT_EQ(d.TextObj(), b.Get());
        d.SetTextObj(nullptr);
        EXPECT_EQ(b->RefCount(), base);
        Connect(d, b.Get());
    }
    EXPECT_EQ(b->RefCount(), base) << "the form's destruction releases it";
}

// Opened as the editor opens it (connected, then shown), the preview already fits the text: the
// view matches what the Fit button gives at the laid-out size.
TEST_F(TextFitDialog, ShownItOpensFittedToThePreview)
{
    TTextFitDlg d;
    TRefPtr<TTextComposePath> p = NewPath();
    Connect(d, p.Get());
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    const float scale = d.ViewScale();
    const TPointF offset = d.ViewOffset();
    d.DoZoomAll();
    EXPECT_NEAR(scale, d.ViewScale(), 1e-5);
    EXPECT_NEAR(offset.X, d.ViewOffset().X, 0.01);
    EXPECT_NEAR(offset.Y, d.ViewOffset().Y, 0.01);
    d.reject();
}

TEST_F(TextFitDialog, ZoomAllFitsAndZoomInOutRoundTrip)
{
    TTextFitDlg d;
    TRefPtr<TTextComposeArc> a = NewArc();
    Open(d, a.Get());
    // Bounds of radius 60 + 3 * 10, grown by 5, fitted into the preview.
    const double w = d.Preview->width(), h = d.Preview->height();
    EXPECT_NEAR(d.ViewScale(), std::min(w, h) / 190.0, 1e-4);
    const TPointF c = d.JobToScreen({0, 0});
    EXPECT_NEAR(c.X, w / 2, 0.01);
    EXPECT_NEAR(c.Y, h / 2, 0.01);
    const float s0 = d.ViewScale();
    d.DoZoomIn();
    EXPECT_NEAR(d.ViewScale(), s0 * (w + 140) / w, 1e-4);
    EXPECT_NEAR(d.JobToScreen({0, 0}).X, w / 2, 0.01) << "about the centre";
    d.DoZoomOut();
    EXPECT_NEAR(d.ViewScale(), s0, 1e-5);
    QTest::mouseClick(d.dApply, Qt::LeftButton);
    EXPECT_EQ(d.result(), mrOk);
}

// A font chosen in the list titles the dialog with its family alone, as the language filter does.
TEST_F(TextFitDialog, ChosenFontTitlesTheDialogWithItsFamily)
{
    TTextFitDlg d;
    TRefPtr<TTextComposeArc> a = NewArc();
    Connect(d, a.Get());
    d.FontGrid()->SetActiveFont(QStringLiteral("DejaVu Serif"));
    ASSERT_TRUE(d.FontGrid()->OnSelectFont);
    d.FontGrid()->OnSelectFont();
    EXPECT_EQ(a->FontName(), "DejaVu Serif");
    EXPECT_EQ(d.windowTitle().toStdString(), "DejaVu Serif");
}

// A family the font list lacks (the new text's "Arial" where it is not installed, or a design's font
// since removed) is drawn by the face the system gives for it, while the list marks its first
// family. A change of any other setting keeps the text's family; only a family chosen in the list
// replaces it.
TEST_F(TextFitDialog, AFamilyTheListLacksStaysUntilOneIsChosen)
{
    const QString missing = QStringLiteral("Corvane No Such Family");
    TTextFitDlg d;
    TRefPtr<TTextComposePath> p = NewPath();
    p->SetFontName(missing);
    Connect(d, p.Get());
    ASSERT_FALSE(d.FontGrid()->CurrFontList().contains(missing));
    ASSERT_TRUE(p->PureTextPath());
    const QString shown = p->PureTextPath()->ToSvg();
    d.cFlipPath->setChecked(true);
    d.cFlipPath->setChecked(false);
    EXPECT_EQ(p->FontName().toStdString(), missing.toStdString());
    ASSERT_TRUE(p->PureTextPath());
    EXPECT_TRUE(p->PureTextPath()->ToSvg() == shown) << "the same settings draw the same face";
    d.EditPathText->setText("Other");
    EXPECT_EQ(p->FontName().toStdString(), missing.toStdString());

    d.FontGrid()->SetActiveFont(QStringLiteral("DejaVu Serif"));
    d.FontGrid()->OnSelectFont();
    EXPECT_EQ(p->FontName(), "DejaVu Serif");
    d.cFlipPath->setChecked(true);
    EXPECT_EQ(p->FontName(), "DejaVu Serif") << "a chosen family stays too";
}
