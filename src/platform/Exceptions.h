#pragma once
// The project's exception base and the consistency-check failure.
#include <QString>
#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toStdString()) {}
    const QString& Message() const { return FMessage; }
    const char* what() const noexcept override { return FUtf8.c_str(); }

private:
    QString FMessage;
    std::string FUtf8;
};

// A failed consistency check. The message is the check's text ("Assertion failure" when it has
// none) followed by the source unit and line.
class EAssertionFailed : public Exception {
public:
    EAssertionFailed(const QString& message, const QString& unit, int line);
    const QString& Unit() const { return FUnit; }
    int Line() const { return FLine; }

private:
    QString FUnit;
    int FLine;
};

// Reading past the end of a stream, or a stored record that does not fit what remains.
class EReadError : public Exception {
public:
    using Exception::Exception;
};

class EWriteError : public Exception {
public:
    using Exception::Exception;
};

// A method the class does not implement (an abstract method was called).
class EAbstractError : public Exception {
public:
    EAbstractError() : Exception(QStringLiteral("Abstract Error")) {}
};

class EArgumentOutOfRange : public Exception {
public:
    using Exception::Exception;
};

class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// Raises EAssertionFailed unless cond holds. unit is the source unit named by the check.
void Assert(bool cond, const char* unit, int line, const QString& message = QString());

#define CV_ASSERT(cond, unit) ::Assert(static_cast<bool>(cond), unit, __LINE__)
#define CV_ASSERT_MSG(cond, unit, msg) ::Assert(static_cast<bool>(cond), unit, __LINE__, msg)

// A file operation of the system failed (an input/output error); the message is the system's.
class EInOutError : public Exception {
public:
    using Exception::Exception;
};
