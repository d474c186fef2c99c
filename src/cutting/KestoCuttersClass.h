#pragma once
// The user's configured cutters (model, maximum width in millimetres, alias, port identifier) with
// the active one, and the cutter list file: "count=", "activeIndex=" and one "cutter_<i>=" JSON
// object per cutter, 7-bit text. The file is outside input: a count out of range, a missing line or
// an unreadable object loads nothing and leaves the list as it was.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TKestoCutter {
public:
    static constexpr float KTalvoMaxWidth = 600.0f;
    static constexpr float KMerixaMaxWidth = 609.6f;

    bool IsTalvo() const { return FIsTalvo; }
    void SetIsTalvo(bool v) { FIsTalvo = v; }
    float MaxWidth() const { return FMaxWidth; }
    void SetMaxWidth(float v) { FMaxWidth = v; }
    const QString& UserAlias() const { return FUserAlias; }
    void SetUserAlias(const QString& v) { FUserAlias = v; }
    const QByteArray& PortID() const { return FPortID; }
    void SetPortID(const QByteArray& v) { FPortID = v; }
    const QString& ResStr() const { return FResStr; }
    void SetResStr(const QString& v) { FResStr = v; }
    int32_t Flag() const { return FFlag; }
    void SetFlag(int32_t v) { FFlag = v; }

    // The JSON object: isTalvo, maxWidth, userAlias, portID, resStr, flag, without blanks.
    QString EncodeAsString() const;
    // Null for an empty text or one that is not such an object (keys without regard to case; a
    // missing key keeps its start value; a value of the wrong type fails).
    static std::unique_ptr<TKestoCutter> LoadFromString(const QString& s);
    // The text between the first "<host>" of the port and the first "</host>" after it.
    QString GetWifiHost() const;

private:
    bool FIsTalvo = false;
    float FMaxWidth = 0;
    QString FUserAlias;
    QByteArray FPortID;
    QString FResStr;
    int32_t FFlag = 0;
};

class TCutterList {
public:
    TCutterList() = default;
    TCutterList(const TCutterList&) = delete;
    TCutterList& operator=(const TCutterList&) = delete;

    const std::vector<std::unique_ptr<TKestoCutter>>& _List() const { return FList; }
    int32_t ActiveCutterIndex() const { return FActiveCutterIndex; }
    // Any value; one outside the list means no active cutter.
    void SetActiveCutterIndex(int32_t v) { FActiveCutterIndex = v; }
    int32_t Count() const { return int32_t(FList.size()); }
    TKestoCutter* ActiveCutter() const { return GetCutter(FActiveCutterIndex); }
    TKestoCutter* GetCutter(int32_t index) const;

    bool LoadFromStringList(const QStringList& SL);
    QStringList SaveToStringList() const;

    int32_t AddDefaultCutterIfMissing(bool aIsTalvo, const QByteArray& APort);
    int32_t AddNewCutter(bool aIsTalvo, const QString& AUserAlias);
    void RemoveCutter(int32_t index);
    int32_t FindExistingCutterType(bool AIsTalvo) const;
    bool UserNameExists(const QString& s) const;
    QString GetDefaultAlias() const;

    // 2 for Talvo, 1 for Merixa, 0 without an active cutter.
    int32_t GetCurrentCutterTypeID() const;
    QByteArray GetCurrentPortID() const;
    QString GetWifiHost() const;
    QString GetCurrentCutterDesc() const;

private:
    std::vector<std::unique_ptr<TKestoCutter>> FList;
    int32_t FActiveCutterIndex = -1;
};

// The program-wide list; ResetGlobalCutterList gives tests a fresh one.
TCutterList& GlobalCutterList();
void ResetGlobalCutterList();
