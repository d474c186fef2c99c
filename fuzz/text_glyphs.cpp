// Text set into glyph boxes for an arc or a path (the text comes from design files): any UTF-16,
// lone surrogates, marks and line breaks included, in one of the installed families and styles. The
// boxes hold characters of the text and finite outlines, and the chosen font is current afterwards.
#include "FuzzSupport.h"
#include "foundation/ui/PlatformExtensions.h"
#include "text/FontGlyphExtractor.h"

#include <QGuiApplication>
#include <cmath>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    static const char* const families[] = {"DejaVu Sans", "Liberation Sans", "FreeSerif", "C059"};
    const uint8_t flags = data[0];
    const QString family = QString::fromLatin1(families[flags & 3]);
    const bool bold = flags & 4, italic = flags & 8, kerning = flags & 16;
    QString text;
    for (size_t i = 1; i + 1 < size; i += 2)
        text += QChar(char16_t(data[i] | (data[i + 1] << 8)));
    std::unique_ptr<TReleaseList> boxes = ExtractGlyphBoxes(text, family, bold, italic, kerning);
    fuzz::Check(PlatformExtensions().CurrFontName() == family || text.isEmpty(), "the chosen font is not current");
    for (int32_t i = 0; boxes && i < boxes->Count(); ++i) {
        const TPureGlyphBox* b = boxes->ItemAs<TPureGlyphBox>(i);
        fuzz::Check(text.contains(QChar(b->Char())), "a box of a character the text does not hold");
        fuzz::Check(std::isfinite(b->PureAdvance()) && std::isfinite(b->PureKern()), "a box's advance is not finite");
        if (const TPathData* p = b->PurePath())
            for (const TPathPoint& e : p->Entries())
                fuzz::Check(std::isfinite(e.Point.X) && std::isfinite(e.Point.Y), "an outline point is not finite");
    }
    return 0;
}
