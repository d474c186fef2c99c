/*
 * Turns a preset's comma-separated text into typed fields and back. Decode fills a scratch copy
 * through DecodeFields and commits it only on success, while ReEncode rebuilds PresetValue from
 * the current fields, so the two must agree on field order and flag bits. Clone goes through
 * PresetValue, so changed fields reach a clone only after ReEncode. Decoding and encoding both
 * hold a scope that pushes the invariant number format.
 */
#include "cutting/CutPresetClass.h"
#include "foundation/base/FloatMath.h"
#include "foundation/text/NumberFormat.h"
#include <QStringList>

namespace {

// Leaves v untouched when the text is not a decimal number or does not fit an int.
bool ReadInt(const QString& s, int32_t& v)
{
    bool ok = false;
    const int r = s.trimmed().toInt(&ok, 10);
    if (ok)
        v = int32_t(r);
    return ok;
}

bool ReadFloat(const QString& s, float& v) { return TryStrToFloat32Program(s, v); }

QString Unescape(QString s) { return s.replace(QStringLiteral("<COMMA>"), QStringLiteral(",")); }
// A bare comma in a text field would shift the fields behind it at the next split, so it is stored
// as a placeholder.
QString Escape(QString s) { return s.replace(QStringLiteral(","), QStringLiteral("<COMMA>")); }

// The destructor pops the format on each way out, the early returns of DecodeFields included.
struct TCutPresetClassFormatScope {
    TCutPresetClassFormatScope() { PushInvariantFormat(); }
    ~TCutPresetClassFormatScope() { PopInvariantFormat(); }
};

} // namespace

QString TPresetData::ShortNumber(float value)
{
    if (IsZeroUlps(value))
        return QStringLiteral("0");
    QString s = QString::number(double(value), 'f', 3);
    if (s.contains(QLatin1Char('.'))) {
        // 1.250 becomes "1.25"; 2.000 becomes "2." here and loses the bare point below.
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    return s;
}

// A preset that does not decode leaves the one it was read into as it was.
bool TPresetData::Decode(const QString& aValue)
{
    TPresetData r(*this);
    if (!r.DecodeFields(aValue))
        return false;
    *this = std::move(r);
    return true;
}

bool TPresetData::DecodeFields(const QString& aValue)
{
    PresetValue = aValue;
    if (aValue.isEmpty())
        return false;
    HasMultiCutOpt = HasFoldLineOpt = HasDashLineOpt = false;
    MultiCutQty = FoldLineQty = 0;
    DashLength = DashGap = 0;

    QStringList f = aValue.split(QLatin1Char(','));
    TCutPresetClassFormatScope scope;
    int32_t cutFlags = 0, toolFlags = 0;
    float blade = 0;
    // The first six fields are mandatory. Force and Speed may already be overwritten when a later
    // field fails, which is why Decode runs this on a copy.
    if (f.size() < 6 || !ReadInt(f[0], cutFlags) || !ReadInt(f[1], toolFlags) || !ReadInt(f[2], Force) ||
        !ReadInt(f[3], Speed) || !ReadInt(f[4], UpSpeed) || !ReadFloat(f[5], blade))
        return false;
    // Stays -1 when the overcut is absent or not a number; one that reads is clamped to 0 to 5, so
    // 7.5 becomes 5.
    float overCut = -1.0f;
    QString bladeType, bladePreset, toolMode;
    if (f.size() > 6) {
        // Texts of 7 to 9 fields are padded so that f[7] to f[9] can be indexed.
        while (f.size() < 10)
            f.append(QString());
        float oc = 0;
        if (ReadFloat(f[6], oc))
            overCut = oc < 0 ? 0 : (oc > 5 ? 5 : oc);
        bladeType = Unescape(f[7]);
        bladePreset = Unescape(f[8]);
        toolMode = Unescape(f[9]);
    }
    CutFlags = cutFlags;
    // Cut flags of 19 (1 + 2 + 16) turn on force, speed and blade.
    UseForce = cutFlags & 1;
    UseSpeed = cutFlags & 2;
    UseUpSpeed = cutFlags & 4;
    UseBlade = cutFlags & 16;
    UseDefBlade = cutFlags & 32;
    BladeComp = blade;
    OverCutVal = overCut;
    BladeType = bladeType;
    BladePreset = bladePreset;
    ToolMode = toolMode;
    ToolFlags = toolFlags;
    CutMode = toolFlags & 1;
    PenMode = toolFlags & 2;

    int32_t opt = 0, multi = 0, fold = 0;
    float foldGap = 0, dashLen = 0, dashGap = 0;
    // Options need all 16 fields, at least one of the three low bits and six readable numbers;
    // otherwise they stay off. Each is then checked alone: bits 3 with multi 20 and fold 2 drop
    // the multi-cut but keep the fold line.
    if (f.size() >= 16 && ReadInt(f[10], opt) && (opt & 7) != 0 && ReadInt(f[11], multi) && ReadInt(f[12], fold) &&
        ReadFloat(f[13], foldGap) && ReadFloat(f[14], dashLen) && ReadFloat(f[15], dashGap)) {
        HasMultiCutOpt = opt & 1;
        HasFoldLineOpt = opt & 2;
        HasDashLineOpt = opt & 4;
        if (multi < 2 || multi > 16)
            HasMultiCutOpt = false;
        else
            MultiCutQty = multi;
        if (fold < 1 || fold > 4) {
            HasFoldLineOpt = false;
        } else {
            FoldLineQty = fold;
            FoldLineGap = foldGap;
        }
        if (HasDashLineOpt && dashLen > 0.1f && dashGap > 0.05f) {
            DashLength = dashLen;
            DashGap = dashGap;
        } else {
            HasDashLineOpt = false;
        }
    }
    return true;
}

void TPresetData::ReEncode()
{
    TCutPresetClassFormatScope scope;
    const int32_t cut =
        (UseForce ? 1 : 0) + (UseSpeed ? 2 : 0) + (UseUpSpeed ? 4 : 0) + (UseBlade ? 16 : 0) + (UseDefBlade ? 32 : 0);
    const int32_t tool = (CutMode ? 1 : 0) + (PenMode ? 2 : 0);
    const int32_t opt = (HasMultiCutOpt ? 1 : 0) + (HasFoldLineOpt ? 2 : 0) + (HasDashLineOpt ? 4 : 0);
    // The order here must match the f[] indexes in DecodeFields. All 16 fields are written even
    // when the options are off.
    const QStringList f = {
        QString::number(cut),         QString::number(tool),    QString::number(Force),  QString::number(Speed),
        QString::number(UpSpeed),     ShortNumber(BladeComp),   ShortNumber(OverCutVal), Escape(BladeType),
        Escape(BladePreset),          Escape(ToolMode),         QString::number(opt),    QString::number(MultiCutQty),
        QString::number(FoldLineQty), ShortNumber(FoldLineGap), ShortNumber(DashLength), ShortNumber(DashGap)};
    PresetValue = f.join(QLatin1Char(','));
}

std::unique_ptr<TPresetData> TPresetData::Clone() const
{
    auto p = std::make_unique<TPresetData>();
    p->PresetName = PresetName;
    p->Decode(PresetValue);
    return p;
}

QString TPresetData::GetCustomDesc() const
{
    if (!UseBlade)
        return QStringLiteral("Custom: (0.0)");
    return QStringLiteral("Custom: (%1, %2)")
        .arg(QString::number(double(BladeComp), 'f', 2), QString::number(double(OverCutVal), 'f', 1));
}
