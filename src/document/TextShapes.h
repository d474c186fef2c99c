#pragma once
// Text shapes: path shapes whose curve holds finished glyph outlines, plus the settings the text
// composers made them from (text in lines 1020, on an arc 2001, along a path 2002). A text shape
// never recomposes itself; it stores and reloads its outline and settings. Settings travel as
// Name=Value lines with "." as decimal point whatever the locale; a settings value that does not
// parse leaves the field as it was.
#include "document/BezierShape.h"
#include <QString>
#include <QStringList>
#include <memory>

class TGeoCurve;

class TSimpleText : public TBezierShape {
public:
    explicit TSimpleText(TBezierCurvePtr aCurve = nullptr);

    static TRefPtr<TShape> LoadShapeFromStream(TStream& s, const TRHeader& beginHeader);
    bool LoadFromStream(TStream& s, const TRHeader& beginHeader);

    float FontSize() const { return FFontSize; }
    void SetFontSize(float v) { FFontSize = v; }
    bool FontItalic() const { return FFontItalic; }
    void SetFontItalic(bool v) { FFontItalic = v; }
    bool FontBold() const { return FFontBold; }
    void SetFontBold(bool v) { FFontBold = v; }
    int32_t FontAlign() const { return FFontAlign; }
    void SetFontAlign(int32_t v) { FFontAlign = v; }
    const QString& FontName() const { return FFontName; }
    void SetFontName(const QString& v) { FFontName = v; }
    // Lines separated by CR LF.
    const QString& UserText() const { return FUserText; }
    void SetUserText(const QString& v) { FUserText = v; }
    // The font size in job millimetres (the frame's image of the pure height FontSize); 0 for 0.
    float JobFontSize() const;

    // The settings list this kind stores (font keys, then the kind's own keys).
    QStringList SettingsLines() const;
    // Reads what the list holds; missing or unparsable values keep the fields as they are.
    void ApplySettingsLines(const QStringList& lines);

    uint32_t ClassID() const override { return cidSimpleText; }
    void SaveToStream(TStream& s) override;
    TRefPtr<TShape> Clone() const override;
    // A plain path shape on the outline: text settings and brushes dropped.
    TRefPtr<TShape> FlatClone() const override;

protected:
    ~TSimpleText() override = default;
    // An empty shape of the same kind with its defaults.
    virtual TRefPtr<TSimpleText> NewSameKind() const;
    // Copies this kind's own settings (past the font fields) onto a shape of the same kind.
    virtual void CopyKindSettingsTo(TSimpleText* target) const;
    virtual uint32_t SettingsTag() const { return tagFontSettings; }
    virtual void AddKindSettings(QStringList& lines) const;
    virtual void ReadKindSettings(const QStringList& lines);
    // The user text from the lines of its chunk: every line followed by CR LF.
    virtual QString UserTextFromLines(const QStringList& lines) const;
    // Chunks only one kind knows (Unknown when not this kind's).
    virtual TChunkAction ReadKindChunk(TStream& s, const TRHeader& h);
    virtual void WriteKindChunks(TStream& s) const;
    virtual bool KindComplete() const { return true; }

    float FFontSize = 0;
    bool FFontItalic = false;
    bool FFontBold = false;
    int32_t FFontAlign = 0;
    QString FFontName;
    QString FUserText;
};

class TSimpleArcText : public TSimpleText {
public:
    explicit TSimpleArcText(TBezierCurvePtr aCurve = nullptr);

    static TRefPtr<TShape> LoadShapeFromStream(TStream& s, const TRHeader& beginHeader);

    float PureRadius() const { return FPureRadius; }
    void SetPureRadius(float v) { FPureRadius = v; }
    float StartAngle() const { return FStartAngle; }
    void SetStartAngle(float v) { FStartAngle = v; }
    float BasePos() const { return FBasePos; }
    void SetBasePos(float v) { FBasePos = v; }
    float BotAdjust() const { return FBotAdjust; }
    void SetBotAdjust(float v) { FBotAdjust = v; }
    float LineSpace() const { return FLineSpace; }
    void SetLineSpace(float v) { FLineSpace = v; }
    int32_t ArcStyle() const { return FArcStyle; }
    void SetArcStyle(int32_t v) { FArcStyle = v; }

    uint32_t ClassID() const override { return cidArcText; }

protected:
    ~TSimpleArcText() override = default;
    TRefPtr<TSimpleText> NewSameKind() const override;
    void CopyKindSettingsTo(TSimpleText* target) const override;
    uint32_t SettingsTag() const override { return tagArcSettings; }
    void AddKindSettings(QStringList& lines) const override;
    void ReadKindSettings(const QStringList& lines) override;
    // Lines joined with CR LF between them; leading empty lines vanish.
    QString UserTextFromLines(const QStringList& lines) const override;

    float FPureRadius = 100;
    float FStartAngle = -1.5707963267948966f;
    float FBasePos = 0.25f;
    float FBotAdjust = 0;
    float FLineSpace = 1;
    int32_t FArcStyle = 0;
};

class TSimplePathText : public TSimpleText {
public:
    explicit TSimplePathText(TBezierCurvePtr aCurve = nullptr);

    static TRefPtr<TShape> LoadShapeFromStream(TStream& s, const TRHeader& beginHeader);

    // The path the text follows (owned).
    TGeoCurve* BaseGeo() const { return FBaseGeo.get(); }
    void SetBaseGeo(std::unique_ptr<TGeoCurve> geo);
    float Offset() const { return FOffset; }
    void SetOffset(float v) { FOffset = v; }
    float StartPos() const { return FStartPos; }
    void SetStartPos(float v) { FStartPos = v; }
    float BasePos() const { return FBasePos; }
    void SetBasePos(float v) { FBasePos = v; }
    int32_t PathStyle() const { return FPathStyle; }
    void SetPathStyle(int32_t v) { FPathStyle = v; }

    uint32_t ClassID() const override { return cidPathText; }

    // Nodes a stored base path may name.
    static constexpr int32_t MaxBaseGeoNodes = 1000000;

protected:
    ~TSimplePathText() override;
    TRefPtr<TSimpleText> NewSameKind() const override;
    void CopyKindSettingsTo(TSimpleText* target) const override;
    uint32_t SettingsTag() const override { return tagPathSettings; }
    void AddKindSettings(QStringList& lines) const override;
    void ReadKindSettings(const QStringList& lines) override;
    TChunkAction ReadKindChunk(TStream& s, const TRHeader& h) override;
    void WriteKindChunks(TStream& s) const override;
    bool KindComplete() const override;

    std::unique_ptr<TGeoCurve> FBaseGeo;
    float FOffset = 0;
    float FStartPos = 0;
    float FBasePos = 0;
    int32_t FPathStyle = 0;
};
