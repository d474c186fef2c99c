#pragma once
// A cut preset: cutter settings encoded as a comma-separated text of 16 fields.
#include <QString>
#include <cstdint>
#include <memory>

class TPresetData {
public:
    QString PresetName;
    QString PresetValue;
    bool Valid = false;
    int32_t CutFlags = 0;
    int32_t ToolFlags = 0;
    bool UseForce = false;
    bool UseSpeed = false;
    bool UseUpSpeed = false;
    bool UseBlade = false;
    bool UseDefBlade = false;
    bool CutMode = false;
    bool PenMode = false;
    int32_t Force = 0;
    int32_t Speed = 0;
    int32_t UpSpeed = 0;
    float BladeComp = 0;
    float OverCutVal = 0;
    QString BladeType;
    QString BladePreset;
    QString ToolMode;
    bool HasMultiCutOpt = false;
    bool HasFoldLineOpt = false;
    bool HasDashLineOpt = false;
    int32_t MultiCutQty = 0;
    int32_t FoldLineQty = 0;
    float FoldLineGap = 0;
    float DashLength = 0;
    float DashGap = 0;

    // False for a text that is no preset; the preset is then unchanged.
    bool Decode(const QString& aValue);
    void ReEncode();
    std::unique_ptr<TPresetData> Clone() const;
    QString GetCustomDesc() const;

    // "0" near zero, else three decimals without trailing zeros ("1.5", "2").
    static QString ShortNumber(float value);

private:
    bool DecodeFields(const QString& aValue);
};
