#include "text/FontGlyphExtractor.h"
#include "foundation/ui/PlatformExtensions.h"

std::unique_ptr<TReleaseList> ExtractGlyphBoxes(const QString& Text, const QString& FontName, bool Bold, bool Italic,
                                                bool WantKerning)
{
    if (Text.isEmpty() || FontName.isEmpty())
        return nullptr;
    TPlatformExtensions& pe = PlatformExtensions();
    pe.UpdateCurrentFont(FontName, Bold, Italic);
    float ascent = 0, descent = 0, em = 0;
    if (!pe.GetFontMetrics(ascent, descent, em))
        return nullptr;
    std::unique_ptr<TReleaseList> list;
    for (const QChar qc : Text) {
        const char16_t ch = qc.unicode();
        float adv = 0;
        const uint16_t gid = pe.GetCharGlyph(ch, adv);
        std::unique_ptr<TPathData> outline;
        if (ch == 13)
            adv = 0; // a line break, whatever glyph the font has for it
        else if (gid == 0 || adv == 0)
            continue;
        else if (adv > 0)
            outline = pe.GetPureGlyphPath(gid);
        auto* box = new TPureGlyphBox();
        box->SetFontName(FontName);
        box->SetFontBold(Bold);
        box->SetFontItalic(Italic);
        box->SetChar(ch);
        box->SetGID(gid);
        box->SetPureAdvance(adv);
        box->SetPureAscent(ascent);
        box->SetPureDescent(descent);
        if (outline && outline->Count() > 0)
            box->SetPureBounds(RectFToBounds(outline->GetBounds()));
        else
            outline.reset();
        box->SetPurePath(std::move(outline));
        if (!list)
            list = std::make_unique<TReleaseList>();
        list->Add(box);
    }
    if (list && WantKerning && list->Count() >= 2)
        for (int32_t i = 0; i + 1 < list->Count(); ++i) {
            auto* a = list->ItemAs<TPureGlyphBox>(i);
            auto* b = list->ItemAs<TPureGlyphBox>(i + 1);
            a->SetPureKern(pe.GetPureKernByChar(a->Char(), b->Char()));
        }
    return list;
}
