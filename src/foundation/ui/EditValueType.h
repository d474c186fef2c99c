#pragma once
// The kind of value a unit-aware edit (TValueEdit of the controls) holds. The edit implements
// IValueTypedEdit so that form translation leaves the text of number and length edits alone.
enum TEditValueType { vtString, vtNumber, vtLength };

class IValueTypedEdit {
public:
    virtual ~IValueTypedEdit() = default;
    virtual TEditValueType ValueType() const = 0;
};
