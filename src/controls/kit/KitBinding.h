#pragma once
// Binding interfaces of the controls that carry a hub property: the property's name, id, type code
// and default text as the form set them, and (for data controls) the value as a hub value.
#include <QString>
#include <cstdint>
#include <memory>

class TData;

class IKitControl {
public:
    virtual ~IKitControl() = default;
    virtual QString GetDataPropName() const = 0;
    virtual void SetDataPropName(const QString& v) = 0;
    virtual uint32_t GetPID_Value() const = 0;
    virtual void SetPID_Value(uint32_t v) = 0;
    virtual int32_t GetPropType() const = 0;
    virtual void SetPropType(int32_t v) = 0;
    virtual QString GetDefPropVal() const = 0;
    virtual void SetDefPropVal(const QString& v) = 0;
};

class IKitDataControl : public IKitControl {
public:
    // The current value as a new hub value owned by the caller.
    virtual std::unique_ptr<TData> GetDataValue() const = 0;
    // Shows the value; null disables the control.
    virtual void SetDataValue(const TData* v) = 0;
};

// The four binding fields with their plain accessors.
template <class Base>
class TKitBindingFields : public Base {
public:
    QString GetDataPropName() const override { return FDataPropName; }
    void SetDataPropName(const QString& v) override { FDataPropName = v; }
    uint32_t GetPID_Value() const override { return FPID_Value; }
    void SetPID_Value(uint32_t v) override { FPID_Value = v; }
    int32_t GetPropType() const override { return FPropType; }
    void SetPropType(int32_t v) override { FPropType = v; }
    QString GetDefPropVal() const override { return FDefPropVal; }
    void SetDefPropVal(const QString& v) override { FDefPropVal = v; }

protected:
    QString FDataPropName;
    uint32_t FPID_Value = 0;
    int32_t FPropType = 0;
    QString FDefPropVal;
};
