// Element classes of the SVG reader: what each element records of its attributes and the outline
// each shape element gives, in its own user units from the raw numbers (units are not applied).
#include "text/SvgReader.h"
#include <cmath>

namespace {
// Gives the number as written and drops its unit, so "50%" and "50px" both come out as 50. The
// default stands in only for a value that is not set, not for one that parsed to 0.
float Raw(const TValue& v, float def = 0) { return v.IsValid() ? float(v.rawVal) : def; }

// Tests just the opening "url(", in any letter case and after blanks. Callers use it to choose
// between storing a paint reference and parsing a colour.
bool IsUrl(const QByteArray& v)
{
    const QByteArray t = v.trimmed();
    return t.size() >= 4 && SvgLower(t.left(4)) == "url(";
}

// The platform ellipse: four cubic quarters from the left middle, ending on its start, no close mark.
void AddSvgEllipse(TPathData& p, float left, float top, float right, float bottom)
{
    // Each handle runs 0.5523 of its half axis from the quarter's end, which brings a cubic very
    // close to a quarter ellipse. With a half width of 10 the handles at top and bottom are about
    // 5.52 long.
    const float mx = (left + right) / 2, my = (top + bottom) / 2;
    const float kx = (right - left) / 2 * 0.5522847498f, ky = (bottom - top) / 2 * 0.5522847498f;
    p.MoveTo({left, my});
    p.CurveTo({left, my - ky}, {mx - kx, top}, {mx, top});
    p.CurveTo({mx + kx, top}, {right, my - ky}, {right, my});
    p.CurveTo({right, my + ky}, {mx + kx, bottom}, {mx, bottom});
    p.CurveTo({mx - kx, bottom}, {left, my + ky}, {left, my});
}
} // namespace

// --- Base ------------------------------------------------------------------------------------------

TSvgElement::TSvgElement(TSvgElement* parent, const TSvgTreeEl* pe, TSvgReader* reader)
    : fParent(parent), fParserEl(pe), fReader(parent ? parent->fReader : reader)
{
}

TSvgElement::~TSvgElement()
{
    // Deep trees go child by child so that destruction needs no deeper stack than building did.
    while (!fChilds.empty())
        fChilds.pop_back();
}

// Null has two meanings: an index out of range, or a slot emptied by DropChild. Callers must
// therefore test the result even when they loop strictly below ChildCount.
TSvgElement* TSvgElement::GetChild(int index) const
{
    return (index >= 0 && index < ChildCount()) ? fChilds[size_t(index)].get() : nullptr;
}

TSvgElement* TSvgElement::FindRefElement(const QByteArray& ref) const
{
    if (ref.isEmpty() || !fReader)
        return nullptr;
    // Accepts the three forms of a reference. "url(#a)" has 7 bytes, so mid(4, 2) leaves "#a" and
    // the next step leaves "a"; "#a" and "a" end at the same id. The cut assumes the closing
    // bracket is the last byte.
    QByteArray t = ref;
    if (t.size() >= 4 && SvgLower(t.left(4)) == "url(")
        t = t.mid(4, t.size() - 5);
    if (t.startsWith('#'))
        t = t.mid(1);
    return fReader->FindById(t);
}

// Runs after construction, when the override of the derived class can be reached. Attributes go in
// stored order, so a repeated one overwrites the earlier, and one that builds on another sees just
// what came before it.
void TSvgElement::ApplyAttributes()
{
    if (!fParserEl)
        return;
    for (const TSvgAttrib& a : fParserEl->attribs)
        ApplyAttribute(a.name, a.value);
}

// End of the chain for the derived classes: each takes the names it knows and hands the rest down
// to here, where an unknown name is ignored. Names are compared in lower case, hence "markerwidth"
// and "patterntransform".
void TSvgElement::ApplyAttribute(const QByteArray& name, const QByteArray& value)
{
    TDrawData& dd = fDrawData;
    if (name == "id") {
        fId = value;
        // A marked element implies marked ancestors, so the climb can stop at the first mark it
        // meets. Each element is marked once, which keeps a deep tree full of ids cheap. An empty
        // id marks nothing.
        if (!value.isEmpty())
            for (TSvgElement* e = this; e && !e->fIdWithin; e = e->fParent)
                e->fIdWithin = true;
        if (fReader)
            fReader->RegisterId(value, this);
    } else if (name == "x" || name == "x1")
        elRectWH.left = ParseLength(value);
    else if (name == "y" || name == "y1")
        elRectWH.top = ParseLength(value);
    else if (name == "width" || name == "markerwidth")
        elRectWH.width = ParseLength(value);
    else if (name == "height" || name == "markerheight")
        elRectWH.height = ParseLength(value);
    else if (name == "transform" || name == "patterntransform")
        ParseTransform(value, dd.matrix);
    else if (name == "fill" || name == "flood-color") {
        // A reference and a colour live in separate fields: fill="url(#g)" stores "g" in fillEl
        // and leaves fillColor as it was, so both can be set on one element.
        if (IsUrl(value))
            dd.fillEl = ExtractRefId(value);
        else
            ParseColor(value, dd.fillColor);
    } else if (name == "fill-opacity" || name == "flood-opacity")
        ParseOpacity(value, dd.fillOpacity);
    else if (name == "fill-rule") {
        // The first letter decides: "evenodd" is recognised by its "e", and anything else, an
        // empty value included, becomes NonZero.
        const QByteArray t = value.trimmed();
        dd.fillRule = (!t.isEmpty() && (t[0] == 'e' || t[0] == 'E')) ? TSvgFillRule::EvenOdd : TSvgFillRule::NonZero;
    } else if (name == "stroke") {
        if (IsUrl(value))
            dd.strokeEl = ExtractRefId(value);
        else
            ParseColor(value, dd.strokeColor);
    } else if (name == "stroke-opacity")
        ParseOpacity(value, dd.strokeOpacity);
    else if (name == "opacity")
        ParseOpacity(value, dd.opacity);
    else if (name == "stroke-width")
        dd.strokeWidth = ParseLength(value);
    else if (name == "stroke-dasharray")
        ParseDashArray(value, dd.dashArray);
    else if (name == "color") {
        // The reader keeps the latest real colour so that a gradient stop built later can resolve
        // its current colour from it. The two marks are held back because they are not colours to
        // paint with.
        ParseColor(value, dd.currentColor);
        if (fReader && dd.currentColor != ColorUnset && dd.currentColor != ColorCurrent)
            fReader->currentColor = dd.currentColor;
    } else if (name == "clip-path")
        dd.clipElRef = ExtractRefId(value);
    else if (name == "display") {
        // Visibility is only ever switched off here. Classes that hide themselves in their
        // constructor, such as defs or symbol, therefore stay hidden whatever their display
        // attribute says.
        if (SvgLower(value) == "none")
            dd.visible = false;
    } else if (name == "visibility") {
        // Three states: 1 shown, 0 hidden, and any other word leaves the field as it was. It is
        // kept apart from display, which has its own flag.
        const QByteArray v = SvgLower(value).trimmed();
        if (v == "visible")
            dd.visibility = 1;
        else if (v == "hidden" || v == "collapse")
            dd.visibility = 0;
    }
}

// Empties the slot instead of erasing it, so the indexes of the other children do not shift. Loops
// over fChilds must allow for null entries; the dynamic_casts in this code do, as casting null
// gives null.
void TSvgElement::DropChild(int index)
{
    if (index >= 0 && index < ChildCount())
        fChilds[size_t(index)].reset();
}

// Counts the element before creating it, so a refusal costs no memory. Attributes come before
// children because text runs copy the parent's draw data and stops read the current colour. False
// means that building stopped, and it is passed up through every level.
bool TSvgElement::AddChildFor(const TSvgTreeEl* pe)
{
    if (!fReader || !fReader->CountElement())
        return false;
    std::unique_ptr<TSvgElement> el = CreateSvgElement(this, pe, fReader);
    el->ApplyAttributes();
    // The plain pointer outlives the move into fChilds. The child is owned by its parent before
    // its own children load, so a partly built subtree stays attached when loading stops.
    TSvgElement* raw = el.get();
    fChilds.push_back(std::move(el));
    const bool loaded = raw->LoadChildren();
    // The reader drops the parser tree once its elements are built.
    raw->fParserEl = nullptr;
    return loaded;
}

bool TSvgElement::LoadChildren()
{
    if (!fReader)
        return true;
    // Nodes without a name are runs of text. They are passed over with true, so the walk goes on;
    // only TTextElement turns them into elements.
    return fReader->VisitChildren(fParserEl, [this](const TSvgTreeEl& c) { return c.name.isEmpty() || AddChildFor(&c); });
}

// --- Containers and shapes -------------------------------------------------------------------------

void TSvgRootElement::ApplyAttribute(const QByteArray& name, const QByteArray& value)
{
    if (name == "viewbox")
        viewboxWH = ParseViewBox(value);
    else
        TSvgElement::ApplyAttribute(name, value);
}

TDefsElement::TDefsElement(TSvgElement* parent, const TSvgTreeEl* pe, TSvgReader* reader)
    : TSvgElement(parent, pe, reader)
{
    // Hides the container itself, while its children are still built and register their ids, so
    // references into it can be resolved.
    fDrawData.visible = false;
}

TShapeElement::TShapeElement(TSvgElement* parent, const TSvgTreeEl* pe, TSvgReader* reader)
    : TSvgElement(parent, pe, reader)
{
    // The pre-processing's image index, matched with its exact spelling.
    if (pe)
        for (const TSvgAttrib& a : pe->attribs)
            if (a.rawName == "qvimageindex") {
                // Read here and not in ApplyAttribute, which receives the lower case name but not
                // rawName. " 12 " gives 12; text that is no whole number gives -1.
                bool ok = false;
                const int v = a.value.trimmed().toInt(&ok);
                FqvImageIndex = ok ? v : -1;
            }
}

void TShapeElement::ApplyAttribute(const QByteArray& name, const QByteArray& value)
{
    TSvgElement::ApplyAttribute(name, value);
}

void TUseElement::ApplyAttribute(const QByteArray& name, const QByteArray& value)
{
    if (name == "href" || name == "xlink:href")
        refEl = ExtractRefId(value);
    else
        TShapeElement::ApplyAttribute(name, value);
}

// Null for an empty reference, an unknown id, a target that is not a shape, or the element itself.
// Longer loops, where a use reaches itself through another, are not seen here; BuildGPath asks
// EnterBuild about those.
TShapeElement* TUseElement::GetUseShapeEl() const
{
    if (refEl.isEmpty())
        return nullptr;
    auto* s = dynamic_cast<TShapeElement*>(FindRefElement(refEl));
    return s == this ? nullptr : s;
}

// The offset of the referenced shape, 0 for a coordinate not given. BuildGPath does not add it, so
// whoever places the outline has to.
TPointF TUseElement::GetUsePosition() const { return {Raw(elRectWH.left), Raw(elRectWH.top)}; }

// Borrows the outline of the referenced shape, which may itself be a use or a clip path. The
// points are charged to the reader afterwards, since a few nested references can multiply into a
// huge outline; when the charge is refused the outline is thrown away.
std::unique_ptr<TGPGraphicsPath> TUseElement::BuildGPath() const
{
    TShapeElement* s = GetUseShapeEl();
    // EnterBuild has to stay last in this test: it is then called only when there is something to
    // build, and each success is matched by the LeaveBuild below. A refused entry must not be
    // left.
    if (!s || !fReader || !fReader->EnterBuild(this))
        return nullptr;
    auto p = s->BuildGPath();
    fReader->LeaveBuild();
    if (p && !fReader->SpendRefWork(p->Count()))
        return nullptr;
    return p;
}

TSymbolElement::TSymbolElement(TSvgElement* parent, const TSvgTreeEl* pe, TSvgReader* reader)
    : TShapeElement(parent, pe, reader)
{
    // A symbol is not drawn where it stands, but it remains a shape that a use can find by id.
    fDrawData.visible = false;
}

void TSymbolElement::ApplyAttribute(const QByteArray& name, const QByteArray& value)
{
    if (name == "viewbox")
        viewboxWH = ParseViewBox(value);
    else
        TShapeElement::ApplyAttribute(name, value);
}

void TPathElement::ApplyAttribute(const QByteArray& name, const QByteArray& value)
{
    if (name == "d") {
        // The outline is worked out once, when the attribute is read, and BuildGPath merely copies
        // it. A second "d" replaces the first completely.
        TSvgPath segs;
        segs.Parse(value);
        TPathData written;
        segs.WriteToPathData(&written);
        // Exactly as long as the outline: a document keeps one per path element.
        const std::vector<TPathPoint>& e = written.Entries();
        fPathEntries = std::vector<TPathPoint>(e.begin(), e.end());
    } else
        TShapeElement::ApplyAttribute(name, value);
}

std::unique_ptr<TGPGraphicsPath> TPathElement::BuildGPath() const
{
    if (fPathEntries.empty())
        return nullptr;
    auto p = std::make_unique<TGPGraphicsPath>();
    // Set when the outline is built, not when "d" is read, because the fill-rule attribute may
    // come after "d" in the element.
    p->FFillWinding = fDrawData.fillRule == TSvgFillRule::NonZero;
    p->Entries() = fPathEntries;
    return p;
}

void TPolyElement::ApplyAttribute(const QByteArray& name, const QByteArray& value)
{
    if (name == "points")
        path = ParsePoints(value);
    else
        TShapeElement::ApplyAttribute(name, value);
}

// Shared by polygon and polyline. Points are compared after conversion to float, so two that
// differ only beyond float precision make no zero-length line: (0,0), (0,0), (5,0) gives one move
// and one line.
std::unique_ptr<TGPGraphicsPath> TPolyElement::BuildGPath() const
{
    if (path.empty())
        return nullptr;
    auto p = std::make_unique<TGPGraphicsPath>();
    for (size_t i = 0; i < path.size(); ++i) {
        const TPointF f = PointDToF(path[i]);
        if (i == 0)
            p->MoveTo(f);
        else if (!p->EqualsLastPt(f))
            p->LineTo(f);
    }
    // The sole difference between the two elements: a polygon gets its closing edge, a polyline
    // stays open even though a fill would close it.
    if (fIsPolygon)
        p->CloseFigure();
    return p;
}

// Keeps the end points as bare numbers in path, so x and y do not reach elRectWH as they do for
// other shapes. Text that is no number gives 0.
void TLineElement::ApplyAttribute(const QByteArray& name, const QByteArray& value)
{
    if (name == "x" || name == "x1")
        path[0].X = ParseLength(value).rawVal;
    else if (name == "y" || name == "y1")
        path[0].Y = ParseLength(value).rawVal;
    else if (name == "x2")
        path[1].X = ParseLength(value).rawVal;
    else if (name == "y2")
        path[1].Y = ParseLength(value).rawVal;
    else
        TShapeElement::ApplyAttribute(name, value);
}

std::unique_ptr<TGPGraphicsPath> TLineElement::BuildGPath() const
{
    auto p = std::make_unique<TGPGraphicsPath>();
    p->AddLine(float(path[0].X), float(path[0].Y), float(path[1].X), float(path[1].Y));
    return p;
}

// The names rx and refx count as the radius too. The centre has fields of its own; x and y still
// go to the base class but play no part in the outline.
void TCircleElement::ApplyAttribute(const QByteArray& name, const QByteArray& value)
{
    if (name == "cx")
        centerPt.X = ParseLength(value);
    else if (name == "cy")
        centerPt.Y = ParseLength(value);
    else if (name == "r" || name == "rx" || name == "refx")
        radius = ParseLength(value);
    else
        TShapeElement::ApplyAttribute(name, value);
}

std::unique_ptr<TGPGraphicsPath> TCircleElement::BuildGPath() const
{
    // No radius, or one within 0.0001 of zero, gives no outline rather than a dot. Otherwise a
    // centre of (10, 10) with radius 5 fills the box from (5, 5) to (15, 15); a missing centre
    // coordinate is 0.
    if (!radius.IsValid() || std::fabs(float(radius.rawVal)) <= 0.0001f)
        return nullptr;
    const float r = float(radius.rawVal), cx = Raw(centerPt.X), cy = Raw(centerPt.Y);
    auto p = std::make_unique<TGPGraphicsPath>();
    AddSvgEllipse(*p, cx - r, cy - r, cx + r, cy + r);
    return p;
}

void TEllipseElement::ApplyAttribute(const QByteArray& name, const QByteArray& value)
{
    if (name == "cx")
        centerPt.X = ParseLength(value);
    else if (name == "cy")
        centerPt.Y = ParseLength(value);
    else if (name == "r" || name == "rx" || name == "refx")
        radius.X = ParseLength(value);
    else if (name == "ry" || name == "refy")
        radius.Y = ParseLength(value);
    else
        TShapeElement::ApplyAttribute(name, value);
}

std::unique_ptr<TGPGraphicsPath> TEllipseElement::BuildGPath() const
{
    // Both radii must be given; unlike the rectangle, the ellipse does not take a missing one from
    // the other.
    if (!radius.IsValid())
        return nullptr;
    const float rx = float(radius.X.rawVal), ry = float(radius.Y.rawVal);
    if (std::fabs(rx) <= 0.0001f || std::fabs(ry) <= 0.0001f)
        return nullptr;
    const float cx = Raw(centerPt.X), cy = Raw(centerPt.Y);
    auto p = std::make_unique<TGPGraphicsPath>();
    AddSvgEllipse(*p, cx - rx, cy - ry, cx + rx, cy + ry);
    return p;
}

// Sets the size a rectangle has until its attributes replace it. BuildGPath ignores units, so an
// untouched side comes out as 100 user units.
TRectElement::TRectElement(TSvgElement* parent, const TSvgTreeEl* pe, TSvgReader* reader)
    : TShapeElement(parent, pe, reader)
{
    elRectWH.width.SetValue(100, TSvgUnit::Percent);
    elRectWH.height.SetValue(100, TSvgUnit::Percent);
}

void TRectElement::ApplyAttribute(const QByteArray& name, const QByteArray& value)
{
    if (name == "r" || name == "rx" || name == "refx")
        radius.X = ParseLength(value);
    else if (name == "ry" || name == "refy")
        radius.Y = ParseLength(value);
    else
        TShapeElement::ApplyAttribute(name, value);
}

std::unique_ptr<TGPGraphicsPath> TRectElement::BuildGPath() const
{
    float rx = Raw(radius.X), ry = Raw(radius.Y);
    const float x = Raw(elRectWH.left), y = Raw(elRectWH.top);
    const float w = Raw(elRectWH.width, 100), h = Raw(elRectWH.height, 100);
    const float l = x, t = y, r = x + w, b = y + h;
    // A missing or zero ry takes the value of rx, so rx="4" alone rounds both ways. This has to
    // come before the test for square corners, which would otherwise see a zero ry.
    if (std::fabs(ry) <= 0.0001f)
        ry = rx;
    auto p = std::make_unique<TGPGraphicsPath>();
    if (std::fabs(rx) <= 0.0001f || std::fabs(ry) <= 0.0001f) {
        p->AddRectF(TRectF(l, t, r, b));
        return p;
    }
    // Corners may use at most half a side each, or they would overlap. With a width of 10, an rx
    // of 8 becomes 5 and the top edge between the corners shrinks to nothing.
    rx = std::min(rx, w / 2);
    ry = std::min(ry, h / 2);
    p->MoveTo({l, t + ry});
    // The corner handles are half the radius long, against 0.5523 in AddSvgEllipse, so the corners
    // are slightly flatter than a true quarter ellipse. The outline runs from the left side over
    // the top, then right, bottom and back.
    p->CurveTo({l, t + ry / 2}, {l + rx / 2, t}, {l + rx, t});
    p->LineTo({r - rx, t});
    p->CurveTo({r - rx / 2, t}, {r, t + ry / 2}, {r, t + ry});
    p->LineTo({r, b - ry});
    p->CurveTo({r, b - ry / 2}, {r - rx / 2, b}, {r - rx, b});
    p->LineTo({l + rx, b});
    p->CurveTo({l + rx / 2, b}, {l, b - ry / 2}, {l, b - ry});
    p->ClosePath();
    return p;
}

// Replaces the base version to keep the runs of text between child elements, in document order
// with them. Each run counts against the reader's element limit just as a named element does.
bool TTextElement::LoadChildren()
{
    if (!fReader)
        return true;
    return fReader->VisitChildren(fParserEl, [this](const TSvgTreeEl& c) {
        if (!c.name.isEmpty())
            return AddChildFor(&c);
        if (!fReader->CountElement())
            return false;
        // A text run has no attributes of its own; the element keeps only its text.
        auto st = std::make_unique<TSubtextElement>(this, nullptr, fReader);
        st->text = c.text;
        // The run takes over the text's paint, which is complete by now because attributes are
        // applied before children load. Its matrix goes back to identity, or the transform of the
        // text would count again for the run below it.
        st->DrawData() = fDrawData;
        st->DrawData().matrix = IdentityMatrixD;
        fChilds.push_back(std::move(st));
        return true;
    });
}

TMarkerElement::TMarkerElement(TSvgElement* parent, const TSvgTreeEl* pe, TSvgReader* reader)
    : TShapeElement(parent, pe, reader)
{
    fDrawData.visible = false;
}

TClipPathElement::TClipPathElement(TSvgElement* parent, const TSvgTreeEl* pe, TSvgReader* reader)
    : TShapeElement(parent, pe, reader)
{
    // Hidden as a drawing only: BuildGPath does not look at this flag, so the clip outline is
    // still available.
    fDrawData.visible = false;
}

// Gathers the outlines of its direct shape children into one path. Other children and dropped
// slots are skipped. Null, not an empty path, is the answer when nothing was gathered.
std::unique_ptr<TGPGraphicsPath> TClipPathElement::BuildGPath() const
{
    if (!fReader || !fReader->EnterBuild(this))
        return nullptr;
    auto p = std::make_unique<TGPGraphicsPath>();
    for (const auto& c : fChilds)
        if (auto* s = dynamic_cast<TShapeElement*>(c.get()))
            if (auto cp = s->BuildGPath()) {
                // Charged child by child, so the work stops as soon as the limit is reached. A
                // refusal discards the whole clip rather than returning part of it, and must still
                // leave the build it entered.
                if (!fReader->SpendRefWork(cp->Count())) {
                    fReader->LeaveBuild();
                    return nullptr;
                }
                p->AddPath(*cp);
            }
    fReader->LeaveBuild();
    if (p->Count() == 0)
        return nullptr;
    return p;
}

// --- Paint servers ---------------------------------------------------------------------------------

void TFillElement::ApplyAttribute(const QByteArray& name, const QByteArray& value)
{
    if (name == "href" || name == "xlink:href")
        refEl = ExtractRefId(value);
    else if (name == "gradientunits" || name == "patternunits") {
        // 1 stands for user space and 2 for the box of the object; an unknown word changes
        // nothing. CopyMissingTo takes 0 to mean not given, so that number must not be used for a
        // real choice.
        const QByteArray v = SvgLower(value);
        if (v == "userspaceonuse")
            units = 1;
        else if (v == "objectboundingbox")
            units = 2;
    } else
        TSvgElement::ApplyAttribute(name, value);
}

TPatternElement::TPatternElement(TSvgElement* parent, const TSvgTreeEl* pe, TSvgReader* reader)
    : TFillElement(parent, pe, reader)
{
    fDrawData.visible = false;
}

void TPatternElement::ApplyAttribute(const QByteArray& name, const QByteArray& value)
{
    if (name == "viewbox")
        pattBoxWH = ParseViewBox(value);
    else
        TFillElement::ApplyAttribute(name, value);
}

void TGradientElement::ApplyAttribute(const QByteArray& name, const QByteArray& value)
{
    // Lands in the same matrix that "transform" fills in the base class, so the gradient has one
    // matrix to hand on in CopyMissingTo.
    if (name == "gradienttransform")
        ParseTransform(value, fDrawData.matrix);
    else if (name == "spreadmethod") {
        const QByteArray v = SvgLower(value);
        if (v == "pad")
            spreadMethod = 0;
        else if (v == "reflect")
            spreadMethod = 1;
        else if (v == "repeat")
            spreadMethod = 2;
    } else
        TFillElement::ApplyAttribute(name, value);
}

// Keeps the offsets within 0 to 1 and never falling. A stop before its predecessor is raised to
// it: 0.5 followed by 0.3 gives 0.5 and 0.5, a hard change of colour; 1.4 becomes 1.
void TGradientElement::AppendStop(TColor32 color, double offset)
{
    if (!stops.empty() && offset < stops.back().offset)
        offset = stops.back().offset;
    stops.push_back({std::clamp(offset, 0.0, 1.0), color});
}

// Children load first because the stops are taken from finished stop elements, with colour and
// offset already parsed. When loading was cut short, no stops are collected.
bool TGradientElement::LoadChildren()
{
    if (!TSvgElement::LoadChildren())
        return false;
    for (const auto& c : fChilds)
        if (auto* st = dynamic_cast<TGradStopElement*>(c.get()))
            AppendStop(st->color, st->offset);
    return true;
}

// Called on the gradient that is referred to, with the one that refers to it as target, and fills
// just what the target lacks. Stops are taken as a whole list, never mixed. An identity matrix
// counts as not given. Any kind of gradient can be the target, since these parts are common to
// all.
void TGradientElement::CopyMissingTo(TSvgElement* target) const
{
    auto* g = dynamic_cast<TGradientElement*>(target);
    if (!g || g == this)
        return;
    if (g->units == 0)
        g->units = units;
    if (g->stops.empty())
        g->stops = stops;
    if (g->DrawData().matrix == IdentityMatrixD)
        g->DrawData().matrix = fDrawData.matrix;
}

void TLinGradElement::ApplyAttribute(const QByteArray& name, const QByteArray& value)
{
    if (name == "x" || name == "x1")
        startPt.X = ParseLength(value);
    else if (name == "y" || name == "y1")
        startPt.Y = ParseLength(value);
    else if (name == "x2")
        endPt.X = ParseLength(value);
    else if (name == "y2")
        endPt.Y = ParseLength(value);
    else
        TGradientElement::ApplyAttribute(name, value);
}

// End points pass only between two linear gradients; a radial target gets just the common parts
// from the base call.
void TLinGradElement::CopyMissingTo(TSvgElement* target) const
{
    TGradientElement::CopyMissingTo(target);
    if (auto* t = dynamic_cast<TLinGradElement*>(target); t && t != this) {
        if (!t->startPt.IsValid())
            t->startPt = startPt;
        if (!t->endPt.IsValid())
            t->endPt = endPt;
    }
}

// A single radius fills both directions, so the gradient starts out as a circle. The focus has its
// own fields and stays unset unless fx or fy is given.
void TRadGradElement::ApplyAttribute(const QByteArray& name, const QByteArray& value)
{
    if (name == "cx")
        C.X = ParseLength(value);
    else if (name == "cy")
        C.Y = ParseLength(value);
    else if (name == "r" || name == "rx" || name == "refx")
        radius.X = radius.Y = ParseLength(value);
    else if (name == "fx")
        F.X = ParseLength(value);
    else if (name == "fy")
        F.Y = ParseLength(value);
    else
        TGradientElement::ApplyAttribute(name, value);
}

// Works as for linear gradients: centre, radius and focus go only to another radial gradient that
// lacks them.
void TRadGradElement::CopyMissingTo(TSvgElement* target) const
{
    TGradientElement::CopyMissingTo(target);
    if (auto* t = dynamic_cast<TRadGradElement*>(target); t && t != this) {
        if (!t->radius.IsValid())
            t->radius = radius;
        if (!t->C.IsValid())
            t->C = C;
        if (!t->F.IsValid())
            t->F = F;
    }
}

void TGradStopElement::ApplyAttribute(const QByteArray& name, const QByteArray& value)
{
    if (name == "stop-color") {
        ParseColor(value, color);
        // Resolved at once, because the mark is recognised by its exact value: once stop-opacity
        // wrote its alpha byte into it, the comparison would fail. Without a reader the colour is
        // opaque black.
        if (color == ColorCurrent)
            color = fReader ? fReader->currentColor : 0xFF000000;
    } else if (name == "stop-opacity")
        SetOpacityInColor(color, value);
    else if (name == "offset")
        offset = ParseOffset(value);
    else
        TSvgElement::ApplyAttribute(name, value);
}

TFilterElement::TFilterElement(TSvgElement* parent, const TSvgTreeEl* pe, TSvgReader* reader)
    : TSvgElement(parent, pe, reader)
{
    fDrawData.visible = false;
}

TFeBaseElement::TFeBaseElement(TSvgElement* parent, const TSvgTreeEl* pe, TSvgReader* reader)
    : TSvgElement(parent, pe, reader)
{
    fDrawData.visible = false;
}

void TFeBaseElement::ApplyAttribute(const QByteArray& name, const QByteArray& value)
{
    // The base class would store a flood colour as the element's fill. Dropping these four names
    // keeps the colours of a filter step out of the draw data.
    if (name == "fill" || name == "flood-color" || name == "fill-opacity" || name == "flood-opacity")
        return;
    TSvgElement::ApplyAttribute(name, value);
}

// --- Factory ---------------------------------------------------------------------------------------

std::unique_ptr<TSvgElement> CreateSvgElement(TSvgElement* parent, const TSvgTreeEl* pe, TSvgReader* reader)
{
    // Names are matched in lower case, and pe must not be null. Runs of text are not created here;
    // TTextElement makes those itself.
    const QByteArray& n = pe->name;
    if (n == "svg")
        return std::make_unique<TSvgRootElement>(parent, pe, reader);
    if (n == "defs")
        return std::make_unique<TDefsElement>(parent, pe, reader);
    if (n == "g")
        return std::make_unique<TGroupElement>(parent, pe, reader);
    if (n == "switch")
        return std::make_unique<TSwitchElement>(parent, pe, reader);
    if (n == "use")
        return std::make_unique<TUseElement>(parent, pe, reader);
    if (n == "mask")
        return std::make_unique<TMaskElement>(parent, pe, reader);
    if (n == "symbol")
        return std::make_unique<TSymbolElement>(parent, pe, reader);
    if (n == "path")
        return std::make_unique<TPathElement>(parent, pe, reader);
    // One class serves both; the flag tells BuildGPath whether to close the outline.
    if (n == "polygon" || n == "polyline")
        return std::make_unique<TPolyElement>(parent, pe, reader, n == "polygon");
    if (n == "line")
        return std::make_unique<TLineElement>(parent, pe, reader);
    if (n == "circle")
        return std::make_unique<TCircleElement>(parent, pe, reader);
    if (n == "ellipse")
        return std::make_unique<TEllipseElement>(parent, pe, reader);
    if (n == "rect")
        return std::make_unique<TRectElement>(parent, pe, reader);
    if (n == "text")
        return std::make_unique<TTextElement>(parent, pe, reader);
    if (n == "tspan")
        return std::make_unique<TTSpanElement>(parent, pe, reader);
    if (n == "textpath")
        return std::make_unique<TTextPathElement>(parent, pe, reader);
    if (n == "marker")
        return std::make_unique<TMarkerElement>(parent, pe, reader);
    if (n == "clippath")
        return std::make_unique<TClipPathElement>(parent, pe, reader);
    if (n == "pattern")
        return std::make_unique<TPatternElement>(parent, pe, reader);
    if (n == "lineargradient")
        return std::make_unique<TLinGradElement>(parent, pe, reader);
    if (n == "radialgradient")
        return std::make_unique<TRadGradElement>(parent, pe, reader);
    if (n == "stop")
        return std::make_unique<TGradStopElement>(parent, pe, reader);
    if (n == "filter")
        return std::make_unique<TFilterElement>(parent, pe, reader);
    // These filter steps need no behaviour of their own, so one hidden class stands for them all.
    static const char* const fe[] = {"feblend",  "fecolormatrix",  "fecomposite",       "fedropshadow",
                                     "feflood",  "fegaussianblur", "femerge",           "femergenode",
                                     "feoffset", "fepointlight",   "fespecularlighting"};
    for (const char* f : fe)
        if (n == f)
            return std::make_unique<TFeBaseElement>(parent, pe, reader);
    // An unknown name still gives an element, so its children are built and its id can be found.
    // It is no shape and has no outline.
    return std::make_unique<TSvgElement>(parent, pe, reader);
}
