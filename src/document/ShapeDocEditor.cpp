#include "document/ShapeDocEditor.h"

#include "foundation/NumberFormat.h"
#include "platform/IniFile.h"

#include <QFile>
#include <QSaveFile>
#include <cmath>
#include <stdexcept>

namespace {

const QString Sect = QStringLiteral("prefs");

void ReadBoolKey(const TMemIniFile& ini, const char* key, bool& v)
{
    bool ok = false;
    const int n = ini.ReadString(Sect, QString::fromLatin1(key)).trimmed().toInt(&ok);
    if (ok)
        v = n != 0;
}

void ReadFloatKey(const TMemIniFile& ini, const char* key, float& v)
{
    double d = 0;
    if (TryStrToFloatProgram(ini.ReadString(Sect, QString::fromLatin1(key)).trimmed(), d) && std::isfinite(float(d)))
        v = float(d);
}

QString B(bool v) { return v ? QStringLiteral("1") : QStringLiteral("0"); }
QString F(float v) { return FloatToStrProgram(double(v)); }

} // namespace

void TPreferenceData::SetDefaults()
{
    UseTightMargins = false;
    DefMatSize = QStringLiteral("12in x 12in");
    DefPageWidth = 304.8f;
    DefPageHeight = 304.8f;
    KeepDrawShapes = false;
    KeepDrawCurves = false;
    KeepDrawZoom = false;
    KeepDrawKnife = false;
    KeepDrawErase = true;
    ShowHints = true;
    KeepDrawVBrush = true;
    CustDashLen = 7.0f;
    CustDashGap = 5.0f;
    DefNudge = 6.35f;
}

bool TPreferenceData::LoadFromSL(const QStringList* SL)
{
    if (!SL)
        return false;
    SetDefaults();
    TMemIniFile ini;
    ini.SetStrings(*SL);
    ReadBoolKey(ini, "UseTightMargins", UseTightMargins);
    ReadBoolKey(ini, "DefUseMat", DefUseMat);
    if (ini.ValueExists(Sect, QStringLiteral("DefMatSize")))
        DefMatSize = ini.ReadString(Sect, QStringLiteral("DefMatSize"));
    ReadFloatKey(ini, "DefPageWidth", DefPageWidth);
    ReadFloatKey(ini, "DefPageHeight", DefPageHeight);
    ReadBoolKey(ini, "KeepDrawShapes", KeepDrawShapes);
    ReadBoolKey(ini, "KeepDrawCurves", KeepDrawCurves);
    ReadBoolKey(ini, "KeepDrawZoom", KeepDrawZoom);
    ReadBoolKey(ini, "KeepDrawKnife", KeepDrawKnife);
    ReadBoolKey(ini, "KeepDrawErase", KeepDrawErase);
    ReadBoolKey(ini, "KeepDrawVBrush", KeepDrawVBrush);
    ReadBoolKey(ini, "ShowHints", ShowHints);
    ReadFloatKey(ini, "CustDashLen", CustDashLen);
    ReadFloatKey(ini, "CustDashGap", CustDashGap);
    ReadFloatKey(ini, "DefNudge", DefNudge);
    return true;
}

bool TPreferenceData::LoadFromFile(const QString& AFilename)
{
    if (AFilename.isEmpty() || !QFile::exists(AFilename))
        return false;
    try {
        QFile f(AFilename);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("unreadable");
        QString text = TMemIniFile::DecodeText(f.readAll());
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        const QStringList lines = text.split(QLatin1Char('\n'));
        return LoadFromSL(&lines);
    } catch (...) {
        SetDefaults();
        return false;
    }
}

QStringList TPreferenceData::SaveToSL() const
{
    return {QStringLiteral("[prefs]"),
            QStringLiteral("UseTightMargins=") + B(UseTightMargins),
            QStringLiteral("DefUseMat=") + B(DefUseMat),
            QStringLiteral("DefMatSize=") + DefMatSize,
            QStringLiteral("DefPageWidth=") + F(DefPageWidth),
            QStringLiteral("DefPageHeight=") + F(DefPageHeight),
            QStringLiteral("KeepDrawShapes=") + B(KeepDrawShapes),
            QStringLiteral("KeepDrawCurves=") + B(KeepDrawCurves),
            QStringLiteral("KeepDrawZoom=") + B(KeepDrawZoom),
            QStringLiteral("KeepDrawKnife=") + B(KeepDrawKnife),
            QStringLiteral("KeepDrawErase=") + B(KeepDrawErase),
            QStringLiteral("KeepDrawVBrush=") + B(KeepDrawVBrush),
            QStringLiteral("ShowHints=") + B(ShowHints),
            QStringLiteral("CustDashLen=") + F(CustDashLen),
            QStringLiteral("CustDashGap=") + F(CustDashGap),
            QStringLiteral("DefNudge=") + F(DefNudge)};
}

bool TPreferenceData::SaveToFile(const QString& AFilename) const
{
    if (AFilename.isEmpty())
        return false;
    QSaveFile f(AFilename);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = (SaveToSL().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
    if (f.write(text) != text.size())
        return false;
    return f.commit();
}
